/*
 * Turns plain values into protobuf messages for map tiles, traffic and buildings. The Make
 * functions each return a fresh message by value, while the public Add functions append to a
 * message the caller owns. Geometry of roads, areas, lines and points passes through EncodeLatLon,
 * which starts again from zero for each list; traffic incidents and buildings keep plain degrees.
 * Nothing here checks indices, enum values or list lengths, so a caller can also build malformed
 * content. Serialize is the last step for any of them.
 */
#include "mapwriter/MapMessageWriter.h"

#include <cmath>

namespace Kx {
namespace Tools {
namespace MapMessageWriter {

namespace vec = com::koramex::proto::map;
namespace bld = KxBuildingModelProto;

namespace {
// Adds behind whatever the repeated field already holds; an empty list leaves the field as it was.
template <typename Field, typename Values>
void Append(Field* field, const Values& values) {
  for (const auto& v : values) field->Add(v);
}

void AddSpans(google::protobuf::RepeatedPtrField<vec::TfcObj>* field,
              const std::vector<TrafficSpan>& spans) {
  for (const TrafficSpan& span : spans) {
    vec::TfcObj* obj = field->Add();
    obj->set_trafficid(span.trafficId);
    obj->set_startidx(span.startIdx);
    obj->set_endidx(span.endIdx);
  }
}
}  // namespace

// Rounds each absolute position before taking the difference, so rounding errors do not add up
// along a line. (47.5, -122.25) followed by (47.50001, -122.24999) gives 47500000, -122250000, 10,
// 10. For positions in the usual degree ranges each difference fits 32 bits.
std::vector<std::int32_t> EncodeLatLon(const std::vector<GeoPoint>& points) {
  std::vector<std::int32_t> out;
  out.reserve(points.size() * 2);
  std::int64_t lastLat = 0;
  std::int64_t lastLon = 0;
  for (const GeoPoint& p : points) {
    const std::int64_t lat = std::llround(p.lat * 1e6);
    const std::int64_t lon = std::llround(p.lon * 1e6);
    out.push_back(static_cast<std::int32_t>(lat - lastLat));
    out.push_back(static_cast<std::int32_t>(lon - lastLon));
    lastLat = lat;
    lastLon = lon;
  }
  return out;
}

std::vector<GeoPoint> DecodeLatLon(const std::vector<std::int32_t>& values) {
  std::vector<GeoPoint> out;
  std::int64_t lat = 0;
  std::int64_t lon = 0;
  // The condition needs a whole pair, so a single value left at the end is dropped, and the
  // unsigned size is never reduced below zero for an empty list.
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
    lat += values[i];
    lon += values[i + 1];
    out.push_back({lat / 1e6, lon / 1e6});
  }
  return out;
}

// The span indices are copied as given and not compared with the number of points.
vec::Polyline MakePolyline(const std::vector<GeoPoint>& points,
                           const std::vector<TrafficSpan>& right,
                           const std::vector<TrafficSpan>& left) {
  vec::Polyline line;
  Append(line.mutable_latlon(), EncodeLatLon(points));
  AddSpans(line.mutable_tfcidright(), right);
  AddSpans(line.mutable_tfcidleft(), left);
  return line;
}

vec::RoadFeature MakeRoad(int roadType, const std::vector<GeoPoint>& points,
                          const std::string& name) {
  vec::RoadFeature road;
  // The cast is unchecked here and in the other feature makers: the caller must pass a number the
  // enum defines.
  road.set_roadtype(static_cast<vec::RoadType>(roadType));
  *road.add_lines() = MakePolyline(points);
  // An empty name leaves the field unset instead of writing an empty string.
  if (!name.empty()) road.set_roadname(name);
  return road;
}

vec::AreaFeature MakeArea(int mainType, const std::vector<std::vector<GeoPoint>>& rings,
                          const std::string& name) {
  vec::AreaFeature area;
  area.set_maintype(static_cast<vec::AreaType>(mainType));
  // Every ring is encoded on its own, so its first pair is an absolute position and not a step
  // from the ring before.
  for (const auto& ring : rings) Append(area.add_rings()->mutable_latlon(), EncodeLatLon(ring));
  if (!name.empty()) area.set_name(name);
  return area;
}

vec::LineFeature MakeLine(int mainType, const std::vector<GeoPoint>& points,
                          const std::string& name) {
  vec::LineFeature line;
  line.set_maintype(static_cast<vec::LineType>(mainType));
  *line.add_lines() = MakePolyline(points);
  if (!name.empty()) line.set_name(name);
  return line;
}

vec::PointFeature MakePoint(int mainType, const GeoPoint& where, const std::string& name) {
  // Spelling out the vector type selects the overload below; passing the bare point would call
  // this function again.
  return MakePoint(mainType, std::vector<GeoPoint>{where}, name);
}

vec::PointFeature MakePoint(int mainType, const std::vector<GeoPoint>& points, const std::string& name) {
  vec::PointFeature point;
  point.set_maintype(static_cast<vec::PointType>(mainType));
  Append(point.mutable_latlon(), EncodeLatLon(points));
  if (!name.empty()) point.set_name(name);
  return point;
}

// The line goes into the spline and the feature's own coordinate list stays empty. Unlike in
// MakePoint, the name is set even when it is empty.
vec::PointFeature MakeRoadLabel(const std::string& subType, const std::string& name,
                                const std::vector<GeoPoint>& spline) {
  vec::PointFeature point;
  point.set_maintype(vec::POINT_TYPE_1);
  point.set_subtype(subType);
  point.set_name(name);
  *point.mutable_spline() = MakePolyline(spline);
  return point;
}

void AddBuildingBlockRef(vec::VectorMapTile& tile, std::uint32_t depth, std::uint32_t col,
                         std::uint32_t row) {
  // The first call creates the block list inside the tile and later calls append to it; duplicates
  // are kept.
  vec::BuildingBlockRef* ref = tile.mutable_buildingblocklist()->add_blockrefs();
  ref->set_depth(depth);
  ref->set_col(col);
  ref->set_row(row);
}

vec::TrafficFlow MakeTrafficFlow(const std::string& trafficId, double speedMps, std::int32_t level,
                                 double freeFlowSpeedMps) {
  vec::TrafficFlow flow;
  flow.set_traffic_id(trafficId);
  flow.set_speed_in_mps(speedMps);
  flow.set_traffic_level(level);
  // Zero is the default argument and stands for no value, so a free-flow speed of exactly zero
  // cannot be written.
  if (freeFlowSpeedMps != 0.0) flow.set_free_flow_speed_in_mps(freeFlowSpeedMps);
  return flow;
}

vec::TrafficIncident MakeTrafficIncident(const std::vector<std::string>& trafficIds, int severity,
                                         const GeoPoint& where, const std::string& description) {
  vec::TrafficIncident incident;
  for (const std::string& id : trafficIds) incident.add_traffic_id(id);
  incident.set_incident_severity(static_cast<vec::Severity>(severity));
  // The location is in plain degrees, not the rounded micro-degree steps of the feature geometry.
  incident.mutable_incident_location()->set_lat(where.lat);
  incident.mutable_incident_location()->set_lon(where.lon);
  if (!description.empty()) incident.set_description(description);
  return incident;
}

// Creates the response's dictionary on first use. An id added twice gives two entries.
void AddTrafficLevel(vec::TrafficResponse& response, std::int32_t id, const std::string& name) {
  vec::TrafficLevelPair* pair = response.mutable_dictionary()->add_level_pairs();
  pair->set_traffic_level_id(id);
  pair->set_traffic_level_str(name);
}

bld::BuildingModel MakeColouredModel(const GeoPoint& where, const std::vector<float>& xyz,
                                     const std::vector<std::uint32_t>& indices,
                                     const std::vector<std::uint32_t>& colours) {
  bld::BuildingModel model;
  model.set_lat(where.lat);
  model.set_lon(where.lon);
  Append(model.mutable_vertexxyz(), xyz);
  Append(model.mutable_vertexindex(), indices);
  Append(model.mutable_vertexcolor(), colours);
  return model;
}

bld::BuildingModel MakeTexturedModel(const GeoPoint& where, const std::vector<float>& xyz,
                                     const std::vector<std::uint32_t>& indices,
                                     const std::vector<float>& st, const std::string& texture) {
  // Shares the position, vertices and indices with the coloured kind; the empty colour list leaves
  // that field without entries.
  bld::BuildingModel model = MakeColouredModel(where, xyz, indices, {});
  Append(model.mutable_vertexst(), st);
  model.set_texture(texture);
  return model;
}

// The height is written even when zero, and omitted colours leave the colour field empty.
bld::BuildingFootprint MakeFootprint(const GeoPoint& where, double height,
                                     const std::vector<float>& xy,
                                     const std::vector<std::uint32_t>& colours) {
  bld::BuildingFootprint footprint;
  footprint.set_lat(where.lat);
  footprint.set_lon(where.lon);
  footprint.set_height(height);
  Append(footprint.mutable_vertexxy(), xy);
  Append(footprint.mutable_vertexcolor(), colours);
  return footprint;
}

std::string Serialize(const google::protobuf::MessageLite& message) {
  // Partial: tests also write messages that lack a required field.
  return message.SerializePartialAsString();
}

}  // namespace MapMessageWriter
}  // namespace Tools
}  // namespace Kx
