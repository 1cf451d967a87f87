#pragma once
// The engine's data sources, built once and owned here: the four download
// caches, the resource chain, the vector source, the route chain (simulator,
// prefetcher, route store), and the glyph and landmark sources, made on
// first use. The engine asks for one proxy per kind of data; the host's
// settings (service URLs, routes, cache capacities) reach the members
// through the accessors and setters.
//
// The caches are the process's shared objects of their files in the cache
// folder (the host's data cache path). The access key goes to the raster
// source alone and is never logged; the raster services' hosts are the
// process-wide raster settings, read when the factory is made.
#include <memory>
#include <mutex>
#include <string>

#include "GenericProxy/Decoders/KxMapQueue.h"
#include "GenericProxy/Decoders/KxTrafficSpeedIcon.h"
#include "GenericProxy/Routes/KxGenericRouteProxy.h"
#include "RenderEngine/Proxy/IKxMapProxyFactory.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/QuadCoord.h"

class KxCache;
class KxFreeTypeGlyphProxy;
class KxGenericLandmarkProxy;
class KxGenericRasterTileProxy;
class KxGenericResourceProxy;
class KxNavSimulator;
class KxPrefetch;
class KxProtoBufToTrafficDataProxyTSI;
class KxProtoBufToVectorDataProxyTSI;
class KxTrafficProtoBufProxy;
class KxVectorProtoBufProxy;

class KxGenericProxyFactoryTSI : public IKxMapProxyFactory {
 public:
  // Maps a resource name to the path of its file.
  using Translator = const std::string (*)(const std::string&);
  using PositionQueue = KxMapQueue<std::string, Kx::math::Point2<double>, Kx::math::QuadCoord>;

  // The first argument has no effect. `accessKey` is the aerial imagery's
  // access key (the host binding passes the raster settings' key);
  // `translator` finds the files of resource names.
  KxGenericProxyFactoryTSI(unsigned int, const std::string& accessKey, Translator translator);
  // Stops a prefetch under way (KxPrefetch::ReleaseSources) before the
  // sources go.
  ~KxGenericProxyFactoryTSI() override;
  KxGenericProxyFactoryTSI(const KxGenericProxyFactoryTSI&) = delete;
  KxGenericProxyFactoryTSI& operator=(const KxGenericProxyFactoryTSI&) = delete;

  std::shared_ptr<IKxMapResourceProxy> GetResourceProxy() override;
  // The head of the route chain: the simulator.
  std::shared_ptr<IKxMapRouteProxy> GetRouteProxy() override;
  std::shared_ptr<IKxMapTrafficProxy> GetTrafficProxy() override;
  // There is no annotation source: always empty.
  std::shared_ptr<IKxMapAnnotationProxy> GetAnnotationProxy() override;
  std::shared_ptr<IKxMapLandmarkProxy> GetLandmarkProxy() override;
  std::shared_ptr<IKxMapRasterTileProxy> GetRasterTileProxy() override;
  // Made by the first call, from any thread; every caller gets the same one.
  std::shared_ptr<IKxMapGlyphProxy> GetGlyphProxy() override;
  std::shared_ptr<KxFreeTypeGlyphProxy> GetFreeTypeGlyphProxy();
  std::shared_ptr<IKxMapVectorDataProxy> GetVectorDataProxy() override;

  std::shared_ptr<KxGenericResourceProxy> GetGenericResourceProxy();
  // The route store, where the host writes its routes.
  std::shared_ptr<KxGenericRouteProxy> GetGenericRouteProxy();
  std::shared_ptr<KxNavSimulator> GetNavSimulator();
  std::shared_ptr<KxPrefetch> GetPrefetch();
  std::shared_ptr<KxCache> GetDefaultCache() const;
  std::shared_ptr<KxCache> GetCityScapeCache() const;
  std::shared_ptr<KxCache> GetRasterCache() const;
  std::shared_ptr<KxCache> GetHeightmapCache() const;
  // Made by the first call, from any thread; every caller gets the same one.
  std::shared_ptr<KxGenericLandmarkProxy> GetGenericLandmarkProxy();
  // The vector and traffic sources' network halves, which know each tile's
  // URL.
  std::shared_ptr<KxVectorProtoBufProxy> GetVectorProtoBufProxy() const;
  std::shared_ptr<KxTrafficProtoBufProxy> GetTrafficProtoBufProxy() const;

  // A service's address: its base URL alone (the query stays), or the base
  // and its query (post parameter) in one step. A new address makes the
  // engine reload that kind of data on the tiles it has; an empty traffic
  // base switches traffic off.
  void SetVectorDataBaseURL(const std::string& url);
  void SetVectorURLProperties(const std::string& url, const std::string& postParameter);
  void SetTrafficDataBaseURL(const std::string& url);
  void SetTrafficURLProperties(const std::string& url, const std::string& postParameter);
  // The units of the traffic speed icons.
  void setUnits(eKxSpeedUnits units);

  // The file of a resource name in the resource folder; a translator.
  static const std::string BundleFile(const std::string& name);

 private:
  // Declared in the order of ownership: destroyed from the bottom up.
  const Translator m_translator;
  std::shared_ptr<KxCache> m_defaultCache;
  std::shared_ptr<KxCache> m_cityScapeCache;
  std::shared_ptr<KxCache> m_rasterCache;
  std::shared_ptr<KxCache> m_heightmapCache;
  std::shared_ptr<KxPrefetch> m_prefetch;
  std::shared_ptr<KxNavSimulator> m_navSimulator;
  std::shared_ptr<KxGenericResourceProxy> m_resourceProxy;
  std::shared_ptr<KxGenericRouteProxy> m_routeProxy;
  std::shared_ptr<KxGenericLandmarkProxy> m_landmarkProxy;  // made on first use
  std::shared_ptr<KxGenericRasterTileProxy> m_rasterProxy;
  std::shared_ptr<KxProtoBufToTrafficDataProxyTSI> m_trafficData;
  std::shared_ptr<KxTrafficProtoBufProxy> m_trafficProtoBuf;
  std::shared_ptr<KxProtoBufToVectorDataProxyTSI> m_vectorData;
  std::shared_ptr<KxVectorProtoBufProxy> m_vectorProtoBuf;
  std::shared_ptr<KxFreeTypeGlyphProxy> m_glyphProxy;  // made on first use
  std::shared_ptr<PositionQueue> m_positions;
  // Guards the two members made on first use.
  std::mutex m_firstUseMutex;
  // The route store's replays; ended first, never by a replay.
  std::shared_ptr<KxGenericRouteProxy::Worker> m_routeWorker;
};
