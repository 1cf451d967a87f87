#pragma once
// The engine's switchable view of the host's data-source factory: forwards to
// the current factory, or to the null factory when there is none.
#include <memory>
#include <mutex>

#include "RenderEngine/Proxy/IKxMapProxyFactory.h"

class NullProxyFactory;

class KxMapInternalProxyFactory : public IKxMapProxyFactory {
 public:
  KxMapInternalProxyFactory();
  explicit KxMapInternalProxyFactory(const std::shared_ptr<IKxMapProxyFactory>& factory);

  // Replaces the current factory; an empty one detaches every data source.
  // A getter running meanwhile uses either the old or the new factory.
  void Set(const std::shared_ptr<IKxMapProxyFactory>& factory);

  std::shared_ptr<IKxMapResourceProxy> GetResourceProxy() override;
  std::shared_ptr<IKxMapRouteProxy> GetRouteProxy() override;
  std::shared_ptr<IKxMapTrafficProxy> GetTrafficProxy() override;
  std::shared_ptr<IKxMapAnnotationProxy> GetAnnotationProxy() override;
  std::shared_ptr<IKxMapLandmarkProxy> GetLandmarkProxy() override;
  std::shared_ptr<IKxMapRasterTileProxy> GetRasterTileProxy() override;
  std::shared_ptr<IKxMapGlyphProxy> GetGlyphProxy() override;
  std::shared_ptr<IKxMapVectorDataProxy> GetVectorDataProxy() override;

 private:
  // The current factory, read as one value; never empty.
  std::shared_ptr<IKxMapProxyFactory> Current() const;

  const std::shared_ptr<NullProxyFactory> m_nullFactory;
  mutable std::mutex m_mutex;
  std::shared_ptr<IKxMapProxyFactory> m_current;
};
