#pragma once
// The declutter of one view: every frame it decides which labels, icons and
// models are shown, and hands the survivors to the renderers as render
// instructions. Two strategies derive from it: the time-sliced iterative one
// and the spatial-index one. Rendering thread only.
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Camera/RenderInstruction.h"
#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Engine/KxMapAnnotationLayers.h"
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"
#include "RenderEngine/IKxMapEngine.h"

class KxMapCamera;
class KxMapCameraManager;
class KxMapAnnotationUtils;
class KxMapConf;
class KxMapCullImmunities;
class KxMapCullObject;
class KxMapCullObjectPresentation;
class KxMapCullRenderInstructions;
class KxMapGlyphServer;
class KxMapGroupIcon;
class KxMapGroupIconBuilder;
class KxMapVehicle;
class KxMapViewingAlgorithm;
class KxMapVisibleObjectList;
class ViewShowConfig;
template <typename B>
class KxMapRenderData;

class KxMapBaseCullSystem {
 public:
  using GroupIconRenderData = KxMapRenderData<KxMapGroupIconBuilder>;
  using GroupIconRenderDataList = std::list<std::shared_ptr<GroupIconRenderData>>;
  // Every object the view culls, with its presentation; each object at most
  // once, in the order of object identity.
  using SystemObjects = std::map<std::shared_ptr<KxMapCullObject>, std::shared_ptr<KxMapCullObjectPresentation>>;

  KxMapBaseCullSystem(const std::shared_ptr<KxMapConf>& conf, const std::shared_ptr<KxMapCameraManager>& cameraManager,
                      const std::shared_ptr<KxMapVehicle>& vehicle,
                      const std::shared_ptr<KxMapGlyphServer>& glyphServer);
  virtual ~KxMapBaseCullSystem();
  KxMapBaseCullSystem(const KxMapBaseCullSystem&) = delete;
  KxMapBaseCullSystem& operator=(const KxMapBaseCullSystem&) = delete;

  // Starts culling afresh with the host's annotations of the three layer maps.
  virtual void Reset(const KxMapAnnotation3DLayers& annotations3D, const KxMapAnnotationModelLayers& models,
                     const KxMapAnnotationBillboardLabelLayers& billboardLabels) {}
  // The picking results of the culled objects within radius pixels of the
  // pixel (x, y) as the camera shows them, nearest first; none while
  // nothing is culled.
  virtual std::vector<IKxMapEngine::AnnotationSearchResult> GetNearest(const KxMapCamera& camera, uint32_t x,
                                                                       uint32_t y, float radius) const;
  // Whether the scene, and its traffic objects, have settled; not while
  // nothing is culled.
  virtual bool IsSceneComplete() const { return false; }
  virtual bool IsTrafficComplete() const { return false; }
  // One declutter step over the frame's render sets (roads and regions,
  // vector data, traffic incidents; each may be empty) and the host's
  // annotations; the instructions the renderers draw this frame, none while
  // nothing is culled.
  virtual std::shared_ptr<KxMapCullRenderInstructions> Update(
      const ViewShowConfig& show, const std::shared_ptr<KxMapRenderSet>& roadSet,
      const std::shared_ptr<KxMapRenderSet>& vectorSet, const std::shared_ptr<KxMapRenderSet>& incidentSet,
      const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm, float dt, bool sceneSettled,
      bool trafficSettled, const KxMapAnnotationModelLayers& models,
      const KxMapAnnotationBillboardLabelLayers& billboardLabels, eKxMapLoadedCriteria rasterCriteria);

  // Switches a layer's objects in or out of culling; a layer never switched
  // is in.
  void EnableLayer(eKxMapLayer layer, bool enabled) { m_enabledLayers[layer] = enabled; }
  bool IsLayerEnabled(eKxMapLayer layer) const;

  // Label texts that never survive culling, replacing the earlier list.
  void SetRejectionStrings(const std::vector<std::string>& strings) { m_rejectionStrings = strings; }
  const std::vector<std::string>& GetRejectionStrings() const { return m_rejectionStrings; }

  // Hands over the group icons created since the last call (empty when none).
  std::shared_ptr<std::deque<KxMapGroupIcon>> GetAndClearGroupIconsBuildData();
  const std::shared_ptr<GroupIconRenderDataList>& GetGroupIconRenderData() const { return m_groupIconRenderData; }
  void AddGroupIconRenderData(const std::shared_ptr<GroupIconRenderData>& renderData);

  // Takes an object into culling under its presentation, replacing an earlier
  // presentation of the same object.
  void AddCullObjectPresentation(const std::shared_ptr<KxMapCullObjectPresentation>& presentation);
  const SystemObjects& SystemObjectMap() const { return m_systemObjects; }

  // Takes a host annotation of the three culled kinds off the view: when the
  // handle names a 3D, model or billboard-label annotation, its handle is
  // destroyed, it leaves its container (a texture group left empty goes
  // too) and its cull object leaves the system; true then. Any other handle
  // is false and changes nothing.
  virtual bool RemoveAnnotation(const IKxMapEngine::Annotation* annotation,
                                const std::shared_ptr<KxMapAnnotationUtils>& annotationUtils,
                                KxMapAnnotation3DLayers& annotations3D, KxMapAnnotationModelLayers& models,
                                KxMapAnnotationBillboardLabelLayers& billboardLabels);
  // Switches every object of a cull-immunity group (a new name is
  // registered first).
  void EnableAnnotationByGroup(const std::string& group, bool enabled);
  const std::shared_ptr<KxMapCullImmunities>& Immunities() const { return m_immunities; }
  // The objects visible after the last cull.
  std::shared_ptr<KxMapVisibleObjectList> GetVisibleObjectList() const { return m_visibleObjectList; }

 protected:
  std::shared_ptr<KxMapConf> m_conf;
  std::shared_ptr<KxMapCameraManager> m_cameraManager;
  std::shared_ptr<KxMapVehicle> m_vehicle;
  std::shared_ptr<KxMapGlyphServer> m_glyphServer;
  std::shared_ptr<KxMapCullImmunities> m_immunities;
  std::shared_ptr<KxMapVisibleObjectList> m_visibleObjectList;
  std::shared_ptr<std::deque<KxMapGroupIcon>> m_groupIcons;
  std::shared_ptr<GroupIconRenderDataList> m_groupIconRenderData;
  std::map<eKxMapLayer, bool> m_enabledLayers;
  SystemObjects m_systemObjects;
  std::vector<std::string> m_rejectionStrings;
};
