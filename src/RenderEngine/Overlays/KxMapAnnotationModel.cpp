/*
 * Passes a model's switches on to the cull object inside its render data. Each flag is stored
 * first and forwarded only if that object exists, and SetRenderData replays both stored flags on
 * the new object, so switch and delivery may come in either order. The methods below the
 * constructor hold m_mutex for their whole body, which also covers the calls into the cull object.
 */
#include "RenderEngine/Overlays/KxMapAnnotationModel.h"

#include "RenderEngine/Builders/KxMap3DModelBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Culling/KxMapCullObject.h"

namespace {

// The cull object the render data carries; null before delivery.
KxMapCullObject* DeliveredCullObject(const std::shared_ptr<KxMapAnnotationModel::RenderData>& renderData) {
  // Call with m_mutex held: the raw pointer stays good only while the render data owns the object.
  if (!renderData || !renderData->HasSegments()) return nullptr;
  return renderData->GetSegments().cull_object.get();
}

}  // namespace

KxMapAnnotationModel::KxMapAnnotationModel(const Kx::math::Point3<double>& position, eKxMapLayer layer)
    : m_position(position), m_layer(layer) {}

void KxMapAnnotationModel::SetRenderData(const std::shared_ptr<RenderData>& renderData) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_renderData = renderData;
  if (KxMapCullObject* object = DeliveredCullObject(m_renderData)) {
    object->SetEnabled(m_enabled);
    object->SetDrawMe(m_drawMe);
  }
}

std::shared_ptr<KxMapCullObject> KxMapAnnotationModel::GetCullObject() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_cullObject;
}

// Separate from the cull object in the render data: the flag setters go through that one and do
// not touch this pointer.
void KxMapAnnotationModel::SetCullObject(const std::shared_ptr<KxMapCullObject>& cullObject) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_cullObject = cullObject;
}

std::shared_ptr<KxMapTexture> KxMapAnnotationModel::GetTexture() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Render data without segments counts as not delivered, so the texture is null then too.
  if (!m_renderData || !m_renderData->HasSegments()) return nullptr;
  return m_renderData->GetSegments().texture;
}

void KxMapAnnotationModel::SetEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_enabled = enabled;
  if (KxMapCullObject* object = DeliveredCullObject(m_renderData)) object->SetEnabled(enabled);
}

bool KxMapAnnotationModel::IsEnabled() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_enabled;
}

void KxMapAnnotationModel::SetDrawMe(bool drawMe) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_drawMe = drawMe;
  if (KxMapCullObject* object = DeliveredCullObject(m_renderData)) object->SetDrawMe(drawMe);
}

bool KxMapAnnotationModel::GetDrawMe() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_drawMe;
}
