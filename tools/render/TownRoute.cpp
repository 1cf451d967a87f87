#include "render/TownRoute.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "GenericProxy/Routes/KxGenericRouteProxy.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"

namespace Kx {
namespace Tools {

namespace {

// The route points where the route turns by more than 30 degrees: each
// starts a manoeuvre segment (and its turn arrow).
std::vector<size_t> RouteTurns(const std::vector<TownPoint>& points) {
  std::vector<size_t> turns;
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    const double inLat = points[i].lat - points[i - 1].lat, inLon = points[i].lon - points[i - 1].lon;
    const double outLat = points[i + 1].lat - points[i].lat, outLon = points[i + 1].lon - points[i].lon;
    const double turn = std::fabs(std::remainder(std::atan2(outLat, outLon) - std::atan2(inLat, inLon), 2 * M_PI));
    if (turn > M_PI / 6) turns.push_back(i);
  }
  return turns;
}

}  // namespace

void CommitRoute(KxGenericRouteProxy& store, const std::string& name, const std::vector<TownPoint>& points) {
  const auto view = std::make_shared<KxMapConf>(configs_default_view_json);
  store.NewRoute(name, "default", KxMapArrowParams(view, "route_arrows.default"));
  store.NewSegment();
  store.NewEdge();
  const std::vector<size_t> turns = RouteTurns(points);
  for (size_t i = 0; i < points.size(); ++i) {
    store.AddPoint(points[i].lat, points[i].lon, 0);
    if (!std::binary_search(turns.begin(), turns.end(), i)) continue;
    store.NewSegment();
    store.NewEdge();
    store.AddPoint(points[i].lat, points[i].lon, 0);
  }
  store.SetRequestResult(eKxMapRequestResult_Complete);
}

// Half-way between the route point nearest a spot 50 m north of the centre
// and the next one: the avenue south of it keeps its own colours. The fixes

// Half-way between the route point nearest a spot 50 m north of the centre
// and the next one: the avenue south of it keeps its own colours.
TownVehicle VehicleOnRoute(const TownManifest& town) {
  const auto& route = town.route;
  size_t nearest = 0;
  const double spotLat = town.centre.lat + 50.0 / 111320.0;
  auto distance = [&town, spotLat](const TownPoint& p) {
    return std::hypot(p.lat - spotLat, p.lon - town.centre.lon);
  };
  for (size_t i = 1; i < route.size(); ++i) {
    if (distance(route[i]) < distance(route[nearest])) nearest = i;
  }
  if (nearest + 1 >= route.size() && nearest > 0) --nearest;
  TownVehicle vehicle;
  const TownPoint& a = route[nearest];
  const TownPoint& b = route[std::min(nearest + 1, route.size() - 1)];
  vehicle.lat = (a.lat + b.lat) / 2;
  vehicle.lon = (a.lon + b.lon) / 2;
  vehicle.ahead = static_cast<unsigned>(std::min(nearest + 1, route.size() - 1));
  // The segment ending at or holding the point ahead, counted as committed.
  const std::vector<size_t> turns = RouteTurns(route);
  const auto after = std::lower_bound(turns.begin(), turns.end(), size_t(vehicle.ahead));
  vehicle.segment = static_cast<unsigned>(after - turns.begin());
  vehicle.pointInSegment = vehicle.ahead - (vehicle.segment == 0 ? 0u : unsigned(turns[vehicle.segment - 1]));
  vehicle.segments = static_cast<unsigned>(turns.size() + 1);

  const double metresPerLat = 111320.0;
  const double metresPerLon = metresPerLat * std::cos(vehicle.lat * M_PI / 180);
  TownPoint at{vehicle.lat, vehicle.lon};
  double left = 300;
  for (size_t i = nearest + 1; i-- > 0 && left > 0;) {
    const TownPoint& to = route[i];
    const double dLat = (to.lat - at.lat) * metresPerLat, dLon = (to.lon - at.lon) * metresPerLon;
    const double length = std::hypot(dLat, dLon);
    for (double d = 10; d <= std::min(length, left); d += 10) {
      vehicle.trail.insert(vehicle.trail.begin(),
                           TownPoint{at.lat + (to.lat - at.lat) * d / length, at.lon + (to.lon - at.lon) * d / length});
    }
    left -= length;
    at = to;
  }
  return vehicle;
}

}  // namespace Tools
}  // namespace Kx
