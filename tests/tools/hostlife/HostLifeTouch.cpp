/*
 * Plays touch gestures into a sink of events, keeping the fingers' positions, the stamps and the
 * count of move frames between calls. Down places the fingers and sends their Begins, Move shifts
 * them and sends several moves for each frame it runs, and Lift or TakeBack sends the Ends and
 * empties the finger list. An empty list means no gesture, so Move, Lift and TakeBack then return
 * at once. Positions pass through Hold before Down, Move and Lift report them, which keeps them
 * inside the view. Turn stands apart: it calls the engine directly and uses none of this state.
 */
#include "HostLifeTouch.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

namespace Kx {
namespace Test {

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979 / 180.0;

// Whether the engine's touch events have a cancel.
template <class T, class = void>
struct HasCancel : std::false_type {};
// Chosen only when T names eTouchEvent_Cancel; otherwise the substitution fails quietly and the
// false case above stands.
template <class T>
struct HasCancel<T, std::void_t<decltype(T::eTouchEvent_Cancel)>> : std::true_type {};

// A template so that the branch not taken is never instantiated: in a plain function, naming a
// cancel the engine lacks would not compile.
template <class T>
std::optional<IKxMapEngine::eTouchEvent> CancelOf() {
  if constexpr (HasCancel<T>::value) {
    return T::eTouchEvent_Cancel;
  } else {
    return std::nullopt;
  }
}

unsigned long long StampAt(double clock) { return 100000ull + static_cast<unsigned long long>(clock * 1000.0); }

}  // namespace

// The sink keeps a reference to the engine and the bare view pointer, so both must outlive it. A
// lone finger is rounded to whole pixels, while a pair keeps its fractions.
HostLifeTouch::Sink HostLifeTouch::EngineSink(IKxMapEngine& engine, const IKxMapEngine::View* view) {
  Sink sink;
  sink.one = [&engine, view](unsigned long long stamp, Event event, const Point& finger) {
    engine.HandleTouchEvent(view, stamp, event, int(std::lround(finger[0])), int(std::lround(finger[1])), 1.0f);
  };
  sink.pair = [&engine, view](unsigned long long stamp, Event event, const Point& first, const Point& second) {
    engine.HandleMultiTouchEvent(view, stamp, event, first, second);
  };
  return sink;
}

std::optional<HostLifeTouch::Event> HostLifeTouch::CancelEvent() { return CancelOf<IKxMapEngine>(); }

// Move runs `frame` after each frame's events without checking it, so it must hold a callable; an
// empty std::function would throw.
HostLifeTouch::HostLifeTouch(Sink sink, unsigned width, unsigned height, std::function<void(float)> frame)
    : m_sink(std::move(sink)), m_width(width), m_height(height), m_frame(std::move(frame)) {}

// Changes the stored positions, not just the reported ones: travel past an edge is lost, and a
// finger coming back moves at once. Only the first two fingers are kept apart; a waiting third is
// just held in the view.
void HostLifeTouch::Hold() {
  const float right = std::max(1.0f, float(m_width) - 2.0f), bottom = std::max(1.0f, float(m_height) - 2.0f);
  for (Point& finger : m_fingers) finger = Point(std::clamp(finger[0], 1.0f, right), std::clamp(finger[1], 1.0f, bottom));
  if (m_fingers.size() < 2) return;
  // A pinch ends where the fingertips meet: the pair stands a hand's gap
  // apart along the line between them, about its middle, within the view.
  Point& a = m_fingers[0];
  Point& b = m_fingers[1];
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  const float length = std::hypot(dx, dy);
  if (length >= kFingerGap) return;
  // Fingers within half a pixel of each other have no usable direction, so they are set apart
  // horizontally.
  const float ux = length > 0.5f ? dx / length : 1.0f, uy = length > 0.5f ? dy / length : 0.0f;
  const float hx = std::fabs(ux) * kFingerGap / 2, hy = std::fabs(uy) * kFingerGap / 2;
  // The middle is held half a gap from the edges so that both fingers fit. Fingers at x 100 and
  // 120 on one row have their middle at 110 and go to 82 and 138; a middle at x 5 is moved to 29,
  // giving 1 and 57.
  const float mx = std::clamp((a[0] + b[0]) / 2, 1.0f + hx, std::max(1.0f + hx, right - hx));
  const float my = std::clamp((a[1] + b[1]) / 2, 1.0f + hy, std::max(1.0f + hy, bottom - hy));
  a = Point(mx - ux * kFingerGap / 2, my - uy * kFingerGap / 2);
  b = Point(mx + ux * kFingerGap / 2, my + uy * kFingerGap / 2);
}

// With two moves a frame at 60 frames a second, the first move of frame 2 is stamped 33.3 + 8.3,
// so 42 ms after the start; "batch" gives both moves of that frame 50. Going back takes off 40 ms
// but never passes the start.
unsigned long long HostLifeTouch::Stamp(int at, int event, bool back) const {
  const double frameMs = m_dt * 1000.0;
  if (m_stamps == "drag") return m_start;
  if (m_stamps == "batch") return m_start + static_cast<unsigned long long>(std::lround((at + 1) * frameMs));
  double ms = at * frameMs + (event + 1) * frameMs / m_perFrame;
  if (back) ms -= 40.0;
  return m_start + static_cast<unsigned long long>(std::max(0.0, std::round(ms)));
}

void HostLifeTouch::Send(unsigned long long stamp, Event event) {
  if (m_fingers.size() >= 2) {
    m_sink.pair(stamp, event, m_fingers[0], m_fingers[1]);
  } else if (!m_fingers.empty()) {
    m_sink.one(stamp, event, m_fingers[0]);
  }
}

// The first finger begins alone and the pair then begins at the same stamp. A third finger is
// stored but not reported until Move swaps it in.
void HostLifeTouch::Down(const HostAction& action, double clock) {
  const int fingers = std::clamp(action.Int("fingers", 1), 1, 3);
  m_dt = float(action.Number("dt", 1.0 / 60));
  m_perFrame = std::max(1, int(std::lround(action.Number("hz", 60) * m_dt)));
  m_stamps = action.Word("stamps", "advance");
  m_start = m_last = StampAt(clock);
  m_frames = 0;
  const Point a(float(action.Number("x", m_width / 2.0)), float(action.Number("y", m_height / 2.0)));
  // The second finger to the right of the first, or to its left where the
  // view ends; the third below it, or above.
  const float gap = kFingerGap * 1.6f;
  // In a view 400 wide, a first finger at 350 would put the second at 439.6, so it goes to 260.4
  // instead.
  const float side = a[0] + gap < float(m_width) ? gap : -gap;
  const float below = a[1] + gap < float(m_height) ? gap : -gap;
  m_fingers = {a};
  if (fingers >= 2) m_fingers.emplace_back(a[0] + side, a[1]);
  m_third = fingers == 3;
  if (m_third) m_fingers.emplace_back(a[0], a[1] + below);
  Hold();
  m_sink.one(m_start, IKxMapEngine::eTouchEvent_Begin, m_fingers[0]);
  if (fingers >= 2) m_sink.pair(m_start, IKxMapEngine::eTouchEvent_Begin, m_fingers[0], m_fingers[1]);
}

// The action's amounts are for a frame and are divided among its moves: a dx of 12 at two moves a
// frame is 6 each. m_frames runs on across calls, so the stamps of a second Move continue from the
// first.
void HostLifeTouch::Move(const HostAction& action) {
  if (m_fingers.empty()) return;
  const int frames = std::max(1, action.Int("frames", 10));
  const float dx = float(action.Number("dx")) / m_perFrame, dy = float(action.Number("dy")) / m_perFrame;
  const float spread = float(action.Number("spread")) / m_perFrame;
  const float turn = float(action.Number("turn") * kRadiansPerDegree) / m_perFrame;
  for (int f = 0; f < frames; ++f, ++m_frames) {
    // The old pair must end before its first finger is erased, and both events reuse the last
    // stamp, so no time passes in the swap. With a single frame it comes before any move.
    if (m_third && f == frames / 2) {
      // The first finger lifts; the pair the host reports is the second
      // and the third.
      m_sink.pair(m_last, IKxMapEngine::eTouchEvent_End, m_fingers[0], m_fingers[1]);
      m_fingers.erase(m_fingers.begin());
      m_third = false;
      m_sink.pair(m_last, IKxMapEngine::eTouchEvent_Begin, m_fingers[0], m_fingers[1]);
    }
    for (int event = 0; event < m_perFrame; ++event) {
      m_last = Stamp(m_frames, event, m_stamps == "back" && f == frames / 2);
      for (Point& p : m_fingers) p = Point(p[0] + dx, p[1] + dy);
      if (m_fingers.size() >= 2) {
        // The pair turns and spreads about its middle.
        Point& a = m_fingers[0];
        Point& b = m_fingers[1];
        // A copy taken before the loop, since the loop overwrites the first finger while the
        // second still needs the old middle.
        const Point middle((a[0] + b[0]) / 2, (a[1] + b[1]) / 2);
        for (Point* p : {&a, &b}) {
          const float ox = (*p)[0] - middle[0], oy = (*p)[1] - middle[1];
          const float length = std::hypot(ox, oy);
          // Each finger takes half the spread: a pair 200 apart with a spread of 20 goes from 100
          // to 110 either side. Within a pixel of the middle it is left unscaled, which also
          // avoids dividing by zero.
          const float scale = length > 1.0f ? (length + spread / 2) / length : 1.0f;
          const float cs = std::cos(turn), sn = std::sin(turn);
          *p = Point(middle[0] + scale * (ox * cs - oy * sn), middle[1] + scale * (ox * sn + oy * cs));
        }
      }
      Hold();
      Send(m_last, IKxMapEngine::eTouchEvent_Move);
    }
    m_frame(m_dt);
  }
}

void HostLifeTouch::Lift(bool hold) {
  if (m_fingers.empty()) return;
  if (hold) m_frame(m_dt);
  // The end of the last move frame. For "back" this is later than m_last if the final frame was
  // the one set back.
  const unsigned long long lift =
      m_stamps == "advance" || m_stamps == "back"
          ? m_start + static_cast<unsigned long long>(std::lround(m_frames * m_dt * 1000.0))
          : m_last;
  // The waiting third finger was never reported, so it is dropped without an End.
  if (m_third) m_fingers.pop_back();
  if (m_fingers.size() >= 2) {
    m_sink.pair(lift, IKxMapEngine::eTouchEvent_End, m_fingers[0], m_fingers[1]);
    // The finger left down moves a pixel before it lifts too.
    m_fingers.erase(m_fingers.begin());
    m_fingers[0] = Point(m_fingers[0][0] + 1.0f, m_fingers[0][1]);
    Hold();
    m_sink.one(lift, IKxMapEngine::eTouchEvent_Move, m_fingers[0]);
    m_frame(m_dt);
  }
  m_sink.one(lift, IKxMapEngine::eTouchEvent_End, m_fingers[0]);
  m_fingers.clear();
}

void HostLifeTouch::TakeBack(double clock) {
  if (m_fingers.empty()) return;
  // The clock may have run on while the fingers stayed down; the later of the two keeps this stamp
  // from falling before the last move.
  const unsigned long long now = std::max(m_last, StampAt(clock));
  if (m_third) m_fingers.pop_back();
  // One cancel, sent for the first finger, stands for the whole gesture, even with a pair down.
  if (const std::optional<Event> cancel = CancelEvent()) {
    m_sink.one(now, *cancel, m_fingers[0]);
  } else {
    // Each pointer lifted where it stands, none having moved since.
    if (m_fingers.size() >= 2) {
      m_sink.pair(now, IKxMapEngine::eTouchEvent_End, m_fingers[0], m_fingers[1]);
      m_fingers.erase(m_fingers.begin());
    }
    m_sink.one(now, IKxMapEngine::eTouchEvent_End, m_fingers[0]);
  }
  m_fingers.clear();
}

void HostLifeTouch::Play(const Sink& sink, const HostAction& action, double clock, unsigned width, unsigned height,
                         const std::function<void(float)>& frame) {
  HostLifeTouch touch(sink, width, height, frame);
  touch.Down(action, clock);
  touch.Move(action);
  touch.Lift(action.Word("lift") == "hold");
}

void HostLifeTouch::Turn(IKxMapEngine& engine, const IKxMapEngine::View* view, double degrees, double clock,
                         unsigned width, unsigned height, const std::function<void(float)>& frame) {
  const double cx = width / 2.0, cy = height / 2.0, radius = std::min(width, height) / 4.0;
  // The pair's direction on screen, y down: the heading turns against it.
  const auto pair = [&](double direction, Point& a, Point& b) {
    const double dx = radius * std::cos(direction * kRadiansPerDegree);
    const double dy = radius * std::sin(direction * kRadiansPerDegree);
    a = Point(float(cx - dx), float(cy - dy));
    b = Point(float(cx + dx), float(cy + dy));
  };
  unsigned long long ms = StampAt(clock);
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
