#include "RenderEngine/Engine/KxMapTile.h"

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Culling/KxMapCullObject.h"

namespace {

using Shared = std::shared_lock<std::shared_mutex>;
using Exclusive = std::unique_lock<std::shared_mutex>;

}  // namespace

void KxMapTile::RequestAnnotationLayers(const std::set<eKxMapLayer>& layers) {
  const eTileDataType kind = eTileDataType_Annotation;
  Exclusive lock(m_stateLock);
  const eState stored = m_tileDataStates[kind];
  // In flight, or put back to not loaded for the builder to resume.
  const bool out = m_awaiting[kind] && (stored == eState_Pending || stored == eState_NotLoaded);
  const bool readsNotLoaded = StoredState(kind) == eState_NotLoaded;
  // A request that is due, or out, is widened: the layers it asks for are
  // still wanted.
  const bool widen = !layers.empty() && (readsNotLoaded || out);
  if (!readsNotLoaded) SetStateLocked(kind, eState_NotLoaded, false);
  bool changed;
  {
    Exclusive layerLock(m_layerLock);
    const std::set<eKxMapLayer> before = m_requestedAnnotationLayers;
    if (layers.empty()) {
      m_requestedAnnotationLayers.clear();
    } else if (!widen) {
      m_requestedAnnotationLayers = layers;
    } else if (!m_requestedAnnotationLayers.empty()) {
      // Unless it already takes all layers.
      m_requestedAnnotationLayers.insert(layers.begin(), layers.end());
    }
    changed = m_requestedAnnotationLayers != before;
  }
  // A changed layer set is a new request: the one out asks for the old set.
  if (out && changed) WithdrawLocked(kind);
}

std::set<eKxMapLayer> KxMapTile::GetDirtyAnnotationLayers() const {
  Shared lock(m_layerLock);
  return m_requestedAnnotationLayers;
}

void KxMapTile::ClearAnnotationLayer(eKxMapLayer layer) {
  const auto empty = std::make_shared<KxMapRenderData<KxMapBillboardIconBuilder> >();
  CullObjectList& icons = *m_billboardIconCullObjects;
  for (auto it = icons.begin(); it != icons.end();) {
    if (*it && (*it)->GetAnnotationLayer() == layer) {
      // Dropped for good: every view's placement lets it go.
      (*it)->SetEnabled(false);
      (*it)->SetRemoved(true);
      it = icons.erase(it);
    } else {
      ++it;
    }
  }
  SetAnnotationIconRenderData(layer, empty);
  SetTextIconRenderData(layer, empty);
}

void KxMapTile::AddDynamicTexture(uint64_t id,
                                  const std::shared_ptr<KxMapBillboardIconBuilder::IconTextureInfo>& info) {
  if (id == 0 || !info) return;
  auto& list = m_dynamicTextures[id];
  for (auto it = list.begin(); it != list.end();) {
    const auto held = it->lock();
    if (!held) {
      it = list.erase(it);
      continue;
    }
    if (held == info) return;
    ++it;
  }
  list.push_front(info);
}

void KxMapTile::SetDynamicTextureInfo(uint64_t id, const KxMapAnnotationParams& params) {
  if (id == 0) return;
  auto& list = m_dynamicTextures[id];
  for (auto it = list.begin(); it != list.end();) {
    const auto info = it->lock();
    if (!info) {
      it = list.erase(it);
      continue;
    }
    info->iconName = params.GetIconName();
    info->left = static_cast<float>(params.GetTexCoordLeft());
    info->bottom = static_cast<float>(params.GetTexCoordBottom());
    info->right = static_cast<float>(params.GetTexCoordRight());
    info->top = static_cast<float>(params.GetTexCoordTop());
    ++it;
  }
}
