#include "GenericProxy/Decoders/KxProtoBufToVectorDataTSI.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <set>
#include <vector>

#include "RenderEngine/Proxy/KxMapVectorData.h"
#include "foundation/Log.h"
#include "map.vector.pb.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Verbose;
using Kx::Foundation::LogLevel_Warning;
using Kx::math::LatLonHeight;
using Kx::math::Point2;
namespace pb = com::koramex::proto::map;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxProtoBufToVectorData");
static Kx::Foundation::Topic s_trafficTopic("KxTraffic");

namespace {

using LatLonList = google::protobuf::RepeatedField<int32_t>;
constexpr double kMicroDegrees = 1000000.0;

// The pairs of a coordinate list as (latitude, longitude) in degrees: the
// first pair absolute, each later one a difference to the pair before. An
// unpaired last value is ignored. The running sums are whole micro-degrees
// in 64 bits: exact, so a list a server clipped at the 180th meridian ends
// on it rather than past it (where the point would be dropped), and no
// overflow on a hostile tile.
template <typename Visit>
void ForEachPair(const LatLonList& values, Visit visit) {
  int64_t latitude = 0;
  int64_t longitude = 0;
  for (int i = 0; i + 1 < values.size(); i += 2) {
    latitude += values.Get(i);
    longitude += values.Get(i + 1);
    visit(double(latitude) / kMicroDegrees, double(longitude) / kMicroDegrees);
  }
}

// The positions of a coordinate list that can go on the map; the others (a
// latitude past a pole, a longitude past the antimeridian) are dropped with
// a warning naming the feature. One reader serves a whole tile: its lists
// keep their capacity from feature to feature, so a ring costs no
// allocation of its own.
class Positions {
 public:
  // The list's placeable positions, valid until the next Read.
  const std::vector<LatLonHeight>& Read(const LatLonList& values, const char* kind, const std::string& name) {
    m_all.clear();
    m_all.reserve(size_t(values.size()) / 2);
    ForEachPair(values, [&](double latitude, double longitude) { m_all.emplace_back(latitude, longitude, 0.0); });
    m_kept.clear();
    const std::vector<LatLonHeight>& points = Kx::math::PlaceablePoints(m_all, m_kept, m_dropped);
    if (m_dropped != 0) {
      KX_LOG(s_topic, LogLevel_Warning) << kind << " \"" << name << "\": dropped " << m_dropped << " of "
                                        << points.size() + m_dropped
                                        << " points outside the latitude and longitude ranges";
    }
    return points;
  }
  // How many points the last Read dropped.
  size_t Dropped() const { return m_dropped; }
  // The last Read's feature lost every point and is left out whole.
  bool None(const std::vector<LatLonHeight>& points) const { return points.empty() && m_dropped != 0; }

 private:
  std::vector<LatLonHeight> m_all;
  std::vector<LatLonHeight> m_kept;
  size_t m_dropped = 0;
};

// The position readers of one tile's decoding: one for roads, one for the
// rest.
struct Readers {
  Positions roads;
  Positions others;
};

using Queue = KxProtoBufToVectorDataTSI::PositionQueue;

// A stretch's span of points, or none (logged) when it ends before it starts:
// the unsigned difference would make a span of some 4 billion points.
bool TrafficSpan(const pb::TfcObj& obj, unsigned int* first, unsigned int* count) {
  if (obj.endidx() < obj.startidx()) {
    KX_LOG(s_trafficTopic, LogLevel_Warning) << "traffic id: \"" << obj.trafficid() << "\": end index "
                                             << obj.endidx() << " before start index " << obj.startidx();
    return false;
  }
  *first = obj.startidx();
  *count = obj.endidx() - obj.startidx();
  return true;
}

bool Complete(const pb::TfcObj& obj) { return obj.has_trafficid() && obj.has_startidx() && obj.has_endidx(); }

// Records point `index` of the edge for the id: whether the tile's map took
// it (it keeps an id's first position). An index past the edge is logged and
// records nothing.
std::optional<bool> RecordPosition(Queue& queue, const KxMapVectorData& request, const std::string& id,
                                   unsigned int index, const std::vector<Point2<double>>& points) {
  if (index >= points.size()) {
    KX_LOG(s_trafficTopic, LogLevel_Warning) << "traffic id: \"" << id << "\": index " << index << " beyond edge "
                                             << points.size();
    return std::nullopt;
  }
  return queue.insert(request.GetTileId().GetQuadCoord(), id, points[index]);
}

void DecodeRoadLine(const pb::RoadFeature& road, const std::string& style, const pb::Polyline& line,
                    KxMapVectorData& request, Queue* queue, Positions& positions) {
  const std::vector<LatLonHeight>& placeable = positions.Read(line.latlon(), "road", road.roadname());
  if (positions.None(placeable)) return;
  KX_LOG(s_topic, LogLevel_Verbose) << "new edge(" << road.roadname() << ")";
  request.NewEdge(road.roadname(), style);
  for (const LatLonHeight& p : placeable) request.AddEdgePoint(p.Latitude(), p.Longitude(), 0);
  if (line.tfcidleft_size() == 0 && line.tfcidright_size() == 0) return;
  // The spans count the points as the tile gave them: with points gone they
  // would mark the wrong stretch.
  if (positions.Dropped() != 0) {
    KX_LOG(s_trafficTopic, LogLevel_Warning) << "road \"" << road.roadname()
                                             << "\": traffic spans dropped with its points";
    return;
  }
  // (longitude, latitude) of each point, where the traffic ids are placed.
  std::vector<Point2<double>> points;
  if (queue) {
    points.reserve(placeable.size());
    for (const LatLonHeight& p : placeable) points.emplace_back(p.Longitude(), p.Latitude());
  }
  unsigned int first = 0;
  unsigned int count = 0;
  for (const pb::TfcObj& obj : line.tfcidleft()) {
    if (!Complete(obj) || !TrafficSpan(obj, &first, &count)) continue;
    request.AddLeftTraffic(obj.trafficid(), first, count);
    if (queue && RecordPosition(*queue, request, obj.trafficid(), first, points)) {
      const Point2<double>& at = points[first];
      KX_LOG(s_trafficTopic, LogLevel_Verbose)
          << "traffic id: \"" << obj.trafficid() << "\": at (" << at[1] << ", " << at[0] << ")";
    }
  }
  for (const pb::TfcObj& obj : line.tfcidright()) {
    if (!Complete(obj) || !TrafficSpan(obj, &first, &count)) continue;
    request.AddRightTraffic(obj.trafficid(), first, count);
    if (!queue) continue;
    const std::optional<bool> added = RecordPosition(*queue, request, obj.trafficid(), first + count / 2, points);
    if (added && !*added)
      KX_LOG(s_trafficTopic, LogLevel_Verbose) << "duplicate traffic id: \"" << obj.trafficid() << "\"";
  }
}

void DecodeRoads(const pb::VectorMapTile& tile, KxMapVectorData& request, Queue* queue, Readers& readers) {
  // By road type, ascending, in message order within a type.
  std::array<std::vector<const pb::RoadFeature*>, 16> groups;
  for (const pb::RoadFeature& road : tile.rf()) {
    if (!road.has_roadtype() || road.lines_size() == 0) continue;
    const int type = road.roadtype();
    if (type >= 0 && type < int(groups.size())) groups[type].push_back(&road);
  }
  for (size_t type = 0; type < groups.size(); ++type) {
    if (groups[type].empty()) continue;
    // One style name for the whole group.
    const std::string style = KxProtoBufToVectorDataTSI::RoadTypeToEdge(int(type));
    for (const pb::RoadFeature* road : groups[type]) {
      for (const pb::Polyline& line : road->lines()) {
        if (line.latlon_size() != 0) DecodeRoadLine(*road, style, line, request, queue, readers.roads);
      }
    }
  }
}

void DecodeAreas(const pb::VectorMapTile& tile, KxMapVectorData& request, Positions& positions) {
  // Areas come in runs of one type: the style is named once per run.
  const pb::AreaFeature* styled = nullptr;
  std::string style;
  for (const pb::AreaFeature& area : tile.af()) {
    // Built-up areas are not drawn.
    if (!area.has_maintype() || area.rings_size() == 0 || area.maintype() == 18) continue;
    if (!styled || area.maintype() != styled->maintype() || area.subtype() != styled->subtype()) {
      style = KxProtoBufToVectorDataTSI::AreaTypeToPolygon(area.maintype(), area.subtype());
      styled = &area;
    }
    request.NewPolygon(area.name(), style);
    for (const pb::Polygon& ring : area.rings()) {
      if (ring.latlon_size() == 0) continue;
      const std::vector<LatLonHeight>& placeable = positions.Read(ring.latlon(), "area", area.name());
      if (positions.None(placeable)) continue;
      request.NewContour();
      for (const LatLonHeight& p : placeable) request.AddPolygonPoint(p.Latitude(), p.Longitude(), 0);
    }
  }
}

void DecodeLines(const pb::VectorMapTile& tile, KxMapVectorData& request, Positions& positions) {
  for (const pb::LineFeature& feature : tile.lf()) {
    if (!feature.has_maintype() || feature.lines_size() == 0) continue;
    for (const pb::Polyline& line : feature.lines()) {
      if (line.latlon_size() == 0) continue;
      const std::vector<LatLonHeight>& placeable = positions.Read(line.latlon(), "line", feature.name());
      if (positions.None(placeable)) continue;
      const std::string style = KxProtoBufToVectorDataTSI::LineTypeToEdge(feature.maintype(), feature.subtype());
      KX_LOG(s_topic, LogLevel_Verbose) << "NewEdge(" << style << ")";
      request.NewEdge(feature.name(), style);
      for (const LatLonHeight& p : placeable) request.AddEdgePoint(p.Latitude(), p.Longitude(), 0);
    }
  }
}

// A label of the styles on the list's points.
void NewLabel(const std::string& text, const std::set<std::string>& styles, const LatLonList& values,
              KxMapVectorData& request, Positions& positions) {
  const std::vector<LatLonHeight>& placeable = positions.Read(values, "label", text);
  if (positions.None(placeable)) return;
  request.NewLabel(text, styles);
  KX_LOG(s_topic, LogLevel_Verbose) << "NewLabel(" << text << ")";
  for (const LatLonHeight& p : placeable) request.AddLabelPoint(p.Latitude(), p.Longitude(), 0);
}

// An icon of the style at the point's first position, with the point's text.
void Annotate(const pb::PointFeature& point, const std::string& style, const std::string& text,
              KxMapVectorData& request, const char* kind, bool poi) {
  const LatLonHeight position(point.latlon(0) / kMicroDegrees, point.latlon(1) / kMicroDegrees, 0.0);
  if (!Kx::math::IsPlaceable(position)) {
    KX_LOG(s_topic, LogLevel_Warning) << "point \"" << text << "\": dropped at (" << position.Latitude() << ", "
                                      << position.Longitude() << "), outside the latitude and longitude ranges";
    return;
  }
  KxMapAnnotationParams params = request.GetDefaultAnnotationParams(style, request.zoomLevel);
  if (poi) {
    params.SetAnnotationType(eKxMapAnnotationType_ScreenIcon);
    params.SetAnnotationLayer(eKxMapLayer_PointsOfInterest);
  }
  params.SetLatitudeLongitude(position.Latitude(), position.Longitude());
  params.SetText(text);
  request.CreateAnnotation(params, nullptr);
  KX_LOG(s_topic, LogLevel_Verbose) << "CreateAnnotation:" << kind << params.GetStyleKey() << " " << text;
}

void DecodePoint(const pb::PointFeature& point, KxMapVectorData& request, Positions& positions) {
  const std::string style2d = KxProtoBufToVectorDataTSI::PoiTypeTo2dLabel(point);
  const std::string style3d = KxProtoBufToVectorDataTSI::PoiTypeTo3dLabel(point);
  if (style2d.empty() && style3d.empty()) return;
  const std::string& text = point.name();
  const int values = point.latlon_size();
  switch (point.maintype()) {
    case 1:  // a road's name along its line
      if (!point.has_name() || !point.has_spline()) return;
      NewLabel(point.name(), {style2d, style3d}, point.spline().latlon(), request, positions);
      return;
    case 2:  // a highway shield or an exit
      if (!point.has_country() || values < 2) return;
      if (point.subtype() == "x") {
        NewLabel(text, {style2d}, point.latlon(), request, positions);
      } else {
        Annotate(point, style2d, text, request, "PT_ICON", false);
      }
      return;
    case 3: {  // an arrow or a label's line
      // An unpaired value means a broken list: the shape is not drawn.
      if (values < 4 || values % 2 != 0) return;
      const std::vector<LatLonHeight>& points = positions.Read(point.latlon(), "arrow", text);
      if (points.size() < 2) return;
      if (style2d == "arrow") request.NewArrow(points, eKxMapArrowStyle_Full);
      if (style2d == "line") request.NewArrow(points, eKxMapArrowStyle_LabelLine);
      return;
    }
    case 5:  // a city
      if (values < 2) return;
      Annotate(point, "city_annotations." + style2d, text, request, "PT_ICON", false);
      return;
    case 6:  // a point of interest
      if (!point.has_subtype() || values < 2) return;
      Annotate(point, style2d, text, request, "PT_POINT ", true);
      return;
    default:  // area, region and house-number names
      NewLabel(text, {style2d, style3d}, point.latlon(), request, positions);
      return;
  }
}

}  // namespace

KxProtoBufToVectorDataTSI::KxProtoBufToVectorDataTSI(const std::shared_ptr<KxMapVectorData>& request,
                                                     const std::shared_ptr<PositionQueue>& queue)
    : m_request(request), m_tileId(request->GetTileId()), m_queue(queue) {
  KX_LOG(s_topic, LogLevel_Verbose) << "Request tile: " << m_tileId << "\n";
}

std::function<void()> KxProtoBufToVectorDataTSI::ReplacedHook() const {
  return m_request ? m_request->ReplacedHook() : nullptr;
}

void KxProtoBufToVectorDataTSI::SetVectorData(const std::shared_ptr<pb::VectorMapTile>& tile) { m_tile = tile; }

void KxProtoBufToVectorDataTSI::SetRequestResult(eKxMapRequestResult result) {
  if (!m_request) return;
  if (result == eKxMapRequestResult_Complete && m_tile) Decode(m_tile, m_request, m_queue);
  // Only the engine's completion is timed: it builds the tile's geometry.
  // The process clock is a system call: read only when the line is written.
  const bool timed = s_topic.IsEnabled(LogLevel_Info);
  const std::clock_t start = timed ? std::clock() : 0;
  CompleteNext(*m_request, result);
  if (timed) {
    const double milliseconds = double(std::clock() - start) / CLOCKS_PER_SEC * 1000.0;
    KX_LOG(s_topic, LogLevel_Info) << "Built the vector map data[TSI], Tile ID: " << m_tileId
                                   << ", Elapsed time: " << milliseconds << "[ms]\n";
  }
  m_request.reset();
}

void KxProtoBufToVectorDataTSI::Decode(const std::shared_ptr<pb::VectorMapTile>& tile,
                                       const std::shared_ptr<KxMapVectorData>& request,
                                       const std::shared_ptr<PositionQueue>& queue) {
  if (!tile || !request) return;
  // The tile's own map: its traffic finds its places there.
  if (queue) queue->push(request->GetTileId().GetQuadCoord());
  if (tile->has_dataversion()) {
    request->SetVersion(tile->dataversion());
    KX_LOG(s_topic, LogLevel_Verbose) << "setting version: \"" << tile->dataversion() << "\"";
  }
  Readers readers;
  DecodeRoads(*tile, *request, queue.get(), readers);
  DecodeAreas(*tile, *request, readers.others);
  DecodeLines(*tile, *request, readers.others);
  if (tile->has_buildingblocklist()) {
    for (const pb::BuildingBlockRef& ref : tile->buildingblocklist().blockrefs())
      request->AddLandmarkRef(int(ref.depth()), int(ref.col()), int(ref.row()));
  }
  for (const pb::PointFeature& point : tile->pf()) {
    if (point.has_maintype() && (point.latlon_size() != 0 || point.has_spline()))
      DecodePoint(point, *request, readers.others);
  }
}
