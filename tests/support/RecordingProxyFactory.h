#pragma once
#include <array>
#include <atomic>
#include <memory>

#include "RenderEngine/Proxy/IKxMapProxyFactory.h"

namespace Kx {
namespace Test {

// A data-source factory that hands out the proxies a test gives it (empty by
// default) and counts the calls of each getter.
class RecordingProxyFactory : public IKxMapProxyFactory {
 public:
  enum eGetter { Resource, Route, Traffic, Annotation, Landmark, RasterTile, Glyph, VectorData, GetterCount };

  std::shared_ptr<IKxMapResourceProxy> GetResourceProxy() override { return Count(Resource, resource); }
  std::shared_ptr<IKxMapRouteProxy> GetRouteProxy() override { return Count(Route, route); }
  std::shared_ptr<IKxMapTrafficProxy> GetTrafficProxy() override { return Count(Traffic, traffic); }
  std::shared_ptr<IKxMapAnnotationProxy> GetAnnotationProxy() override { return Count(Annotation, annotation); }
  std::shared_ptr<IKxMapLandmarkProxy> GetLandmarkProxy() override { return Count(Landmark, landmark); }
  std::shared_ptr<IKxMapRasterTileProxy> GetRasterTileProxy() override { return Count(RasterTile, rasterTile); }
  std::shared_ptr<IKxMapGlyphProxy> GetGlyphProxy() override { return Count(Glyph, glyph); }
  std::shared_ptr<IKxMapVectorDataProxy> GetVectorDataProxy() override { return Count(VectorData, vectorData); }

  int Calls(eGetter getter) const { return m_calls[getter].load(); }

  // Set before the factory is handed out.
  std::shared_ptr<IKxMapResourceProxy> resource;
  std::shared_ptr<IKxMapRouteProxy> route;
  std::shared_ptr<IKxMapTrafficProxy> traffic;
  std::shared_ptr<IKxMapAnnotationProxy> annotation;
  std::shared_ptr<IKxMapLandmarkProxy> landmark;
  std::shared_ptr<IKxMapRasterTileProxy> rasterTile;
  std::shared_ptr<IKxMapGlyphProxy> glyph;
  std::shared_ptr<IKxMapVectorDataProxy> vectorData;

 private:
  template <typename P>
  std::shared_ptr<P> Count(eGetter getter, const std::shared_ptr<P>& proxy) {
    ++m_calls[getter];
    return proxy;
  }

  std::array<std::atomic<int>, GetterCount> m_calls{};
};

}  // namespace Test
}  // namespace Kx
