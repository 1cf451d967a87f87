#pragma once
// The host's route through the synthetic town: written into the route store
// as the host's client support writes it, and the place of the vehicle on it.
#include <string>
#include <vector>

#include "support/TownManifest.h"

class KxGenericRouteProxy;

namespace Kx {
namespace Tools {

// The name the town's route is committed under.
const char* const kTownRouteName = "town";

// Where the town's vehicle stands: half-way between the route point
// nearest a spot 50 m north of the town's centre and the next (`ahead`,
// counted from the route's first point), with a 15 m accuracy and range
// rings of 40 and 80 m.
struct TownVehicle {
  double lat = 0.0;
  double lon = 0.0;
  unsigned ahead = 0;  // index of the route point ahead in the town's route
  // The same point as the route holds it: its segment (one edge each) and
  // its place in the segment; and the route's segment count.
  unsigned segment = 0;
  unsigned pointInSegment = 0;
  unsigned segments = 1;
  // Fixes along the route behind the vehicle, oldest first.
  std::vector<TownPoint> trail;
};

// Writes the route into the route store, one segment and edge per stretch
// between turns (the turn point ends one and starts the next), and commits
// it, as the host does through its client support.
void CommitRoute(KxGenericRouteProxy& store, const std::string& name, const std::vector<TownPoint>& points);

// Where the town's vehicle stands on the town's route (TownVehicle), with
// the fixes behind it 300 m back along the route, 10 m apart.
TownVehicle VehicleOnRoute(const TownManifest& town);

}  // namespace Tools
}  // namespace Kx
