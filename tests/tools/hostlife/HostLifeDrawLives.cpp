/*
 * Builds scenes of several actions with frames between them, and appends them to the list the draw
 * passes in. The scenes throw the draw's own dice, so each of their throws also shifts what the
 * rest of the seed's life draws. Lasting effects go into the shared drawn record, where later
 * draws look for pins, routes, the view's width and a moving car. The helpers only build an action
 * and leave it to the scene to place it. A scene that puts fingers down ends the touch before it
 * returns.
 */
#include "HostLifeDrawLives.h"

#include <algorithm>
#include <string>

namespace Kx {
namespace Test {

namespace {

// The step of the scenes' frames actions: 30 frames are one second.
constexpr double kFrame = 1.0 / 30;
// The town's south slope, looking downhill, and places around it.
constexpr double kSlopeLat = 43.499, kSlopeLon = -31.27;

}  // namespace

HostAction HostLifeDrawLives::Look(double lat, double lon, int heading, double time) {
  return HostAction("look").Set("lat", lat).Set("lon", lon).Set("heading", heading).Set("time", time);
}

// Marks the fingers as down, so the scene that calls it must later add a finger-up or
// finger-cancel and clear the mark. The point keeps 40 px from the view's edges, which leaves x 40
// to 120 in a view 160 px wide.
HostAction HostLifeDrawLives::FingerDown() {
  HostLifeDice::Drawn& drawn = m_dice.drawn;
  drawn.fingersDown = true;
  const int rates[] = {60, 120, 240};
  const char* stamps[] = {"advance", "batch"};
  return HostAction("finger-down")
      .Set("fingers", m_dice.Chance(0.7) ? 1 : 2)
      .Set("hz", rates[m_dice.Int(0, 2)])
      .Set("stamps", stamps[m_dice.Int(0, 1)])
      .Set("x", m_dice.Int(40, int(drawn.width) - 40))
      .Set("y", m_dice.Int(40, int(drawn.height) - 40))
      .Set("dt", 1.0 / 60);
}

// Half of the moves add a spread and a turn, whatever number of fingers went down.
HostAction HostLifeDrawLives::FingerMove(int frames) {
  HostAction move("finger-move");
  move.Set("dx", m_dice.Int(-12, 12)).Set("dy", m_dice.Int(-12, 12)).Set("frames", frames);
  if (m_dice.Chance(0.5)) move.Set("spread", m_dice.Int(-6, 6)).Set("turn", HostLifeDice::Round(m_dice.Uniform(-3, 3), 1));
  return move;
}

void HostLifeDrawLives::Fleet(std::vector<HostAction>& out) {
  HostLifeDice::Drawn& drawn = m_dice.drawn;
  const bool overview = drawn.overview && m_dice.Chance(0.3);
  const int width = overview ? 160 : int(drawn.width), height = int(drawn.height);
  // The box keeps 20 px from the edges. In a view of 320 by 240 it is 200 by 120, with x and y
  // from 20 to 100; in one 160 px wide it is 120 by 120 and x can only be 20.
  const int w = std::min(200, width - 40), h = std::min(120, height - 40), n = m_dice.Int(20, 100);
  HostAction fleet("fleet");
  fleet.Set("id", double(drawn.nextPin))
      .Set("n", n)
      .Set("x", m_dice.Int(20, width - 20 - w))
      .Set("y", m_dice.Int(20, height - 20 - h))
      .Set("w", w)
      .Set("h", h)
      .Set("size", m_dice.Int(16, 32))
      .Set("seed", double(m_dice.Seed() % 100000));
  if (overview) fleet.Set("view", "overview");
  out.push_back(fleet);
  // Records n ids from the one the action carries, so later draws can pick these pins and the next
  // new pin does not clash with them. It has to come after the action has read nextPin.
  for (int i = 0; i < n; ++i) drawn.pins.push_back(drawn.nextPin++);
  out.push_back(m_dice.Frames(m_dice.Int(45, 90), kFrame));
  // Zoomed in by a level and back; panned 200 px and back.
  const int in = m_dice.Chance(0.5) ? 1 : -1;
  // The first step may go either way, and the second is its opposite.
  for (int step : {in, -in}) {
    out.push_back(HostAction("zoom").Set("by", step).Set("time", m_dice.Chance(0.5) ? 0.0 : 1.0));
    out.push_back(m_dice.Frames(m_dice.Int(45, 75), kFrame));
  }
  // As far as the view lets a finger drag, at most 200 px, in 20 frames.
  const int east = m_dice.Sign() * std::min(10, (int(drawn.width) - 80) / 20);
  // A view 320 px wide gives 10 px a frame, 200 in all; one of 160 gives (160 - 80) / 20 = 4, 80
  // in all. The drag starts 40 px from the edge it leaves, so in the narrow view it runs from 40
  // to 120, still 40 px inside.
  for (int dx : {east, -east}) {
    out.push_back(HostAction("touch")
                      .Set("fingers", 1)
                      .Set("hz", 60)
                      .Set("stamps", "advance")
                      .Set("x", dx > 0 ? 40 : int(drawn.width) - 40)
                      .Set("y", int(drawn.height) / 2)
                      .Set("dx", dx)
                      .Set("dy", 0)
                      .Set("frames", 20)
                      .Set("dt", 1.0 / 60)
                      .Set("lift", "hold"));
    out.push_back(m_dice.Frames(m_dice.Int(45, 75), kFrame));
  }
}

void HostLifeDrawLives::Refresh(std::vector<HostAction>& out) {
  HostLifeDice::Drawn& drawn = m_dice.drawn;
  // Fills the layer up to the number drawn, counting the pins it has: for 25, a layer of 10 gets
  // 15 more and a layer of 50 none.
  for (int i = int(drawn.pins.size()), layer = m_dice.Int(15, 40); i < layer; ++i)
    out.push_back(m_dice.NewPin(m_dice.X(), m_dice.Y(), m_dice.Int(12, 24), "poi"));
  // Thirty frames put the refreshes one second apart. The record stays untouched, as the ids do
  // not change.
  for (int i = 0, refreshes = m_dice.Int(3, 8); i < refreshes; ++i) {
    out.push_back(HostAction("layer-refresh"));
    out.push_back(m_dice.Frames(30, kFrame));
  }
}

// With 100 route points last is 99: the trip starts at 0 to 49 and runs for at least 20 points,
// and the point ahead keeps 5 from both of its ends.
void HostLifeDrawLives::Reroute(std::vector<HostAction>& out, unsigned routePoints) {
  const int last = int(routePoints) - 1;
  const int from = m_dice.Int(0, last / 2), to = m_dice.Int(from + 20, last);
  const auto commit = [&](int start, int end) {
    out.push_back(HostAction("route-commit")
                      .Set("name", "trip")
                      .Set("from", start)
                      .Set("to", end)
                      .Set("turn", m_dice.Int(start + 1, end - 1)));
  };
  commit(from, to);
  std::vector<std::string>& routes = m_dice.drawn.routes;
  // One entry serves both commits, as the second uses the same name.
  if (std::find(routes.begin(), routes.end(), "trip") == routes.end()) routes.push_back("trip");
  out.push_back(m_dice.Frames(m_dice.Int(10, 30), kFrame));
  const int ahead = m_dice.Int(from + 5, to - 5);
  out.push_back(HostAction("route-ahead").Set("name", "trip").Set("point", ahead));
  out.push_back(m_dice.Frames(m_dice.Int(10, 30), kFrame));
  // The car turned off; the new route starts where it is, and goes
  // elsewhere.
  const int start = std::min(ahead + m_dice.Int(1, 10), last - 5);
  // The start is held to last - 5, so an end 4 or more points on still fits: with last at 99, a
  // point ahead of 94 plus 10 is cut to 94, and the end is 98 or 99.
  commit(start, m_dice.Int(start + 4, last));
  out.push_back(m_dice.Frames(m_dice.Int(20, 45), kFrame));
}

void HostLifeDrawLives::ViewAfterFix(std::vector<HostAction>& out) {
  HostLifeDice::Drawn& drawn = m_dice.drawn;
  // An overview already there goes first, so that the one added below is made after the fix. The
  // record can wait, since nothing reads the view's state before it is set again below.
  if (drawn.overview) {
    out.push_back(HostAction("view-delete"));
    out.push_back(m_dice.Frames(m_dice.Int(5, 15), kFrame));
  }
  drawn.driving = false;
  out.push_back(HostAction("vehicle").Set("kind", "park").Set("at", m_dice.Int(0, 3000)));
  out.push_back(m_dice.Frames(m_dice.Int(3, 20), kFrame));
  out.push_back(HostAction("view-add"));
  drawn.overview = true;
  drawn.width = 160;
  out.push_back(m_dice.Frames(m_dice.Int(20, 45), kFrame));
}

void HostLifeDrawLives::FastFollow(std::vector<HostAction>& out) {
  HostLifeDice::Drawn& drawn = m_dice.drawn;
  // Recorded for the draws that follow: a moving car lets a touch of several fingers tilt as a
  // pair, and gives the life its closing stop.
  drawn.threeD = true;
  drawn.driving = true;
  out.push_back(HostAction("render").Set("mode", m_dice.Chance(0.6) ? "3d-heading" : "3d"));
  out.push_back(HostAction("mode").Set("interaction", "follow"));
  // Close and low, where the speed's tilt reaches the horizon first.
  out.push_back(HostAction("zoom").Set("level", HostLifeDice::Round(m_dice.Uniform(0.0, 1.0), 2)).Set("time", 0.5));
  out.push_back(m_dice.Frames(2, kFrame));
  out.push_back(HostAction("tilt").Set("deg", m_dice.Int(-30, -15)));
  // 36 to 72 m/s are about 130 to 259 km/h; in the longest run, 120 frames or 4 s, the fastest car
  // covers 288 m.
  out.push_back(HostAction("vehicle").Set("kind", "drive").Set("from", m_dice.Int(0, 1500)).Set("speed", m_dice.Int(36, 72)));
  out.push_back(m_dice.Frames(m_dice.Int(45, 120), kFrame));
}

void HostLifeDrawLives::LowTiltOverHill(std::vector<HostAction>& out) {
  // The render action below switches to 3-D, and the record has to agree with it.
  m_dice.drawn.threeD = true;
  out.push_back(HostAction("raster").Set("mode", m_dice.Chance(0.7) ? "terrain-aerial" : "terrain-road"));
  out.push_back(HostAction("render").Set("mode", "3d"));
  out.push_back(HostAction("mode").Set("interaction", "pan"));
  // Downhill from the slope, close: the eye stands over the rising ground
  // behind the look-at point.
  out.push_back(Look(kSlopeLat + HostLifeDice::Round(m_dice.Uniform(-0.0005, 0.0005), 5), kSlopeLon,
                     180 + m_dice.Int(-10, 10), 1.0));
  out.push_back(HostAction("zoom").Set("level", HostLifeDice::Round(m_dice.Uniform(1.5, 2.5), 2)).Set("time", 0.5));
  // After the zoom has run, which gives the tilt back to the zoom's levels.
  out.push_back(m_dice.Frames(2, kFrame));
  // One or two degrees from zero, closer than the -8 to -1 of the draw's own low tilts.
  out.push_back(HostAction("tilt").Set("deg", m_dice.Int(-2, -1)));
  out.push_back(m_dice.Frames(m_dice.Int(45, 90), kFrame));
}

void HostLifeDrawLives::CallsUnderFingers(std::vector<HostAction>& out) {
  out.push_back(FingerDown());
  out.push_back(FingerMove(m_dice.Int(3, 8)));
  for (int i = 0, calls = m_dice.Int(1, 3); i < calls; ++i) {
    // The weights add up to 10: a look 4 times, a mode 3 times, the other calls once each.
    switch (m_dice.Pick({4, 3, 1, 1, 1})) {
      case 0:
        out.push_back(Look(HostLifeDice::Round(kSlopeLat + m_dice.Uniform(0.0, 0.02), 5),
                           HostLifeDice::Round(kSlopeLon + m_dice.Uniform(-0.02, 0.02), 5), m_dice.Int(-180, 179),
                           m_dice.Chance(0.5) ? 0.0 : 1.0));
        break;
      case 1: {
        const char* modes[] = {"pan", "rotate", "none", "follow"};
        out.push_back(HostAction("mode").Set("interaction", modes[m_dice.Pick({3, 3, 2, 1})]));
        break;
      }
      case 2:
        out.push_back(HostAction("zoom").Set("level", HostLifeDice::Round(m_dice.Uniform(0.0, 3.0), 2)).Set("time", 1.0));
        break;
      case 3:
        out.push_back(HostAction("heading").Set("deg", m_dice.Int(-180, 179)).Set("time", 1.0));
        break;
      default:
        // Keeps to the dimensions the map already has, so drawn.threeD needs no change.
        out.push_back(HostAction("render").Set("mode", m_dice.drawn.threeD ? "3d-north" : "2d-north"));
        break;
    }
    if (m_dice.Chance(0.7)) out.push_back(FingerMove(m_dice.Int(1, 5)));
  }
  out.push_back(HostAction("finger-up").Set("lift", m_dice.Chance(0.5) ? "hold" : "fling"));
  // Cleared along with the lift, so the record shows no touch after the scene.
  m_dice.drawn.fingersDown = false;
  out.push_back(m_dice.Frames(m_dice.Int(60, 110), kFrame));
}

void HostLifeDrawLives::TakenBack(std::vector<HostAction>& out) {
  out.push_back(FingerDown());
  out.push_back(FingerMove(m_dice.Int(3, 10)));
  // Three times in ten a look is called while the fingers are still down, before the touch is
  // cancelled.
  if (m_dice.Chance(0.3)) out.push_back(Look(kSlopeLat + 0.01, kSlopeLon, m_dice.Int(-180, 179), 1.0));
  // Ends the touch in place of a finger-up and carries no lift, so there is neither a fling nor a
  // hold.
  out.push_back(HostAction("finger-cancel"));
  m_dice.drawn.fingersDown = false;
  out.push_back(m_dice.Frames(m_dice.Int(30, 60), kFrame));
  out.push_back(Look(HostLifeDice::Round(kSlopeLat + m_dice.Uniform(0.0, 0.02), 5),
                     HostLifeDice::Round(kSlopeLon + m_dice.Uniform(-0.02, 0.02), 5), m_dice.Int(-180, 179), 1.0));
  out.push_back(m_dice.Frames(m_dice.Int(60, 100), kFrame));
}

}  // namespace Test
}  // namespace Kx
