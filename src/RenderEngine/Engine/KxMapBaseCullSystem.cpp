/*
 * Holds the bookkeeping that every culling strategy of a view shares, and supplies the empty
 * answers for a view that culls nothing. Presentations enter m_systemObjects keyed by their cull
 * object, and RemoveAnnotation uses that same key to take them out once the annotation has left
 * its layers. Group icons pass through in two forms: build data that is handed out once, and
 * render data that gathers in a list. Layer switches and immunity groups are only recorded here,
 * for a strategy to consult. Nothing in the code locks, so all calls belong on one thread.
 */
#include "RenderEngine/Engine/KxMapBaseCullSystem.h"

#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"
#include "RenderEngine/Engine/KxMapAnnotation3D.h"
#include "RenderEngine/Engine/KxMapAnnotationModel.h"
#include "RenderEngine/Engine/KxMapAnnotationUtils.h"
#include "RenderEngine/Engine/KxMapCullImmunities.h"
#include "RenderEngine/Engine/KxMapCullObjectPresentation.h"
#include "RenderEngine/Engine/KxMapCullRenderInstructions.h"
#include "RenderEngine/Engine/KxMapGroupIcon.h"
#include "RenderEngine/Engine/KxMapVisibleObjectList.h"

KxMapBaseCullSystem::KxMapBaseCullSystem(const std::shared_ptr<KxMapConf>& conf,
                                         const std::shared_ptr<KxMapCameraManager>& cameraManager,
                                         const std::shared_ptr<KxMapVehicle>& vehicle,
                                         const std::shared_ptr<KxMapGlyphServer>& glyphServer)
    : m_conf(conf),
      m_cameraManager(cameraManager),
      m_vehicle(vehicle),
      m_glyphServer(glyphServer),
      m_immunities(std::make_shared<KxMapCullImmunities>()),
      m_visibleObjectList(std::make_shared<KxMapVisibleObjectList>(conf)) {}

KxMapBaseCullSystem::~KxMapBaseCullSystem() = default;

std::shared_ptr<KxMapCullRenderInstructions> KxMapBaseCullSystem::Update(
    const ViewShowConfig&, const std::shared_ptr<KxMapRenderSet>&, const std::shared_ptr<KxMapRenderSet>&,
    const std::shared_ptr<KxMapRenderSet>&, const std::shared_ptr<KxMapViewingAlgorithm>&, float, bool, bool,
    const KxMapAnnotationModelLayers&, const KxMapAnnotationBillboardLabelLayers&, eKxMapLoadedCriteria) {
  // A fresh, empty object rather than null, so a caller can read the instructions without a check
  // of its own.
  return std::make_shared<KxMapCullRenderInstructions>();
}

std::vector<IKxMapEngine::AnnotationSearchResult> KxMapBaseCullSystem::GetNearest(const KxMapCamera&, uint32_t,
                                                                                uint32_t, float) const {
  return {};
}

bool KxMapBaseCullSystem::IsLayerEnabled(eKxMapLayer layer) const {
  auto found = m_enabledLayers.find(layer);
  // The map stores only layers that were switched at some time. A layer without an entry counts as
  // enabled, and the lookup adds none.
  return found == m_enabledLayers.end() || found->second;
}

std::shared_ptr<std::deque<KxMapGroupIcon>> KxMapBaseCullSystem::GetAndClearGroupIconsBuildData() {
  std::shared_ptr<std::deque<KxMapGroupIcon>> icons;
  // The local pointer starts null, so the swap empties the member in the same step. With no icons
  // waiting, the caller receives a null pointer, not an empty deque.
  icons.swap(m_groupIcons);
  return icons;
}

void KxMapBaseCullSystem::AddGroupIconRenderData(const std::shared_ptr<GroupIconRenderData>& renderData) {
  // The list is made on the first addition; until then GetGroupIconRenderData returns a null
  // pointer.
  if (!m_groupIconRenderData) m_groupIconRenderData = std::make_shared<GroupIconRenderDataList>();
  m_groupIconRenderData->push_back(renderData);
}

void KxMapBaseCullSystem::AddCullObjectPresentation(const std::shared_ptr<KxMapCullObjectPresentation>& presentation) {
  if (!presentation) return;
  m_systemObjects[presentation->CullObjectModel()] = presentation;
}

bool KxMapBaseCullSystem::RemoveAnnotation(const IKxMapEngine::Annotation* annotation,
                                           const std::shared_ptr<KxMapAnnotationUtils>& annotationUtils,
                                           KxMapAnnotation3DLayers& annotations3D, KxMapAnnotationModelLayers& models,
                                           KxMapAnnotationBillboardLabelLayers& billboardLabels) {
  if (!annotationUtils) return false;
  std::shared_ptr<KxMapCullObject> cullObject;
  if (const auto annotation3D = annotationUtils->IdToAnnotation3D(annotation)) {
    for (auto& layer : annotations3D) {
      // The handle does not tell the layer or group, so all of them are searched. Erasing a group
      // invalidates its iterator, hence the loop continues from the one erase returns and calls
      // std::next only for a group that stays.
      for (auto group = layer.second.begin(); group != layer.second.end();) {
        group->second.erase(annotation3D);
        group = group->second.empty() ? layer.second.erase(group) : std::next(group);
      }
    }
    cullObject = annotation3D->CullPresentation()->CullObjectModel();
  } else if (const auto model = annotationUtils->IdToAnnotationModel(annotation)) {
    for (auto& layer : models) layer.second.erase(model);
    cullObject = model->GetCullObject();
  } else if (const auto label = annotationUtils->IdToAnnotationBillboardLabel(annotation)) {
    for (auto& layer : billboardLabels) layer.second.erase(label);
    if (label->CullPresentation()) cullObject = label->CullPresentation()->CullObjectModel();
  } else {
    return false;
  }
  // The handle goes only after the lookups above, which need it. cullObject is an owning pointer,
  // so the key for the erase below stays valid whatever the handle's removal releases.
  annotationUtils->DestroyAnnotationId(annotation);
  if (cullObject) m_systemObjects.erase(cullObject);
  return true;
}

void KxMapBaseCullSystem::EnableAnnotationByGroup(const std::string& group, bool enabled) {
  // GetGroupId runs first and yields the id that SetEnabled switches.
  m_immunities->SetEnabled(m_immunities->GetGroupId(group, m_conf), enabled);
}
