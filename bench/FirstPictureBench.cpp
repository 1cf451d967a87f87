// The first complete picture: from CreateMapEngine to the first frame whose
// view state reports the scene complete, for the synthetic town served by
// the loopback tile server (the render command's scene), 800 x 480 at 160
// dpi, in two views: TopDown looks straight down on the town's centre at
// zoom 3, Tilted is the built-in navigation view over it,
// TopDownSlowNetwork is TopDown with every vector tile answered 80 ms after
// its request, as over a mobile network, and TopDownCpuMipmaps is TopDown
// with the engine's "mipmap" policy "software" in place of the built-in
// "software_on_update": the CPU builds each texture's mip chain where the
// built-in policy has the GPU build it at creation, where a software GL
// driver spends most of the first frame. Every iteration starts a new engine on a new GL context with empty
// download caches, so each tile comes over HTTP; but TopDownExpiredHanging
// and TopDownExpiredRefused, whose engine starts on the caches of an earlier
// run (not timed) whose every answer expired at once (max-age=0), with the
// server hanging on every connection or refusing it: an app started in a
// tunnel, which draws what the device holds.
//
// Pacing: frames run back to back (Build, Update, Render, as a host's
// UpdateAndRenderAndBuild), with no sleep between them; each frame's dt is
// the wall time since the previous frame began (the first: since the view
// was made), as a host without vsync passes it. Rates per second in the
// configuration (label tests, fades, animations) therefore run at wall-clock
// speed. The bench's view documents set only the camera: every rate and
// budget keeps its built-in value (TopDownCpuMipmaps changes the mip policy
// only).
//
// Counters, in milliseconds since CreateMapEngine began (`*_ms`, -1 when not
// reached), in frames run by then (`*_frames`) and in CPU time the rendering
// thread spent from the view's creation (`*_cpu_ms`: steadier than wall time
// on a loaded machine, but blind to the workers), each taken at the end of
// the first frame that showed it:
//   ready      the engine and the view exist (the host's Open returned; no
//              frame has run);
//   programs   every shader program the run used is loaded (known at the end:
//              the first frame after which no program loaded any more);
//   requested  a tile's vector data was handed to its data source;
//   decoded    a tile's vector data was decoded (loaded, or not found);
//   delivered  a tile's roads and areas are on the GPU;
//   tiles      every tile the view asked for is settled and the render-package
//              queue is empty;
//   labels     the labels shown at the end are placed and none is fading in
//              or out any more (the frames go on after completion until then);
//   complete   the view state reports the scene complete.
// "programs_loaded" counts the programs loaded, "tiles_total" the tiles in
// the view's cache, "labels_shown" the labels and icons shown at the end and
// "cull_objects" the candidates the view's label placement holds then.
//
// Run with repetitions for medians, e.g.
//   bench_FirstPictureBench --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
// For a cold driver shader cache add MESA_SHADER_CACHE_DISABLE=true.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapVisibleObjectList.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "foundation/DataPaths.h"
#include "render/RenderScene.h"
#include "support/DownloadCaches.h"
#include "support/ProcessUsage.h"
#include "support/ProjectFolders.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kLimit(20);

const char* const kTopDown = R"({"view": {"default_zoom": 3.0, "default_declination_upper_bound": -90.0}})";
const char* const kTilted = R"({"view": {}})";

// The view document in a file, as the render command reads it.
std::string ViewFile(const char* name, const char* json) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream(path) << json;
  return path;
}

// Programs of the engine's shader pack that are loaded.
unsigned LoadedPrograms(const KxMapShaderPack& pack) {
  unsigned loaded = 0;
  auto count = [&loaded](const KxMapShdrBase& program) { loaded += program.IsLoaded() ? 1 : 0; };
  pack.m_plain.ForEach(count);
  pack.m_fog.ForEach(count);
  pack.m_alphaTest.ForEach(count);
  pack.m_alphaTestFog.ForEach(count);
  for (const KxMapShdrBase* program :
       {static_cast<const KxMapShdrBase*>(pack.m_terrain.get()), static_cast<const KxMapShdrBase*>(pack.m_terrainWireframe.get()),
        static_cast<const KxMapShdrBase*>(pack.m_building.get()), static_cast<const KxMapShdrBase*>(pack.m_landmark.get())}) {
    if (program) count(*program);
  }
  return loaded;
}

// What one frame's end showed of the vector tiles.
struct TileProgress {
  bool requested = false;
  bool decoded = false;
  bool delivered = false;
};

TileProgress Progress(const KxMapCanvas& canvas) {
  TileProgress progress;
  const auto vector = static_cast<eKxMapLoadedCriteria>(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions);
  for (const auto& entry : canvas.TileCache()->Tiles()) {
    const KxMapTile& tile = *entry.second;
    const KxMapTile::eState state = tile.GetTileDataState(eTileDataType_Vector);
    progress.requested = progress.requested || state != KxMapTile::eState_NotLoaded;
    progress.decoded = progress.decoded || state == KxMapTile::eState_Loaded || state == KxMapTile::eState_NotFound;
    progress.delivered = progress.delivered || tile.IsRenderable(vector);
  }
  return progress;
}

// The labels and icons shown, and whether none is fading in or out.
struct LabelState {
  size_t shown = 0;
  bool settled = true;
};

LabelState Labels(const Kx::Tools::SceneHost& host, const KxMapCanvas& canvas) {
  LabelState labels;
  labels.settled = host.LabelsInTransition() == 0;
  const auto list = canvas.CullSystem() ? canvas.CullSystem()->GetVisibleObjectList() : nullptr;
  if (!list) return labels;
  for (const auto& presentation : *list) {
    if (presentation && !presentation->IsCulled()) ++labels.shown;
  }
  return labels;
}

struct Milestone {
  const char* name;
  std::optional<double> ms;
  unsigned frames = 0;
  double cpuMs = 0;  // of the rendering thread
  void Reach(double at, unsigned frame, double cpu) {
    if (ms) return;
    ms = at;
    frames = frame;
    cpuMs = cpu;
  }
};

struct Run {
  std::vector<Milestone> milestones{{"ready"},     {"programs"}, {"requested"}, {"decoded"},
                                    {"delivered"}, {"tiles"},    {"labels"},    {"complete"}};
  unsigned programs = 0;
  size_t tiles = 0;
  size_t labelsShown = 0;
  size_t cullObjects = 0;
};

// One run from CreateMapEngine to the complete scene, and on until its labels
// have faded in; false with the reason when the scene cannot be opened. A
// scene that does not complete in time leaves its later milestones unset.
// How the server is reached: a port of its own or an earlier run's, headers
// on every answer, and an outage on from the first frame.
struct ServerReach {
  std::optional<int> port;
  std::vector<std::pair<std::string, std::string>> headers;
  Kx::Tools::TileServer::Outage outage = Kx::Tools::TileServer::Outage::None;
};

bool FirstPicture(const std::string& viewFile, const std::string& engineJson, std::chrono::milliseconds roundTrip,
                  const ServerReach& reach, Run& run, std::string& error, int* port = nullptr) {
  Kx::Tools::RenderOptions options;
  options.resources = Kx::Test::SourceFolder() + "/resources";
  options.viewJson = viewFile;
  options.engineJson = engineJson;
  options.town = true;
  options.serverPort = reach.port;
  Kx::Tools::SceneHost host;
  if (!host.Open(options, error)) return false;
  if (port) *port = host.Server()->Port();
  host.Server()->SetHeaders("/", reach.headers);
  if (!host.Server()->SetOutage(reach.outage)) {
    error = "the outage could not begin";
    return false;
  }
  const Clock::time_point start = host.EngineStart();
  auto since = [start](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - start).count(); };
  if (roundTrip.count() > 0) {
    Kx::Tools::TownManifest town;
    if (!Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) return false;
    host.Server()->ServeFolder("/" + town.vectorFolder + "/", Kx::Tools::TownFolder() + "/" + town.vectorFolder,
                               roundTrip);
  }
  auto* engine = dynamic_cast<KxMapEngine*>(&host.Engine());
  const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();
  if (!engine || !canvas) {
    error = "no canvas";
    return false;
  }
  Milestone& ready = run.milestones[0];
  Milestone& programsReady = run.milestones[1];
  Milestone& requested = run.milestones[2];
  Milestone& decoded = run.milestones[3];
  Milestone& delivered = run.milestones[4];
  Milestone& settled = run.milestones[5];
  Milestone& labels = run.milestones[6];
  Milestone& complete = run.milestones[7];
  Clock::time_point frameStart = Clock::now();
  const double cpuStart = Kx::Test::ThreadCpuMs();
  ready.Reach(since(frameStart), 0, 0);
  // Per frame, for the milestones known only at the end.
  std::vector<double> frameEnds;
  std::vector<double> frameCpu;
  std::vector<unsigned> programCounts;
  std::vector<LabelState> labelStates;
  const Clock::time_point deadline = frameStart + kLimit;
  while (!(complete.ms && labelStates.back().settled) && Clock::now() < deadline) {
    const Clock::time_point now = Clock::now();
    const float dt = std::chrono::duration<float>(now - frameStart).count();
    frameStart = now;
    host.Frame(dt);
    const unsigned frame = unsigned(frameEnds.size() + 1);
    const double at = since(Clock::now());
    const double cpu = Kx::Test::ThreadCpuMs() - cpuStart;
    frameEnds.push_back(at);
    frameCpu.push_back(cpu);
    programCounts.push_back(LoadedPrograms(*engine->GetShaderPack()));
    labelStates.push_back(Labels(host, *canvas));
    const TileProgress progress = Progress(*canvas);
    if (progress.requested) requested.Reach(at, frame, cpu);
    if (progress.decoded) decoded.Reach(at, frame, cpu);
    if (progress.delivered) delivered.Reach(at, frame, cpu);
    if (Kx::Tools::TilesSettled(*canvas) && engine->GetRenderPackageQueue()->empty()) settled.Reach(at, frame, cpu);
    IKxMapEngine::EngineState state;
    if (engine->GetViewState(host.View(), state) && state.m_sceneComplete) complete.Reach(at, frame, cpu);
  }
  if (frameEnds.empty()) return true;
  run.programs = programCounts.back();
  for (size_t i = 0; i < frameEnds.size(); ++i) {
    if (programCounts[i] != run.programs) continue;
    programsReady.Reach(frameEnds[i], unsigned(i + 1), frameCpu[i]);
    break;
  }
  // The first frame from which on the labels shown at the end were shown and
  // faded in.
  if (labelStates.back().settled) {
    size_t first = labelStates.size();
    while (first > 0 && labelStates[first - 1].shown == labelStates.back().shown && labelStates[first - 1].settled)
      --first;
    labels.Reach(frameEnds[first], unsigned(first + 1), frameCpu[first]);
  }
  run.tiles = canvas->TileCache()->Tiles().size();
  run.labelsShown = labelStates.back().shown;
  if (canvas->CullSystem()) run.cullObjects = canvas->CullSystem()->SystemObjectMap().size();
  return true;
}

// `offline`: the run starts on the caches of an earlier one whose answers all
// expired at once, with the server in that outage.
void BM_FirstPicture(benchmark::State& state, const char* name, const char* json, int roundTripMs,
                     const char* engineJson, std::optional<Kx::Tools::TileServer::Outage> offline = std::nullopt) {
  const std::string viewFile = ViewFile(name, json);
  Run run;
  for (auto _ : state) {
    run = Run();
    std::string error;
    ServerReach reach;
    if (offline) {
      state.PauseTiming();
      Run filling;
      int port = 0;
      ServerReach expiring;
      expiring.headers = {{"Cache-Control", "max-age=0"}};
      const bool filled = FirstPicture(viewFile, engineJson, std::chrono::milliseconds(0), expiring, filling, error,
                                       &port);
      state.ResumeTiming();
      if (!filled) {
        state.SkipWithError(error.c_str());
        return;
      }
      reach.port = port;
      reach.outage = *offline;
    }
    const bool opened =
        FirstPicture(viewFile, engineJson, std::chrono::milliseconds(roundTripMs), reach, run, error);
    state.PauseTiming();
    Kx::Test::EmptyDownloadCaches();
    state.ResumeTiming();
    if (!opened) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  for (const Milestone& m : run.milestones) {
    state.counters[std::string(m.name) + "_ms"] = m.ms.value_or(-1);
    state.counters[std::string(m.name) + "_frames"] = m.frames;
    state.counters[std::string(m.name) + "_cpu_ms"] = m.ms ? m.cpuMs : -1;
  }
  state.counters["programs_loaded"] = run.programs;
  state.counters["tiles_total"] = double(run.tiles);
  state.counters["labels_shown"] = double(run.labelsShown);
  state.counters["cull_objects"] = double(run.cullObjects);
  if (!run.milestones.back().ms) state.SetLabel("not complete within 20 s");
}

BENCHMARK_CAPTURE(BM_FirstPicture, TopDown, "velmara-first-picture-top-down.json", kTopDown, 0, "")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstPicture, Tilted, "velmara-first-picture-tilted.json", kTilted, 0, "")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstPicture, TopDownSlowNetwork, "velmara-first-picture-top-down.json", kTopDown, 80, "")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstPicture, TopDownCpuMipmaps, "velmara-first-picture-top-down.json", kTopDown, 0,
                  R"({"mipmap": "software"})")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstPicture, TopDownExpiredHanging, "velmara-first-picture-top-down.json", kTopDown, 0, "",
                  Kx::Tools::TileServer::Outage::Hanging)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstPicture, TopDownExpiredRefused, "velmara-first-picture-top-down.json", kTopDown, 0, "",
                  Kx::Tools::TileServer::Outage::Refused)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
