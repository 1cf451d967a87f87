// Pins as fleet apps keep them, on a whole engine over empty vector tiles
// from the loopback server: a 480 x 320 view, 2-D north up, frames of
// 1/60 s of the host's clock on the real device for three minutes (the
// first argument), compared first minute against last:
//   LayerRefreshedEverySecond: pins of 16 px 24 px apart (the second
//       argument: 96 in the view, or 1,000 of which the 260 that fill the
//       view are in it), the layer cleared and filled again every second
//       with the same ids at the same places;
//   PinsMovedEveryFrame: 2,000 pins of 16 px, each moved along a circle of
//       10 px every frame (SetAnnotationLocation).
// Counters, with the suffix _first or _last for the minute:
//   frame_cpu_ms  the host thread's CPU per frame (the host's calls and the
//                 frame), on average;
//   tap_cpu_us    a tap at a pin (GetNearest, radius 0), once a second;
//   tap_hits      the hits of that pin in the tap, at most;
//   listed        the entries of the placement's visible list, at most;
//   drawn_fewest  the pins drawn in full (shown, faded in) in a frame, at
//                 fewest, and drawn_mean on average: a refreshed layer
//                 keeps them at can_show, the pins whose icon meets the
//                 view or the tenth of it beyond each edge that the
//                 placement shows too;
//   rss_mb        the resident size at the minute's end.
// A flat run keeps the _last figures at the _first ones.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapVisibleObjectList.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "render/RenderScene.h"
#include "support/EmptyTiles.h"
#include "support/ProcessUsage.h"
#include "support/TempDir.h"

namespace {

constexpr unsigned kWidth = Kx::Test::EmptyTiles::kWidth;
constexpr unsigned kHeight = Kx::Test::EmptyTiles::kHeight;
constexpr float kDt = 1.0f / 60;
constexpr int kFramesPerSecond = 60;

// The figures of one minute; CPU in milliseconds.
struct Minute {
  double cpu = 0.0;
  int frames = 0;
  double tapCpu = 0.0;
  int taps = 0;
  int mostHits = 0;
  size_t mostListed = 0;
  size_t fewestDrawn = SIZE_MAX;
  double drawn = 0.0;
  double rss = 0.0;
};

class PinHost {
 public:
  bool Open() {
    if (!m_tiles.Start()) return false;
    const std::string view =
        m_dir.WriteFile("pins.json", R"({"view": {"default_zoom": 3.0, "defaults": {"show_sky": false}}})");
    std::string error;
    if (!host.Open(m_tiles.Options(view), error)) return false;
    IKxMapEngine& engine = host.Engine();
    engine.SetRenderingMode(host.View(), IKxMapEngine::eRenderingMode_2DNorthUp);
    engine.SetTransitionTime(host.View(), 0);
    if (!host.LoadUntilComplete(std::chrono::seconds(60))) return false;
    const auto origin = engine.GetLatLon(host.View(), 0, 0);
    const auto corner = engine.GetLatLon(host.View(), kWidth, kHeight);
    if (!origin || !corner) return false;
    m_lat0 = origin->Latitude();
    m_lon0 = origin->Longitude();
    m_latPerRow = (corner->Latitude() - m_lat0) / kHeight;
    m_lonPerPixel = (corner->Longitude() - m_lon0) / kWidth;
    std::vector<unsigned char> pixels(16 * 16 * 4, 0xff);
    m_icon = engine.AddAnnotationGraphic(pixels.data(), 16, 16);
    return bool(m_icon);
  }

  const IKxMapEngine::Annotation* Add(unsigned long long id, double x, double row) {
    IKxMapEngine& engine = host.Engine();
    KxMapAnnotationParams params = engine.GetDefaultAnnotationParams(host.View(), "poi_annotations.default");
    params.SetAnnotationType(eKxMapAnnotationType_Sprite).SetAnnotationLayer(eKxMapLayer(3));
    params.SetIconWidth(16).SetIconHeight(16).SetIconX(8).SetIconY(8);
    params.SetLatitudeLongitude(Lat(row), Lon(x));
    return engine.CreateAnnotation(host.View(), params, m_icon, std::make_shared<const IKxMapEngine::Pickable>(id));
  }
  void Move(const IKxMapEngine::Annotation* pin, double x, double row) {
    host.Engine().SetAnnotationLocation(pin, Lat(row), Lon(x), 0);
  }

  // A tap with radius 0 at the pixel: its CPU time and the hits of the pin.
  void Tap(Minute& minute, unsigned x, unsigned row, unsigned long long id) {
    const double start = Kx::Test::ThreadCpuMs();
    const auto hits = host.Engine().GetNearest(host.View(), x, row, 0.0f);
    minute.tapCpu += Kx::Test::ThreadCpuMs() - start;
    ++minute.taps;
    const int ofPin = int(std::count_if(hits.begin(), hits.end(), [id](const auto& hit) {
      return hit.m_layer == 3 && hit.m_pickable && hit.m_pickable->GetID() == id;
    }));
    minute.mostHits = std::max(minute.mostHits, ofPin);
  }

  // The host's calls of a frame, then the frame, timed together.
  void Frame(Minute& minute, const std::function<void()>& calls) {
    const double start = Kx::Test::ThreadCpuMs();
    calls();
    host.Frame(kDt);
    minute.cpu += Kx::Test::ThreadCpuMs() - start;
    ++minute.frames;
    const KxMapVisibleObjectList& listed = *host.Canvas()->GetVisibleObjectList();
    minute.mostListed = std::max(minute.mostListed, listed.count());
    const size_t drawn = size_t(std::count_if(listed.begin(), listed.end(), [](const auto& presentation) {
      return presentation && !presentation->IsCulled() && presentation->IsVisible() &&
             !(presentation->Transition() < 1.0f);
    }));
    minute.fewestDrawn = std::min(minute.fewestDrawn, drawn);
    minute.drawn += double(drawn);
  }

  Kx::Tools::SceneHost host;

 private:
  double Lat(double row) const { return m_lat0 + row * m_latPerRow; }
  double Lon(double x) const { return m_lon0 + x * m_lonPerPixel; }

  Kx::Test::TempDir m_dir;
  Kx::Test::EmptyTiles m_tiles;
  std::shared_ptr<IKxMapEngine::Graphic> m_icon;
  double m_lat0 = 0.0, m_lon0 = 0.0, m_latPerRow = 0.0, m_lonPerPixel = 0.0;
};

void Report(benchmark::State& state, const Minute& minute, const std::string& suffix) {
  state.counters["frame_cpu_ms" + suffix] = minute.cpu / std::max(minute.frames, 1);
  state.counters["tap_cpu_us" + suffix] = 1e3 * minute.tapCpu / std::max(minute.taps, 1);
  state.counters["tap_hits" + suffix] = minute.mostHits;
  state.counters["listed" + suffix] = double(minute.mostListed);
  state.counters["drawn_fewest" + suffix] = minute.fewestDrawn == SIZE_MAX ? 0.0 : double(minute.fewestDrawn);
  state.counters["drawn_mean" + suffix] = minute.drawn / std::max(minute.frames, 1);
  state.counters["rss_mb" + suffix] = minute.rss;
}

// Runs the minutes of the host: each second's first frame makes `second`'s
// calls, every frame `frame`'s, and each second ends with a tap at the pin
// `tapped`, where `pinAt` says it is.
using Pixel = std::pair<unsigned, unsigned>;
void Run(benchmark::State& state, PinHost& pins, const std::function<void(int second)>& second,
         const std::function<void(int frame)>& frame, const std::function<Pixel()>& pinAt,
         unsigned long long tapped = 1) {
  const int minutes = int(state.range(0));
  Minute first, last;
  for (int s = 0; s < 60 * minutes; ++s) {
    Minute& minute = s < 60 ? first : last;
    // The last minute alone is compared.
    if (s == 60 * (minutes - 1)) last = Minute();
    for (int f = 0; f < kFramesPerSecond; ++f) {
      pins.Frame(minute, [&] {
        if (f == 0) second(s);
        frame(s * kFramesPerSecond + f);
      });
    }
    const Pixel at = pinAt();
    pins.Tap(minute, at.first, at.second, tapped);
    minute.rss = Kx::Test::ResidentMegabytes();
  }
  Report(state, first, "_first");
  Report(state, last, "_last");
}

void BM_LayerRefreshedEverySecond(benchmark::State& state) {
  // 12 x 8 pins in the view, or 40 x 25 around it.
  const bool thousand = state.range(1) >= 1000;
  const int columns = thousand ? 40 : 12, rows = thousand ? 25 : 8;
  const int x0 = thousand ? -228 : 12, row0 = thousand ? -132 : 12;
  for (auto _ : state) {
    PinHost pins;
    if (!pins.Open()) {
      state.SkipWithError("the scene did not open");
      return;
    }
    auto fill = [&] {
      for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) pins.Add(1 + i + columns * j, x0 + 24 * i, row0 + 24 * j);
      }
    };
    fill();
    // Tapped at a pin in the view.
    const int tapColumn = thousand ? 10 : 0, tapRow = thousand ? 6 : 0;
    const unsigned long long tapped = 1 + tapColumn + columns * tapRow;
    Run(
        state, pins,
        [&](int second) {
          if (second == 0) return;
          pins.host.Engine().ClearAnnotationLayer(pins.host.View(), eKxMapLayer(3));
          fill();
        },
        [](int) {}, [&] { return Pixel(unsigned(x0 + 24 * tapColumn), unsigned(row0 + 24 * tapRow)); }, tapped);
    // The built-in "text.visibility_fraction_3d" of 1.1.
    const int marginX = int(kWidth) / 20, marginRow = int(kHeight) / 20;
    int canShow = 0;
    for (int j = 0; j < rows; ++j) {
      for (int i = 0; i < columns; ++i) {
        const int x = x0 + 24 * i, row = row0 + 24 * j;
        canShow += x + 8 > -marginX && row + 8 > -marginRow && x - 8 < int(kWidth) + marginX &&
                   row - 8 < int(kHeight) + marginRow;
      }
    }
    state.counters["can_show"] = canShow;
  }
}
BENCHMARK(BM_LayerRefreshedEverySecond)->Args({3, 96})->Args({3, 1000})->Iterations(1)->Unit(benchmark::kSecond);

void BM_PinsMovedEveryFrame(benchmark::State& state) {
  for (auto _ : state) {
    PinHost pins;
    if (!pins.Open()) {
      state.SkipWithError("the scene did not open");
      return;
    }
    struct Pin {
      const IKxMapEngine::Annotation* handle;
      double x, row, phase;
    };
    std::vector<Pin> moving;
    double t = 0.0;
    for (int i = 0; i < 2000; ++i) {
      const double x = 20 + (i % 50) * 8.8, row = 20 + (i / 50) * 7.0;
      moving.push_back({pins.Add(1 + i, x, row), x, row, 0.37 * i});
    }
    Run(
        state, pins, [](int) {},
        [&](int frame) {
          t = frame * kDt;
          for (const Pin& pin : moving) {
            pins.Move(pin.handle, pin.x + 10 * std::cos(t + pin.phase), pin.row + 10 * std::sin(t + pin.phase));
          }
        },
        [&] {
          const Pin& pin = moving.front();
          return Pixel(unsigned(pin.x + 10 * std::cos(t + pin.phase)),
                       unsigned(pin.row + 10 * std::sin(t + pin.phase)));
        });
  }
}
BENCHMARK(BM_PinsMovedEveryFrame)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);

// N pins of 16 px (the argument: 1,000 or 10,000) on a grid 6 px apart
// across the view and around it, on a still map: after 15 s at rest, one
// pin in the middle moved 30 px at the start of every other second
// (SetAnnotationLocation), back and forth, for 40 s; the seconds between
// are the control. Counters, of the host thread's CPU per frame in the
// 40 s: the median frame (frame_cpu_ms_median); the dearest frame of a
// second with a move, at most over the moves (after_move_ms_max) and in the
// middle of them (after_move_ms_median); the dearest frame of a second
// without one (still_second_ms_max, the machine's own noise); and
// after_move_ratio, after_move_ms_median over the median frame. A change
// on a still map re-tests only what it can touch, so that a frame after a
// move costs about what a still one does.
void BM_OnePinMovedOnAStillMap(benchmark::State& state) {
  const int pins = int(state.range(0));
  const int columns = int(std::ceil(std::sqrt(double(pins))));
  // The grid's middle on the view's middle.
  const double x0 = double(kWidth) / 2 - 3.0 * columns, row0 = double(kHeight) / 2 - 3.0 * columns;
  for (auto _ : state) {
    PinHost host;
    if (!host.Open()) {
      state.SkipWithError("the scene did not open");
      return;
    }
    const IKxMapEngine::Annotation* moved = nullptr;
    const int middle = columns / 2 * columns + columns / 2;
    for (int i = 0; i < pins; ++i) {
      const auto* pin = host.Add(1 + i, x0 + 6.0 * (i % columns), row0 + 6.0 * (i / columns));
      if (i == middle) moved = pin;
    }
    const double movedX = x0 + 6.0 * (middle % columns), movedRow = row0 + 6.0 * (middle / columns);
    Minute minute;
    std::vector<double> frames, afterMove;
    double stillSecond = 0.0;
    bool across = false;
    for (int second = 0; second < 55; ++second) {
      const bool measured = second >= 15;
      const bool moves = measured && second % 2 == 1;
      if (moves) across = !across;
      double dearest = 0.0;
      for (int f = 0; f < kFramesPerSecond; ++f) {
        const double before = minute.cpu;
        host.Frame(minute, [&] {
          if (moves && f == 0) host.Move(moved, movedX + (across ? 30.0 : 0.0), movedRow);
        });
        const double cpu = minute.cpu - before;
        if (measured) frames.push_back(cpu);
        dearest = std::max(dearest, cpu);
      }
      if (moves) afterMove.push_back(dearest);
      if (measured && !moves) stillSecond = std::max(stillSecond, dearest);
    }
    std::sort(frames.begin(), frames.end());
    std::sort(afterMove.begin(), afterMove.end());
    const double median = frames[frames.size() / 2];
    const double afterMedian = afterMove[afterMove.size() / 2];
    state.counters["frame_cpu_ms_median"] = median;
    state.counters["after_move_ms_max"] = afterMove.back();
    state.counters["after_move_ms_median"] = afterMedian;
    state.counters["still_second_ms_max"] = stillSecond;
    state.counters["after_move_ratio"] = afterMedian / median;
  }
}
BENCHMARK(BM_OnePinMovedOnAStillMap)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
