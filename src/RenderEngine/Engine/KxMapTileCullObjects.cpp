/*
 * Keeps a tile's cull objects in four lists and gives each object an order number built from its
 * list and its place there. The Add methods choose the place and AddCullObject combines the two.
 * Objects leave by being marked removed, either with their list replaced (Clear) or with the lists
 * left standing (RetireCullObjects).
 */
#include "RenderEngine/Engine/KxMapTile.h"

#include <algorithm>

#include "RenderEngine/Culling/KxMapCullObject.h"

void KxMapTile::AddBillboardLabelCullObject(const std::shared_ptr<KxMapCullObject>& object) {
  AddCullObject(*m_billboardLabelCullObjects, 0, static_cast<uint32_t>(m_billboardLabelCullObjects->size()), object);
}

void KxMapTile::AddBillboardIconCullObject(const std::shared_ptr<KxMapCullObject>& object, uint32_t kind,
                                           eKxMapLayer layer, uint32_t index) {
  // Kind in bit 27, the layer (from -1) in the eight bits below, then the
  // index.
  const uint32_t layerBits = static_cast<uint32_t>(std::clamp(int(layer) + 1, 0, 255));
  // The clamps keep each field inside its bits. Kind 1, layer 4, index 7 gives 2^27 + 5 * 2^19 + 7
  // = 136839175.
  const uint32_t place = (std::min(kind, 1u) << 27) | (layerBits << 19) | std::min(index, (1u << 19) - 1);
  AddCullObject(*m_billboardIconCullObjects, 1, place, object);
}

void KxMapTile::AddFlatLabelCullObject(const std::shared_ptr<KxMapCullObject>& object) {
  AddCullObject(*m_flatLabelCullObjects, 2, static_cast<uint32_t>(m_flatLabelCullObjects->size()), object);
}

void KxMapTile::AddPointLabelCullObject(const std::shared_ptr<KxMapCullObject>& object) {
  AddCullObject(*m_pointLabelCullObjects, 3, static_cast<uint32_t>(m_pointLabelCullObjects->size()), object);
}

void KxMapTile::AddCullObject(CullObjectList& list, uint32_t which, uint32_t place,
                              const std::shared_ptr<KxMapCullObject>& object) {
  // Views walk their objects by this place, so placement follows the
  // tile's data, not the order in which tiles arrive.
  constexpr uint32_t kPlaces = 1u << 28;
  // Each list owns a range of 2^28 numbers, so list 3 ends at 2^30 - 1, within 32 bits. A null
  // object is still stored and takes up a place.
  if (object) object->SetTileOrder(which * kPlaces + std::min(place, kPlaces - 1));
  list.push_back(object);
}

std::shared_ptr<KxMapTile::CullObjectList> KxMapTile::ReplaceCullList(std::shared_ptr<CullObjectList>& list) {
  for (const auto& object : *list)
    if (object) object->SetRemoved(true);
  // The list is swapped for a new one, not emptied, so a holder of the old pointer keeps its
  // contents.
  std::shared_ptr<CullObjectList> old = std::move(list);
  list = std::make_shared<CullObjectList>();
  return old;
}

void KxMapTile::ClearBillboardLabelCullObjects() { ReplaceCullList(m_billboardLabelCullObjects); }
void KxMapTile::ClearBillboardIconCullObjects() { ReplaceCullList(m_billboardIconCullObjects); }
void KxMapTile::ClearFlatLabelCullObjects() { ReplaceCullList(m_flatLabelCullObjects); }
void KxMapTile::ClearPointLabelCullObjects() { ReplaceCullList(m_pointLabelCullObjects); }

// Only marks the objects; the lists keep them, so GetCullObjectCount does not change.
void KxMapTile::RetireCullObjects() {
  for (const auto* list : {&m_billboardLabelCullObjects, &m_billboardIconCullObjects, &m_flatLabelCullObjects,
                           &m_pointLabelCullObjects}) {
    for (const auto& object : **list)
      if (object) object->SetRemoved(true);
  }
}

size_t KxMapTile::GetCullObjectCount() const {
  return m_billboardLabelCullObjects->size() + m_billboardIconCullObjects->size() + m_flatLabelCullObjects->size() +
         m_pointLabelCullObjects->size();
}
