#include "HostLifeTouch.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/Math/Point.h"

namespace Kx {
namespace Test {

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979 / 180.0;

}  // namespace

void HostLifeTouch::Play(IKxMapEngine& engine, const IKxMapEngine::View* view, const HostAction& action, double clock,
                         unsigned width, unsigned height, const std::function<void(float)>& frame) {
  const int fingers = std::clamp(action.Int("fingers", 1), 1, 3);
  const float dt = float(action.Number("dt", 1.0 / 60));
  const int perFrame = std::max(1, int(std::lround(action.Number("hz", 60) * dt)));
  const std::string stamps = action.Word("stamps", "advance");
  const int frames = std::max(1, action.Int("frames", 10));
  const float dx = float(action.Number("dx")) / perFrame, dy = float(action.Number("dy")) / perFrame;
  const float spread = float(action.Number("spread")) / perFrame;
  const float turn = float(action.Number("turn") * kRadiansPerDegree) / perFrame;
  using Point = Kx::math::Point2<float>;
  Point a(float(action.Number("x", width / 2.0)), float(action.Number("y", height / 2.0)));
  // The second finger to the right of the first, the third below.
  Point b(a[0] + 60.0f, a[1]), c(a[0], a[1] + 60.0f);
  const unsigned long long start = 100000ull + static_cast<unsigned long long>(clock * 1000.0);
  // The stamp of move `event` of frame `at`: advancing with each move,
  // shared by the frame's batch or by the whole drag, or going back for a
  // frame half-way.
  const auto stamp = [&](int at, int event) -> unsigned long long {
    const double frameMs = dt * 1000.0;
    if (stamps == "drag") return start;
    if (stamps == "batch") return start + static_cast<unsigned long long>(std::lround((at + 1) * frameMs));
    double ms = at * frameMs + (event + 1) * frameMs / perFrame;
    if (stamps == "back" && at == frames / 2) ms -= 40.0;
    return start + static_cast<unsigned long long>(std::max(0.0, std::round(ms)));
  };
  engine.HandleTouchEvent(view, start, IKxMapEngine::eTouchEvent_Begin, int(a[0]), int(a[1]), 1.0f);
  Point* first = &a;
  Point* second = &b;
  if (fingers >= 2) engine.HandleMultiTouchEvent(view, start, IKxMapEngine::eTouchEvent_Begin, a, b);
  unsigned long long last = start;
  for (int f = 0; f < frames; ++f) {
    if (fingers == 3 && f == frames / 2) {
      // The third finger came down earlier; now the first lifts and the
      // pair the host reports is the second and the third.
      engine.HandleMultiTouchEvent(view, last, IKxMapEngine::eTouchEvent_End, *first, *second);
      first = &b;
      second = &c;
      engine.HandleMultiTouchEvent(view, last, IKxMapEngine::eTouchEvent_Begin, *first, *second);
    }
    for (int event = 0; event < perFrame; ++event) {
      last = stamp(f, event);
      for (Point* p : {&a, &b, &c}) {
        (*p)[0] += dx;
        (*p)[1] += dy;
      }
      if (fingers >= 2) {
        // The pair turns and spreads about its middle.
        const Point middle((((*first)[0] + (*second)[0]) / 2), (((*first)[1] + (*second)[1]) / 2));
        for (Point* p : {first, second}) {
          const float ox = (*p)[0] - middle[0], oy = (*p)[1] - middle[1];
          const float length = std::hypot(ox, oy);
          const float scale = length > 1.0f ? (length + spread / 2) / length : 1.0f;
          const float cs = std::cos(turn), sn = std::sin(turn);
          (*p)[0] = middle[0] + scale * (ox * cs - oy * sn);
          (*p)[1] = middle[1] + scale * (ox * sn + oy * cs);
        }
        engine.HandleMultiTouchEvent(view, last, IKxMapEngine::eTouchEvent_Move, *first, *second);
      } else {
        engine.HandleTouchEvent(view, last, IKxMapEngine::eTouchEvent_Move, int(std::lround(a[0])),
                                int(std::lround(a[1])), 1.0f);
      }
    }
    frame(dt);
  }
  // Held still before the lift, or lifted while moving.
  if (action.Word("lift") == "hold") frame(dt);
  const unsigned long long lift = stamps == "advance" || stamps == "back"
                                      ? start + static_cast<unsigned long long>(std::lround(frames * dt * 1000.0))
                                      : last;
  Point* remaining = first;
  if (fingers >= 2) {
    engine.HandleMultiTouchEvent(view, lift, IKxMapEngine::eTouchEvent_End, *first, *second);
    // The finger left down moves a pixel before it lifts too.
    remaining = second;
    (*remaining)[0] += 1.0f;
    engine.HandleTouchEvent(view, lift, IKxMapEngine::eTouchEvent_Move, int(std::lround((*remaining)[0])),
                            int(std::lround((*remaining)[1])), 1.0f);
    frame(dt);
  }
  engine.HandleTouchEvent(view, lift, IKxMapEngine::eTouchEvent_End, int(std::lround((*remaining)[0])),
                          int(std::lround((*remaining)[1])), 1.0f);
}

void HostLifeTouch::Turn(IKxMapEngine& engine, const IKxMapEngine::View* view, double degrees, double clock,
                         unsigned width, unsigned height, const std::function<void(float)>& frame) {
  using Point = Kx::math::Point2<float>;
  const double cx = width / 2.0, cy = height / 2.0, radius = std::min(width, height) / 4.0;
  // The pair's direction on screen, y down: the heading turns against it.
  const auto pair = [&](double direction, Point& a, Point& b) {
    const double dx = radius * std::cos(direction * kRadiansPerDegree);
    const double dy = radius * std::sin(direction * kRadiansPerDegree);
    a = Point(float(cx - dx), float(cy - dy));
    b = Point(float(cx + dx), float(cy + dy));
  };
  unsigned long long ms = 100000ull + static_cast<unsigned long long>(clock * 1000.0);
  engine.SetMultiTouchMode(view, IKxMapEngine::eMultiTouchMode_Rotate);
  Point a(0.0f, 0.0f), b(0.0f, 0.0f);
  pair(0.0, a, b);
  engine.HandleMultiTouchEvent(view, ms, IKxMapEngine::eTouchEvent_Begin, a, b);
  // Steps well short of a half turn, which would read as the other way.
  const int steps = std::max(1, int(std::ceil(std::fabs(degrees) / 30.0)));
  for (int step = 1; step <= steps; ++step) {
    pair(-degrees * step / steps, a, b);
    engine.HandleMultiTouchEvent(view, ms += 16, IKxMapEngine::eTouchEvent_Move, a, b);
  }
  engine.HandleMultiTouchEvent(view, ms, IKxMapEngine::eTouchEvent_End, a, b);
  engine.SetMultiTouchMode(view, IKxMapEngine::eMultiTouchMode_Zoom);
  frame(1.0f / 30);
}

}  // namespace Test
}  // namespace Kx
