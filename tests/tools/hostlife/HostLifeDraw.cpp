#include "HostLifeDraw.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "HostLifePlayer.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"

namespace Kx {
namespace Test {

namespace {

constexpr double kMetresPerDegree = 111320.0;

// What the draw has drawn so far, as the host would know it.
struct Drawn {
  unsigned width = 320, height = 240;
  bool threeD = true;
  bool overview = false;
  bool outage = false;
  bool driving = false;
  unsigned long long nextPin = 1001;
  std::vector<unsigned long long> pins;
  std::vector<std::string> routes;
};

class Drawer {
 public:
  explicit Drawer(uint32_t seed) : m_random(seed) {
    Tools::TownManifest town;
    if (Tools::LoadTownManifest(Tools::TownFolder(), &town)) {
      m_centre = town.centre;
      m_southWest = town.southWest;
      m_northEast = town.northEast;
      m_routePoints = unsigned(town.route.size());
    }
  }

  HostLifeSequence Draw(uint32_t seed) {
    HostLifeSequence sequence;
    HostAction& world = sequence.world;
    m_drawn.threeD = Chance(0.6);
    m_drawn.overview = Chance(0.25);
    m_drawn.width = m_drawn.overview ? 160 : 320;
    const char* rasters[] = {"none", "terrain-aerial", "aerial", "terrain-road"};
    const int sign = Sign();
    world.Set("seed", seed)
        .Set("dims", m_drawn.threeD ? 3 : 2)
        .Set("raster", rasters[Pick({35, 35, 15, 15})])
        .Set("views", m_drawn.overview ? 2 : 1)
        .Set("width", 320)
        .Set("height", 240)
        .Set("zoom", Round(Uniform(0.0, 2.5), 2))
        .Set("drag-dx", sign * Int(8, 20))
        .Set("drag-dy", Int(-10, 10))
        .Set("drag-frames", Int(8, 12));
    const int actions = Int(30, 50);
    for (int i = 0; i < actions; ++i) {
      DrawAction(sequence.actions);
      Frames(sequence.actions);
    }
    // The host ends what it started: the network is back and the vehicle
    // stands.
    if (m_drawn.outage) sequence.actions.push_back(HostAction("server").Set("state", "back"));
    if (m_drawn.driving) sequence.actions.push_back(HostAction("vehicle").Set("kind", "stop"));
    return sequence;
  }

 private:
  bool Chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < p; }
  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
  int Sign() { return Chance(0.5) ? 1 : -1; }
  double Uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_random); }
  static double Round(double value, int digits) {
    const double scale = std::pow(10.0, digits);
    return std::round(value * scale) / scale;
  }
  // An index drawn by the weights.
  size_t Pick(const std::vector<double>& weights) {
    return std::discrete_distribution<size_t>(weights.begin(), weights.end())(m_random);
  }
  template <class T>
  const T& Any(const std::vector<T>& items) {
    return items[size_t(Int(0, int(items.size()) - 1))];
  }
  double Dt() {
    switch (Pick({3, 4, 1, 1, 2})) {
      case 0:
        return 1.0 / 60;
      case 1:
        return 1.0 / 30;
      case 2:
        return 1.0 / 20;
      case 3:
        return 0.1;
      default:
        return Round(Uniform(0.005, 0.12), 4);
    }
  }

  void Frames(std::vector<HostAction>& out) {
    const int n = Chance(0.7) ? Int(1, 12) : Int(13, 45);
    out.push_back(HostAction("frames").Set("n", n).Set("dt", Dt()));
  }

  // A place of the town: its centre, the valley, the hill, a point of its
  // route or anywhere in it.
  std::pair<double, double> Place() {
    switch (Pick({2, 2, 3, 2, 3})) {
      case 0:
        return {m_centre.lat, m_centre.lon};
      case 1:
        return {43.50068, -31.28487};
      case 2:
        return {43.51719, -31.25514};
      default:
        return {Round(Uniform(m_southWest.lat, m_northEast.lat), 6),
                Round(Uniform(m_southWest.lon, m_northEast.lon), 6)};
    }
  }
  double Time() {
    const double times[] = {0.0, 0.5, 1.0, 1.5, 2.0, 3.0};
    return times[Pick({1, 1, 3, 2, 2, 1})];
  }
  int X() { return Int(20, int(m_drawn.width) - 20); }
  // A pin of the next id at the pixel.
  HostAction NewPin(int x, int y, int size, const char* style) {
    m_drawn.pins.push_back(m_drawn.nextPin);
    return HostAction("pin-add")
        .Set("id", double(m_drawn.nextPin++))
        .Set("x", x)
        .Set("y", y)
        .Set("size", size)
        .Set("style", style);
  }
  int Y() { return Int(20, int(m_drawn.height) - 20); }

  void DrawAction(std::vector<HostAction>& out) {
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
      kFleet,
      kRoute,
      kMerge,
      kPause,
      kContext,
      kView,
      kServer
    };
    const std::vector<double> weights = {14, 6, 3, 4, 2, 2, 2, 1, 4, 2, 2, 4, 5, 2, 3, 5, 3, 1, 1, 8, 2, 1, 1, 1, 2};
    switch (Kind(Pick(weights))) {
      case kTouch:
        out.push_back(Touch());
        return;
      case kLook: {
        const auto place = Place();
        out.push_back(HostAction("look")
                          .Set("lat", place.first)
                          .Set("lon", place.second)
                          .Set("heading", Int(-180, 179))
                          .Set("time", Time()));
        return;
      }
      case kFit: {
        const auto place = Place();
        const double half = Uniform(50.0, 400.0) / kMetresPerDegree;
        out.push_back(HostAction("fit")
                          .Set("lat1", Round(place.first + half, 6))
                          .Set("lon1", Round(place.second - half, 6))
                          .Set("lat2", Round(place.first - half, 6))
                          .Set("lon2", Round(place.second + half, 6))
                          .Set("time", Time()));
        return;
      }
      case kZoom: {
        HostAction zoom("zoom");
        zoom.Set("level", Round(Uniform(-0.5, 4.0), 2)).Set("time", Time());
        if (Chance(0.4)) zoom.Set("x", X()).Set("y", Y());
        out.push_back(zoom);
        return;
      }
      case kHeading:
        out.push_back(HostAction("heading").Set("deg", Int(-180, 179)).Set("time", Time()));
        return;
      case kTilt:
        out.push_back(HostAction("tilt").Set("deg", Int(-75, -15)));
        return;
      case kRoutePan:
        if (m_drawn.routes.empty()) return Commit(out);
        out.push_back(HostAction("route-pan").Set("name", Any(m_drawn.routes)).Set("time", Time()));
        return;
      case kRouteFit:
        if (m_drawn.routes.empty()) return Commit(out);
        out.push_back(HostAction("route-fit"));
        return;
      case kMode: {
        const char* modes[] = {"follow", "pan", "rotate", "none"};
        out.push_back(HostAction("mode").Set("interaction", modes[Pick({4, 4, 1, 1})]));
        return;
      }
      case kRender: {
        m_drawn.threeD = Chance(0.6);
        const char* three[] = {"3d", "3d-north", "3d-heading"};
        const char* two[] = {"2d", "2d-north", "2d-heading"};
        out.push_back(HostAction("render").Set("mode", (m_drawn.threeD ? three : two)[Int(0, 2)]));
        return;
      }
      case kRaster: {
        const char* rasters[] = {"none", "terrain-aerial", "aerial", "terrain-road"};
        out.push_back(HostAction("raster").Set("mode", rasters[Pick({3, 3, 1, 1})]));
        return;
      }
      case kVehicle: {
        const size_t kind = Pick({5, 3, 2});
        m_drawn.driving = kind == 0;
        if (kind == 0) {
          out.push_back(HostAction("vehicle").Set("kind", "drive").Set("from", Int(0, 2500)).Set("speed", Int(3, 30)));
        } else if (kind == 1) {
          out.push_back(HostAction("vehicle").Set("kind", "park").Set("at", Int(0, 3000)));
        } else {
          out.push_back(HostAction("vehicle").Set("kind", "stop"));
        }
        return;
      }
      case kPins: {
        // One pin, or a search's worth of them at once.
        const int count = Chance(0.7) ? 1 : Int(4, 12);
        const char* styles[] = {"poi", "group", "accident"};
        for (int i = 0; i < count; ++i) {
          const int x = X(), y = Y(), size = Int(16, 48);
          out.push_back(NewPin(x, y, size, styles[Pick({5, 3, 1})]));
        }
        return;
      }
      case kGroupPair: {
        // Two vehicles of one group that meet and then drive apart.
        const int x = Int(int(m_drawn.width) / 2 - 20, int(m_drawn.width) / 2 + 20), y = Y();
        const int size = Int(24, 40);
        const unsigned long long first = m_drawn.nextPin;
        for (int i = 0; i < 2; ++i) {
          out.push_back(NewPin(x + 10 * i, y, size, "group"));
        }
        out.push_back(HostAction("frames").Set("n", Int(20, 40)).Set("dt", 1.0 / 30));
        const int frames = Int(40, 70);
        const double dx = Chance(0.7) ? 1.0 : 0.0, dy = dx == 0.0 || Chance(0.3) ? 1.0 : 0.0;
        out.push_back(
            HostAction("pin-move").Set("id", double(first)).Set("dx", -dx).Set("dy", -dy).Set("frames", frames));
        out.push_back(
            HostAction("pin-move").Set("id", double(first + 1)).Set("dx", dx).Set("dy", dy).Set("frames", frames));
        out.push_back(HostAction("frames").Set("n", frames + Int(60, 120)).Set("dt", 1.0 / 30));
        return;
      }
      case kPinMove:
        if (m_drawn.pins.empty()) return;
        out.push_back(HostAction("pin-move")
                          .Set("id", double(Any(m_drawn.pins)))
                          .Set("dx", Round(Uniform(-3.0, 3.0), 1))
                          .Set("dy", Round(Uniform(-3.0, 3.0), 1))
                          .Set("frames", Int(10, 90)));
        return;
      case kPinSwitch: {
        if (m_drawn.pins.empty()) return;
        const char* switches[] = {"pin-hide", "pin-unhide", "pin-disable", "pin-enable"};
        out.push_back(HostAction(switches[Pick({3, 2, 3, 2})])
                          .Set("id", double(Any(m_drawn.pins)))
                          .Set("by", Chance(0.5) ? "handle" : "id"));
        return;
      }
      case kPinRemove: {
        if (m_drawn.pins.empty()) return;
        const unsigned long long id = Any(m_drawn.pins);
        out.push_back(HostAction("pin-remove").Set("id", double(id)));
        m_drawn.pins.erase(std::find(m_drawn.pins.begin(), m_drawn.pins.end(), id));
        return;
      }
      case kLayer:
        out.push_back(HostAction("layer-clear"));
        m_drawn.pins.clear();
        return;
      case kFleet: {
        // A fleet's layer of a few dozen vehicles, refreshed every second
        // for a while.
        for (int i = int(m_drawn.pins.size()), fleet = Int(15, 40); i < fleet; ++i) {
          const int x = X(), y = Y(), size = Int(12, 24);
          out.push_back(NewPin(x, y, size, "poi"));
        }
        const int refreshes = Int(4, 12);
        for (int i = 0; i < refreshes; ++i) {
          out.push_back(HostAction("layer-refresh"));
          out.push_back(HostAction("frames").Set("n", 30).Set("dt", 1.0 / 30));
        }
        return;
      }
      case kRoute:
        return DrawRoute(out);
      case kMerge:
        out.push_back(HostAction("merge").Set("doc", Any(HostLifePlayer::DocumentNames())));
        return;
      case kPause:
        out.push_back(HostAction("pause").Set("seconds", Round(Uniform(1.0, 30.0), 1)));
        return;
      case kContext:
        out.push_back(HostAction("context"));
        return;
      case kView:
        out.push_back(HostAction(m_drawn.overview ? "view-delete" : "view-add"));
        m_drawn.overview = !m_drawn.overview;
        m_drawn.width = m_drawn.overview ? 160 : 320;
        return;
      case kServer:
        out.push_back(HostAction("server").Set("state", m_drawn.outage ? "back" : Chance(0.5) ? "refuse" : "hang"));
        m_drawn.outage = !m_drawn.outage;
        return;
    }
  }

  HostAction Touch() {
    const int fingers = int(Pick({6, 3, 1})) + 1;
    const int rates[] = {60, 120, 240, 480};
    const char* stamps[] = {"advance", "batch", "back", "drag"};
    HostAction touch("touch");
    touch.Set("fingers", fingers)
        .Set("hz", rates[Pick({3, 2, 2, 2})])
        .Set("stamps", stamps[Pick({5, 3, 1, 1})])
        .Set("x", Int(40, int(m_drawn.width) - 40))
        .Set("y", Int(40, int(m_drawn.height) - 40))
        .Set("dx", Int(-15, 15))
        .Set("dy", Int(-15, 15))
        .Set("frames", Int(3, 20))
        .Set("dt", Chance(0.7) ? 1.0 / 60 : 1.0 / 30)
        .Set("lift", Chance(0.7) ? "fling" : "hold");
    if (fingers > 1) touch.Set("spread", Int(-6, 6)).Set("turn", Round(Uniform(-3.0, 3.0), 1));
    return touch;
  }

  void Commit(std::vector<HostAction>& out) {
    const std::string names[] = {"town", "trip"};
    const std::string name = names[Int(0, 1)];
    const int last = int(m_routePoints) - 1;
    const int from = name == "town" ? 0 : Int(0, last - 10);
    const int to = name == "town" ? last : Int(from + 4, last);
    out.push_back(HostAction("route-commit")
                      .Set("name", name)
                      .Set("from", from)
                      .Set("to", to)
                      .Set("turn", Int(from + 1, to - 1)));
    if (std::find(m_drawn.routes.begin(), m_drawn.routes.end(), name) == m_drawn.routes.end())
      m_drawn.routes.push_back(name);
  }

  void DrawRoute(std::vector<HostAction>& out) {
    if (m_drawn.routes.empty()) return Commit(out);
    switch (Pick({2, 3, 3, 1, 2, 1})) {
      case 0:
        return Commit(out);
      case 1:
        out.push_back(HostAction("route-reload"));
        return;
      case 2:
        out.push_back(HostAction("route-highlight")
                          .Set("name", Any(m_drawn.routes))
                          .Set("method", Chance(0.5) ? "full" : "route"));
        return;
      case 3:
        out.push_back(HostAction("route-unhighlight"));
        return;
      case 4:
        out.push_back(
            HostAction("route-ahead").Set("name", Any(m_drawn.routes)).Set("point", Int(0, int(m_routePoints) - 1)));
        return;
      default: {
        const std::string name = Any(m_drawn.routes);
        out.push_back(HostAction("route-clear").Set("name", name));
        m_drawn.routes.erase(std::find(m_drawn.routes.begin(), m_drawn.routes.end(), name));
        return;
      }
    }
  }

  std::mt19937 m_random;
  Drawn m_drawn;
  Tools::TownPoint m_centre, m_southWest, m_northEast;
  unsigned m_routePoints = 2;
};

}  // namespace

const std::vector<std::string>& HostLifeDraw::Verbs() {
  static const std::vector<std::string> verbs = {"frames",
                                                 "touch",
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

HostLifeSequence HostLifeDraw::Draw(uint32_t seed) { return Drawer(seed).Draw(seed); }

}  // namespace Test
}  // namespace Kx
