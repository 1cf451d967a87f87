#pragma once
// A touch gesture as an Android host delivers it to the engine: the first
// finger down alone, a second joining as a pair, a third taking the first's
// place in the pair half-way; moves at the touch screen's rate, several a
// frame, their stamps advancing with each move, shared by each frame's batch
// or by the whole drag, or going back for a frame; the pair lifting, the
// finger left moving a pixel on its own, then lifting.
#include <functional>

#include "HostAction.h"
#include "RenderEngine/IKxMapEngine.h"

namespace Kx {
namespace Test {

class HostLifeTouch {
 public:
  // Plays the "touch" action on a view of the size given, the host's clock
  // at `clock` seconds (the stamps' start), running the gesture's host
  // frames through `frame`.
  static void Play(IKxMapEngine& engine, const IKxMapEngine::View* view, const HostAction& action, double clock,
                   unsigned width, unsigned height, const std::function<void(float)>& frame);
  // Turns the map's heading by `degrees` with two fingers about the middle
  // of the view, as a host's user does, in the multi-touch mode that only
  // rotates (the mode the driver keeps, zoom, set back after): the one way
  // to a heading a rendering mode that steers the heading does not give.
  // The host clock at `clock` seconds; one frame after the lift.
  static void Turn(IKxMapEngine& engine, const IKxMapEngine::View* view, double degrees, double clock, unsigned width,
                   unsigned height, const std::function<void(float)>& frame);
};

}  // namespace Test
}  // namespace Kx
