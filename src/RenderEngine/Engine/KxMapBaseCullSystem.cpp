#include "RenderEngine/Engine/KxMapBaseCullSystem.h"

#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Engine/KxMapCullObjectPresentation.h"
#include "RenderEngine/Engine/KxMapCullRenderInstructions.h"
#include "RenderEngine/Engine/KxMapGroupIcon.h"

KxMapBaseCullSystem::KxMapBaseCullSystem(const std::shared_ptr<KxMapConf>& conf,
                                         const std::shared_ptr<KxMapCameraManager>& cameraManager,
                                         const std::shared_ptr<KxMapVehicle>& vehicle,
                                         const std::shared_ptr<KxMapGlyphServer>& glyphServer)
    : m_conf(conf), m_cameraManager(cameraManager), m_vehicle(vehicle), m_glyphServer(glyphServer) {}

KxMapBaseCullSystem::~KxMapBaseCullSystem() = default;

std::shared_ptr<KxMapCullRenderInstructions> KxMapBaseCullSystem::Update(
    const ViewShowConfig&, const std::shared_ptr<KxMapRenderSet>&, const std::shared_ptr<KxMapRenderSet>&,
    const std::shared_ptr<KxMapRenderSet>&, const std::shared_ptr<KxMapViewingAlgorithm>&, float, bool, bool,
    const KxMapAnnotationModelLayers&, const KxMapAnnotationBillboardLabelLayers&, eKxMapLoadedCriteria) {
  return std::make_shared<KxMapCullRenderInstructions>();
}

bool KxMapBaseCullSystem::IsLayerEnabled(eKxMapLayer layer) const {
  auto found = m_enabledLayers.find(layer);
  return found == m_enabledLayers.end() || found->second;
}

std::shared_ptr<std::deque<KxMapGroupIcon>> KxMapBaseCullSystem::GetAndClearGroupIconsBuildData() {
  std::shared_ptr<std::deque<KxMapGroupIcon>> icons;
  icons.swap(m_groupIcons);
  return icons;
}

void KxMapBaseCullSystem::AddGroupIconRenderData(const std::shared_ptr<GroupIconRenderData>& renderData) {
  if (!m_groupIconRenderData) m_groupIconRenderData = std::make_shared<GroupIconRenderDataList>();
  m_groupIconRenderData->push_back(renderData);
}

void KxMapBaseCullSystem::AddCullObjectPresentation(const std::shared_ptr<KxMapCullObjectPresentation>& presentation) {
  if (!presentation) return;
  m_systemObjects[presentation->CullObjectModel()] = presentation;
}
