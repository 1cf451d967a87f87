/*
 * Fixes a key's sort position at construction, from an object or a bare place.
 */
#include "RenderEngine/Culling/KxMapCullObjectKey.h"

#include "RenderEngine/Culling/KxMapCullObject.h"

KxMapCullObjectKey::KxMapCullObjectKey(std::shared_ptr<KxMapCullObject> object)
    : std::shared_ptr<KxMapCullObject>(std::move(object)) {
  // `object` is already moved from and empty here, so only the base pointer can be asked.
  if (*this) m_place = (*this)->GetWalkPlace();
}

KxMapCullObjectKey KxMapCullObjectKey::At(const Place& place) {
  KxMapCullObjectKey key(nullptr);
  key.m_place = place;
  return key;
}
