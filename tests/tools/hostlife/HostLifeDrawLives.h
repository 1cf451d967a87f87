#pragma once
// The lives users live, as runs of actions the draw puts in a host's life:
// a fleet of grouped vehicles zoomed and panned, a layer refreshed every
// second with the same ids, a re-route with a new geometry, a view made
// after a fix, a fast car followed, a low tilt over the hill, the host's
// calls and modes made under the fingers, and a touch the system takes
// back.
#include <vector>

#include "HostAction.h"
#include "HostLifeDice.h"

namespace Kx {
namespace Test {

class HostLifeDrawLives {
 public:
  explicit HostLifeDrawLives(HostLifeDice& dice) : m_dice(dice) {}

  // 20 to 100 vehicles of one group in a box, settled, zoomed in and back
  // out by a level, panned 200 px away and back.
  void Fleet(std::vector<HostAction>& out);
  // Up to 40 pins cleared and made again with the same ids every second.
  void Refresh(std::vector<HostAction>& out);
  // The vehicle on a route past its point ahead; the router commits a
  // route of the name that starts where the car is.
  void Reroute(std::vector<HostAction>& out, unsigned routePoints);
  // A parked car, then an overview made.
  void ViewAfterFix(std::vector<HostAction>& out);
  // Following a car at 130 to 260 km/h, in 3-D.
  void FastFollow(std::vector<HostAction>& out);
  // The lowest tilts the view allows, looking downhill over the terrain.
  void LowTiltOverHill(std::vector<HostAction>& out);
  // Fingers down; camera calls, modes and renderings under them; the lift.
  void CallsUnderFingers(std::vector<HostAction>& out);
  // Fingers down and moving; the system takes the touch; a look after.
  void TakenBack(std::vector<HostAction>& out);

 private:
  HostAction FingerDown();
  HostAction FingerMove(int frames);
  HostAction Look(double lat, double lon, int heading, double time);

  HostLifeDice& m_dice;
};

}  // namespace Test
}  // namespace Kx
