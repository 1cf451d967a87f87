#include "support/RecordingVectorData.h"

#include <chrono>

namespace Kx {
namespace Test {

RecordingVectorData::RecordingVectorData(const KxMapTileId& id, uint32_t zoomLevel)
    : KxMapVectorData(true, true, true, false, zoomLevel), m_id(id) {}

void RecordingVectorData::Expect(bool condition, const char* call, const char* what) {
  if (!condition) faults.push_back(std::string(call) + ": " + what);
}

void RecordingVectorData::Enter(Section section, const char* call) {
  Expect(!m_completed, call, "after completion");
  Expect(section >= m_section, call, "out of section order");
  if (section > m_section) m_section = section;
}

void RecordingVectorData::SetRequestResult(eKxMapRequestResult result) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Expect(!m_completed, "SetRequestResult", "completed twice");
  results.push_back(result);
  m_completed = true;
  m_done.notify_all();
}

bool RecordingVectorData::CompletedSuccessfully() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !results.empty() && results.front() == eKxMapRequestResult_Complete;
}

std::optional<eKxMapRequestResult> RecordingVectorData::Wait() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_done.wait_for(lock, std::chrono::seconds(10), [this] { return m_completed; });
  if (results.empty()) return std::nullopt;
  return results.front();
}

void RecordingVectorData::SetVersion(const std::string& version) {
  Enter(Start, "SetVersion");
  versions.push_back(version);
  KxMapVectorData::SetVersion(version);
}

void RecordingVectorData::NewEdge(const std::string& name, const std::string& style) {
  // Road edges come before the areas, line edges after them.
  Enter(m_section <= Roads ? Roads : Lines, "NewEdge");
  edges.push_back({name, style, {}, {}, {}});
  Opened(OpenEdge);
}

void RecordingVectorData::AddEdgePoint(double latitude, double longitude, double height) {
  Enter(m_section, "AddEdgePoint");
  Expect(m_open == OpenEdge, "AddEdgePoint", "no open edge");
  if (m_open == OpenEdge) edges.back().points.emplace_back(latitude, longitude, height);
}

void RecordingVectorData::AddLeftTraffic(const std::string& trafficId, unsigned int first, unsigned int count) {
  Enter(Roads, "AddLeftTraffic");
  Expect(m_open == OpenEdge, "AddLeftTraffic", "no open edge");
  if (m_open == OpenEdge) edges.back().left.push_back({trafficId, first, count});
}

void RecordingVectorData::AddRightTraffic(const std::string& trafficId, unsigned int first, unsigned int count) {
  Enter(Roads, "AddRightTraffic");
  Expect(m_open == OpenEdge, "AddRightTraffic", "no open edge");
  if (m_open == OpenEdge) edges.back().right.push_back({trafficId, first, count});
}

void RecordingVectorData::AddLandmarkRef(int depth, int col, int row) {
  Enter(Blocks, "AddLandmarkRef");
  landmarkRefs.push_back({depth, col, row});
  Opened(None);
}

void RecordingVectorData::NewPolygon(const std::string& name, const std::string& style) {
  Enter(Areas, "NewPolygon");
  polygons.push_back({name, style, {}});
  Opened(OpenPolygon);
}

void RecordingVectorData::NewContour() {
  Enter(Areas, "NewContour");
  Expect(m_open == OpenPolygon, "NewContour", "no open polygon");
  if (m_open == OpenPolygon) polygons.back().contours.emplace_back();
}

void RecordingVectorData::AddPolygonPoint(double latitude, double longitude, double height) {
  Enter(Areas, "AddPolygonPoint");
  const bool open = m_open == OpenPolygon && !polygons.back().contours.empty();
  Expect(open, "AddPolygonPoint", "no open contour");
  if (open) polygons.back().contours.back().emplace_back(latitude, longitude, height);
}

void RecordingVectorData::NewArrow(const std::vector<math::LatLonHeight>& points, eKxMapArrowStyle style) {
  Enter(Points, "NewArrow");
  arrows.push_back({points, style});
  Opened(None);
}

void RecordingVectorData::NewLabel(const std::string& text, const std::string& styleKey) {
  NewLabel(text, std::set<std::string>{styleKey});
}

void RecordingVectorData::NewLabel(const std::string& text, const std::set<std::string>& styleKeys) {
  Enter(Points, "NewLabel");
  labels.push_back({text, styleKeys, {}});
  Opened(OpenLabel);
}

void RecordingVectorData::AddLabelPoint(double latitude, double longitude, double height) {
  Enter(Points, "AddLabelPoint");
  Expect(m_open == OpenLabel, "AddLabelPoint", "no open label");
  if (m_open == OpenLabel) labels.back().points.emplace_back(latitude, longitude, height);
}

void RecordingVectorData::CreateAnnotation(KxMapAnnotationParams params,
                                           const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) {
  Enter(Points, "CreateAnnotation");
  annotations.push_back({params.GetStyleKey(), params.GetText(), params.GetLatitudeDegrees(),
                         params.GetLongitudeDegrees(), params.GetAnnotationType(), params.GetAnnotationLayer(),
                         pickable != nullptr});
  Opened(None);
}

KxMapAnnotationParams RecordingVectorData::GetDefaultAnnotationParams(const std::string& styleKey,
                                                                      unsigned int zoom) const {
  return KxMapAnnotationParams(nullptr, styleKey, zoom);
}

void RecordingVectorData::ClearAnnotationLayer(eKxMapLayer) {
  faults.push_back("ClearAnnotationLayer: not a vector tile's call");
}

std::map<std::string, int> RecordingVectorData::EdgesByStyle() const {
  std::map<std::string, int> counts;
  for (const Edge& edge : edges) ++counts[edge.style];
  return counts;
}

std::set<std::string> RecordingVectorData::Names() const {
  std::set<std::string> names;
  for (const Edge& edge : edges) names.insert(edge.name);
  for (const Polygon& polygon : polygons) names.insert(polygon.name);
  for (const Label& label : labels) names.insert(label.text);
  for (const Annotation& annotation : annotations) names.insert(annotation.text);
  names.erase(std::string());
  return names;
}

}  // namespace Test
}  // namespace Kx
