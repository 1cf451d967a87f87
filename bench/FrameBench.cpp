// Frames of the render command's scene: the synthetic town from the loopback
// tile server in a tilted 2560 x 1440 city view, loaded until complete, then
// timed frames of Update + Render:
//   - RealDevice: the submission on the GL ES device (the driver may still
//     be drawing when the frame's calls return);
//   - RealDeviceFinished: the same with glFinish, the whole frame drawn;
//   - CountingDevice: draws, clears and read-backs skipped, everything else
//     real: the engine's own CPU share of a frame.
// Counters per frame (from the counting device): draws, effective state
// changes, program, texture and buffer binds; "tiles" is the number of tiles
// in the frame's text render set. Ratios to watch: CountingDevice time over
// RealDevice time, and draws per frame against the tiles.
//
// EdgeLayerCountingDevice times the "edge" layer alone on the counting
// device: "segments" counts the drawn segments of every tile and group times
// the tile's instructions (the layer's draws must equal it), "us_per_1k_segments"
// the layer's time per 1,000 of them (a style look-up in the locked style
// cache and a zoom blend each).
//
// LabelLayerCountingDevice times the "text_2d" layer's flat label renderer
// alone on the counting device over the frame's culled labels: "labels"
// counts the visible flat and point labels, "us_per_1k_labels" the time per
// 1,000 of them. Each label buffer is bound once per pass (four passes) and
// each label drawn twice (halo and text), so draws = 2 x labels.
//
// BillboardLayersCountingDevice times the billboard icons (vector icons and
// traffic incidents) and billboard labels of the settled view on the
// counting device: "labels" counts the visible icons and labels, "parts"
// their pieces with something to draw (icon or sign, halo, text: one draw
// each when every texture is loaded), "us_per_1k_labels" the time per 1,000
// labels (every icon asks the texture loader by name, a locked look-up).
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include <chrono>

#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Culling/KxMapCullRenderInstructions.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Renderers/KxMapRenderer.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Renderers/KxMapBillboardIconRenderer.h"
#include "RenderEngine/Renderers/KxMapBillboardLabelRenderer.h"
#include "RenderEngine/Renderers/KxMapEdgeRenderer.h"
#include "RenderEngine/Renderers/KxMapFlatLabelRenderer.h"
#include "RenderEngine/Renderers/KxMapRendererPack.h"
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "foundation/DataPaths.h"
#include "render/RenderScene.h"
#include "support/CountingGlesDevice.h"
#include "support/ProjectFolders.h"

namespace {

constexpr float kFrameTime = 1.0f / 30;

Kx::Tools::RenderOptions TownOptions() {
  Kx::Tools::RenderOptions options;
  options.resources = Kx::Test::SourceFolder() + "/resources";
  options.viewJson = Kx::Test::SourceFolder() + "/tools/render/town-view.json";
  options.town = true;
  // A large, coarse screen, so the tilted view holds 50 or more of the
  // town's tiles.
  options.width = 2560;
  options.height = 1440;
  options.dotsPerInch = 40;
  return options;
}

size_t TextSetTiles(const KxMapCanvas& canvas) {
  const auto set = canvas.GetRenderSet(
      static_cast<eKxMapLoadedCriteria>(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions));
  return set ? set->size() : 0;
}

// The town loaded on the device; false, with the benchmark skipped, when it
// does not load.
bool OpenTown(benchmark::State& state, Kx::Tools::SceneHost& host,
              const Kx::Tools::SceneHost::DeviceFactory& makeDevice = nullptr) {
  Kx::Foundation::SimpleFileSystem::SetDataStoragePath(TownOptions().resources);
  std::string error;
  if (!host.Open(TownOptions(), error, makeDevice)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  if (!host.LoadUntilComplete(TownOptions().loadLimit)) {
    state.SkipWithError("the town did not load");
    return false;
  }
  return true;
}

// Makes the scene's device a counting one, kept in `device`.
Kx::Tools::SceneHost::DeviceFactory CountingDevice(std::shared_ptr<Kx::Test::CountingGlesDevice>& device) {
  return [&device] {
    device = std::make_shared<Kx::Test::CountingGlesDevice>();
    return device;
  };
}

void Frames(benchmark::State& state, Kx::Tools::SceneHost& host, bool finish) {
  IKxMapEngine& engine = host.Engine();
  for (auto _ : state) {
    engine.Update(kFrameTime);
    engine.Render();
    if (finish) glFinish();
  }
  state.counters["tiles"] = static_cast<double>(TextSetTiles(*host.Canvas()));
}

void BM_RealDevice(benchmark::State& state) {
  Kx::Tools::SceneHost host;
  if (OpenTown(state, host)) Frames(state, host, false);
}
BENCHMARK(BM_RealDevice)->Unit(benchmark::kMicrosecond);

void BM_RealDeviceFinished(benchmark::State& state) {
  Kx::Tools::SceneHost host;
  if (OpenTown(state, host)) Frames(state, host, true);
}
BENCHMARK(BM_RealDeviceFinished)->Unit(benchmark::kMicrosecond);

void BM_CountingDevice(benchmark::State& state) {
  Kx::Tools::SceneHost host;
  std::shared_ptr<Kx::Test::CountingGlesDevice> device;
  if (!OpenTown(state, host, CountingDevice(device))) return;
  device->ResetCounters();
  Frames(state, host, false);
  const Kx::Test::CountingGlesDevice::Counters& counters = device->GetCounters();
  const auto perFrame = [&state](uint64_t n) {
    return benchmark::Counter(static_cast<double>(n), benchmark::Counter::kAvgIterations);
  };
  state.counters["draws"] = perFrame(counters.draws);
  state.counters["state_changes"] = perFrame(counters.stateChanges);
  state.counters["program_binds"] = perFrame(counters.programBinds);
  state.counters["texture_binds"] = perFrame(counters.textureBinds);
  state.counters["buffer_binds"] = perFrame(counters.bufferBinds);
}
BENCHMARK(BM_CountingDevice)->Unit(benchmark::kMicrosecond);

// The segments the edge layer draws: those of its groups (before "traffic")
// on every tile with strips, once per instruction.
size_t EdgeLayerSegments(const KxMapCanvas& canvas, const KxMapRenderSet& set) {
  const auto& groups = canvas.EdgeDrawGroups();
  const auto end = std::find(groups.begin(), groups.end(), KxMapCRC("traffic"));
  size_t segments = 0;
  for (const auto& entry : set) {
    const auto data = entry.second.first->GetOffsetEdgeRenderData();
    if (!data || !data->GetVBO() || data->GetVBO()->Count() == 0 || !data->HasSegments()) continue;
    for (auto group = groups.begin(); group != end; ++group) {
      const auto found = data->GetSegments().find(*group);
      if (found != data->GetSegments().end()) segments += found->second->size() * entry.second.second->size();
    }
  }
  return segments;
}

void BM_EdgeLayerCountingDevice(benchmark::State& state) {
  Kx::Tools::SceneHost host;
  std::shared_ptr<Kx::Test::CountingGlesDevice> device;
  if (!OpenTown(state, host, CountingDevice(device))) return;
  const auto* engine = dynamic_cast<KxMapEngine*>(&host.Engine());
  const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();
  const auto set = canvas->GetRenderSet(eKxMapLoadedCriteria_Roads);
  if (!engine || !set) {
    state.SkipWithError("no road render set");
    return;
  }
  const KxMapRendererPack& pack = *engine->GetRendererPack();
  const KxMapCamera& camera = canvas->CameraManager()->GetMasterCamera();
  device->ResetCounters();
  std::chrono::nanoseconds spent{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pack.m_edgeRenderer->Render(false, pack.m_shaderPack, set, camera, canvas->EdgeDrawGroups(),
                                engine->GetTextureLoader(), canvas->StyleFactory(), false, true);
    spent += std::chrono::steady_clock::now() - start;
  }
  const size_t segments = EdgeLayerSegments(*canvas, *set);
  const Kx::Test::CountingGlesDevice::Counters& counters = device->GetCounters();
  const double frames = static_cast<double>(state.iterations());
  state.counters["tiles"] = static_cast<double>(set->size());
  state.counters["segments"] = static_cast<double>(segments);
  state.counters["draws"] = static_cast<double>(counters.draws) / frames;
  state.counters["texture_binds"] = static_cast<double>(counters.textureBinds) / frames;
  if (segments > 0) {
    state.counters["us_per_1k_segments"] =
        std::chrono::duration<double, std::micro>(spent).count() / frames / static_cast<double>(segments) * 1000.0;
  }
}
BENCHMARK(BM_EdgeLayerCountingDevice)->Unit(benchmark::kMicrosecond);

size_t Labels(const KxMapLabelInstructionMap& map) {
  size_t labels = 0;
  for (const auto& entry : map) labels += entry.second.size();
  return labels;
}

void BM_LabelLayerCountingDevice(benchmark::State& state) {
  Kx::Tools::SceneHost host;
  std::shared_ptr<Kx::Test::CountingGlesDevice> device;
  if (!OpenTown(state, host, CountingDevice(device))) return;
  // Frames until the labels have faded in.
  for (int frame = 0; frame < 60; ++frame) host.Frame(kFrameTime);
  const auto* engine = dynamic_cast<KxMapEngine*>(&host.Engine());
  const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();
  const auto instructions = canvas ? canvas->CullRenderInstructions() : nullptr;
  if (!engine || !instructions) {
    state.SkipWithError("no label instructions");
    return;
  }
  const KxMapFlatLabelRenderer& renderer = *engine->GetRendererPack()->m_flatLabelRenderer;
  const KxMapGlyphServer& glyphs = *engine->GetGlyphServer();
  const KxMapCamera& camera = canvas->CameraManager()->GetMasterCamera();
  const auto& flat = instructions->FlatLabelRenderInstructions();
  const auto& point = instructions->FlatPointLabelRenderInstructions();
  device->ResetCounters();
  std::chrono::nanoseconds spent{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    renderer.Render(flat, point, camera, glyphs.GetTexture(), glyphs.GetHaloTexture());
    spent += std::chrono::steady_clock::now() - start;
  }
  const size_t labels = Labels(flat) + Labels(point);
  const Kx::Test::CountingGlesDevice::Counters& counters = device->GetCounters();
  const double frames = static_cast<double>(state.iterations());
  state.counters["labels"] = static_cast<double>(labels);
  state.counters["buffers"] = static_cast<double>(flat.size() + point.size());
  state.counters["draws"] = static_cast<double>(counters.draws) / frames;
  state.counters["buffer_binds"] = static_cast<double>(counters.bufferBinds) / frames;
  if (labels > 0) {
    state.counters["us_per_1k_labels"] =
        std::chrono::duration<double, std::micro>(spent).count() / frames / static_cast<double>(labels) * 1000.0;
  }
}
BENCHMARK(BM_LabelLayerCountingDevice)->Unit(benchmark::kMicrosecond);

// Visible billboard icons and labels, and their pieces with a vertex range.
std::pair<size_t, size_t> BillboardCounts(const KxMapCullRenderInstructions& instructions) {
  size_t labels = 0, parts = 0;
  for (const auto* list : {&instructions.TextIconRenderInstructions(), &instructions.IncidentIconRenderInstructions()}) {
    for (const auto& instruction : *list) {
      for (const auto& icon : instruction->IconInstructions()) {
        ++labels;
        parts += (icon.iconCount > 0 && icon.iconFirst != KxMapBillboardIconRenderInstruction::kNoIcon) +
                 (icon.haloCount > 0) + (icon.textCount > 0);
      }
    }
  }
  for (const auto& instruction : instructions.BillboardLabelRenderInstructions()) {
    for (const auto& sub : instruction->SubInstructions()) {
      ++labels;
      parts += (sub.second.first.count > 0 && !sub.second.first.iconName.empty()) + (sub.second.second.haloCount > 0) +
               (sub.second.second.textCount > 0);
    }
  }
  return {labels, parts};
}

void BM_BillboardLayersCountingDevice(benchmark::State& state) {
  Kx::Tools::SceneHost host;
  std::shared_ptr<Kx::Test::CountingGlesDevice> device;
  if (!OpenTown(state, host, CountingDevice(device))) return;
  // A second of frames: the placement settles and the icons load.
  for (int frame = 0; frame < 30; ++frame) host.Frame();
  const auto* engine = dynamic_cast<KxMapEngine*>(&host.Engine());
  const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();
  const std::shared_ptr<KxMapCullRenderInstructions> instructions = canvas->CullRenderInstructions();
  if (!engine || !instructions) {
    state.SkipWithError("no render instructions");
    return;
  }
  const KxMapRendererPack& pack = *engine->GetRendererPack();
  const KxMapCamera& camera = canvas->CameraManager()->GetMasterCamera();
  const auto glyphs = engine->GetGlyphServer()->GetTexture();
  const auto halos = engine->GetGlyphServer()->GetHaloTexture();
  const auto& loader = engine->GetTextureLoader();
  device->ResetCounters();
  std::chrono::nanoseconds spent{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pack.m_billboardIconRenderer->Render(pack.m_renderInterface, pack.m_shaderPack,
                                         instructions->TextIconRenderInstructions(), camera, loader, glyphs, halos,
                                         false, false);
    pack.m_billboardIconRenderer->Render(pack.m_renderInterface, pack.m_shaderPack,
                                         instructions->IncidentIconRenderInstructions(), camera, loader, glyphs, halos,
                                         false, false);
    pack.m_billboardLabelRenderer->Render(pack.m_renderInterface, pack.m_shaderPack,
                                          instructions->BillboardLabelRenderInstructions(), camera, glyphs, halos,
                                          loader);
    spent += std::chrono::steady_clock::now() - start;
  }
  const auto counts = BillboardCounts(*instructions);
  const Kx::Test::CountingGlesDevice::Counters& counters = device->GetCounters();
  const double frames = static_cast<double>(state.iterations());
  state.counters["labels"] = static_cast<double>(counts.first);
  state.counters["parts"] = static_cast<double>(counts.second);
  state.counters["draws"] = static_cast<double>(counters.draws) / frames;
  state.counters["buffer_binds"] = static_cast<double>(counters.bufferBinds) / frames;
  if (counts.first > 0) {
    state.counters["us_per_1k_labels"] =
        std::chrono::duration<double, std::micro>(spent).count() / frames / static_cast<double>(counts.first) * 1000.0;
  }
}
BENCHMARK(BM_BillboardLayersCountingDevice)->Unit(benchmark::kMicrosecond);

}  // namespace
