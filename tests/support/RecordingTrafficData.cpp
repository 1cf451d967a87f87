#include "support/RecordingTrafficData.h"

#include <chrono>

namespace Kx {
namespace Test {

RecordingTrafficData::RecordingTrafficData(const KxMapTileId& id) : KxMapTrafficData(false), m_id(id) {}

void RecordingTrafficData::ExpectOpen(const char* call) {
  if (m_completed) faults.push_back(std::string(call) + ": after completion");
}

void RecordingTrafficData::SetRequestResult(eKxMapRequestResult result) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ExpectOpen("SetRequestResult");
  results.push_back(result);
  m_completed = true;
  m_done.notify_all();
}

std::optional<eKxMapRequestResult> RecordingTrafficData::Wait() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_done.wait_for(lock, std::chrono::seconds(10), [this] { return m_completed; });
  if (results.empty()) return std::nullopt;
  return results.front();
}

void RecordingTrafficData::NewTrafficFlow(const std::string& trafficId, const std::string& level) {
  ExpectOpen("NewTrafficFlow");
  flows.push_back({trafficId, level});
}

void RecordingTrafficData::CreateAnnotation(KxMapAnnotationParams params,
                                            const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) {
  ExpectOpen("CreateAnnotation");
  auto incident = std::dynamic_pointer_cast<const KxMapPickableTrafficIncident>(pickable);
  if (pickable && !incident) faults.push_back("CreateAnnotation: a pick result that is no incident");
  annotations.push_back({params.GetStyleKey(), params.GetText(), params.GetLatitudeDegrees(),
                         params.GetLongitudeDegrees(), params.GetAnnotationLayer(), params.GetZoomLevel(),
                         std::move(incident)});
}

KxMapAnnotationParams RecordingTrafficData::GetDefaultAnnotationParams(const std::string& styleKey,
                                                                       unsigned int zoom) const {
  return KxMapAnnotationParams(nullptr, styleKey, zoom);
}

void RecordingTrafficData::ClearAnnotationLayer(eKxMapLayer layer) {
  ExpectOpen("ClearAnnotationLayer");
  clearedLayers.push_back(layer);
}

std::vector<std::string> RecordingTrafficData::StyleKeys() const {
  std::vector<std::string> keys;
  for (const Annotation& annotation : annotations) keys.push_back(annotation.styleKey);
  return keys;
}

}  // namespace Test
}  // namespace Kx
