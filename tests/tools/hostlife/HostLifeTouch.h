#pragma once
// Touch gestures as an Android host delivers them to the engine: the first
// finger down alone, a second joining as a pair, a third taking the first's
// place in the pair half-way through the first moves; moves at the touch
// screen's rate, several a frame, their stamps advancing with each move,
// shared by each frame's batch or by the whole drag, or going back for a
// frame; the pair lifting, the finger left moving a pixel on its own, then
// lifting. A gesture may stay down across other actions of the host (its
// calls and modes made under the fingers) and be lifted later, or taken
// back by the system (a drawer or a scroll taking the touch), which ends it
// by lifting each pointer where it stands, or with a cancel where the
// engine has one.
//
// Fingers are hands' fingers: two never stand closer than kFingerGap, and
// none leaves the view; one that reaches its edge stays there.
#include <functional>
#include <vector>

#include "HostAction.h"
#include "RenderEngine/IKxMapEngine.h"
#include "foundation/Math/Point.h"

namespace Kx {
namespace Test {

class HostLifeTouch {
 public:
  using Point = Kx::math::Point2<float>;
  using Event = IKxMapEngine::eTouchEvent;
  // Centre to centre, pixels: about 9 mm at the views' 160 dots an inch.
  static constexpr float kFingerGap = 56.0f;

  // Where the events go: the engine's touch calls, or a test's record.
  struct Sink {
    std::function<void(unsigned long long stamp, Event event, const Point& finger)> one;
    std::function<void(unsigned long long stamp, Event event, const Point& first, const Point& second)> pair;
  };
  static Sink EngineSink(IKxMapEngine& engine, const IKxMapEngine::View* view);
  // The engine's cancel code, where its touch events have one.
  static std::optional<Event> CancelEvent();

  HostLifeTouch(Sink sink, unsigned width, unsigned height, std::function<void(float)> frame);

  // Puts the fingers of a "touch" or "finger-down" action down ("fingers",
  // "x", "y", "hz", "stamps", "dt"), the host's clock at `clock` seconds.
  void Down(const HostAction& action, double clock);
  // Its "frames" frames of moves by "dx", "dy", "spread" and "turn" each.
  void Move(const HostAction& action);
  // Lifts every finger: still for a frame first when `hold`, else moving.
  void Lift(bool hold);
  // The system took the gesture: at `clock`, no move since the last.
  void TakeBack(double clock);
  bool IsDown() const { return !m_fingers.empty(); }
  // The fingers down, the pair first.
  const std::vector<Point>& Fingers() const { return m_fingers; }

  // Plays a whole "touch" action: down, its moves, the lift.
  static void Play(const Sink& sink, const HostAction& action, double clock, unsigned width, unsigned height,
                   const std::function<void(float)>& frame);
  // Turns the map's heading by `degrees` with two fingers about the middle
  // of the view, as a host's user does, in the multi-touch mode that only
  // rotates (the mode the driver keeps, zoom, set back after): the one way
  // to a heading a rendering mode that steers the heading does not give.
  // The host clock at `clock` seconds; one frame after the lift.
  static void Turn(IKxMapEngine& engine, const IKxMapEngine::View* view, double degrees, double clock, unsigned width,
                   unsigned height, const std::function<void(float)>& frame);

 private:
  // The stamp of move `event` of the gesture's frame `at`.
  unsigned long long Stamp(int at, int event, bool back) const;
  // Keeps the fingers within the view and the pair a hand's gap apart.
  void Hold();
  void Send(unsigned long long stamp, Event event);

  Sink m_sink;
  unsigned m_width, m_height;
  std::function<void(float)> m_frame;
  std::vector<Point> m_fingers;  // the pair first, then a third finger
  bool m_third = false;          // a third finger waits to take the first's place
  int m_perFrame = 1;
  float m_dt = 1.0f / 60;
  std::string m_stamps = "advance";
  unsigned long long m_start = 0, m_last = 0;
  int m_frames = 0;  // frames of moves so far
};

}  // namespace Test
}  // namespace Kx
