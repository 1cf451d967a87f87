/*
 * Builds the map's data sources in one constructor and hands them out through getters. The vector,
 * traffic, raster and landmark sources are given one resource proxy, to which the four caches are
 * added. Vector and traffic data each pair a network half with a decoder, and the two decoders
 * share one queue of positions. The route chain is built from the inside out: store, prefetcher,
 * simulator. The glyph and landmark sources are made later, on first use under a mutex.
 */
#include "GenericProxy/KxGenericProxyFactoryTSI.h"

#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/Decoders/KxGenericLandmarkProxy.h"
#include "GenericProxy/Decoders/KxProtoBufToTrafficDataProxyTSI.h"
#include "GenericProxy/Decoders/KxProtoBufToVectorDataProxyTSI.h"
#include "GenericProxy/Decoders/KxTrafficProtoBufProxy.h"
#include "GenericProxy/Decoders/KxVectorProtoBufProxy.h"
#include "GenericProxy/Fonts/KxFreeTypeGlyphProxy.h"
#include "GenericProxy/Network/KxGenericResourceProxy.h"
#include "GenericProxy/Prefetch/KxPrefetch.h"
#include "GenericProxy/Raster/KxGenericRasterTileProxy.h"
#include "GenericProxy/Routes/KxGenericRouteProxy.h"
#include "GenericProxy/Routes/KxNavSimulator.h"
#include "RenderEngine/Proxy/IKxMapResourceData.h"
#include "RenderEngine/Proxy/KxMapRasterTileData.h"
#include "foundation/DataPaths.h"

namespace {

// Traffic positions kept for the tiles decoded last.
constexpr unsigned int kPositionQueueBound = 100;
constexpr uint64_t kRasterCacheBytes = 8388608;     // 8 MiB
constexpr uint64_t kHeightmapCacheBytes = 4194304;  // 4 MiB
// Threads of the file pool, the cache loads and each network source.
constexpr unsigned int kThreadsPerPool = 4;
// Speed icons: one a tile, for flows of at least 49 mph.
constexpr double kFreeFlowThreshold = 49.0;
constexpr unsigned int kSpeedIconsPerTile = 1;

}  // namespace

// The order follows the dependencies, since each step takes objects made before it.
// GetResourceProxy below runs this class's own version even for a derived factory, because virtual
// calls in a constructor do not reach overrides, so m_resourceProxy must be set by then.
KxGenericProxyFactoryTSI::KxGenericProxyFactoryTSI(unsigned int, const std::string& accessKey,
                                                   Translator translator)
    : m_translator(translator) {
  m_defaultCache = KxCache::Shared(IKxMapResourceData::DefaultCacheName());
  m_cityScapeCache = KxCache::Shared(KxGenericLandmarkProxy::DefaultCacheName());
  m_rasterCache = KxCache::Shared(KxMapRasterTileData::DefaultRasterCacheName());
  m_heightmapCache = KxCache::Shared(KxMapRasterTileData::DefaultHeightmapCacheName());
  m_positions = std::make_shared<PositionQueue>(kPositionQueueBound);
  // The raster and heightmap caches alone get a capacity here. The cache objects are shared by the
  // process, so a second factory sets these limits on the same objects again.
  m_rasterCache->SetCapacityBytes(kRasterCacheBytes);
  m_heightmapCache->SetCapacityBytes(kHeightmapCacheBytes);

  m_resourceProxy = KxGenericResourceProxy::Create(m_translator, kThreadsPerPool);
  // A cache that could not open yet (a full disk) is registered all the
  // same, with a log line, and used once it opens.
  m_resourceProxy->AddCache(m_defaultCache);
  m_resourceProxy->AddCache(m_cityScapeCache);
  m_resourceProxy->AddCache(m_rasterCache);
  m_resourceProxy->AddCache(m_heightmapCache);

  // Each network half is made first and passed to its decoder. The engine is given the decoder,
  // while the URL setters below go to the network half.
  m_vectorProtoBuf = KxVectorProtoBufProxy::Create(m_resourceProxy);
  m_vectorData = KxProtoBufToVectorDataProxyTSI::Create(m_vectorProtoBuf, m_positions);
  m_trafficProtoBuf = KxTrafficProtoBufProxy::Create(m_resourceProxy);
  // Both decoders must get the same m_positions object; with a queue each, they could not exchange
  // positions. Speeds are in miles per hour until setUnits changes them.
  m_trafficData = KxProtoBufToTrafficDataProxyTSI::Create(m_trafficProtoBuf, m_positions, eKxSpeedUnits_MilesPerHour);
  // Its imagery provider starts loading the imagery metadata at once.
  m_rasterProxy = std::make_shared<KxGenericRasterTileProxy>(GetResourceProxy(), accessKey);
  m_trafficData->setTSIFreeFlowThreshold(kFreeFlowThreshold);
  m_trafficData->setTSICount(kSpeedIconsPerTile);

  // A long route is replayed on a worker: the engine's frame that asks for
  // it goes on at once.
  m_routeWorker = KxGenericRouteProxy::NewWorker();
  // The store holds the worker only weakly and m_routeWorker is the owner. Without that member the
  // store would find no worker and replay each route on the caller's thread.
  m_routeProxy = std::make_shared<KxGenericRouteProxy>(m_routeWorker);
  m_prefetch = KxPrefetch::Create(m_routeProxy, m_vectorData, m_trafficData, m_defaultCache);
  m_navSimulator = KxNavSimulator::Create(m_prefetch);
}

// After the body, members go in reverse order of declaration: m_routeWorker is declared last and
// so ends first, while the sources and caches still exist.
KxGenericProxyFactoryTSI::~KxGenericProxyFactoryTSI() {
  // A prefetch under way holds the prefetcher, not this: it stops here, and
  // the sources end with the members below.
  m_prefetch->ReleaseSources();
}

std::shared_ptr<IKxMapResourceProxy> KxGenericProxyFactoryTSI::GetResourceProxy() { return m_resourceProxy; }

std::shared_ptr<IKxMapRouteProxy> KxGenericProxyFactoryTSI::GetRouteProxy() { return m_navSimulator; }

std::shared_ptr<IKxMapTrafficProxy> KxGenericProxyFactoryTSI::GetTrafficProxy() { return m_trafficData; }

std::shared_ptr<IKxMapAnnotationProxy> KxGenericProxyFactoryTSI::GetAnnotationProxy() { return nullptr; }

std::shared_ptr<IKxMapLandmarkProxy> KxGenericProxyFactoryTSI::GetLandmarkProxy() {
  return GetGenericLandmarkProxy();
}

std::shared_ptr<IKxMapRasterTileProxy> KxGenericProxyFactoryTSI::GetRasterTileProxy() { return m_rasterProxy; }

std::shared_ptr<IKxMapGlyphProxy> KxGenericProxyFactoryTSI::GetGlyphProxy() { return GetFreeTypeGlyphProxy(); }

// The lock covers both the test and the creation. Otherwise two threads could each see null and
// make a glyph proxy of their own, and a font folder set on one would be missing from the other.
std::shared_ptr<KxFreeTypeGlyphProxy> KxGenericProxyFactoryTSI::GetFreeTypeGlyphProxy() {
  std::lock_guard<std::mutex> lock(m_firstUseMutex);
  if (!m_glyphProxy) m_glyphProxy = std::make_shared<KxFreeTypeGlyphProxy>();
  return m_glyphProxy;
}

std::shared_ptr<IKxMapVectorDataProxy> KxGenericProxyFactoryTSI::GetVectorDataProxy() { return m_vectorData; }

std::shared_ptr<KxGenericResourceProxy> KxGenericProxyFactoryTSI::GetGenericResourceProxy() {
  return m_resourceProxy;
}

std::shared_ptr<KxGenericRouteProxy> KxGenericProxyFactoryTSI::GetGenericRouteProxy() { return m_routeProxy; }

std::shared_ptr<KxNavSimulator> KxGenericProxyFactoryTSI::GetNavSimulator() { return m_navSimulator; }

std::shared_ptr<KxPrefetch> KxGenericProxyFactoryTSI::GetPrefetch() { return m_prefetch; }

std::shared_ptr<KxCache> KxGenericProxyFactoryTSI::GetDefaultCache() const { return m_defaultCache; }

std::shared_ptr<KxCache> KxGenericProxyFactoryTSI::GetCityScapeCache() const { return m_cityScapeCache; }

std::shared_ptr<KxCache> KxGenericProxyFactoryTSI::GetRasterCache() const { return m_rasterCache; }

std::shared_ptr<KxCache> KxGenericProxyFactoryTSI::GetHeightmapCache() const { return m_heightmapCache; }

std::shared_ptr<KxGenericLandmarkProxy> KxGenericProxyFactoryTSI::GetGenericLandmarkProxy() {
  // The resource proxy comes through the virtual getter, as the engine sees it.
  const std::shared_ptr<IKxMapResourceProxy> resources = GetResourceProxy();
  // Locked only after the virtual call: the mutex is not recursive, so an override of
  // GetResourceProxy that asked for the glyph proxy would otherwise block on itself.
  std::lock_guard<std::mutex> lock(m_firstUseMutex);
  if (!m_landmarkProxy) m_landmarkProxy = std::make_shared<KxGenericLandmarkProxy>(resources);
  return m_landmarkProxy;
}

std::shared_ptr<KxVectorProtoBufProxy> KxGenericProxyFactoryTSI::GetVectorProtoBufProxy() const {
  return m_vectorProtoBuf;
}

std::shared_ptr<KxTrafficProtoBufProxy> KxGenericProxyFactoryTSI::GetTrafficProtoBufProxy() const {
  return m_trafficProtoBuf;
}

// The decoder is not touched by a change of address, so the units set on the traffic decoder
// survive one.
void KxGenericProxyFactoryTSI::SetVectorDataBaseURL(const std::string& url) { m_vectorProtoBuf->SetBaseURL(url); }

void KxGenericProxyFactoryTSI::SetVectorURLProperties(const std::string& url, const std::string& postParameter) {
  m_vectorProtoBuf->SetAddress(url, postParameter);
}

void KxGenericProxyFactoryTSI::SetTrafficDataBaseURL(const std::string& url) { m_trafficProtoBuf->SetBaseURL(url); }

void KxGenericProxyFactoryTSI::SetTrafficURLProperties(const std::string& url, const std::string& postParameter) {
  m_trafficProtoBuf->SetAddress(url, postParameter);
}

void KxGenericProxyFactoryTSI::setUnits(eKxSpeedUnits units) { m_trafficData->setUnits(units); }

const std::string KxGenericProxyFactoryTSI::BundleFile(const std::string& name) {
  return Kx::Foundation::SimpleFileSystem::GetResourceFileName(name);
}
