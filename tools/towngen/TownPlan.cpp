/*
 * Lays out a fictional town as fixed data: roads, areas, lines, points and a route, each feature
 * with the level from which it appears. Everything is written in metres east and north of the
 * centre and turned into latitude and longitude by At as it enters the plan. TownPlan::Make sets
 * the box and levels, then lets the Add functions fill the plan one after another. Nothing is
 * random, so each call gives the same town.
 */
#include "towngen/TownPlan.h"

#include <cmath>
#include <utility>

namespace Kx {
namespace Tools {

namespace {

// An island in open sea, so nothing real lies under the town.
const GeoPoint kCentre = {43.51, -31.27};
// The box reaches this far (metres) from the centre in each direction.
const double kHalfSide = 1600.0;
// This is for a degree of latitude; a degree of longitude is shorter by the cosine of the
// latitude.
const double kMetresPerDegree = 111320.0;

// Levels at which features appear.
const uint32_t kAll = 10;
const uint32_t kTown = 13;
const uint32_t kStreets = 14;
const uint32_t kDetail = 15;
const uint32_t kFine = 16;

// A position in the town's own flat frame, used until At converts it.
struct Metres {
  double x;  // east of the centre
  double y;  // north of the centre
};

GeoPoint At(Metres m) {
  // The centre's cosine serves the whole town, so the conversion is linear and straight streets
  // stay straight. A degree of longitude is about 80,735 m here, so 1600 m east is about 0.0198
  // degrees, while 1600 m north is about 0.0144.
  const double cosLat = std::cos(kCentre.lat * M_PI / 180.0);
  return {kCentre.lat + m.y / kMetresPerDegree, kCentre.lon + m.x / (kMetresPerDegree * cosLat)};
}

std::vector<GeoPoint> At(const std::vector<Metres>& points) {
  std::vector<GeoPoint> out;
  for (const Metres& m : points) out.push_back(At(m));
  return out;
}

// The highway's gentle curve.
double HighwayY(double x) { return -1000.0 + 80.0 * std::sin(x / 450.0); }

// From `from` to `to` (inclusive) in steps of `step` along x, at y = f(x).
template <typename F>
std::vector<Metres> AlongX(double from, double to, double step, F f) {
  std::vector<Metres> out;
  // The small tolerance keeps the end point when repeated adding drifts just past it. The end is
  // reached only if the range is a whole number of steps.
  for (double x = from; x <= to + 1e-9; x += step) out.push_back({x, f(x)});
  return out;
}
// A straight street still gets a point every 100 m, because AddRoadLabels starts and ends its
// pieces at points of the road.
std::vector<Metres> EastWest(double y, double from, double to) {
  return AlongX(from, to, 100.0, [y](double) { return y; });
}
std::vector<Metres> NorthSouth(double x, double from, double to) {
  std::vector<Metres> out;
  // Steps like AlongX, but along y: from -850 to 200 the last point is at 150.
  for (double y = from; y <= to + 1e-9; y += 100.0) out.push_back({x, y});
  return out;
}

// Counterclockwise from the south-west corner, without repeating the first point at the end.
std::vector<Metres> Rectangle(double west, double south, double east, double north) {
  return {{west, south}, {east, south}, {east, north}, {west, north}};
}
// Clockwise when seen from above, as holes are written.
std::vector<Metres> Circle(Metres centre, double radius, int corners, bool clockwise = false) {
  std::vector<Metres> out;
  for (int i = 0; i < corners; ++i) {
    // Corner 0 lies due east of the centre in both directions; only the order of the others flips.
    // With 24 corners they are 15 degrees apart.
    const double angle = (clockwise ? -1.0 : 1.0) * 2.0 * M_PI * i / corners;
    out.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
  }
  return out;
}

// Road-name labels along a road: every `spacing` metres of its length a
// piece of about 160 m of the road, which the label follows.
void AddRoadLabels(TownPlan& plan, const std::vector<Metres>& road, const std::string& subType,
                   const std::string& name, uint32_t minLevel, double spacing = 500.0) {
  double travelled = 0.0;
  // The first label comes 150 m along the road, so that it keeps off the very end.
  double nextLabel = 150.0;
  for (size_t i = 0; i + 1 < road.size(); ++i) {
    const double length = std::hypot(road[i + 1].x - road[i].x, road[i + 1].y - road[i].y);
    // Finds the segment that passes the next label's distance. With 100 m segments and the default
    // spacing the pieces start at points 1, 6, 11 and so on. A segment gives at most one label,
    // however long it is.
    if (travelled + length > nextLabel) {
      std::vector<Metres> piece;
      double pieceLength = 0.0;
      // Whole segments are taken until 160 m are reached, so with points 100 m apart a piece has
      // three points and is 200 m long.
      for (size_t j = i; j < road.size() && pieceLength < 160.0; ++j) {
        if (j > i) pieceLength += std::hypot(road[j].x - road[j - 1].x, road[j].y - road[j - 1].y);
        piece.push_back(road[j]);
      }
      if (piece.size() >= 2) plan.points.push_back({1, subType, name, "", At(piece), minLevel});
      nextLabel += spacing;
    }
    travelled += length;
  }
}

void AddRoads(TownPlan& plan) {
  struct Road {
    int type;
    std::string name;
    std::vector<Metres> points;
    std::string traffic;
    uint32_t minLevel;
    std::string labelSubType;  // empty: no labels
  };
  // These ends lie 100 m outside the town's box, so the long roads cross its edge instead of
  // stopping at it.
  const double w = -1700.0;
  const double e = 1700.0;
  // Road types 0 to 15 each occur at least once, and the names mix Latin, Greek, Cyrillic, Arabic
  // and Hebrew script, so both writing directions are covered. The ramps (type 5) start at x =
  // -300 and 300, which are points of the highway too, and meet on the avenue at y = -850.
  const std::vector<Road> roads = {
      {1, "Ring Road", AlongX(w, e, 100.0, HighwayY), "HWY", kAll, "h"},
      {2, "Larkspur Avenue", NorthSouth(0.0, w, e), "ART1", kAll, "a"},
      {2, "Λεωφόρος Ελιάς", EastWest(200.0, w, e), "ART2", kAll, "a"},
      {5, "", {{-300.0, HighwayY(-300.0)}, {-120.0, HighwayY(-120.0) + 70.0}, {0.0, -850.0}}, "", kAll, ""},
      {5, "", {{300.0, HighwayY(300.0)}, {120.0, HighwayY(120.0) + 70.0}, {0.0, -850.0}}, "", kAll, ""},
      {7, "Lake Ferry", {{700.0, 1150.0}, {1000.0, 1000.0}, {1300.0, 1150.0}}, "", kAll, "f"},
      {3, "Улица Рябиновая", EastWest(-500.0, w, e), "", kTown, "s"},
      {3, "شارع الياسمين", EastWest(800.0, w, e), "", kTown, "s"},
      {3, "רחוב הברושים", NorthSouth(600.0, -900.0, e), "", kTown, "s"},
      {3, "Quarry Lane", NorthSouth(-600.0, -900.0, e), "", kTown, "s"},
      {3, "Mill Street", NorthSouth(-1200.0, w, e), "", kTown, "s"},
      {3, "Harbour Street", NorthSouth(1200.0, -800.0, 700.0), "", kTown, "s"},
      {4, "Birch Row", NorthSouth(-300.0, -500.0, 800.0), "", kStreets, "s"},
      {4, "Ясеневый переулок", NorthSouth(300.0, -500.0, 800.0), "", kStreets, "s"},
      {4, "", NorthSouth(-900.0, -500.0, 800.0), "", kStreets, ""},
      {4, "", NorthSouth(900.0, -500.0, 800.0), "", kStreets, ""},
      {6, "", {{1000.0, HighwayY(1000.0)}, {1100.0, -900.0}, {1200.0, -800.0}}, "", kDetail, ""},
      {8, "", {{-1000.0, HighwayY(-1000.0)}, {-1100.0, -900.0}, {-1200.0, -800.0}}, "", kDetail, ""},
      {9, "", {{-600.0, -520.0}, {-540.0, -460.0}, {-480.0, -500.0}}, "", kDetail, ""},
      {10, "", {{450.0, 350.0}, {450.0, 500.0}}, "", kDetail, ""},
      {11, "", {{-450.0, 600.0}, {-350.0, 650.0}}, "", kDetail, ""},
      {12, "Market Walk", {{-150.0, 300.0}, {0.0, 320.0}, {150.0, 300.0}}, "", kDetail, ""},
      {13, "Riverside Cycleway", {{-1500.0, -210.0}, {-1000.0, -210.0}, {-400.0, -110.0}, {200.0, -260.0},
                                  {800.0, -160.0}, {1500.0, -300.0}}, "", kDetail, "c"},
      {14, "", {{800.0, -350.0}, {900.0, -350.0}, {900.0, -250.0}}, "", kDetail, ""},
      {15, "", {{-900.0, -800.0}, {-800.0, -800.0}, {-800.0, -700.0}}, "", kDetail, ""},
      {0, "", {{1400.0, 1400.0}, {1500.0, 1500.0}}, "", kDetail, ""},
  };
  for (const Road& road : roads) {
    plan.roads.push_back({road.type, road.name, At(road.points), road.traffic, road.minLevel});
    if (!road.labelSubType.empty()) {
      // Labels wait for kStreets even on roads drawn earlier: the avenue appears at level 10 but
      // its name at 14. A road that starts at kDetail has its labels from 15.
      AddRoadLabels(plan, road.points, road.labelSubType, road.name, std::max(road.minLevel, kStreets));
    }
  }
}

void AddWaterAndLand(TownPlan& plan) {
  const Metres lake = {1000.0, 1150.0};
  // The island is used twice with the same radius and corner count, as a clockwise hole in the
  // lake and as an area of its own, so the land fills the hole exactly. Change both together.
  const Metres island = {1050.0, 1230.0};
  // This assigns the list, as is done for the lines below, so areas added to the plan before this
  // call would be lost.
  plan.areas = {
      // Built-up land under the whole town; never drawn.
      {18, "", "", {At(Rectangle(-kHalfSide, -kHalfSide, kHalfSide, kHalfSide))}, kAll},
      {17, "", "Λίμνη Κρυστάλλη", {At(Circle(lake, 320.0, 24)), At(Circle(island, 70.0, 12, true))}, kAll},
      {5, "", "Heron Island", {At(Circle(island, 70.0, 12))}, kAll},
      {4, "", "Linden Park", {At(Rectangle(-1100.0, 300.0, -700.0, 600.0))}, kAll},
      {2, "", "", {At(Rectangle(-1400.0, 1000.0, -1100.0, 1500.0))}, kAll},
      {1, "2000124", "Ostervale Mall", {At(Rectangle(700.0, 300.0, 900.0, 450.0))}, kDetail},
      {1, "200000033", "", {At(Rectangle(-1000.0, -450.0, -750.0, -250.0))}, kDetail},
  };
  // Houses in the four blocks round the centre.
  for (double bx : {-550.0, 50.0}) {
    for (double by : {-450.0, 250.0}) {
      // Houses are 30 by 20 m with gaps of 30 m. Eight fit across a block's 500 m and ten up it,
      // so there are 80 per block and 320 in all.
      for (double x = bx; x + 30.0 <= bx + 500.0; x += 60.0) {
        for (double y = by; y + 20.0 <= by + 500.0; y += 50.0) {
          plan.areas.push_back({1, "", "", {At(Rectangle(x, y, x + 30.0, y + 20.0))}, kDetail});
        }
      }
    }
  }
  // Riverside Cycleway in AddRoads runs 40 m north of Silverbrook at x = -1000, -400, 200 and 800,
  // so moving one means moving the other.
  plan.lines = {
      {1, "500422", "Silverbrook",
       At({{-1700.0, -100.0}, {-1000.0, -250.0}, {-400.0, -150.0}, {200.0, -300.0}, {800.0, -200.0},
           {1400.0, -350.0}, {1700.0, -300.0}}),
       kAll},
      {2, "86010001", "Metro Line 1", At({{-1600.0, 900.0}, {-800.0, 500.0}, {0.0, 100.0}, {800.0, -100.0},
                                          {1600.0, -700.0}}),
       kAll},
      // A subtype the rail table lacks: drawn as plain rail.
      {2, "99999999", "Freight Line", At({{-1700.0, -1300.0}, {0.0, -1280.0}, {1700.0, -1250.0}}), kAll},
      {3, "909996", "", At(NorthSouth(-1450.0, -1700.0, 1700.0)), kAll},
  };
}

void AddPoints(TownPlan& plan) {
  const std::vector<PlanPoint> points = {
      {5, "3.3", "Ostervale", "", {At({50.0, 50.0})}, kAll},
      {7, "s", "Northmark", "", {At({-1300.0, 0.0})}, kTown},
      {7, "s", "Westmark", "", {At({-1550.0, 0.0})}, kTown},
      {4, "p", "Linden Park", "", {At({-900.0, 450.0})}, kStreets},
      {4, "w", "Λίμνη Κρυστάλλη", "", {At({1000.0, 1050.0})}, kStreets},
      {4, "b", "Ostervale Mall", "", {At({800.0, 375.0})}, kDetail},
      {4, "c", "Old Quarter", "", {At({-300.0, 400.0})}, kStreets},
      {2, "f.a", "101", "US", {At({-800.0, HighwayY(-800.0)})}, kStreets},
      {2, "f.a", "101", "US", {At({800.0, HighwayY(800.0)})}, kStreets},
      {2, "x", "Exit 3", "US", {At({-150.0, HighwayY(-150.0) + 30.0})}, kStreets},
      {6, "7311", "Fuel Stop", "", {At({400.0, -600.0})}, kDetail},
      {6, "7315", "Καφενείο Πλάτανος", "", {At({-200.0, 250.0})}, kDetail},
      {6, "7321", "Больница Святой Анны", "", {At({700.0, 600.0})}, kDetail},
      {6, "9942", "מרכז העיר", "", {At({20.0, 120.0})}, kDetail},
      {6, "9998", "مقهى النخيل", "", {At({-700.0, -560.0})}, kDetail},
      // A category the icon table lacks: drawn with the default icon.
      {6, "4711", "Curio Shop", "", {At({-400.0, -300.0})}, kDetail},
      // Two shops side by side on Harbour Street: their icons overlap
      // unless the view is close.
      {6, "4711", "Marigold Bakery", "", {At({1215.0, -700.0})}, kDetail},
      {6, "4711", "Lantern Books", "", {At({1223.0, -700.0})}, kDetail},
      {3, "", "", "", At({{20.0, -400.0}, {20.0, -300.0}}), kDetail},
      {3, "t", "", "", At({{400.0, -600.0}, {450.0, -560.0}}), kDetail},
  };
  // Appended, not assigned, because AddRoads has already put the road labels into this list.
  plan.points.insert(plan.points.end(), points.begin(), points.end());
  // House numbers 1, 3, ... 19, set 100 m apart from x = -450 to 450 and 20 m north of the street
  // at y = -500.
  for (int n = 0; n < 10; ++n) {
    plan.points.push_back({8, "", std::to_string(2 * n + 1), "", {At({-450.0 + 100.0 * n, -480.0})}, kFine});
  }
}

// West on the highway, up the ramp, north on the avenue, east and north
// through the centre, east along the street.
void AddRoute(TownPlan& plan) {
  // Ends at x = -300, where the western ramp leaves the highway.
  std::vector<Metres> route = AlongX(-1300.0, -300.0, 100.0, HighwayY);
  // The ramp's middle point, as in AddRoads. Its last point, on the avenue at y = -850, is the
  // first one of the next stretch.
  route.push_back({-120.0, HighwayY(-120.0) + 70.0});
  for (Metres m : NorthSouth(0.0, -850.0, 200.0)) route.push_back(m);
  for (Metres m : EastWest(200.0, 100.0, 600.0)) route.push_back(m);
  for (Metres m : NorthSouth(600.0, 300.0, 800.0)) route.push_back(m);
  for (Metres m : EastWest(800.0, 700.0, 1200.0)) route.push_back(m);
  plan.route = At(route);
}

}  // namespace

TownPlan TownPlan::Make() {
  TownPlan plan;
  plan.dataVersion = "town-1";
  plan.centre = kCentre;
  // Opposite corners of a box 3200 m on each side, from which WriteTownImagery works out the tiles
  // to write.
  plan.southWest = At({-kHalfSide, -kHalfSide});
  plan.northEast = At({kHalfSide, kHalfSide});
  plan.minLevel = kAll;
  // One level past kFine, the highest level at which a feature first appears.
  plan.maxLevel = 17;
  AddRoads(plan);
  AddWaterAndLand(plan);
  AddPoints(plan);
  AddRoute(plan);
  return plan;
}

}  // namespace Tools
}  // namespace Kx
