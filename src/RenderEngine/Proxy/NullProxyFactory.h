/*
 * Serves where a proxy factory is required but no data should be fetched. It holds no state and
 * creates nothing; since a getter hands back a null shared_ptr, callers have to test the result
 * before they dereference it.
 */
#pragma once
// The factory without data sources: every getter returns an empty proxy.
#include "RenderEngine/Proxy/IKxMapProxyFactory.h"

class NullProxyFactory : public IKxMapProxyFactory {
 public:
  std::shared_ptr<IKxMapResourceProxy> GetResourceProxy() override { return nullptr; }
  std::shared_ptr<IKxMapRouteProxy> GetRouteProxy() override { return nullptr; }
  std::shared_ptr<IKxMapTrafficProxy> GetTrafficProxy() override { return nullptr; }
  std::shared_ptr<IKxMapAnnotationProxy> GetAnnotationProxy() override { return nullptr; }
  std::shared_ptr<IKxMapLandmarkProxy> GetLandmarkProxy() override { return nullptr; }
  std::shared_ptr<IKxMapRasterTileProxy> GetRasterTileProxy() override { return nullptr; }
  std::shared_ptr<IKxMapGlyphProxy> GetGlyphProxy() override { return nullptr; }
  std::shared_ptr<IKxMapVectorDataProxy> GetVectorDataProxy() override { return nullptr; }
};
