/*
 * Sends each call to one of two proxies and keeps no record of requests itself. Requests and
 * cancels are routed by the same IsURL test, so a cancel reaches the proxy that got the request as
 * long as its name is unchanged. Prefetches must first pass MayPrefetch, and one that is turned
 * down is dropped with no word to the caller. Polling, HTTP proxy settings and caches concern the
 * network side alone, dev mode the file side alone.
 */
#include "GenericProxy/Network/KxGenericResourceProxy.h"

#include "GenericProxy/Network/KxCachingNetworkResourceProxy.h"
#include "RenderEngine/Proxy/IKxMapResourceData.h"
#include "foundation/Log.h"
#include "url/MaskUrl.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Url::MaskUrl;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxGenericResourceProxy");

// The constructor is private, so std::make_shared could not reach it.
std::shared_ptr<KxGenericResourceProxy> KxGenericResourceProxy::Create(KxFileResourceProxy::Translator translator,
                                                                       unsigned int threadCount) {
  return std::shared_ptr<KxGenericResourceProxy>(new KxGenericResourceProxy(std::move(translator), threadCount));
}

KxGenericResourceProxy::KxGenericResourceProxy(KxFileResourceProxy::Translator translator, unsigned int threadCount)
    : m_files(KxFileResourceProxy::Create(threadCount, std::move(translator))),
      m_network(KxCachingNetworkResourceProxy::Create(threadCount)) {
  KX_LOG(s_topic, LogLevel_Info) << "Constructing generic resource proxy";
}

KxGenericResourceProxy::~KxGenericResourceProxy() = default;

bool KxGenericResourceProxy::RequestResourceSynchronously(const std::shared_ptr<IKxMapResourceData>& data) {
  if (!data) return false;
  KX_LOG(s_topic, LogLevel_Info) << "Requesting resource synchronously: \"" << MaskUrl(data->GetResourceName())
                                 << "\"";
  // False has two meanings here: a file request has been completed with NotFound or Fail, while a
  // URL request has been left without a result, so a caller must not wait for that one.
  return IsURL(*data) ? m_network->RequestResourceSynchronously(data) : m_files->RequestResourceSynchronously(data);
}

void KxGenericResourceProxy::RequestResource(const std::shared_ptr<IKxMapResourceData>& data,
                                             unsigned int priority) {
  if (!data) return;
  KX_LOG(s_topic, LogLevel_Info) << "Requesting resource: \"" << MaskUrl(data->GetResourceName()) << "\"";
  if (IsURL(*data)) {
    m_network->RequestResource(data, priority);
  } else {
    m_files->RequestResource(data, priority);
  }
}

void KxGenericResourceProxy::CancelRequest(const std::shared_ptr<IKxMapResourceData>& data) {
  if (!data) return;
  if (IsURL(*data)) {
    m_network->CancelRequest(data);
  } else {
    // This has no effect on a queued file read, which still runs and completes its request.
    m_files->CancelRequest(data);
  }
}

bool KxGenericResourceProxy::PrefetchSupported(const std::string& cacheName) const {
  return m_network->PrefetchSupported(cacheName);
}

bool KxGenericResourceProxy::MayPrefetch(const std::string& url, const std::string& cacheName) {
  if (!PrefetchSupported(cacheName)) {
    // exchange() returns the earlier value: the first refused call gets false and logs, later ones
    // get true and stay silent. Being atomic, it lets just one of several threads log. The flag is
    // never reset, so the line appears once for each proxy object, whichever cache name was asked
    // for.
    if (!m_noPrefetchLogged.exchange(true)) {
      KX_LOG(s_topic, LogLevel_Info) << "RequestResourcePrefetch: no prefetch support";
    }
    return false;
  }
  // Unlike missing cache support, a name that is not a URL is logged at each call.
  if (!IsURL(url)) {
    KX_LOG(s_topic, LogLevel_Error) << "RequestResourcePrefetch(\"" << MaskUrl(url) << "\"): not a URL";
    return false;
  }
  KX_LOG(s_topic, LogLevel_Info) << "RequestResourcePrefetch(\"" << MaskUrl(url)
                                 << "\"): forwarding to network proxy";
  return true;
}

void KxGenericResourceProxy::RequestResourcePrefetch(const std::string& url, const std::string& cacheName,
                                                     unsigned int priority) {
  if (MayPrefetch(url, cacheName)) m_network->RequestResourcePrefetch(url, cacheName, priority);
}

void KxGenericResourceProxy::RequestLivePrefetch(const std::string& url, const std::string& cacheName,
                                                 unsigned int priority, long lifetime) {
  if (MayPrefetch(url, cacheName)) m_network->RequestLivePrefetch(url, cacheName, priority, lifetime);
}

void KxGenericResourceProxy::Poll() { m_network->Poll(); }

void KxGenericResourceProxy::EnableHttpProxy(const std::string& host, int port, const std::string& user,
                                             const std::string& password) {
  m_network->EnableHttpProxy(host, port, user, password);
}

void KxGenericResourceProxy::DisableHttpProxy() { m_network->DisableHttpProxy(); }

void KxGenericResourceProxy::SetDevMode(bool devMode) { m_files->SetDevMode(devMode); }

// Prefetches for a cache name are turned down by MayPrefetch until its cache has been added here
// and is open.
void KxGenericResourceProxy::AddCache(const std::shared_ptr<KxCache>& cache) { m_network->AddCache(cache); }
