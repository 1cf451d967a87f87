// A long drive through the synthetic town, for memory that should level off:
// the vehicle drives the town's route there and back twice in
// state.range(0) frames of 1/30 s (about 50 m/s through the town for 10,000
// frames), with the camera following it in the heading-up navigation view,
// so the run's second half passes the places of its first. On the way, as a
// host would:
//   - every 500 frames a second view opens from its own configuration (its
//     own tile cache, loading its own tiles) and closes 250 frames later;
//   - every 50 frames a billboard annotation with a graphic of its own goes
//     up at the vehicle, and the one put up 200 frames before comes down;
//   - the view's tile cache is held to 128 KB, so the tiles the drive leaves
//     behind are evicted as it goes.
// The resident set is sampled every 1,000 frames and printed as the series
// (rss_mb and heap_mb, the allocator's bytes in use, per sample; heap_mb
// reads 0 under AddressSanitizer, whose allocator glibc cannot see). So that
// every sample measures the same state, the vehicle holds still before it
// until the views report their scenes complete, no label fades, no render
// package waits and no HTTP transfer runs, for several frames in a row (at
// most kSettleLimit; "settle_timeouts" counts the samples taken without it,
// and the series marks them);
// "rss_spread_last_half_pct" is (max - min) / min of the resident samples
// over the run's second half, the figure that must stay within 5 %.
// "evicted" counts the tiles that left the main view's cache, "views" and
// "annotations" the views and annotations made and removed, "requests" the
// requests that reached the loopback server during the drive.
//
// The host shows each frame as a window's swap does, waiting for the frame
// before it: the software driver keeps the binned commands of every frame
// queued to its rasterizer threads until it reuses the slot, so a host that
// never waited left it as many frames' worth as the machine's load allowed
// it to fall behind, and the series followed the load, not the drive.
//
// Built with -DVELMARA_SANITIZE=address, the run ends with the engine gone
// and the leak check reporting whatever is still alive.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "support/ProjectFolders.h"
#include "tileserver/TileServer.h"
#include "foundation/DataPaths.h"
#include "render/RenderScene.h"
#include "support/ProcessUsage.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "url/KxUrlStatistics.h"

namespace {

constexpr float kFrameTime = 1.0f / 30;
constexpr int kSampleEvery = 1000;
constexpr int kViewEvery = 500;
constexpr int kViewLife = 250;
constexpr int kAnnotationEvery = 50;
constexpr size_t kAnnotationsUp = 4;
constexpr int kQuietFrames = 5;
constexpr std::chrono::seconds kSettleLimit(20);

const char* const kSoakDocument = R"({
  "view": {
    "cache": {"capacity_bytes": 131072},
    "defaults": {"show_sky": false}
  },
  "cull": {"culls_per_second": 100000, "adds_per_second": 100000}
})";

std::string ResourceFolder() { return Kx::Test::SourceFolder() + "/resources"; }

double HeapMegabytes() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Metres east and north of `from` to `to`.
struct Step {
  double east;
  double north;
};
Step Between(const Kx::Tools::TownPoint& from, const Kx::Tools::TownPoint& to) {
  const double metresPerLat = 111320.0;
  return {(to.lon - from.lon) * metresPerLat * std::cos(from.lat * M_PI / 180.0), (to.lat - from.lat) * metresPerLat};
}

// The vehicle on the route, moved on by a distance each frame; it turns at
// either end and drives back.
class Drive {
 public:
  explicit Drive(std::vector<Kx::Tools::TownPoint> route) : m_route(std::move(route)) {}

  Kx::Tools::TownPoint Position() const {
    const Kx::Tools::TownPoint& a = m_route[m_leg];
    const Kx::Tools::TownPoint& b = m_route[m_leg + 1];
    const double t = m_along / Length();
    return {a.lat + (b.lat - a.lat) * t, a.lon + (b.lon - a.lon) * t};
  }
  // There and back.
  double LapLength() const {
    double length = 0;
    for (size_t leg = 0; leg + 1 < m_route.size(); ++leg) {
      const Step step = Between(m_route[leg], m_route[leg + 1]);
      length += std::hypot(step.east, step.north);
    }
    return 2 * length;
  }
  // Degrees clockwise from north, in the direction of travel.
  float Heading() const {
    const Step step = Between(m_route[m_leg], m_route[m_leg + 1]);
    const double degrees = std::atan2(step.east, step.north) * 180.0 / M_PI + (m_forward ? 0.0 : 180.0);
    return static_cast<float>(std::fmod(degrees + 360.0, 360.0));
  }
  void Advance(double metres) {
    while (metres > 0) {
      const double left = m_forward ? Length() - m_along : m_along;
      if (metres < left) {
        m_along += m_forward ? metres : -metres;
        return;
      }
      metres -= left;
      if (m_forward && m_leg + 2 < m_route.size()) {
        ++m_leg;
        m_along = 0;
      } else if (!m_forward && m_leg > 0) {
        --m_leg;
        m_along = Length();
      } else {
        m_along = m_forward ? Length() : 0;
        m_forward = !m_forward;
      }
    }
  }

 private:
  double Length() const {
    const Step step = Between(m_route[m_leg], m_route[m_leg + 1]);
    return std::max(std::hypot(step.east, step.north), 1e-3);
  }

  std::vector<Kx::Tools::TownPoint> m_route;
  size_t m_leg = 0;
  double m_along = 0;
  bool m_forward = true;
};

std::vector<unsigned char> Square(unsigned size, unsigned char red) {
  std::vector<unsigned char> pixels;
  pixels.reserve(size * size * 4);
  for (unsigned i = 0; i < size * size; ++i) pixels.insert(pixels.end(), {red, 0x40, 0xc0, 255});
  return pixels;
}

std::vector<char> Document(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

// The coordinates of the tiles in the view's cache.
std::set<Kx::math::QuadCoord> CachedTiles(const KxMapCanvas& canvas) {
  std::set<Kx::math::QuadCoord> tiles;
  for (const auto& entry : canvas.TileCache()->Tiles()) tiles.insert(entry.first);
  return tiles;
}

// Frames with the vehicle still until every open view's scene is complete,
// no label of the main view fades, no render package waits and no transfer
// runs or ends, kQuietFrames in a row; false when kSettleLimit passes first.
bool Settle(Kx::Tools::SceneHost& host, const std::vector<const IKxMapEngine::View*>& views) {
  const auto* engine = dynamic_cast<const KxMapEngine*>(&host.Engine());
  if (!engine) return false;
  const std::shared_ptr<KxUrlStatistics> transfers = KxUrlStatistics::GetInstance();
  const auto deadline = std::chrono::steady_clock::now() + kSettleLimit;
  uint32_t ended = transfers->TransfersEnded();
  for (int quiet = 0; quiet < kQuietFrames;) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    host.Frame(kFrameTime);
    bool still = host.LabelsInTransition() == 0 && engine->GetRenderPackageQueue()->empty() &&
                 transfers->Requests() == 0 && transfers->TransfersEnded() == ended;
    for (const IKxMapEngine::View* view : views) {
      IKxMapEngine::EngineState viewState;
      still = still && host.Engine().GetViewState(view, viewState) && viewState.m_sceneComplete;
    }
    ended = transfers->TransfersEnded();
    quiet = still ? quiet + 1 : 0;
    // The data sources' workers need the cores more than another frame does.
    if (!still) std::this_thread::yield();
  }
  // The driver draws the frames it was handed on threads of its own; the
  // sample waits for them as it waits for the data sources.
  glFinish();
  return true;
}

void BM_Soak(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  Kx::Tools::TownManifest town;
  std::string error;
  if (!Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error) || town.route.size() < 2) {
    state.SkipWithError(error.empty() ? "the town has no route" : error.c_str());
    return;
  }
  const std::string documentPath = std::string(P_tmpdir) + "/velmara-soak-view-" + std::to_string(getpid()) + ".json";
  std::ofstream(documentPath) << kSoakDocument;

  std::vector<double> rss, heap;
  std::vector<bool> settled;
  size_t evicted = 0, views = 0, annotations = 0, requests = 0;
  for (auto _ : state) {
    Kx::Tools::SceneHost host;
    Kx::Tools::RenderOptions options;
    options.resources = ResourceFolder();
    options.viewJson = documentPath;
    options.town = true;
    Kx::Foundation::SimpleFileSystem::SetDataStoragePath(options.resources);
    if (!host.Open(options, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    IKxMapEngine& engine = host.Engine();
    const IKxMapEngine::View* view = host.View();
    const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();
    Drive drive(town.route);
    engine.SetTransitionTime(view, 0);
    engine.SetInteractionMode(view, IKxMapEngine::eInteractionMode_FollowVehicle);
    engine.SetRenderingMode(view, IKxMapEngine::eRenderingMode_3DHeadingUp);
    engine.SetVehiclePosition(drive.Position().lat, drive.Position().lon, drive.Heading(), 15);
    if (!host.LoadUntilComplete(options.loadLimit)) {
      state.SkipWithError("the town did not load");
      break;
    }

    const IKxMapEngine::View* second = nullptr;
    int secondOpened = 0;
    std::deque<std::pair<const IKxMapEngine::Annotation*, std::shared_ptr<IKxMapEngine::Graphic> > > up;
    std::set<Kx::math::QuadCoord> cached = CachedTiles(*canvas);
    settled.assign(1, Settle(host, {view}));
    rss.assign(1, Kx::Test::ResidentMegabytes());
    heap.assign(1, HeapMegabytes());
    const double perFrame = drive.LapLength() / (frames / 2);
    for (int frame = 1; frame <= frames; ++frame) {
      drive.Advance(perFrame);
      const Kx::Tools::TownPoint at = drive.Position();
      engine.SetVehiclePosition(at.lat, at.lon, drive.Heading(), 15);

      if (frame % kViewEvery == 0 && !second) {
        std::shared_ptr<IKxMapEngine::Conf> conf = engine.GetDefaultConfig();
        engine.AddConfig(conf, Document(kSoakDocument));
        second = engine.CreateView(conf, 0, 0, 320, 240, 160, 1);
        secondOpened = frame;
        engine.SetInteractionMode(second, IKxMapEngine::eInteractionMode_FollowVehicle);
        ++views;
      } else if (second && frame - secondOpened == kViewLife) {
        engine.DeleteView(second);
        second = nullptr;
      }

      if (frame % kAnnotationEvery == 0) {
        const std::vector<unsigned char> pixels = Square(32, static_cast<unsigned char>(frame / kAnnotationEvery));
        std::shared_ptr<IKxMapEngine::Graphic> graphic = engine.AddAnnotationGraphic(pixels.data(), 32, 32);
        KxMapAnnotationParams params = engine.GetDefaultAnnotationParams(view, "default");
        params.SetAnnotationType(eKxMapAnnotationType_Billboard).SetAnnotationLayer(eKxMapLayer(3));
        params.SetIconWidth(32).SetIconHeight(32).SetIconX(16).SetIconY(16);
        params.SetLatitudeLongitude(at.lat, at.lon);
        up.emplace_back(engine.CreateAnnotation(view, params, graphic, nullptr), graphic);
        ++annotations;
        if (up.size() > kAnnotationsUp) {
          engine.RemoveAnnotation(view, up.front().first);
          engine.RemoveAnnotationGraphic(up.front().second);
          up.pop_front();
        }
      }

      host.Frame(kFrameTime);

      std::set<Kx::math::QuadCoord> now = CachedTiles(*canvas);
      for (const auto& qc : cached) evicted += now.count(qc) == 0;
      cached.swap(now);
      if (frame % kSampleEvery == 0) {
        // The loopback server's log of requests is the harness's, not the
        // engine's: counted and dropped.
        requests += host.Server()->Requests().size();
        host.Server()->ClearLog();
        std::vector<const IKxMapEngine::View*> open{view};
        if (second) open.push_back(second);
        settled.push_back(Settle(host, open));
        rss.push_back(Kx::Test::ResidentMegabytes());
        heap.push_back(HeapMegabytes());
      }
    }
    if (second) engine.DeleteView(second);
    for (const auto& annotation : up) {
      engine.RemoveAnnotation(view, annotation.first);
      engine.RemoveAnnotationGraphic(annotation.second);
    }
    host.Frame(kFrameTime);
  }
  std::remove(documentPath.c_str());

  std::ostringstream series;
  series << "SoakBench: frame, RSS MB, heap MB\n";
  for (size_t i = 0; i < rss.size(); ++i) {
    series << "  " << i * kSampleEvery << ", " << rss[i] << ", " << heap[i]
           << (settled[i] ? "" : ", not settled") << "\n";
    state.counters["rss_mb_" + std::to_string(i * kSampleEvery / 1000) + "k"] = rss[i];
  }
  std::fputs(series.str().c_str(), stderr);
  if (rss.size() > 2) {
    const auto half = rss.begin() + static_cast<long>(rss.size() / 2);
    const auto [low, high] = std::minmax_element(half, rss.end());
    state.counters["rss_spread_last_half_pct"] = (*high - *low) / *low * 100.0;
    state.counters["heap_mb_growth_last_half"] = heap.back() - heap[rss.size() / 2];
  }
  state.counters["settle_timeouts"] = static_cast<double>(std::count(settled.begin(), settled.end(), false));
  state.counters["evicted"] = static_cast<double>(evicted);
  state.counters["views"] = static_cast<double>(views);
  state.counters["annotations"] = static_cast<double>(annotations);
  state.counters["requests"] = static_cast<double>(requests);
}
BENCHMARK(BM_Soak)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
