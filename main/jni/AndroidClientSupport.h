#pragma once
// The settings of one engine's data sources that the host changes through
// KxMapClientSupportJNI: the download cache's capacity, the route store, the
// HTTP proxy, the tile and landmark URLs, and prefetching. Each call does
// nothing when the factory or the source it addresses is absent.
//
// Also home of the process-wide resource folder that every engine's data
// sources read their files from (through VelmaraJNI's file-name translator).
#include <memory>
#include <string>

#include "RenderEngine/Proxy/KxMapDataRequest.h"

class IKxMapEngine;
class KxGenericProxyFactoryTSI;
class KxMapArrowParams;
namespace Kx {
namespace math {
class LatLonHeight;
}
}  // namespace Kx

class AndroidClientSupport {
 public:
  AndroidClientSupport(unsigned int baseTileSize, std::shared_ptr<KxGenericProxyFactoryTSI> factory,
                       std::shared_ptr<IKxMapEngine> engine);
  // Stops a prefetch under way, then lets go of the factory, then of the
  // engine (which normally dies here).
  ~AndroidClientSupport();
  AndroidClientSupport(const AndroidClientSupport&) = delete;
  AndroidClientSupport& operator=(const AndroidClientSupport&) = delete;

  const std::shared_ptr<IKxMapEngine>& Engine() const { return m_engine; }
  const std::shared_ptr<KxGenericProxyFactoryTSI>& Factory() const { return m_factory; }

  // The default download cache: capacity, then eviction down to it.
  void CacheSetCapacityBytes(unsigned long long bytes);
  void CacheSetCapacityObjects(unsigned int objects);

  // The route store.
  void SetRouteClear();
  void SetRouteNewRoute(const KxMapArrowParams& params, const std::string& name, const std::string& style);
  void SetRouteNewSegment();
  void SetRouteNewEdge();
  void SetRouteAddPoint(double latitude, double longitude, double height);
  void SetRequestResult(eKxMapRequestResult result);

  // Network requests through an HTTP proxy; the settings are never logged.
  void EnableHttpProxy(const std::string& host, int port, const std::string& user, const std::string& password);
  void DisableHttpProxy();

  // An address that the URL parser refuses (Kx::Url::ServiceUrl::Read) is
  // refused with an error line, and the source keeps the address it has. An
  // address without a scheme is asked as the transfers guess it (http), and
  // an empty traffic address turns traffic off.
  void SetVectorURLProperties(const std::string& baseUrl, const std::string& postParameter);
  void SetTrafficURLProperties(const std::string& baseUrl, const std::string& postParameter);
  // As those, but an address must name http:// or https://.
  void SetLandmarkDataBaseURL(const std::string& url);

  // Prefetching for this engine's base tile size (KxPrefetch). A call
  // holds the prefetcher alone, so the engine and its sources may go while
  // it runs: it then stops at its next tile.
  void PrefetchArea(const Kx::math::LatLonHeight& centre, double radius, unsigned int level);
  void PrefetchRoute(const std::string& name, double radius, unsigned int level, unsigned int beginSegment,
                     unsigned int beginEdge, double distance);

  // The resource folder, "/sdcard/opengl_map_engine/Resources/" until set.
  // Guarded: data-source workers read it while the host may set it.
  static std::string GetResourceBasePath();
  static void SetResourceBasePath(const std::string& path);

 private:
  std::shared_ptr<IKxMapEngine> m_engine;
  std::shared_ptr<KxGenericProxyFactoryTSI> m_factory;
  unsigned int m_baseTileSize;
};
