// The canvas's host annotations: preparing them on the host's thread
// (objects built, icons requested, handles registered), filing them into the
// view's containers from the queued calls, switching, retexturing, moving,
// blooming and removing them. Everything but the preparation runs on the
// rendering thread, with the scene mutex held by the engine.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Builders/KxMap3DModelBuilder.h"
#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapBillboardParams.h"
#include "RenderEngine/Overlays/KxMapAnnotation2D.h"
#include "RenderEngine/Overlays/KxMapAnnotation3D.h"
#include "RenderEngine/Overlays/KxMapAnnotationModel.h"
#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"
#include "RenderEngine/Overlays/KxMapAnnotationUtils.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Overlays/KxMapScreenIcon.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/KxMapConfigData.h"
#include "RenderEngine/Proxy/KxMapLabel.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"

using Kx::Foundation::LogLevel_Warning;
using Kx::Foundation::Topic;

// Annotations pass through two stages: a Prepare method builds one object, registers its handle
// and packs both into an AnnotationPackage, then CreateAnnotation files that package under its
// layer. Preparing touches none of the layer containers, but the handle registry in
// m_annotationUtils and RequestIconTexture serve both stages. Annotations with a cull object are
// also listed in m_cullSystem, so adding, removing and switching must keep the layer containers
// and the cull system in step. Later updates find their targets by handle, by layer or by the
// pickable's id.
static Topic s_canvasTopic("KxMapCanvas");

namespace {

// Gives a retextured icon record its new rectangle and, when it was loaded
// by a name that changed, the texture of the new name. True when the
// texture was replaced.
template <typename Load>
bool Retexture(KxMapIconTextureInfo& record, const KxMapAnnotationParams& params, const Load& load) {
  // The rectangle is taken over even when the texture stays, so a host graphic or an unchanged
  // name can still show another part of its image.
  record.left = static_cast<float>(params.GetTexCoordLeft());
  record.bottom = static_cast<float>(params.GetTexCoordBottom());
  record.right = static_cast<float>(params.GetTexCoordRight());
  record.top = static_cast<float>(params.GetTexCoordTop());
  // A host graphic has no name: it keeps its texture.
  if (record.name.empty() || record.name == params.GetIconName()) return false;
  // With the record at "a" and params naming "b", "b" is loaded and the result is true. A second
  // call with "b" stops at the comparison above, so a repeated update requests no further load.
  record.texture = load(params.GetIconName());
  record.name = params.GetIconName();
  return true;
}

// The params of the annotation's pickable id, or null.
const KxMapAnnotationParams* ParamsFor(const std::shared_ptr<const IKxMapEngine::Pickable>& pickable,
                                       const std::map<unsigned long long, KxMapAnnotationParams>& params) {
  // An annotation without a pickable has no id to look up, so params updates pass it by. The
  // returned pointer points into the caller's map and holds only as long as that entry does.
  if (!pickable) return nullptr;
  const auto found = params.find(pickable->GetID());
  return found == params.end() ? nullptr : &found->second;
}

// The icon an annotation draws and the name it was loaded by: the given
// texture (a host graphic, no name), else the texture of the params' icon
// name.
template <typename Load>
std::pair<std::shared_ptr<KxMapTexture>, std::string> IconFor(const KxMapAnnotationParams& params,
                                                               const std::shared_ptr<KxMapTexture>& texture,
                                                               const Load& load) {
  // The given texture wins over the icon name and nothing is loaded. The empty name stored with it
  // is what later makes Retexture leave that texture in place.
  if (texture) return {texture, std::string()};
  return {load(params.GetIconName()), params.GetIconName()};
}

// Clamps before the cast: 32 gives 32, while -1 gives 0 instead of wrapping to 4294967295.
uint32_t PixelSize(int size) { return size > 0 ? static_cast<uint32_t>(size) : 0u; }

}  // namespace

// Returns null for an empty name or one the resource check rejects, so callers must handle a
// missing icon. The load is asynchronous: a non-null result means that the texture was requested,
// not that its pixels have arrived. The creation path and the retexture path both come through
// here, so they share the same check and sampler settings.
std::shared_ptr<KxMapTexture> KxMapCanvas::RequestIconTexture(const std::string& name) const {
  // The check sees the name with its "textures/" prefix, while the loader below is given the bare
  // name.
  if (name.empty() || !KxMapConfigData::IsSafeResourceName("textures/" + name, "icon")) return nullptr;
  return m_textureLoader->AsyncLoad(name, Kx::Graphics::eColorFormat_RGBA, false,
                                    Kx::Graphics::eSamplerAddressMode_Clamp, std::weak_ptr<KxMapTile>(),
                                    eTileDataType_End);
}

// Picks the Prepare method by annotation type and returns its package. A package can come back
// without an annotation object, for an unsupported type, a 2D annotation without an icon or a
// screen annotation of another style. CreateAnnotation then files nothing.
KxMapCanvas::AnnotationPackage KxMapCanvas::PrepareAnnotation(
    const KxMapAnnotationParams& params, const std::shared_ptr<IKxMapEngine::Graphic>& graphic,
    const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) {
  // Invalid params are only logged; preparation goes on with them.
  if (!params.Valid()) {
    KX_LOG(s_canvasTopic, LogLevel_Warning) << "Invalid annotationParams in KxMapCanvas::PrepareAnnotation()\n";
  }
  // Resolved once for all types. When it is null, the Prepare methods fall back to the icon name
  // in the params.
  const std::shared_ptr<KxMapTexture> texture = KxMapEngine::GraphicTexture(graphic);
  AnnotationPackage package;
  switch (params.GetAnnotationType()) {
    case eKxMapAnnotationType_Fixed:
    case eKxMapAnnotationType_Billboard:
    case eKxMapAnnotationType_Sprite:
    case eKxMapAnnotationType_Splatted:
      package = Prepare3DAnnotation(params, texture);
      break;
    case eKxMapAnnotationType_2D:
      package = Prepare2DAnnotation(params, texture);
      break;
    case eKxMapAnnotationType_ScreenIcon:
    case eKxMapAnnotationType_ScreenText:
      package = PrepareScreenAnnotation(params, texture);
      break;
    default:
      KX_LOG(s_canvasTopic, LogLevel_Warning) << "Annotation type not supported yet\n";
      break;
  }
  package.pickable = pickable;
  return package;
}

KxMapCanvas::AnnotationPackage KxMapCanvas::Prepare2DAnnotation(const KxMapAnnotationParams& params,
                                                                const std::shared_ptr<KxMapTexture>& texture) {
  AnnotationPackage package;
  const auto [icon, name] =
      IconFor(params, texture, [this](const std::string& iconName) { return RequestIconTexture(iconName); });
  // Without an icon a 2D annotation would draw nothing.
  if (!icon) return package;
  const eKxMapLayer layer = params.GetAnnotationLayer();
  auto annotation = std::make_shared<KxMapAnnotation2D>(
      m_renderInterface, static_cast<float>(params.GetIconX()), static_cast<float>(params.GetIconY()),
      PixelSize(params.GetIconWidth()), PixelSize(params.GetIconHeight()), static_cast<float>(params.GetTexCoordLeft()),
      static_cast<float>(params.GetTexCoordBottom()), static_cast<float>(params.GetTexCoordRight()),
      static_cast<float>(params.GetTexCoordTop()), icon, layer, name);
  package.handle = m_annotationUtils->CreateAnnotationId(annotation);
  package.annotation2D = std::move(annotation);
  package.layer = layer;
  return package;
}

// Unlike the 2D case, a missing icon does not stop this one: the annotation is built and
// registered with a null texture, and Add3DAnnotation groups it under that null key.
KxMapCanvas::AnnotationPackage KxMapCanvas::Prepare3DAnnotation(const KxMapAnnotationParams& params,
                                                                const std::shared_ptr<KxMapTexture>& texture) {
  AnnotationPackage package;
  const auto [icon, name] =
      IconFor(params, texture, [this](const std::string& iconName) { return RequestIconTexture(iconName); });
  auto annotation = std::make_shared<KxMapAnnotation3D>(m_renderInterface, params, m_vehicle, icon, name);
  package.handle = m_annotationUtils->CreateAnnotationId(annotation);
  // The handle has to exist by now, since the cull object carries it together with the icon.
  // UpdateAnnotation3DTexture later reads it back from there when the texture changes.
  annotation->CullPresentation()->CullObjectModel()->SetAnnotationInfo(package.handle, icon);
  package.layer = params.GetAnnotationLayer();
  package.texture = icon;
  package.annotation3D = std::move(annotation);
  return package;
}

KxMapCanvas::AnnotationPackage KxMapCanvas::PrepareScreenAnnotation(const KxMapAnnotationParams& params,
                                                                    const std::shared_ptr<KxMapTexture>& texture) {
  AnnotationPackage package;
  // Any style other than "screen_icon" ends in a package without object or handle, before an icon
  // is requested.
  if (params.GetStyle() != "screen_icon") {
    KX_LOG(s_canvasTopic, LogLevel_Warning) << "AddScreenAnnotation: for style, expected \"screen_icon\" but found: \""
                                            << params.GetStyle() << "\"\n";
    return package;
  }
  const auto [icon, name] =
      IconFor(params, texture, [this](const std::string& iconName) { return RequestIconTexture(iconName); });
  const eKxMapLayer layer = params.GetAnnotationLayer();
  auto annotation = std::make_shared<KxMapAnnotationScreen>(
      m_renderInterface, std::make_shared<KxMapScreenIcon>(params, icon), m_glyphServer,
      layer == eKxMapLayer_Vehicle ? m_vehicle : nullptr, name, KxMapAnnotationScreen::eState_Idle);
  package.handle = m_annotationUtils->CreateAnnotationId(annotation);
  package.screenAnnotation = std::move(annotation);
  package.texture = icon;
  package.layer = layer;
  package.screenOrderKey = static_cast<float>(params.GetBiasedPriority());
  return package;
}

// Does not go through PrepareAnnotation, so it sets the pickable itself. The label builder is the
// registered annotation object here: the handle refers to it, and it is what the layer set holds.
KxMapCanvas::AnnotationPackage KxMapCanvas::PrepareBillboardAnnotation(
    const KxMapBillboardParams& params, const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) {
  AnnotationPackage package;
  // Latitude and longitude in degrees and the height in meters are converted once to global grid
  // coordinates, which the label is built with.
  const Kx::math::Point3<double> position = Kx::math::latLonToGlobal(
      params.GetLatitudeDegrees(), params.GetLongitudeDegrees(), params.GetHeightMeters());
  auto label = std::make_shared<KxMapLabel>(params.GetStyleKey(), params.GetText(), position);
  // Handed over as a weak pointer, so this argument does not make the builder an owner of the
  // render interface.
  std::weak_ptr<Kx::Graphics::RenderInterface> renderInterface = m_renderInterface;
  auto builder = std::make_shared<KxMapBillboardLabelBuilder>(renderInterface, m_glyphServer, label, params);
  package.handle = m_annotationUtils->CreateAnnotationId(builder);
  package.billboardLabel = std::move(builder);
  package.layer = params.GetAnnotationLayer();
  package.pickable = pickable;
  return package;
}

// Files the package by the object it carries. Each Prepare method fills at most one of the four
// pointers, so the order of the tests does not matter, and a package with none of them is ignored.
void KxMapCanvas::CreateAnnotation(const AnnotationPackage& package) {
  if (package.annotation3D) {
    Add3DAnnotation(package);
  } else if (package.screenAnnotation) {
    AddScreenAnnotation(package);
  } else if (package.annotation2D) {
    Add2DAnnotation(package);
  } else if (package.billboardLabel) {
    AddBillboardLabelAnnotation(package);
  }
}

void KxMapCanvas::Add2DAnnotation(const AnnotationPackage& package) {
  if (!package.annotation2D) return;
  package.annotation2D->AttachPickable(package.pickable);
  // Indexing creates the layer's set on first use. The lookups in ClearAnnotationLayer and
  // SetAnnotationLayerEnabled use find instead, so that asking about a layer does not create it.
  m_annotation2DLayers[package.layer].insert(package.annotation2D);
}

void KxMapCanvas::Add3DAnnotation(const AnnotationPackage& package) {
  if (!package.annotation3D) return;
  package.annotation3D->AttachPickable(package.pickable);
  // Within a layer the 3D annotations are grouped by texture. The key must match the annotation's
  // current texture, so a texture change has to move it to another group, as
  // UpdateAnnotation3DTexture does.
  m_annotation3DLayers[package.layer][package.texture].insert(package.annotation3D);
  // Filing alone is not enough: the per-id and per-group switches work on the cull system and
  // would not reach an annotation missing from it.
  m_cullSystem->AddCullObjectPresentation(package.annotation3D->CullPresentation());
}

void KxMapCanvas::AddScreenAnnotation(const AnnotationPackage& package) {
  if (!package.screenAnnotation) return;
  package.screenAnnotation->AttachPickable(package.pickable);
  // A multimap inserts after its equal keys: equal priorities keep their order.
  const auto entry = m_annotationScreenLayers[package.layer].emplace(package.screenOrderKey, package.screenAnnotation);
  // Keeps the layer and multimap iterator under the raw pointer, so RemoveAnnotation can erase
  // exactly this entry without searching among equal priorities. Multimap iterators survive other
  // insertions and erasures, but this record must go whenever its own entry does.
  m_annotationScreenEntries[package.screenAnnotation.get()] = {package.layer, entry};
}

void KxMapCanvas::AddBillboardLabelAnnotation(const AnnotationPackage& package) {
  if (!package.billboardLabel) return;
  package.billboardLabel->AttachPickable(package.pickable);
  m_annotationBillboardLabelLayers[package.layer].insert(package.billboardLabel);
  // A label may have no cull presentation. It is then held only in the layer set, and
  // SetAnnotationLayerEnabled makes the same test before using it.
  if (package.billboardLabel->CullPresentation()) {
    m_cullSystem->AddCullObjectPresentation(package.billboardLabel->CullPresentation());
  }
}

// Takes its parts directly instead of a package and registers no handle itself. A null model or
// annotation leaves the queue, layers and cull system untouched. The canvas must be owned by a
// shared pointer, because the builder receives shared_from_this().
void KxMapCanvas::AddModelAnnotation(const std::shared_ptr<KxMapAnnotationModel>& annotation,
                                     const eKxMapLayer& layer, const std::shared_ptr<KxMapModel>& model,
                                     const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) {
  if (!model || !annotation) return;
  std::weak_ptr<Kx::Graphics::RenderInterface> renderInterface = m_renderInterface;
  // The builder gives the annotation its cull object at once.
  const auto builder =
      layer == eKxMapLayer_Vehicle
          ? std::make_shared<KxMap3DModelBuilder>(renderInterface, shared_from_this(), model, annotation, m_vehicle)
          : std::make_shared<KxMap3DModelBuilder>(renderInterface, shared_from_this(), model, annotation);
  // The builder goes to the render queue, while the annotation is filed right away, so layer calls
  // can reach it without waiting for the queued work.
  m_renderQueue->push(builder);
  m_annotationModelLayers[layer].insert(annotation);
  if (const std::shared_ptr<KxMapCullObject> cullObject = annotation->GetCullObject()) {
    // The pickable is put on the cull object, where UpdateAnnotationDrawMe and
    // UpdateAnnotationEnabled look for the id.
    cullObject->SetPickable(pickable);
    m_cullSystem->AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(cullObject));
  }
}

// Tries the 2D annotations, then the culled kinds, then the screen annotations, and stops at the
// first that knows the handle. A handle known to none of them is logged and changes nothing.
void KxMapCanvas::RemoveAnnotation(IKxMapEngine::Annotation const* const& handle) {
  if (const auto annotation = m_annotationUtils->IdToAnnotation2D(handle)) {
    m_annotationUtils->DestroyAnnotationId(handle);
    // The layer is not recorded for 2D annotations, so each set is asked; erasing an absent
    // element does nothing. The local pointer was fetched before the handle was destroyed, as the
    // lookup needs the handle.
    for (auto& layer : m_annotation2DLayers) layer.second.erase(annotation);
    return;
  }
  if (m_cullSystem->RemoveAnnotation(handle, m_annotationUtils, m_annotation3DLayers, m_annotationModelLayers,
                                     m_annotationBillboardLabelLayers)) {
    return;
  }
  if (const auto annotation = m_annotationUtils->IdToAnnotationScreen(handle)) {
    m_annotationUtils->DestroyAnnotationId(handle);
    const auto filed = m_annotationScreenEntries.find(annotation.get());
    if (filed != m_annotationScreenEntries.end()) {
      // The multimap entry is erased through the stored iterator first, and only then the record
      // that holds that iterator. An emptied layer keeps its key.
      m_annotationScreenLayers.at(filed->second.first).erase(filed->second.second);
      m_annotationScreenEntries.erase(filed);
    }
    return;
  }
  KX_LOG(s_canvasTopic, LogLevel_Warning) << "Failed to find annotation:" << reinterpret_cast<uintptr_t>(handle)
                                          << " to remove it from canvas.";
}

// Empties one layer in every container and releases the handles of its annotations. The viewing
// algorithm is told last, so that it clears the same layer on its side.
void KxMapCanvas::ClearAnnotationLayer(const eKxMapLayer& layer) {
  const auto found2D = m_annotation2DLayers.find(layer);
  if (found2D != m_annotation2DLayers.end()) {
    for (const auto& annotation : found2D->second) {
      m_annotationUtils->DestroyAnnotationId(m_annotationUtils->Annotation2DToId(annotation));
    }
    m_annotation2DLayers.erase(found2D);
  }
  // The culled kinds leave through the cull system, which also drops their
  // cull objects: a cleared annotation must stop being culled and drawn.
  std::vector<const IKxMapEngine::Annotation*> culled;
  const auto found3D = m_annotation3DLayers.find(layer);
  if (found3D != m_annotation3DLayers.end()) {
    for (const auto& group : found3D->second) {
      for (const auto& annotation : group.second) culled.push_back(m_annotationUtils->Annotation3DToId(annotation));
    }
  }
  const auto foundModels = m_annotationModelLayers.find(layer);
  if (foundModels != m_annotationModelLayers.end()) {
    for (const auto& annotation : foundModels->second) {
      culled.push_back(m_annotationUtils->AnnotationModelToId(annotation));
    }
  }
  const auto foundLabels = m_annotationBillboardLabelLayers.find(layer);
  if (foundLabels != m_annotationBillboardLabelLayers.end()) {
    for (const auto& label : foundLabels->second) {
      culled.push_back(m_annotationUtils->AnnotationBillboardLabelToId(label));
    }
  }
  // The handles were gathered first because this call is given the same containers the loops above
  // walk, and erasing during those walks could invalidate their iterators. Annotations without a
  // registered handle are skipped here and leave with the layer erasures below.
  for (const IKxMapEngine::Annotation* handle : culled) {
    if (handle) {
      m_cullSystem->RemoveAnnotation(handle, m_annotationUtils, m_annotation3DLayers, m_annotationModelLayers,
                                     m_annotationBillboardLabelLayers);
    }
  }
  m_annotation3DLayers.erase(layer);
  m_annotationModelLayers.erase(layer);
  const auto foundScreen = m_annotationScreenLayers.find(layer);
  if (foundScreen != m_annotationScreenLayers.end()) {
    for (const auto& entry : foundScreen->second) {
      m_annotationUtils->DestroyAnnotationId(m_annotationUtils->AnnotationScreenToId(entry.second));
      // These records hold iterators into the multimap about to be erased, so they must go with it
      // or they would dangle.
      m_annotationScreenEntries.erase(entry.second.get());
    }
    m_annotationScreenLayers.erase(foundScreen);
  }
  m_annotationBillboardLabelLayers.erase(layer);
  m_viewingAlgorithm->ClearAnnotationLayer(layer);
}

// Switches what the layer holds now and passes the state to the cull system even when nothing is
// held. The result tells whether some container has an entry for the layer, not whether it has
// annotations: a 2D layer whose last annotation was removed by handle still gives true.
bool KxMapCanvas::SetAnnotationLayerEnabled(eKxMapLayer layer, bool enabled) {
  bool held = false;
  const auto found2D = m_annotation2DLayers.find(layer);
  if (found2D != m_annotation2DLayers.end()) {
    held = true;
    for (const auto& annotation : found2D->second) annotation->SetEnabled(enabled);
  }
  const auto found3D = m_annotation3DLayers.find(layer);
  if (found3D != m_annotation3DLayers.end()) {
    held = true;
    for (const auto& group : found3D->second) {
      for (const auto& annotation : group.second) {
        // 3D annotations and billboard labels are switched on their cull object, while the 2D,
        // model and screen kinds have their own SetEnabled.
        annotation->CullPresentation()->CullObjectModel()->SetEnabled(enabled);
      }
    }
  }
  const auto foundModels = m_annotationModelLayers.find(layer);
  if (foundModels != m_annotationModelLayers.end()) {
    held = true;
    for (const auto& annotation : foundModels->second) annotation->SetEnabled(enabled);
  }
  const auto foundScreen = m_annotationScreenLayers.find(layer);
  if (foundScreen != m_annotationScreenLayers.end()) {
    held = true;
    for (const auto& entry : foundScreen->second) entry.second->SetEnabled(enabled);
  }
  const auto foundLabels = m_annotationBillboardLabelLayers.find(layer);
  if (foundLabels != m_annotationBillboardLabelLayers.end()) {
    held = true;
    for (const auto& label : foundLabels->second) {
      if (label->CullPresentation()) label->CullPresentation()->CullObjectModel()->SetEnabled(enabled);
    }
  }
  m_cullSystem->EnableLayer(layer, enabled);
  return held;
}

// Advances each screen annotation by dt, whatever its layer or enabled state.
void KxMapCanvas::UpdateScreenAnnotations(float dt) {
  for (auto& layer : m_annotationScreenLayers) {
    for (auto& annotation : layer.second) annotation.second->Update(dt);
  }
}

void KxMapCanvas::EnableAnnotationByGroup(const std::string& group) {
  m_cullSystem->EnableAnnotationByGroup(group, true);
}

void KxMapCanvas::DisableAnnotationByGroup(const std::string& group) {
  m_cullSystem->EnableAnnotationByGroup(group, false);
}

// Matches by pickable id over the whole cull system and does not stop at the first hit, so objects
// sharing an id change together. 2D and screen annotations are filed without a cull object and are
// not reached this way.
void KxMapCanvas::UpdateAnnotationDrawMe(const uint64_t& id, const bool& drawMe) {
  for (const auto& entry : m_cullSystem->SystemObjectMap()) {
    const auto& pickable = entry.first->GetPickable();
    if (pickable && pickable->GetID() == id) entry.first->SetDrawMe(drawMe);
  }
}

void KxMapCanvas::UpdateAnnotationEnabled(const uint64_t& id, const bool& enabled) {
  for (const auto& entry : m_cullSystem->SystemObjectMap()) {
    const auto& pickable = entry.first->GetPickable();
    if (pickable && pickable->GetID() == id) entry.first->SetEnabled(enabled);
  }
}

// The map is keyed by pickable id, and each step picks out the annotations of its own kind. An id
// found in several containers is updated in each, and ids that match nothing are ignored.
void KxMapCanvas::UpdateAnnotation(const std::map<unsigned long long, KxMapAnnotationParams>& params) {
  UpdateBillboardIconTexture(params);
  UpdateAnnotation2DTexture(params);
  UpdateAnnotation3DTexture(params);
  UpdateAnnotationScreenTexture(params);
}

void KxMapCanvas::UpdateBillboardIconTexture(const std::map<unsigned long long, KxMapAnnotationParams>& params) {
  m_viewingAlgorithm->UpdateTileTextureState(params);
}

void KxMapCanvas::UpdateAnnotation2DTexture(const std::map<unsigned long long, KxMapAnnotationParams>& params) {
  const auto load = [this](const std::string& name) { return RequestIconTexture(name); };
  for (const auto& layer : m_annotation2DLayers) {
    for (const auto& annotation : layer.second) {
      const KxMapAnnotationParams* hit = ParamsFor(annotation->GetPickable(), params);
      // The result of Retexture is not needed here: 2D sets are not grouped by texture, so
      // changing the record in place is enough.
      if (hit && annotation->GetIconTextureInfo()) Retexture(*annotation->GetIconTextureInfo(), *hit, load);
    }
  }
}

// Changes the icon records first, then moves each annotation with a replaced texture to the
// matching group. If x and y share texture A and only x changes to B, x moves to group B and A
// keeps y; if y changes too, A is emptied and dropped.
void KxMapCanvas::UpdateAnnotation3DTexture(const std::map<unsigned long long, KxMapAnnotationParams>& params) {
  const auto load = [this](const std::string& name) { return RequestIconTexture(name); };
  for (auto& layer : m_annotation3DLayers) {
    // (annotation, old texture) of each annotation whose texture changed.
    std::vector<std::pair<std::shared_ptr<KxMapAnnotation3D>, std::shared_ptr<KxMapTexture>>> moved;
    for (const auto& group : layer.second) {
      for (const auto& annotation : group.second) {
        const auto& record = annotation->GetIconTextureInfo();
        const KxMapAnnotationParams* hit = ParamsFor(annotation->GetPickable(), params);
        // The old texture is taken from the group key, because Retexture has already overwritten
        // the one in the record.
        if (hit && record && Retexture(*record, *hit, load)) moved.emplace_back(annotation, group.first);
      }
    }
    // Regrouped after the walk, which must not see the groups change.
    for (const auto& move : moved) {
      const auto group = layer.second.find(move.second);
      if (group != layer.second.end()) {
        // Erasing comes before inserting. If the new name yields the same texture object, the
        // annotation is taken out and put back; in the reverse order it would be lost from the
        // layer. The moved list keeps it alive in between.
        group->second.erase(move.first);
        if (group->second.empty()) layer.second.erase(group);
      }
      const std::shared_ptr<KxMapTexture>& texture = move.first->GetIconTextureInfo()->texture;
      layer.second[texture].insert(move.first);
      const auto& cullObject = move.first->CullPresentation()->CullObjectModel();
      // The cull object holds its own copy of the icon information, so it is given the new texture
      // along with its unchanged handle.
      cullObject->SetAnnotationInfo(cullObject->GetAnnotation(), texture);
    }
  }
}

void KxMapCanvas::UpdateAnnotationScreenTexture(const std::map<unsigned long long, KxMapAnnotationParams>& params) {
  const auto load = [this](const std::string& name) { return RequestIconTexture(name); };
  for (const auto& layer : m_annotationScreenLayers) {
    for (const auto& entry : layer.second) {
      const KxMapAnnotationParams* hit = ParamsFor(entry.second->GetPickable(), params);
      // Only the icon record changes. Screen layers are ordered by priority, so the annotation
      // keeps its place and its stored iterator stays valid.
      if (hit && entry.second->GetIconTextureInfo()) Retexture(*entry.second->GetIconTextureInfo(), *hit, load);
    }
  }
}

// Does nothing when the handle belongs to no 2D annotation. The new position and size go to the
// annotation itself, and its layer stays the same.
void KxMapCanvas::Reposition2DAnnotation(IKxMapEngine::Annotation const* const& handle,
                                         const Kx::math::Point2<float>& position, const uint32_t& width,
                                         const uint32_t& height) {
  if (const auto annotation = m_annotationUtils->IdToAnnotation2D(handle)) {
    annotation->Reposition(position[0], position[1], width, height);
  }
}

void KxMapCanvas::Bloom(const std::list<std::shared_ptr<KxMapAnnotationScreen>>& annotations, float size) {
  const uint32_t count = static_cast<uint32_t>(annotations.size());
  uint32_t index = 0;
  // Each annotation gets its place in the list and the total: three of them receive 0, 1 and 2,
  // each with a count of 3. The list order therefore decides which index an annotation blooms
  // with, and an empty list does nothing.
  for (const auto& annotation : annotations) annotation->Bloom(index++, count, size);
}

void KxMapCanvas::Shrivel(const std::list<std::shared_ptr<KxMapAnnotationScreen>>& annotations) {
  for (const auto& annotation : annotations) annotation->Shrivel();
}

std::shared_ptr<KxMapVisibleObjectList> KxMapCanvas::GetVisibleObjectList() const {
  return m_cullSystem->GetVisibleObjectList();
}
