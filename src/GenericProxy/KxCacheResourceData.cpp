/*
 * Stands between a download and the request waiting for it. A completed download is stored and
 * then delivered, a failed one is answered from the cache where it can be, and other results are
 * passed on. Each of these paths takes the request out under the mutex before answering it, so it
 * is answered at most once, and after a withdrawal a result finds nobody to answer.
 */
#include "GenericProxy/KxCacheResourceData.h"

#include <optional>

#include "GenericProxy/KxCache.h"
#include "foundation/Log.h"
#include "url/MaskUrl.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::Url::MaskUrl;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxCachingNetworkResourceProxy");

KxCacheResourceData::KxCacheResourceData(const std::shared_ptr<IKxMapResourceData>& request,
                                         const std::shared_ptr<KxCache>& cache)
    : m_request(request), m_resourceName(request->GetResourceName()), m_cache(cache) {
  SetRequestSource(request->GetRequestSource());
}

// With no request behind it, TakeRequest gives null and a result can only touch the cache.
KxCacheResourceData::KxCacheResourceData(const std::string& url, const std::shared_ptr<KxCache>& cache)
    : m_resourceName(url), m_cache(cache) {}

// Has to come before a Complete result, which otherwise returns without storing or answering.
void KxCacheResourceData::SetResource(const KxMapResource& resource) {
  m_resource = resource;
  m_hasResource = true;
}

void KxCacheResourceData::SetRequestResult(eKxMapRequestResult result) {
  switch (result) {
    case eKxMapRequestResult_Complete:
      if (!m_hasResource) return;
      // Stored first, so that a request made once this one completed finds
      // the bytes in the cache.
      StoreToCache();
      // The request may have been withdrawn or already answered from the cache; the bytes are
      // stored all the same.
      if (const auto request = TakeRequest()) Deliver(*request, m_resource, m_cache.get(), m_resourceName);
      break;
    case eKxMapRequestResult_Fail:
      LoadFromCache();
      break;
    default:
      if (const auto request = TakeRequest()) CompleteNext(*request, result);
      break;
  }
}

std::shared_ptr<IKxMapResourceData> KxCacheResourceData::TakeRequest() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The move leaves the member null, so of two threads only one gets the request, and it calls it
  // with the mutex released.
  return std::move(m_request);
}

// Comes too late for a request already taken: that delivery still goes through.
void KxCacheResourceData::Withdraw() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_request.reset();
  m_withdrawn = true;
}

bool KxCacheResourceData::Withdrawn() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_withdrawn;
}

void KxCacheResourceData::StoreToCache() {
  if (!m_cache) return;
  // An empty body would read back as "missing from store" and, being fresh,
  // never be replaced.
  if (!m_resource.data || m_resource.length == 0) {
    KX_LOG(s_topic, LogLevel_Info) << "StoreToCache(\"" << MaskUrl(m_resourceName) << "\"): empty, not stored";
    return;
  }
  if (const std::optional<long> expiry = GetExpirationDate()) {
    m_cache->Store(m_resourceName, m_resource, *expiry);
  } else {
    m_cache->Store(m_resourceName, m_resource);
  }
}

void KxCacheResourceData::LoadFromCache() {
  if (!m_cache) {
    if (const auto request = TakeRequest()) CompleteNext(*request, eKxMapRequestResult_Fail);
    return;
  }
  auto [status, resource] = m_cache->Find(m_resourceName);
  AnswerFromCache(status, resource);
}

void KxCacheResourceData::AnswerFromCache(eKxCacheDataStatus status, const KxMapResource& resource) {
  const auto request = TakeRequest();
  if (!request) return;
  // An expired copy counts as an answer too; after a failed download, old bytes are given as
  // Complete rather than passing the failure on.
  if (status == eKxCacheDataStatus_Expired || status == eKxCacheDataStatus_InStore) {
    Deliver(*request, resource, m_cache.get(), m_resourceName);
  } else {
    CompleteNext(*request, eKxMapRequestResult_Fail);
  }
}

void KxCacheResourceData::Deliver(IKxMapResourceData& request, const KxMapResource& resource, KxCache* cache,
                                  const std::string& name) {
  // Drops the cached copy when the reader refuses the bytes.
  class DropCopy final : public IKxMapResourceData::RefusalListener {
   public:
    DropCopy(KxCache& cache, const std::string& name) : m_cache(cache), m_name(name) {}
    void Refused() override {
      KX_LOG(s_topic, LogLevel_Warning) << "Deliver(\"" << MaskUrl(m_name)
                                        << "\"): refused by its reader, removed from " << m_cache.GetBaseName();
      m_cache.Remove(m_name);
    }

   private:
    KxCache& m_cache;
    const std::string& m_name;
  };
  std::optional<DropCopy> drop;
  if (cache) {
    drop.emplace(*cache, name);
    request.SetRefusalListener(&*drop);
  }
  request.SetResource(resource);
  request.SetRequestResult(eKxMapRequestResult_Complete);
  // The listener lives on this stack frame and the request may outlive it, so the pointer is
  // cleared before returning. Only a refusal made during the two calls above removes the entry.
  request.SetRefusalListener(nullptr);
}
