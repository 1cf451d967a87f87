/*
 * Turns a seed into a host's life: the settings of its world, then 12 to 22 draws of actions, each
 * draw followed by a frames action. One generator serves nearly all of it, so the order of the
 * throws is part of the result, and a throw added or moved changes what follows it in a seed's
 * life. The longer scenes are left to m_lives, which throws the same dice through a reference.
 * What earlier actions did is kept in the dice's drawn record, and later draws read it to choose
 * pins, routes and pixels, so a branch that changes such state has to update the record too.
 */
#include "HostLifeDraw.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "HostLifeDice.h"
#include "HostLifeDrawLives.h"
#include "HostLifePlayer.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"

namespace Kx {
namespace Test {

namespace {

// Metres in a degree of latitude. It turns the half size of a fit from metres into degrees: 400 m
// is about 0.0036 degrees.
constexpr double kMetresPerDegree = 111320.0;

// Holds what a single life needs while it is drawn. Draw() does not clear the pins and routes
// recorded so far, so each life takes a Drawer of its own.
class Drawer {
 public:
  // The gestures' own dice: what they add to a touch leaves the rest of a
  // seed's life as it was.
  explicit Drawer(uint32_t seed) : m_dice(seed), m_gestures(seed ^ 0x5bd1e995u), m_lives(m_dice) {
    Tools::TownManifest town;
    // The corners bound the places Place() picks, and the number of route points bounds the
    // indices that the route actions draw.
    if (Tools::LoadTownManifest(Tools::TownFolder(), &town)) {
      m_centre = town.centre;
      m_southWest = town.southWest;
      m_northEast = town.northEast;
      m_routePoints = unsigned(town.route.size());
    }
  }

  // The world is settled first, as the dimensions and width recorded here steer the actions drawn
  // after it. The seed passed in is only written into the world; the dice got theirs in the
  // constructor.
  HostLifeSequence Draw(uint32_t seed) {
    HostLifeSequence sequence;
    HostAction& world = sequence.world;
    HostLifeDice::Drawn& drawn = m_dice.drawn;
    drawn.threeD = m_dice.Chance(0.6);
    drawn.overview = m_dice.Chance(0.25);
    // The main view is 160 px wide beside an overview and 320 px alone, so X() gives 20 to 140 or
    // 20 to 300. The world's own width stays 320 either way.
    drawn.width = drawn.overview ? 160 : 320;
    const char* rasters[] = {"none", "terrain-aerial", "aerial", "terrain-road"};
    // Thrown apart from the distance, so drag-dx lies in -20 to -8 or 8 to 20 and never near zero.
    const int sign = m_dice.Sign();
    world.Set("seed", seed)
        .Set("dims", drawn.threeD ? 3 : 2)
        .Set("raster", rasters[m_dice.Pick({35, 35, 15, 15})])
        .Set("views", drawn.overview ? 2 : 1)
        .Set("width", 320)
        .Set("height", 240)
        .Set("zoom", HostLifeDice::Round(m_dice.Uniform(0.0, 2.5), 2))
        .Set("drag-dx", sign * m_dice.Int(8, 20))
        .Set("drag-dy", m_dice.Int(-10, 10))
        .Set("drag-frames", m_dice.Int(8, 12));
    const int actions = m_dice.Int(kFewestActions, kMostActions);
    // One pass may add no action, one, or a whole run, so the count is not the length of the
    // sequence. Frames follow a pass even if it added nothing.
    for (int i = 0; i < actions; ++i) {
      DrawAction(sequence.actions);
      Frames(sequence.actions);
    }
    // The host ends what it started: the network is back and the vehicle
    // stands.
    if (drawn.outage) sequence.actions.push_back(HostAction("server").Set("state", "back"));
    // The flag follows the latest vehicle action, so a car already parked or stopped gets no
    // second stop here.
    if (drawn.driving) sequence.actions.push_back(HostAction("vehicle").Set("kind", "stop"));
    return sequence;
  }

  // A host's life is this many of the draw's actions, each with frames.
  static constexpr int kFewestActions = 12, kMostActions = 22;

 private:
  // The weights add up to 11: 1/30 s comes up 4 times in 11, 1/60 s 3 times, and twice in 11 the
  // step is an odd one between 5 and 120 ms.
  double Dt() {
    switch (m_dice.Pick({3, 4, 1, 1, 2})) {
      case 0:
        return 1.0 / 60;
      case 1:
        return 1.0 / 30;
      case 2:
        return 1.0 / 20;
      case 3:
        return 0.1;
      default:
        return HostLifeDice::Round(m_dice.Uniform(0.005, 0.12), 4);
    }
  }

  // Seven runs in ten are short, 1 to 12 frames, and the others have 13 to 45. The step is thrown
  // once, after the count, and holds for the whole run.
  void Frames(std::vector<HostAction>& out) {
    const int n = m_dice.Chance(0.7) ? m_dice.Int(1, 12) : m_dice.Int(13, 45);
    out.push_back(m_dice.Frames(n, Dt()));
  }

  // A place of the town: its centre, the valley, the hill, a point of its
  // route or anywhere in it.
  std::pair<double, double> Place() {
    // The weights add up to 12. The fourth and fifth both land in the default, so a place anywhere
    // between the corners comes up 5 times in 12.
    switch (m_dice.Pick({2, 2, 3, 2, 3})) {
      case 0:
        return {m_centre.lat, m_centre.lon};
      case 1:
        return {43.50068, -31.28487};
      case 2:
        return {43.51719, -31.25514};
      default:
        // A braced list is evaluated from left to right, so the latitude is thrown before the
        // longitude.
        return {HostLifeDice::Round(m_dice.Uniform(m_southWest.lat, m_northEast.lat), 6),
                HostLifeDice::Round(m_dice.Uniform(m_southWest.lon, m_northEast.lon), 6)};
    }
  }
  // The time given to a camera call: 1.0 comes up 3 times in 10, 0.0 once.
  double Time() {
    const double times[] = {0.0, 0.5, 1.0, 1.5, 2.0, 3.0};
    return times[m_dice.Pick({1, 1, 3, 2, 2, 1})];
  }

  // Adds what one drawn kind stands for and records its effect. A kind with nothing to act on
  // either commits a route in its place or adds nothing.
  void DrawAction(std::vector<HostAction>& out) {
    // The enumerators are indices into the weights below, so both lists must keep the same order
    // and length. A kind inserted without its weight would shift the odds of those after it.
    enum Kind {
      kTouch,
      kLook,
      kFit,
      kZoom,
      kHeading,
      kTilt,
      kRoutePan,
      kRouteFit,
      kMode,
      kRender,
      kRaster,
      kVehicle,
      kPins,
      kGroupPair,
      kPinMove,
      kPinSwitch,
      kPinRemove,
      kLayer,
      kRefresh,
      kRoute,
      kMerge,
      kPause,
      kContext,
      kView,
      kServer,
      kFleet,
      kReroute,
      kViewAfterFix,
      kFastFollow,
      kLowTilt,
      kUnderFingers,
      kTakenBack
    };
    // The 32 weights add up to 89, so a touch comes up 12 times in 89, a route action 6 times and
    // a cleared layer once.
    const std::vector<double> weights = {12, 5, 3, 4, 2, 2, 2, 1, 4, 2, 2, 4, 5, 2, 3, 5,
                                         3,  1, 1, 6, 2, 1, 1, 1, 2, 2, 2, 1, 2, 1, 3, 2};
    HostLifeDice::Drawn& drawn = m_dice.drawn;
    switch (Kind(m_dice.Pick(weights))) {
      case kTouch:
        out.push_back(Touch());
        return;
      case kLook: {
        // Kept in a local because each call to Place() throws again, and both coordinates have to
        // belong to one place.
        const auto place = Place();
        out.push_back(HostAction("look")
                          .Set("lat", place.first)
                          .Set("lon", place.second)
                          .Set("heading", m_dice.Int(-180, 179))
                          .Set("time", Time()));
        return;
      }
      case kFit: {
        const auto place = Place();
        // The half size is the same number of degrees both ways, with the first corner north-west
        // and the second south-east. A half of 400 m makes a box 800 m from north to south, and
        // narrower from east to west, where degrees are shorter.
        const double half = m_dice.Uniform(50.0, 400.0) / kMetresPerDegree;
        out.push_back(HostAction("fit")
                          .Set("lat1", HostLifeDice::Round(place.first + half, 6))
                          .Set("lon1", HostLifeDice::Round(place.second - half, 6))
                          .Set("lat2", HostLifeDice::Round(place.first - half, 6))
                          .Set("lon2", HostLifeDice::Round(place.second + half, 6))
                          .Set("time", Time()));
        return;
      }
      case kZoom: {
        HostAction zoom("zoom");
        // One zoom in five is a step of one level either way; the others name a level. Two in five
        // also carry a pixel.
        if (m_dice.Chance(0.2)) {
          zoom.Set("by", m_dice.Sign());
        } else {
          zoom.Set("level", HostLifeDice::Round(m_dice.Uniform(-0.5, 4.0), 2));
        }
        zoom.Set("time", Time());
        if (m_dice.Chance(0.4)) zoom.Set("x", m_dice.X()).Set("y", m_dice.Y());
        out.push_back(zoom);
        return;
      }
      case kHeading:
        out.push_back(HostAction("heading").Set("deg", m_dice.Int(-180, 179)).Set("time", Time()));
        return;
      case kTilt:
        // Three tilts in ten lie within 8 degrees of zero and the others between -75 and -15, so
        // -14 to -9 is not drawn.
        out.push_back(HostAction("tilt").Set("deg", m_dice.Chance(0.3) ? m_dice.Int(-8, -1) : m_dice.Int(-75, -15)));
        return;
      case kRoutePan:
        // With no route to name, a commit takes the place of this action, and later draws find its
        // route in the record.
        if (drawn.routes.empty()) return Commit(out);
        out.push_back(HostAction("route-pan").Set("name", m_dice.Any(drawn.routes)).Set("time", Time()));
        return;
      case kRouteFit:
        if (drawn.routes.empty()) return Commit(out);
        out.push_back(HostAction("route-fit"));
        return;
      case kMode: {
        const char* modes[] = {"follow", "pan", "rotate", "none"};
        out.push_back(HostAction("mode").Set("interaction", modes[m_dice.Pick({4, 4, 1, 1})]));
        return;
      }
      case kRender: {
        // Recorded before the mode is chosen, as it selects the list the mode comes from.
        drawn.threeD = m_dice.Chance(0.6);
        const char* three[] = {"3d", "3d-north", "3d-heading"};
        const char* two[] = {"2d", "2d-north", "2d-heading"};
        out.push_back(HostAction("render").Set("mode", (drawn.threeD ? three : two)[m_dice.Int(0, 2)]));
        return;
      }
      case kRaster: {
        const char* rasters[] = {"none", "terrain-aerial", "aerial", "terrain-road"};
        out.push_back(HostAction("raster").Set("mode", rasters[m_dice.Pick({3, 3, 1, 1})]));
        return;
      }
      case kVehicle: {
        const size_t kind = m_dice.Pick({5, 3, 2});
        // Each kind settles the flag: a drive sets it, a park or a stop clears it.
        drawn.driving = kind == 0;
        if (kind == 0) {
          // Up to 260 km/h.
          out.push_back(HostAction("vehicle")
                            .Set("kind", "drive")
                            .Set("from", m_dice.Int(0, 2500))
                            .Set("speed", m_dice.Int(3, 72)));
        } else if (kind == 1) {
          out.push_back(HostAction("vehicle").Set("kind", "park").Set("at", m_dice.Int(0, 3000)));
        } else {
          out.push_back(HostAction("vehicle").Set("kind", "stop"));
        }
        return;
      }
      case kPins: {
        // One pin, or a search's worth of them at once; some on the
        // overview.
        const int count = m_dice.Chance(0.7) ? 1 : m_dice.Int(4, 12);
        const char* styles[] = {"poi", "group", "accident"};
        // Thrown once, so the whole batch lands on one view. Without an overview the && stops
        // short and no throw is made.
        const bool overview = drawn.overview && m_dice.Chance(0.3);
        for (int i = 0; i < count; ++i) {
          // Separate declarators run in order, which fixes the order of the three throws; as
          // arguments of one call their order would be unspecified.
          const int x = m_dice.X(), y = m_dice.Y(), size = m_dice.Int(16, 48);
          out.push_back(m_dice.NewPin(x, y, size, styles[m_dice.Pick({5, 3, 1})]));
          if (overview) out.back().Set("view", "overview");
        }
        return;
      }
      case kGroupPair: {
        // Two vehicles of one group that meet and then drive apart.
        const int x = m_dice.Int(int(drawn.width) / 2 - 20, int(drawn.width) / 2 + 20), y = m_dice.Y();
        const int size = m_dice.Int(24, 40);
        // Read before NewPin counts it up: the pair gets first and first + 1, and the moves below
        // name them so.
        const unsigned long long first = drawn.nextPin;
        for (int i = 0; i < 2; ++i) out.push_back(m_dice.NewPin(x + 10 * i, y, size, "group"));
        out.push_back(m_dice.Frames(m_dice.Int(20, 40), 1.0 / 30));
        const int frames = m_dice.Int(40, 70);
        // Never both zero, so the pair does part: 49 pairs in 100 move along x alone, 30 along y
        // alone and 21 along both. The second throw is skipped when dx is 0.
        const double dx = m_dice.Chance(0.7) ? 1.0 : 0.0, dy = dx == 0.0 || m_dice.Chance(0.3) ? 1.0 : 0.0;
        // The first pin starts 10 px to the left of the second and takes the negated step, so the
        // two move away from each other.
        out.push_back(
            HostAction("pin-move").Set("id", double(first)).Set("dx", -dx).Set("dy", -dy).Set("frames", frames));
        out.push_back(
            HostAction("pin-move").Set("id", double(first + 1)).Set("dx", dx).Set("dy", dy).Set("frames", frames));
        // Goes on for 60 to 120 frames more than the moves were given, which is 2 to 4 s.
        out.push_back(m_dice.Frames(frames + m_dice.Int(60, 120), 1.0 / 30));
        return;
      }
      case kPinMove:
        // Any() needs a list that is not empty, as it would otherwise ask for an index up to -1.
        if (drawn.pins.empty()) return;
        out.push_back(HostAction("pin-move")
                          .Set("id", double(m_dice.Any(drawn.pins)))
                          .Set("dx", HostLifeDice::Round(m_dice.Uniform(-3.0, 3.0), 1))
                          .Set("dy", HostLifeDice::Round(m_dice.Uniform(-3.0, 3.0), 1))
                          .Set("frames", m_dice.Int(10, 90)));
        return;
      case kPinSwitch: {
        if (drawn.pins.empty()) return;
        const char* switches[] = {"pin-hide", "pin-unhide", "pin-disable", "pin-enable"};
        // A hidden or disabled pin stays in the record, so later draws can still switch, move or
        // remove it.
        out.push_back(HostAction(switches[m_dice.Pick({3, 2, 3, 2})])
                          .Set("id", double(m_dice.Any(drawn.pins)))
                          .Set("by", m_dice.Chance(0.5) ? "handle" : "id"));
        return;
      }
      case kPinRemove: {
        if (drawn.pins.empty()) return;
        const unsigned long long id = m_dice.Any(drawn.pins);
        out.push_back(HostAction("pin-remove").Set("id", double(id)));
        // Ids are handed out once each, so this takes out the one entry and no later draw can name
        // the pin.
        drawn.pins.erase(std::find(drawn.pins.begin(), drawn.pins.end(), id));
        return;
      }
      case kLayer:
        out.push_back(HostAction("layer-clear"));
        // nextPin is left as it is, so pins made after the clearing get new ids.
        drawn.pins.clear();
        return;
      case kRefresh:
        return m_lives.Refresh(out);
      case kRoute:
        return DrawRoute(out);
      case kMerge:
        out.push_back(HostAction("merge").Set("doc", m_dice.Any(HostLifePlayer::DocumentNames())));
        return;
      case kPause:
        out.push_back(HostAction("pause").Set("seconds", HostLifeDice::Round(m_dice.Uniform(1.0, 30.0), 1)));
        return;
      case kContext:
        out.push_back(HostAction("context"));
        return;
      case kView:
        // The verb comes from the state before the flip, the width from the state after it.
        out.push_back(HostAction(drawn.overview ? "view-delete" : "view-add"));
        drawn.overview = !drawn.overview;
        drawn.width = drawn.overview ? 160 : 320;
        return;
      case kServer:
        // Outages and returns alternate. The way the server fails is thrown only when an outage
        // begins.
        out.push_back(
            HostAction("server").Set("state", drawn.outage ? "back" : m_dice.Chance(0.5) ? "refuse" : "hang"));
        drawn.outage = !drawn.outage;
        return;
      case kFleet:
        return m_lives.Fleet(out);
      case kReroute:
        return m_lives.Reroute(out, m_routePoints);
      case kViewAfterFix:
        return m_lives.ViewAfterFix(out);
      case kFastFollow:
        return m_lives.FastFollow(out);
      case kLowTilt:
        return m_lives.LowTiltOverHill(out);
      case kUnderFingers:
        return m_lives.CallsUnderFingers(out);
      case kTakenBack:
        return m_lives.TakenBack(out);
    }
  }

  HostAction Touch() {
    const HostLifeDice::Drawn& drawn = m_dice.drawn;
    // One finger 6 times in 10, two 3 times, three once.
    const int fingers = int(m_dice.Pick({6, 3, 1})) + 1;
    const int rates[] = {60, 120, 240, 480};
    const char* stamps[] = {"advance", "batch", "back", "drag"};
    HostAction touch("touch");
    touch.Set("fingers", fingers)
        .Set("hz", rates[m_dice.Pick({3, 2, 2, 2})])
        .Set("stamps", stamps[m_dice.Pick({5, 3, 1, 1})])
        .Set("x", m_dice.Int(40, int(drawn.width) - 40))
        .Set("y", m_dice.Int(40, int(drawn.height) - 40))
        .Set("dx", m_dice.Int(-15, 15))
        .Set("dy", m_dice.Int(-15, 15))
        .Set("frames", m_dice.Int(3, 20))
        .Set("dt", m_dice.Chance(0.7) ? 1.0 / 60 : 1.0 / 30)
        .Set("lift", m_dice.Chance(0.7) ? "fling" : "hold");
    // A single finger gets neither key, and no throw is made for them.
    if (fingers > 1)
      touch.Set("spread", m_dice.Int(-6, 6)).Set("turn", HostLifeDice::Round(m_dice.Uniform(-3.0, 3.0), 1));
    // While the car drives, and on a 2-D map, a pair tilts and turns the
    // map as it moves (one finger orbits following and around the point).
    if (fingers > 1 && (drawn.driving || !drawn.threeD) && m_gestures.Chance(0.6)) touch.Set("pair", "tilt");
    return touch;
  }

  // The town route takes all the points, a trip a stretch of them, and the turn lies strictly
  // inside either. With 50 points last is 49, so a trip starts at 0 to 39; one that starts at 39
  // ends at 43 to 49.
  void Commit(std::vector<HostAction>& out) {
    const std::string names[] = {"town", "trip"};
    const std::string name = names[m_dice.Int(0, 1)];
    const int last = int(m_routePoints) - 1;
    const int from = name == "town" ? 0 : m_dice.Int(0, last - 10);
    const int to = name == "town" ? last : m_dice.Int(from + 4, last);
    out.push_back(HostAction("route-commit")
                      .Set("name", name)
                      .Set("from", from)
                      .Set("to", to)
                      .Set("turn", m_dice.Int(from + 1, to - 1)));
    std::vector<std::string>& routes = m_dice.drawn.routes;
    // A name committed again is not listed twice, because route-clear erases a single entry and
    // would leave the other behind.
    if (std::find(routes.begin(), routes.end(), name) == routes.end()) routes.push_back(name);
  }

  void DrawRoute(std::vector<HostAction>& out) {
    std::vector<std::string>& routes = m_dice.drawn.routes;
    if (routes.empty()) return Commit(out);
    // The weights add up to 12, and the default, once in 12, clears a route.
    switch (m_dice.Pick({2, 3, 3, 1, 2, 1})) {
      case 0:
        return Commit(out);
      case 1:
        out.push_back(HostAction("route-reload"));
        return;
      case 2:
        out.push_back(HostAction("route-highlight")
                          .Set("name", m_dice.Any(routes))
                          .Set("method", m_dice.Chance(0.5) ? "full" : "route"));
        return;
      case 3:
        out.push_back(HostAction("route-unhighlight"));
        return;
      case 4:
        out.push_back(HostAction("route-ahead")
                          .Set("name", m_dice.Any(routes))
                          .Set("point", m_dice.Int(0, int(m_routePoints) - 1)));
        return;
      default: {
        const std::string name = m_dice.Any(routes);
        out.push_back(HostAction("route-clear").Set("name", name));
        routes.erase(std::find(routes.begin(), routes.end(), name));
        return;
      }
    }
  }

  // m_lives keeps a reference to these dice; declared before it, they are built first and
  // destroyed last.
  HostLifeDice m_dice;
  // Thrown only for the pair key in Touch(), so m_dice goes on with the same numbers whether or
  // not that throw is made.
  HostLifeDice m_gestures;
  HostLifeDrawLives m_lives;
  Tools::TownPoint m_centre, m_southWest, m_northEast;
  unsigned m_routePoints = 2;
};

}  // namespace

const std::vector<std::string>& HostLifeDraw::Verbs() {
  // Built on the first call and kept until the program ends, so the reference returned stays
  // valid. The list is written by hand: a verb new to the draw or to its lives has to be added
  // here as well.
  static const std::vector<std::string> verbs = {"frames",
                                                 "touch",
                                                 "finger-down",
                                                 "finger-move",
                                                 "finger-up",
                                                 "finger-cancel",
                                                 "look",
                                                 "fit",
                                                 "zoom",
                                                 "heading",
                                                 "tilt",
                                                 "route-pan",
                                                 "route-fit",
                                                 "mode",
                                                 "render",
                                                 "raster",
                                                 "vehicle",
                                                 "pin-add",
                                                 "pin-move",
                                                 "pin-hide",
                                                 "pin-unhide",
                                                 "pin-disable",
                                                 "pin-enable",
                                                 "pin-remove",
                                                 "layer-clear",
                                                 "layer-refresh",
                                                 "fleet",
                                                 "route-commit",
                                                 "route-reload",
                                                 "route-highlight",
                                                 "route-unhighlight",
                                                 "route-ahead",
                                                 "route-clear",
                                                 "merge",
                                                 "pause",
                                                 "context",
                                                 "view-add",
                                                 "view-delete",
                                                 "server"};
  return verbs;
}

// A new Drawer for each call starts with newly seeded dice and an empty record, so no life leaks
// into the next one.
HostLifeSequence HostLifeDraw::Draw(uint32_t seed) { return Drawer(seed).Draw(seed); }

}  // namespace Test
}  // namespace Kx
