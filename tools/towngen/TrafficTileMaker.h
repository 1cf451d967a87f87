#pragma once
// Makes the traffic tile that goes with a vector tile of the town: a flow
// for each traffic id on the tile's roads and four incidents on them, under
// the dictionary 1 FREE_FLOW, 2 SLOW_SPEED, 3 CONGESTED, 4 CLOSED.
//
// The highway (free flow 30 m/s) has its one bad jam, CONGESTED at 9 m/s,
// on the right of the stretch named by kJam, and milder slow and congested
// stretches beside it; its left side flows freely or is closed. The
// arterials (free flow 20 m/s, below the 49 mph that speed icons need) are
// congested or slow; every fourth stretch of the second one carries level 9,
// which the dictionary lacks.
#include <string>

#include "map.traffic.pb.h"
#include "map.vector.pb.h"
#include "support/TownManifest.h"

namespace Kx {
namespace Tools {

class TrafficTileMaker {
 public:
  // The traffic id of the town's worst jam.
  static const char* const kJam;

  // The tile's flows in the order of its roads, then its incidents; `entry`
  // receives the flows that a decoder reads and the incident count.
  com::koramex::proto::map::TrafficResponse Make(const com::koramex::proto::map::VectorMapTile& tile,
                                                 TownTile* entry) const;

  // The bytes as the service sends them: the dictionary first, so that a
  // tile cut short in its flows keeps its levels.
  static std::string Serialize(const com::koramex::proto::map::TrafficResponse& response);
  // The bytes cut inside flow `wholeFlows` (its id half written): a decoder
  // reads the flows before it and nothing after. `entry` keeps only the
  // flows before the cut and no incidents.
  static std::string SerializeCut(const com::koramex::proto::map::TrafficResponse& response, int wholeFlows,
                                  TownTile* entry);
};

}  // namespace Tools
}  // namespace Kx
