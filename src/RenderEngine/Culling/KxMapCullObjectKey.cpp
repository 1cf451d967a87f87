#include "RenderEngine/Culling/KxMapCullObjectKey.h"

#include "RenderEngine/Culling/KxMapCullObject.h"

KxMapCullObjectKey::KxMapCullObjectKey(std::shared_ptr<KxMapCullObject> object)
    : std::shared_ptr<KxMapCullObject>(std::move(object)) {
  if (*this) m_place = (*this)->GetWalkPlace();
}
