/*
 * Answers resource requests from a named cache where it can and from the network otherwise, with
 * downloads filling the cache on their way back. RequestResource wraps the caller's request in a
 * KxCacheResourceData, then either schedules LoadFromCache on m_pool or gives the wrapper to
 * m_network. LoadFromCache reads the entry again, turns to the network if it is gone or damaged,
 * and asks m_refreshes for a new download behind an expired answer. m_wrappers leads from a
 * caller's request to its wrappers, which is how CancelRequest reaches them; m_mutex covers the
 * use of that map and of m_caches.
 */
#include "GenericProxy/Network/KxCachingNetworkResourceProxy.h"

#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/Network/KxCacheResourceData.h"
#include "GenericProxy/Network/KxNetworkResourceProxy.h"
#include "GenericProxy/Network/KxPrefetchResourceData.h"
#include "GenericProxy/Network/KxResourcePool.h"
#include "GenericProxy/Prefetch/KxPrefetchBudget.h"
#include "RenderEngine/Proxy/IKxMapResourceData.h"
#include "foundation/Log.h"
#include "url/MaskUrl.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Verbose;
using Kx::Foundation::LogLevel_Warning;
using Kx::Url::MaskUrl;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxCachingNetworkResourceProxy");

// Queued cache loads still run at shutdown.
class KxCachingNetworkResourceProxy::Pool
    : public KxResourcePool<boost::threadpool::wait_for_all_tasks> {
 public:
  using thread_pool::thread_pool;
};

namespace {

// The start of a log line about one resource: `prefix`("name").
struct About {
  const char* prefix;
  // Only a reference: the string has to outlive the log statements that use it.
  const std::string& name;
};

// The closing bracket is left to the caller, so that more text can follow the name within the same
// log line.
std::ostream& operator<<(std::ostream& out, const About& about) {
  return out << about.prefix << "\"" << MaskUrl(about.name) << "\"";
}

}  // namespace

std::shared_ptr<KxCachingNetworkResourceProxy> KxCachingNetworkResourceProxy::Create(unsigned int threadCount) {
  return std::shared_ptr<KxCachingNetworkResourceProxy>(new KxCachingNetworkResourceProxy(threadCount));
}

KxCachingNetworkResourceProxy::KxCachingNetworkResourceProxy(unsigned int threadCount)
    : m_pool(std::make_unique<Pool>(threadCount)),
      m_network(KxNetworkResourceProxy::Create(threadCount)),
      m_refreshes([network = std::weak_ptr<KxNetworkResourceProxy>(m_network)](
                      const std::shared_ptr<IKxMapResourceData>& download, unsigned int priority) {
        // The weak pointer keeps the refreshes from holding the network proxy alive. Once that is
        // gone the download is simply dropped, which KxCacheRefreshes::Poll sees as an attempt
        // without an answer.
        if (const auto proxy = network.lock()) proxy->RequestResource(download, priority);
      }),
      m_wrappers(KxPruning::NotExpired<IKxMapResourceData>, AnyWaiting) {}

KxCachingNetworkResourceProxy::~KxCachingNetworkResourceProxy() {
  // A cache load may hand its request to the network: the loads end first.
  m_pool.reset();
  // Drops only the map's references. A wrapper still in use keeps its cache through its own shared
  // pointer.
  m_caches.clear();
  m_network.reset();
}

// Given to m_wrappers to judge an entry by: one live wrapper among several is enough, since a
// cancel still has to reach that one.
bool KxCachingNetworkResourceProxy::AnyWaiting(const Wrappers& wrappers) {
  for (const auto& wrapper : wrappers) {
    if (!wrapper.expired()) return true;
  }
  return false;
}

// The shared pointer is copied under the lock, so the caller can go on using the cache even if
// RemoveCache drops it right afterwards.
std::shared_ptr<KxCache> KxCachingNetworkResourceProxy::FindCache(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_caches.find(name);
  return found == m_caches.end() ? nullptr : found->second;
}

bool KxCachingNetworkResourceProxy::HasCaches() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_caches.empty();
}

void KxCachingNetworkResourceProxy::RequestResource(const std::shared_ptr<IKxMapResourceData>& data,
                                                    unsigned int priority) {
  if (!data) {
    KX_LOG(s_topic, LogLevel_Error) << "RequestResource: null data pointer";
    return;
  }
  const std::string& name = data->GetResourceName();
  const About about{"RequestResource(", name};
  // Routine: a tile asked for again while the download a cancel left to
  // fill the cache still runs (the camera moved away and back), or two
  // views' caches asking for one tile. It waits for that download.
  if (s_topic.IsEnabled(LogLevel_Verbose) && m_network->IsPending(name)) {
    // Only logs; the request carries on below like any other.
    KX_LOG(s_topic, LogLevel_Verbose) << about << "): duplicate request";
  }
  const std::string& cacheName = data->GetCacheName();
  // With no cache registered at all, going uncached is ordinary and logged as information. A name
  // that is missing among registered caches is logged as an error below.
  if (cacheName.empty() || !HasCaches()) {
    KX_LOG(s_topic, LogLevel_Info) << about << "): no cache, queueing request";
    // Sent unwrapped, so the answer is not stored, and CancelRequest reaches it through the
    // network proxy directly.
    m_network->RequestResource(data, priority);
    return;
  }
  const std::shared_ptr<KxCache> cache = FindCache(cacheName);
  if (!cache) {
    KX_LOG(s_topic, LogLevel_Error) << "Cache not found: \"" << cacheName << "\"";
    m_network->RequestResource(data, priority);
    return;
  }
  // Only decides the route. The entry can change before the pool gets to it, so LoadFromCache does
  // not rely on this value.
  const eKxCacheDataStatus status = cache->GetStatus(name);
  // Registered before it is scheduled or sent, so that a cancel arriving straight after finds the
  // wrapper on either route.
  const std::shared_ptr<KxCacheResourceData> wrapper = Wrap(data, cache);
  // A host's reload asks the source first; what the cache holds answers if
  // it cannot.
  if (!data->Revalidate() && (status == eKxCacheDataStatus_InStore || status == eKxCacheDataStatus_Expired)) {
    KX_LOG(s_topic, LogLevel_Info) << about << "): loading from cache (" << status << ")";
    // Collected now because the pool task is not given `data` itself. The digest stays empty until
    // LoadFromCache knows which bytes were served.
    KxCacheRefreshes::Wanted refresh{name, cache, data->GetRequestSource(), data->GetDefaultLifetime(),
                                     data->ReplacedHook(), KxCacheDigest{}};
    // The task holds `this` as a bare pointer. That works because the destructor ends the pool,
    // queued loads included, before the other members go.
    m_pool->schedule(boost::threadpool::prio_task_func(priority, [this, wrapper, priority, refresh] {
      LoadFromCache(wrapper, priority, refresh);
    }));
    return;
  }
  KX_LOG(s_topic, LogLevel_Info) << about << "): requesting from network; cache status: " << status;
  // If this download fails, the wrapper itself falls back to the cache. A revalidating request for
  // a fresh entry thus still gets the cached bytes when the source cannot answer.
  m_network->RequestResource(wrapper, priority);
}

std::shared_ptr<KxCacheResourceData> KxCachingNetworkResourceProxy::Wrap(const Request& data,
                                                                         const std::shared_ptr<KxCache>& cache) {
  const auto wrapper = std::make_shared<KxCacheResourceData>(data, cache);
  std::lock_guard<std::mutex> lock(m_mutex);
  // Taking the list out, extending it and putting it back happen under one lock, or two threads
  // could lose each other's wrapper. A request sent twice has two wrappers here while the first is
  // still in use, and one cancel withdraws both.
  Wrappers wrappers = m_wrappers.extract(data).value_or(Wrappers());
  wrappers.push_back(wrapper);
  m_wrappers.insert(data, wrappers);
  return wrapper;
}

// Runs on a pool thread. The wrapper must have a cache, which holds because RequestResource
// creates it only after finding one.
void KxCachingNetworkResourceProxy::LoadFromCache(const std::shared_ptr<KxCacheResourceData>& wrapper,
                                                  unsigned int priority, std::optional<KxCacheRefreshes::Wanted> refresh) {
  KxCache& cache = *wrapper->Cache();
  const std::string& name = wrapper->GetResourceName();
  auto [status, resource] = cache.Find(name);
  switch (status) {
    case eKxCacheDataStatus_Corrupt:
    case eKxCacheDataStatus_MissingFromStore:
      // Left in place, the entry would stay fresh and fail every request.
      KX_LOG(s_topic, LogLevel_Warning) << About{"LoadFromCache(", name} << "): " << status
                                        << ", deleted and requesting from network";
      cache.Remove(name);
      // A cancel may have come while the load was queued, when the network had nothing of it to
      // drop. Without this check a download would start that nobody waits for.
      if (!wrapper->Withdrawn()) m_network->RequestResource(wrapper, priority);
      break;
    case eKxCacheDataStatus_NotInStore:
      // Evicted or removed since its status was read.
      KX_LOG(s_topic, LogLevel_Info) << About{"LoadFromCache(", name} << "): gone, requesting from network";
      if (!wrapper->Withdrawn()) m_network->RequestResource(wrapper, priority);
      break;
    case eKxCacheDataStatus_Expired:
    case eKxCacheDataStatus_InStore:
      wrapper->AnswerFromCache(status, resource);
      // Behind the answer, so that the caller is given what the cache held
      // and then told if the refresh replaced it, never the other way round.
      if (status == eKxCacheDataStatus_Expired && refresh) {
        // Taken from the very bytes just handed over, since the refresh compares this digest with
        // what the entry holds later to decide whether the requester is told.
        refresh->served = KxCacheDigest::Of(resource);
        m_refreshes.Want(std::move(*refresh));
      }
      break;
    default:
      KX_LOG(s_topic, LogLevel_Error) << "LoadFromCache: failed";
      // Any status that is not fresh or expired completes the caller with Fail, so it is not left
      // waiting.
      wrapper->AnswerFromCache(status, resource);
      break;
  }
}

void KxCachingNetworkResourceProxy::CancelRequest(const std::shared_ptr<IKxMapResourceData>& data) {
  if (!data) return;
  // A request sent without a cache is the network proxy's own.
  m_network->CancelRequest(data);
  std::optional<Wrappers> wrappers;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Taking the list out of the map means a second cancel finds nothing. The lock ends here, so
    // the calls into the wrappers and the network proxy below run without it.
    wrappers = m_wrappers.extract(data);
  }
  if (!wrappers) return;
  for (const auto& weak : *wrappers) {
    const auto wrapper = weak.lock();
    if (!wrapper) continue;
    // A queued download is dropped; one that runs goes on to fill the
    // cache, and a cache load still reads, but neither completes the caller.
    wrapper->Withdraw();
    // Comes after Withdraw, so that a download finishing between the two has no caller left to
    // complete.
    m_network->CancelQueuedRequest(wrapper);
  }
}

// Stricter than RequestResource, which also uses a registered cache that has not opened yet.
bool KxCachingNetworkResourceProxy::PrefetchSupported(const std::string& cacheName) const {
  const std::shared_ptr<KxCache> cache = FindCache(cacheName);
  return cache && cache->IsOpen();
}

void KxCachingNetworkResourceProxy::RequestResourcePrefetch(const std::string& url, const std::string& cacheName,
                                                            unsigned int priority) {
  Prefetch(url, cacheName, priority, std::nullopt);
}

void KxCachingNetworkResourceProxy::RequestLivePrefetch(const std::string& url, const std::string& cacheName,
                                                        unsigned int priority, long lifetime) {
  // The lifetime is in seconds and counts only when the server states no expiry: with 300, such an
  // answer goes stale 300 seconds after it is stored.
  Prefetch(url, cacheName, priority, lifetime);
}

// Has to be called again and again: a refresh that got no answer stays waiting until a poll finds
// it due, and new requests for its name do not restart it.
void KxCachingNetworkResourceProxy::Poll() { m_refreshes.Poll(); }

// Only a fresh entry or a pending download of the same name stops a prefetch; an expired entry is
// downloaded again. With an unknown cache nothing is requested, as the bytes would have nowhere to
// go.
void KxCachingNetworkResourceProxy::Prefetch(const std::string& url, const std::string& cacheName,
                                             unsigned int priority, std::optional<long> lifetime) {
  const std::shared_ptr<KxCache> cache = FindCache(cacheName);
  const About about{"RequestResourcePrefetch(", url};
  if (!cache) {
    KX_LOG(s_topic, LogLevel_Error) << "Cache not found: \"" << cacheName << "\"";
  } else if (cache->GetStatus(url) == eKxCacheDataStatus_InStore) {
    KX_LOG(s_topic, LogLevel_Verbose) << about << "): already in cache";
  } else if (m_network->IsPending(url)) {
    KX_LOG(s_topic, LogLevel_Verbose) << about << "): request already pending";
  } else {
    const std::shared_ptr<KxCacheResourceData> wrapper = PrefetchWrapper(url, cache);
    // Set before the request is sent, because the answer may arrive on another thread and its
    // expiry is worked out from this value.
    if (lifetime) wrapper->SetDefaultLifetime(*lifetime);
    m_network->RequestResource(wrapper, priority);
    KX_LOG(s_topic, LogLevel_Verbose) << about << "): queueing request";
  }
}

std::shared_ptr<KxCacheResourceData> KxCachingNetworkResourceProxy::PrefetchWrapper(
    const std::string& url, const std::shared_ptr<KxCache>& cache) {
  const std::shared_ptr<KxPrefetchBudget> budget = KxPrefetchBudget::Current();
  // With no budget in force, a plain wrapper without a caller does the job.
  if (!budget) return std::make_shared<KxCacheResourceData>(url, cache);
  const auto wrapper = std::make_shared<KxPrefetchResourceData>(url, cache, budget);
  // The hook holds both sides weakly, so it keeps neither the network proxy nor the request alive,
  // and does nothing once either is gone. It drops a download that is still queued; a running one
  // goes on.
  budget->Queued([network = std::weak_ptr<KxNetworkResourceProxy>(m_network),
                  queued = std::weak_ptr<KxCacheResourceData>(wrapper)] {
    const auto proxy = network.lock();
    const auto request = queued.lock();
    if (proxy && request) proxy->CancelQueuedRequest(request);
  });
  return wrapper;
}

void KxCachingNetworkResourceProxy::EnableHttpProxy(const std::string& host, int port, const std::string& user,
                                                    const std::string& password) {
  m_network->EnableHttpProxy(host, port, user, password);
}

void KxCachingNetworkResourceProxy::DisableHttpProxy() { m_network->DisableHttpProxy(); }

void KxCachingNetworkResourceProxy::AddCache(const std::shared_ptr<KxCache>& cache) {
  if (!cache) {
    KX_LOG(s_topic, LogLevel_Error) << "AddCache: null cache";
    return;
  }
  // One that could not open yet (a full disk, another process's lock) is
  // registered all the same: every find and store tries the open again,
  // off the requester's thread, so it is used from the first download
  // stored once it opens.
  if (!cache->IsOpen()) {
    KX_LOG(s_topic, LogLevel_Warning) << "AddCache: isn't open yet: \"" << cache->GetBaseName()
                                      << "\"; used once it opens";
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // The base name is the key, and it is what a request's cache name has to match. A second cache
  // of the same name is not taken; the first stays in place.
  if (!m_caches.emplace(cache->GetBaseName(), cache).second) {
    KX_LOG(s_topic, LogLevel_Error) << "AddCache: already exists: \"" << cache->GetBaseName() << "\"";
  }
}

bool KxCachingNetworkResourceProxy::RemoveCache(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Loads and downloads under way hold the cache themselves and still finish with it. Later
  // requests that name it go to the network without being stored.
  if (m_caches.erase(name) == 0) {
    KX_LOG(s_topic, LogLevel_Error) << "RemoveCache: no such cache: \"" << name << "\"";
    return false;
  }
  return true;
}
