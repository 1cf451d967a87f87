/*
 * Passes the host's settings for one engine on to that engine's data sources, and keeps the
 * resource folder that the whole process shares. A call tests for the factory, asks it for the
 * source concerned and holds the returned pointer while the source works; the vector and traffic
 * addresses go to the factory itself. Addresses are first read by Taken, which logs a refusal and
 * ends the call, an empty traffic address excepted. The folder belongs to no instance and is read
 * and written under its own mutex.
 */
#include "main/jni/AndroidClientSupport.h"

#include <mutex>

#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/Decoders/KxGenericLandmarkProxy.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/Network/KxGenericResourceProxy.h"
#include "GenericProxy/Prefetch/KxPrefetch.h"
#include "GenericProxy/Routes/KxGenericRouteProxy.h"
#include "RenderEngine/IKxMapEngine.h"
#include "foundation/Log.h"
#include "url/ServiceUrl.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("AndroidClientSupport");

namespace {

// The mutex guards the path, which one thread may replace while another reads it. Keeping both in
// one object gives them the same lifetime.
struct ResourceBasePath {
  std::mutex m_mutex;
  std::string m_path = "/sdcard/opengl_map_engine/Resources/";
};

// Never destroyed: worker threads may translate names while the process exits.
ResourceBasePath& TheResourceBasePath() {
  // Made on the first call: the language lets one thread make it while others wait, so the folder
  // is ready however early a caller asks.
  static ResourceBasePath* const path = new ResourceBasePath;
  return *path;
}

// Whether the address `url` that `setting` gives may be taken; the line that
// refuses it is logged.
bool Taken(const char* setting, const std::string& url, Kx::Url::ServiceUrl::NoScheme noScheme) {
  std::string fault;
  if (Kx::Url::ServiceUrl::Read(url, {noScheme, false}, &fault)) return true;
  KX_LOG(s_topic, Kx::Foundation::LogLevel_Error) << Kx::Url::ServiceUrl::Refusal(setting, url, fault);
  return false;
}

}  // namespace

// Either pointer may be null: the methods test the factory before use, and the engine is held here
// but not called.
AndroidClientSupport::AndroidClientSupport(unsigned int baseTileSize,
                                           std::shared_ptr<KxGenericProxyFactoryTSI> factory,
                                           std::shared_ptr<IKxMapEngine> engine)
    : m_engine(std::move(engine)), m_factory(std::move(factory)), m_baseTileSize(baseTileSize) {}

AndroidClientSupport::~AndroidClientSupport() {
  // A prefetch under way on a host thread holds the prefetcher, not this
  // object: it stops now rather than with the last holder of the factory.
  if (m_factory) {
    // The prefetcher is reached through the factory, so this has to come before m_factory is
    // reset.
    if (const auto prefetch = m_factory->GetPrefetch()) prefetch->ReleaseSources();
  }
  m_factory.reset();
  m_engine.reset();
}

void AndroidClientSupport::CacheSetCapacityBytes(unsigned long long bytes) {
  if (!m_factory) return;
  if (const std::shared_ptr<KxCache> cache = m_factory->GetDefaultCache()) cache->SetCapacityBytes(bytes);
}

void AndroidClientSupport::CacheSetCapacityObjects(unsigned int objects) {
  if (!m_factory) return;
  if (const std::shared_ptr<KxCache> cache = m_factory->GetDefaultCache()) cache->SetCapacityObjects(objects);
}

void AndroidClientSupport::SetRouteClear() {
  if (!m_factory) return;
  if (const auto routes = m_factory->GetGenericRouteProxy()) routes->Clear();
}

void AndroidClientSupport::SetRouteNewRoute(const KxMapArrowParams& params, const std::string& name,
                                            const std::string& style) {
  if (!m_factory) return;
  // The store takes the arrow parameters last, whereas the host's call gives them first.
  if (const auto routes = m_factory->GetGenericRouteProxy()) routes->NewRoute(name, style, params);
}

void AndroidClientSupport::SetRouteNewSegment() {
  if (!m_factory) return;
  if (const auto routes = m_factory->GetGenericRouteProxy()) routes->NewSegment();
}

void AndroidClientSupport::SetRouteNewEdge() {
  if (!m_factory) return;
  if (const auto routes = m_factory->GetGenericRouteProxy()) routes->NewEdge();
}

void AndroidClientSupport::SetRouteAddPoint(double latitude, double longitude, double height) {
  if (!m_factory) return;
  // Neither this call nor those for a new segment or edge names what it belongs to, so the store
  // can place a point only by the calls before it: the host's order has to be kept.
  if (const auto routes = m_factory->GetGenericRouteProxy()) routes->AddPoint(latitude, longitude, height);
}

void AndroidClientSupport::SetRequestResult(eKxMapRequestResult result) {
  if (!m_factory) return;
  if (const auto routes = m_factory->GetGenericRouteProxy()) routes->SetRequestResult(result);
}

void AndroidClientSupport::EnableHttpProxy(const std::string& host, int port, const std::string& user,
                                           const std::string& password) {
  if (!m_factory) return;
  if (const auto resources = m_factory->GetGenericResourceProxy()) {
    resources->EnableHttpProxy(host, port, user, password);
  }
}

void AndroidClientSupport::DisableHttpProxy() {
  if (!m_factory) return;
  if (const auto resources = m_factory->GetGenericResourceProxy()) resources->DisableHttpProxy();
}

void AndroidClientSupport::SetVectorURLProperties(const std::string& baseUrl, const std::string& postParameter) {
  // The factory is tested first, so without one the address is neither read nor logged. After a
  // refusal the post parameter is dropped too: the two reach the factory together or not at all.
  if (!m_factory || !Taken("SetVectorURLProperties", baseUrl, Kx::Url::ServiceUrl::NoScheme::kGuessed)) return;
  m_factory->SetVectorURLProperties(baseUrl, postParameter);
}

void AndroidClientSupport::SetTrafficURLProperties(const std::string& baseUrl, const std::string& postParameter) {
  if (!m_factory) return;
  // An empty address skips Taken, because it is a valid setting here and must reach the factory
  // instead of being judged as an address.
  if (!baseUrl.empty() && !Taken("SetTrafficURLProperties", baseUrl, Kx::Url::ServiceUrl::NoScheme::kGuessed)) return;
  m_factory->SetTrafficURLProperties(baseUrl, postParameter);
}

void AndroidClientSupport::SetLandmarkDataBaseURL(const std::string& url) {
  if (!m_factory || !Taken("SetLandmarkDataBaseURL", url, Kx::Url::ServiceUrl::NoScheme::kRefused)) return;
  if (const auto landmarks = m_factory->GetGenericLandmarkProxy()) landmarks->SetLandmarkBaseURL(url);
}

void AndroidClientSupport::PrefetchArea(const Kx::math::LatLonHeight& centre, double radius, unsigned int level) {
  if (!m_factory) return;
  if (const auto prefetch = m_factory->GetPrefetch()) prefetch->PrefetchArea(m_baseTileSize, centre, radius, level);
}

void AndroidClientSupport::PrefetchRoute(const std::string& name, double radius, unsigned int level,
                                         unsigned int beginSegment, unsigned int beginEdge, double distance) {
  if (!m_factory) return;
  if (const auto prefetch = m_factory->GetPrefetch()) {
    prefetch->PrefetchRoute(m_baseTileSize, name, radius, level, beginSegment, beginEdge, distance);
  }
}

std::string AndroidClientSupport::GetResourceBasePath() {
  ResourceBasePath& path = TheResourceBasePath();
  std::lock_guard<std::mutex> lock(path.m_mutex);
  // The returned copy is made before the lock is released, so the caller's string is unaffected by
  // a later SetResourceBasePath.
  return path.m_path;
}

void AndroidClientSupport::SetResourceBasePath(const std::string& newPath) {
  ResourceBasePath& path = TheResourceBasePath();
  std::lock_guard<std::mutex> lock(path.m_mutex);
  // Stored as given, with no separator added; the default ends in a slash.
  path.m_path = newPath;
}
