/*
 * Passes each getter on to whichever factory is current, while Set may swap that factory from
 * another thread. The mutex guards only the pointer: Current copies it under the lock and the
 * getter then calls through the copy. Successive getters may therefore reach different factories
 * if Set runs between them.
 */
#include "RenderEngine/Proxy/KxMapInternalProxyFactory.h"

#include "RenderEngine/Proxy/NullProxyFactory.h"

KxMapInternalProxyFactory::KxMapInternalProxyFactory()
    : m_nullFactory(std::make_shared<NullProxyFactory>()), m_current(m_nullFactory) {}

// Delegating first puts the null factory in place, which Set needs when the given factory is
// empty.
KxMapInternalProxyFactory::KxMapInternalProxyFactory(const std::shared_ptr<IKxMapProxyFactory>& factory)
    : KxMapInternalProxyFactory() {
  Set(factory);
}

void KxMapInternalProxyFactory::Set(const std::shared_ptr<IKxMapProxyFactory>& factory) {
  // The fallback keeps m_current non-empty, so the getters can dereference it unchecked. Declared
  // before the lock, `next` is destroyed after it.
  std::shared_ptr<IKxMapProxyFactory> next = factory ? factory : m_nullFactory;
  std::lock_guard<std::mutex> lock(m_mutex);
  // The old factory is released after the lock, in `next`'s destructor.
  m_current.swap(next);
}

std::shared_ptr<IKxMapProxyFactory> KxMapInternalProxyFactory::Current() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The returned copy is made before the lock is released.
  return m_current;
}

// The forwarding call runs outside the lock: the factory is kept alive by the
// copy, and a proxy may call back into the engine.
std::shared_ptr<IKxMapResourceProxy> KxMapInternalProxyFactory::GetResourceProxy() {
  return Current()->GetResourceProxy();
}
std::shared_ptr<IKxMapRouteProxy> KxMapInternalProxyFactory::GetRouteProxy() { return Current()->GetRouteProxy(); }
std::shared_ptr<IKxMapTrafficProxy> KxMapInternalProxyFactory::GetTrafficProxy() {
  return Current()->GetTrafficProxy();
}
std::shared_ptr<IKxMapAnnotationProxy> KxMapInternalProxyFactory::GetAnnotationProxy() {
  return Current()->GetAnnotationProxy();
}
std::shared_ptr<IKxMapLandmarkProxy> KxMapInternalProxyFactory::GetLandmarkProxy() {
  return Current()->GetLandmarkProxy();
}
std::shared_ptr<IKxMapRasterTileProxy> KxMapInternalProxyFactory::GetRasterTileProxy() {
  return Current()->GetRasterTileProxy();
}
std::shared_ptr<IKxMapGlyphProxy> KxMapInternalProxyFactory::GetGlyphProxy() { return Current()->GetGlyphProxy(); }
std::shared_ptr<IKxMapVectorDataProxy> KxMapInternalProxyFactory::GetVectorDataProxy() {
  return Current()->GetVectorDataProxy();
}
