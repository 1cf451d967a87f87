/*
 * Derives a traffic message from the traffic ids on a vector tile's roads. FlowOf works out level
 * and speed from the text of an id alone, so a stretch that crosses tile borders gets the same
 * flow in each tile. Make turns the road spans into flows, adds incidents and notes in the
 * TownTile what a decoder should read back. Its response then goes to Serialize, or to
 * SerializeCut, which rewrites that note to match the shortened bytes.
 */
#include "towngen/TrafficTileMaker.h"

#include <cstdint>
#include <vector>

#include "mapwriter/MapMessageWriter.h"

namespace Kx {
namespace Tools {

namespace pb = com::koramex::proto::map;
namespace W = MapMessageWriter;

const char* const TrafficTileMaker::kJam = "HWY+8";

namespace {

// Values 1 to 4 double as indexes into kLevelNames, whose slot 0 is a filler. kUnknownLevel lies
// past the end of that array, so a name lookup has to rule it out first.
enum Level { kFreeFlow = 1, kSlow = 2, kCongested = 3, kClosed = 4, kUnknownLevel = 9 };
const char* const kLevelNames[] = {"", "FREE_FLOW", "SLOW_SPEED", "CONGESTED", "CLOSED"};

const double kHighwayFreeFlow = 30.0;
const double kArterialFreeFlow = 20.0;

struct Flow {
  Level level;
  double speed;
  double freeFlow;
};

// The flow of a traffic id "<prefix><side><stretch>".
Flow FlowOf(const std::string& id) {
  // The first sign ends the prefix, so a prefix may hold digits: "ART2+3" splits into ART2, right
  // side, stretch 3. The id needs a sign with digits after it, and std::stoi throws without
  // digits.
  const size_t side = id.find_first_of("+-");
  const std::string prefix = id.substr(0, side);
  const bool right = id[side] == '+';
  const int stretch = std::stoi(id.substr(side + 1));
  if (prefix == "HWY") {
    // Has to come before the parity rule below: stretch 8 is even and would get 12 m/s there
    // instead of 9.
    if (id == TrafficTileMaker::kJam) return {kCongested, 9.0, kHighwayFreeFlow};
    // On the left, stretches 1, 5, 9 and so on are closed. On the right, even stretches are
    // congested and odd ones slow.
    if (!right) return stretch % 4 == 1 ? Flow{kClosed, 0.0, kHighwayFreeFlow} : Flow{kFreeFlow, 29.0, kHighwayFreeFlow};
    return stretch % 2 == 0 ? Flow{kCongested, 12.0, kHighwayFreeFlow} : Flow{kSlow, 18.0, kHighwayFreeFlow};
  }
  if (prefix == "ART2" && stretch % 4 == 3) return {kUnknownLevel, 10.0, kArterialFreeFlow};
  return right ? Flow{kCongested, 5.0, kArterialFreeFlow} : Flow{kSlow, 12.0, kArterialFreeFlow};
}

pb::TrafficIncident Incident(const std::string& type, int severity, const W::GeoPoint& where,
                             const std::string& description) {
  // Severity 0 stands for an incident without the field: the builder gets 1 as a placeholder,
  // which is cleared again below.
  pb::TrafficIncident incident = W::MakeTrafficIncident({}, severity == 0 ? 1 : severity, where, description);
  incident.set_incident_type(type);
  if (severity == 0) incident.clear_incident_severity();
  return incident;
}

}  // namespace

pb::TrafficResponse TrafficTileMaker::Make(const pb::VectorMapTile& tile, TownTile* entry) const {
  pb::TrafficResponse response;
  for (int level = kFreeFlow; level <= kClosed; ++level) W::AddTrafficLevel(response, level, kLevelNames[level]);

  // Positions of the lines that carry traffic ids, in road order. The incidents are picked from
  // them by index: with 10 positions they sit at 0, 3, 6 and 9, and with a single one they share
  // it.
  std::vector<W::GeoPoint> onRoads;
  for (const pb::RoadFeature& road : tile.rf()) {
    for (const pb::Polyline& line : road.lines()) {
      if (line.tfcidright_size() == 0 && line.tfcidleft_size() == 0) continue;
      const std::vector<W::GeoPoint> points =
          W::DecodeLatLon(std::vector<int32_t>(line.latlon().begin(), line.latlon().end()));
      onRoads.insert(onRoads.end(), points.begin(), points.end());
      for (const auto* spans : {&line.tfcidright(), &line.tfcidleft()}) {
        for (const pb::TfcObj& span : *spans) {
          const Flow flow = FlowOf(span.trafficid());
          *response.add_traffic_flow() = W::MakeTrafficFlow(span.trafficid(), flow.speed, flow.level, flow.freeFlow);
          // The response keeps a level 9 flow, but the entry leaves it out because the dictionary
          // has no name for it.
          if (flow.level != kUnknownLevel) entry->trafficFlows[span.trafficid()] = kLevelNames[flow.level];
        }
      }
    }
  }
  // A tile without traffic roads still returns the dictionary, but no incidents.
  if (onRoads.empty()) return response;

  // Spread over the tile's traffic roads.
  const auto at = [&onRoads](size_t quarter) { return onRoads[quarter * (onRoads.size() - 1) / 3]; };
  *response.add_traffic_incident() = Incident("Accident", 2, at(0), "Two cars, right lane blocked");
  *response.add_traffic_incident() = Incident("Road Works", 0, at(1), "Resurfacing");
  *response.add_traffic_incident() = Incident("Speed Camera", 1, at(2), "");
  *response.add_traffic_incident() = Incident("speed trap", 1, at(3), "");
  entry->trafficIncidents = response.traffic_incident_size();
  return response;
}

std::string TrafficTileMaker::Serialize(const pb::TrafficResponse& response) {
  pb::TrafficResponse dictionary;
  *dictionary.mutable_dictionary() = response.dictionary();
  // Protobuf merges concatenated messages of one type on parsing, so the two parts read as one
  // response. The dictionary is cleared here so that it is not merged in twice.
  pb::TrafficResponse rest = response;
  rest.clear_dictionary();
  return W::Serialize(dictionary) + W::Serialize(rest);
}

std::string TrafficTileMaker::SerializeCut(const pb::TrafficResponse& response, int wholeFlows, TownTile* entry) {
  pb::TrafficResponse dictionary;
  *dictionary.mutable_dictionary() = response.dictionary();
  pb::TrafficResponse before;
  // Needs wholeFlows below the number of flows, since the flow at that index is the one cut.
  for (int i = 0; i < wholeFlows; ++i) *before.add_traffic_flow() = response.traffic_flow(i);
  pb::TrafficResponse next;
  *next.add_traffic_flow() = response.traffic_flow(wholeFlows);
  // A flow is shorter than 128 bytes: its field tag and one length byte, the
  // id's tag and length byte, then one byte of the id.
  const std::string cut = W::Serialize(next).substr(0, 5);
  // Rebuilt from the flows before the cut rather than trimmed: an id can occur in several flows,
  // and one cut off may also stand before the cut.
  entry->trafficFlows.clear();
  for (const pb::TrafficFlow& flow : before.traffic_flow()) {
    const Flow known = FlowOf(flow.traffic_id());
    if (known.level != kUnknownLevel) entry->trafficFlows[flow.traffic_id()] = kLevelNames[known.level];
  }
  entry->trafficIncidents = 0;
  entry->trafficCut = true;
  return W::Serialize(dictionary) + W::Serialize(before) + cut;
}

}  // namespace Tools
}  // namespace Kx
