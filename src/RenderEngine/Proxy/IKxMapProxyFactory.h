#pragma once
// Hands out one data proxy per kind of data. Any getter may return an empty
// pointer: that kind of data then has no source.
#include <memory>

class IKxMapResourceProxy;
class IKxMapRouteProxy;
class IKxMapTrafficProxy;
class IKxMapAnnotationProxy;
class IKxMapLandmarkProxy;
class IKxMapRasterTileProxy;
class IKxMapGlyphProxy;
class IKxMapVectorDataProxy;

class IKxMapProxyFactory {
 public:
  virtual ~IKxMapProxyFactory() = default;
  virtual std::shared_ptr<IKxMapResourceProxy> GetResourceProxy() = 0;
  virtual std::shared_ptr<IKxMapRouteProxy> GetRouteProxy() = 0;
  virtual std::shared_ptr<IKxMapTrafficProxy> GetTrafficProxy() = 0;
  virtual std::shared_ptr<IKxMapAnnotationProxy> GetAnnotationProxy() = 0;
  virtual std::shared_ptr<IKxMapLandmarkProxy> GetLandmarkProxy() = 0;
  virtual std::shared_ptr<IKxMapRasterTileProxy> GetRasterTileProxy() = 0;
  virtual std::shared_ptr<IKxMapGlyphProxy> GetGlyphProxy() = 0;
  virtual std::shared_ptr<IKxMapVectorDataProxy> GetVectorDataProxy() = 0;
};
