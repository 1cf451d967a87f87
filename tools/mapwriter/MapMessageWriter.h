#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "KxBuildingModelProto.pb.h"
#include "map.traffic.pb.h"
#include "map.vector.pb.h"

namespace Kx {
namespace Tools {

// Builds vector-tile, traffic and building-block messages from plain values,
// so decoder tests and the town generator state their content in degrees
// rather than wire bytes. Serialize() turns any of them into the bytes a
// service sends.
namespace MapMessageWriter {

struct GeoPoint {
  double lat;
  double lon;
};

// The vector tile's coordinate list: micro-degree pairs, delta-coded from
// (0, 0) and then from the pair before.
std::vector<std::int32_t> EncodeLatLon(const std::vector<GeoPoint>& points);
// The inverse, for checking what a writer produced.
std::vector<GeoPoint> DecodeLatLon(const std::vector<std::int32_t>& values);

struct TrafficSpan {
  std::string trafficId;
  std::uint32_t startIdx;
  std::uint32_t endIdx;
};

com::koramex::proto::map::Polyline MakePolyline(const std::vector<GeoPoint>& points,
                                                const std::vector<TrafficSpan>& right = {},
                                                const std::vector<TrafficSpan>& left = {});
com::koramex::proto::map::RoadFeature MakeRoad(int roadType, const std::vector<GeoPoint>& points,
                                               const std::string& name = std::string());
// One ring per entry of `rings`.
com::koramex::proto::map::AreaFeature MakeArea(int mainType,
                                               const std::vector<std::vector<GeoPoint>>& rings,
                                               const std::string& name = std::string());
com::koramex::proto::map::LineFeature MakeLine(int mainType, const std::vector<GeoPoint>& points,
                                               const std::string& name = std::string());
com::koramex::proto::map::PointFeature MakePoint(int mainType, const GeoPoint& where,
                                                 const std::string& name = std::string());
// A point feature with several positions (an arrow's shape).
com::koramex::proto::map::PointFeature MakePoint(int mainType, const std::vector<GeoPoint>& points,
                                                 const std::string& name = std::string());
// A road's name along a line: point type 1 with the line as its spline.
com::koramex::proto::map::PointFeature MakeRoadLabel(const std::string& subType, const std::string& name,
                                                     const std::vector<GeoPoint>& spline);
void AddBuildingBlockRef(com::koramex::proto::map::VectorMapTile& tile, std::uint32_t depth,
                         std::uint32_t col, std::uint32_t row);

com::koramex::proto::map::TrafficFlow MakeTrafficFlow(const std::string& trafficId, double speedMps,
                                                      std::int32_t level,
                                                      double freeFlowSpeedMps = 0.0);
// `severity` must be a valid Severity value (-1, 1..4).
com::koramex::proto::map::TrafficIncident MakeTrafficIncident(
    const std::vector<std::string>& trafficIds, int severity, const GeoPoint& where,
    const std::string& description = std::string());
void AddTrafficLevel(com::koramex::proto::map::TrafficResponse& response, std::int32_t id,
                     const std::string& name);

// A model coloured per corner: `colours` holds two values per index.
KxBuildingModelProto::BuildingModel MakeColouredModel(const GeoPoint& where,
                                                      const std::vector<float>& xyz,
                                                      const std::vector<std::uint32_t>& indices,
                                                      const std::vector<std::uint32_t>& colours);
// A textured model: `st` holds two values per index.
KxBuildingModelProto::BuildingModel MakeTexturedModel(const GeoPoint& where,
                                                      const std::vector<float>& xyz,
                                                      const std::vector<std::uint32_t>& indices,
                                                      const std::vector<float>& st,
                                                      const std::string& texture);
KxBuildingModelProto::BuildingFootprint MakeFootprint(const GeoPoint& where, double height,
                                                      const std::vector<float>& xy,
                                                      const std::vector<std::uint32_t>& colours = {});

// Writes required fields only when set, so incomplete messages can be made too.
std::string Serialize(const google::protobuf::MessageLite& message);

}  // namespace MapMessageWriter
}  // namespace Tools
}  // namespace Kx
