/*
 * Turns one loaded model into a single textured draw for an annotation, in two phases.
 * Construction gives the same cull object to the segments and to the annotation, so bounds added
 * later through the segments land on the object the annotation was given. Delivery is then a poll:
 * Deliver checks its weakly held targets, Build tries to take texture and vertices, and false
 * means to call again. The model pointer doubles as the state: it is set while work remains and
 * null once the vertices are taken or given up, and empty geometry after a finished Build means
 * there is nothing to draw.
 */
#include "RenderEngine/Builders/KxMap3DModelBuilder.h"

#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Overlays/KxMapAnnotationModel.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Model/KxMapModel.h"
#include "foundation/Log.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMap3DModelBuilder");

namespace {

std::shared_ptr<KxMapCullObject> VehicleCullObject(const std::shared_ptr<KxMapVehicle>& vehicle) {
  auto object = std::make_shared<KxMapVehicleCullObject>(vehicle, 0.0f, "vehicle");
  if (vehicle) object->SetAnnotationLayer(eKxMapLayer_Vehicle);
  return object;
}

}  // namespace

KxMap3DModelBuilder::KxMap3DModelBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                         const std::shared_ptr<KxMapCanvas>& canvas,
                                         const std::shared_ptr<KxMapModel>& model,
                                         const std::shared_ptr<KxMapAnnotationModel>& annotation,
                                         const std::shared_ptr<KxMapVehicle>& vehicle)
    : KxMap3DModelBuilder(VehicleCullObject(vehicle), renderInterface, canvas, model, annotation) {}

// The annotation is dereferenced while the arguments are formed, so it must not be null.
KxMap3DModelBuilder::KxMap3DModelBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                         const std::shared_ptr<KxMapCanvas>& canvas,
                                         const std::shared_ptr<KxMapModel>& model,
                                         const std::shared_ptr<KxMapAnnotationModel>& annotation)
    : KxMap3DModelBuilder(
          std::make_shared<KxMapSpriteAnnotationCullObject>(annotation->GetPosition(), 0.0f, "sprite_annotation"),
          renderInterface, canvas, model, annotation) {}

// The model may be null: Build then succeeds with empty geometry and Deliver hands over nothing.
// The geometry exists from the start, so Count gives 0 before Build.
KxMap3DModelBuilder::KxMap3DModelBuilder(const std::shared_ptr<KxMapCullObject>& cullObject,
                                         std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                         const std::shared_ptr<KxMapCanvas>& canvas,
                                         const std::shared_ptr<KxMapModel>& model,
                                         const std::shared_ptr<KxMapAnnotationModel>& annotation)
    : m_model(model),
      m_annotation(annotation),
      m_canvas(canvas),
      m_geometryPtr(std::make_shared<std::vector<VertexType>>()),
      m_segmentsPtr(std::make_shared<Segments>()),
      m_renderInterface(renderInterface) {
  cullObject->SetHostKind(KxMapCullObject::eHost_Model);
  cullObject->SetAlwaysShow(true);
  cullObject->SetProjectionStyle(eKxMapProjectionStyle_2DAnd3D);
  m_segmentsPtr->cull_object = cullObject;
  annotation->SetCullObject(cullObject);
}

bool KxMap3DModelBuilder::Build() {
  // Returning here keeps a repeated call from taking the vertices or adding the bounds a second
  // time.
  if (!m_model) return true;
  // Read first: a model whose loading had ended has all it will ever have.
  const bool ended = m_model->HasLoadEnded();
  m_segmentsPtr->texture = m_model->GetTexture();
  if (m_segmentsPtr->texture) m_model->MoveToBuffer(m_geometryPtr);
  if (!m_segmentsPtr->texture || m_geometryPtr->empty()) {
    // Suppose the texture was read as null and loading ended just afterwards: the earlier answer
    // is still false, so the next call finds the texture. Asking only now would give true and drop
    // a usable model for good.
    if (!ended) return false;
    // Waiting would hold the package, and the picture's completeness, for
    // as long as the engine runs.
    KX_LOG(s_topic, Kx::Foundation::LogLevel_Warning)
        << "A model annotation's model loaded without " << (m_segmentsPtr->texture ? "vertices" : "a texture")
        << "; it draws nothing";
    m_geometryPtr->clear();
    m_model.reset();
    return true;
  }
  // The whole buffer is measured, and the test above ensures it holds at least one vertex.
  const auto bounds = KxMapFindBounds(*m_geometryPtr, 0, static_cast<unsigned>(m_geometryPtr->size()));
  m_segmentsPtr->cull_object->AddRect(Kx::math::OrientedBoundingRect<float>(bounds.first, bounds.second));
  m_model.reset();
  return true;
}

bool KxMap3DModelBuilder::Deliver() {
  // A package whose destination has gone is done, whether or not its model
  // would ever be ready: waiting would keep it queued, and the model alive,
  // for as long as the engine runs.
  const std::shared_ptr<KxMapCanvas> canvas = m_canvas.lock();
  // These locked pointers keep the targets alive until the function returns, so none can vanish
  // between the check and the handover.
  const std::shared_ptr<KxMapAnnotationModel> annotation = m_annotation.lock();
  const std::shared_ptr<Kx::Graphics::RenderInterface> renderInterface = m_renderInterface.lock();
  if (!canvas || !annotation || !renderInterface) {
    m_model.reset();
    return true;
  }
  if (!Build()) return false;
  // The model was given up or never given, so the package ends without render data.
  if (m_geometryPtr->empty()) return true;
  annotation->SetRenderData(
      std::make_shared<KxMapRenderData<KxMap3DModelBuilder>>(renderInterface, m_segmentsPtr, m_geometryPtr,
                                                               KxMapGpuCopy::Keep));
  return true;
}
