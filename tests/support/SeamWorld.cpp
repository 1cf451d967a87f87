/*
 * Builds vector and traffic tiles on request and serves them from one server. Start registers a
 * handler for each service; the handlers read level, row and column from the path or the query,
 * answer 404 for addresses outside the grid and pass the others to the static tile builders. These
 * work from the tile's address alone and keep nothing between requests. They share HighwayRow,
 * TrafficId and On, so that the flows and incidents of a traffic tile refer to the spans of the
 * vector tile at the same address.
 */
#include "support/SeamWorld.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Wrap.h"
#include "map.traffic.pb.h"
#include "map.vector.pb.h"
#include "mapwriter/MapMessageWriter.h"
#include "tileserver/TileServer.h"

namespace Kx {
namespace Test {

namespace {

namespace W = Tools::MapMessageWriter;
namespace pb = com::koramex::proto::map;

const char* const kVectorPath = "/seam-vector";
const char* const kTrafficPath = "/seam-traffic";
const char* const kHighwayName = "Ring Road";
const char* const kStreetName = "Mill Street";
// Deeper levels do not fit the quad coordinates' columns.
constexpr unsigned kDeepestLevel = 25;

enum Level { kFreeFlow = 1, kSlow = 2, kCongested = 3, kClosed = 4 };
// Indexed by Level, whose values start at 1; the first entry only fills place 0.
const char* const kLevelNames[] = {"", "FREE_FLOW", "SLOW_SPEED", "CONGESTED", "CLOSED"};
// Below the speed that traffic speed icons need, so only the incidents show.
const double kFreeFlowSpeed = 20.0;

// The row, from the north, of the tiles of `level` that a parallel crosses.
unsigned RowOf(unsigned level, double latitude) {
  const double side = math::grid::Size / double(1u << level);
  // The global coordinate grows northwards, so the index is flipped: at level 3, the tile with
  // index 3 from the south is row 7 - 3 = 4 from the north.
  return (1u << level) - 1 - unsigned(std::floor(math::latToGlobal(latitude) / side));
}

// The column as the content sees it: its place in its half of the world.
unsigned HalfColumn(unsigned level, unsigned column) { return level == 0 ? 0 : column % (1u << (level - 1)); }

// Names one side of the highway's piece in a tile. Both services must build it the same way, as it
// is the only link between a span and its flow. At level 3, columns 1 and 5 both give "RR+1",
// since each is column 1 of its half.
std::string TrafficId(unsigned level, unsigned column, char side) {
  return std::string("RR") + side + std::to_string(HalfColumn(level, column));
}

W::GeoPoint On(double latitude, unsigned level, unsigned column, double fx) {
  return {latitude, SeamWorldService::Longitude(level, column, fx)};
}

// A road's piece across the tile, from its west edge to its east edge.
std::vector<W::GeoPoint> Piece(double latitude, unsigned level, unsigned column, unsigned points) {
  std::vector<W::GeoPoint> piece;
  // Needs at least two points, or the division is by zero. The first fraction is exactly 0 and the
  // last exactly 1, so a piece ends where its eastern neighbour begins; nine points lie 1/8 of the
  // tile apart.
  for (unsigned i = 0; i < points; ++i) piece.push_back(On(latitude, level, column, double(i) / (points - 1)));
  return piece;
}

// The value of the query parameter `key`, as a number.
std::optional<unsigned> QueryNumber(const std::string& query, const std::string& key) {
  size_t at = 0;
  while (at < query.size()) {
    const size_t end = query.find('&', at);
    const std::string pair = query.substr(at, end == std::string::npos ? std::string::npos : end - at);
    unsigned value = 0;
    // The comparison includes the equals sign, so key "z" does not match "zoom=5". A matching pair
    // without a number is passed over and the search goes on.
    if (pair.compare(0, key.size() + 1, key + "=") == 0 &&
        std::sscanf(pair.c_str() + key.size() + 1, "%u", &value) == 1)
      return value;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return std::nullopt;
}

// The level is checked first: the shifts after it are defined only for levels below 32.
bool Addressable(unsigned level, unsigned row, unsigned column) {
  return level <= kDeepestLevel && row < (1u << level) && column < (1u << level);
}

}  // namespace

SeamWorldService::SeamWorldService() : m_server(std::make_unique<Tools::TileServer>()) {}

SeamWorldService::~SeamWorldService() { m_server->Stop(); }

bool SeamWorldService::Start() {
  m_server->SetHandler(std::string(kVectorPath) + "/", [](const Tools::RecordedRequest& request) {
    unsigned level = 0, row = 0, column = 0;
    const char* tile = request.path.c_str() + std::string(kVectorPath).size();
    // All three numbers must be read, so a shorter path gets 404 and not a tile with zeros in the
    // gaps.
    if (std::sscanf(tile, "/%u/%u/%u", &level, &row, &column) != 3 || !Addressable(level, row, column))
      return Tools::ScriptedResponse::Status(404);
    return Tools::ScriptedResponse::Ok(VectorTile(level, row, column));
  });
  m_server->SetHandler(kTrafficPath, [](const Tools::RecordedRequest& request) {
    const std::optional<unsigned> level = QueryNumber(request.query, "z");
    const std::optional<unsigned> row = QueryNumber(request.query, "y");
    const std::optional<unsigned> column = QueryNumber(request.query, "x");
    if (!level || !row || !column || !Addressable(*level, *row, *column)) return Tools::ScriptedResponse::Status(404);
    return Tools::ScriptedResponse::Ok(TrafficTile(*level, *row, *column));
  });
  return m_server->Start();
}

std::string SeamWorldService::VectorUrl() const { return m_server->Url(kVectorPath); }

std::string SeamWorldService::TrafficUrl() const { return m_server->Url(std::string(kTrafficPath) + "?"); }

unsigned SeamWorldService::HighwayRow(unsigned level) { return RowOf(level, kHighwayLatitude); }

double SeamWorldService::Longitude(unsigned level, unsigned column, double fx) {
  // Dividing by a power of two first keeps the edges exact: level 2, column 3, fx 1 gives 4 / 4 *
  // 360 - 180 = 180. The result is not wrapped, so the last column ends at +180 and not at -180.
  return (column + fx) / double(1u << level) * 360.0 - 180.0;
}

double SeamWorldService::Twin(double longitude) { return math::wrapDeg(longitude - 180.0); }

std::string SeamWorldService::VectorTile(unsigned level, unsigned row, unsigned column) {
  pb::VectorMapTile tile;
  if (row == HighwayRow(level)) {
    const double lat = kHighwayLatitude;
    // The last point's index, 8 for nine points: the spans on both sides run from 0 to it.
    const unsigned last = kHighwayPoints - 1;
    pb::RoadFeature* highway = tile.add_rf();
    highway->set_roadtype(pb::RoadType(1));
    highway->set_roadname(kHighwayName);
    *highway->add_lines() =
        W::MakePolyline(Piece(lat, level, column, kHighwayPoints), {{TrafficId(level, column, '+'), 0, last}},
                        {{TrafficId(level, column, '-'), 0, last}});
    for (unsigned quarter = 0; quarter < 4; ++quarter) {
      // The quarters' ends and middles are multiples of 1/8, so the label points fall on the
      // highway's own points. The last quarter runs over 0.75, 0.875 and 1.0.
      const double west = quarter / 4.0, east = (quarter + 1) / 4.0;
      *tile.add_pf() =
          W::MakeRoadLabel("h", kHighwayName,
                           {On(lat, level, column, west), On(lat, level, column, (west + east) / 2),
                            On(lat, level, column, east)});
    }
  }
  // Not an alternative to the highway: at coarse levels, such as level 0 with its single row, both
  // parallels cross the same tile and it carries both roads.
  if (row == RowOf(level, kStreetLatitude)) {
    const double lat = kStreetLatitude;
    *tile.add_rf() = W::MakeRoad(3, Piece(lat, level, column, 3), kStreetName);
    *tile.add_pf() =
        W::MakeRoadLabel("s", kStreetName, {On(lat, level, column, 0.25), On(lat, level, column, 0.75)});
  }
  return W::Serialize(tile);
}

std::string SeamWorldService::TrafficTile(unsigned level, unsigned row, unsigned column) {
  pb::TrafficResponse response;
  // The table of levels goes into each answer, also into those for tiles the highway does not
  // cross.
  for (int id = kFreeFlow; id <= kClosed; ++id) W::AddTrafficLevel(response, id, kLevelNames[id]);
  if (row != HighwayRow(level)) return W::Serialize(response);
  *response.add_traffic_flow() = W::MakeTrafficFlow(TrafficId(level, column, '+'), 5.0, kCongested, kFreeFlowSpeed);
  *response.add_traffic_flow() = W::MakeTrafficFlow(TrafficId(level, column, '-'), 12.0, kSlow, kFreeFlowSpeed);
  // Road works at 0.97 of one tile and the accident at 0.03 of the next lie 6 % of a tile's width
  // apart.
  const struct {
    double at;
    const char* type;
    const char* description;
  } incidents[] = {{kAccidentAt, "Accident", "Two cars, right lane blocked"},
                   {kRoadWorksAt, "Construction", "Resurfacing"}};
  for (const auto& incident : incidents) {
    pb::TrafficIncident message = W::MakeTrafficIncident(
        {TrafficId(level, column, '+')}, 2, On(kHighwayLatitude, level, column, incident.at), incident.description);
    message.set_incident_type(incident.type);
    *response.add_traffic_incident() = message;
  }
  return W::Serialize(response);
}

}  // namespace Test
}  // namespace Kx
