/*
 * Takes the outcome of one download, or of a cache read, brings the cache entry up to date and
 * completes the caller that is waiting for it. A successful download calls SetResource and then
 * SetRequestResult, which stores through Keep and hands on through Deliver; a failed one goes to
 * LoadFromCache and AnswerFromCache. Each path to the caller passes through TakeRequest, which
 * empties m_request under m_mutex, so that a completion and a Withdraw on two threads cannot both
 * have it. Storing does not depend on the caller, so a withdrawn request or a prefetch still fills
 * the cache.
 */
#include "GenericProxy/Network/KxCacheResourceData.h"

#include <algorithm>
#include <optional>

#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/Cache/KxCacheNotFound.h"
#include "foundation/FoundationFactory.h"
#include "foundation/Log.h"
#include "foundation/Time.h"
#include "url/MaskUrl.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::Url::MaskUrl;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxCachingNetworkResourceProxy");

// `request` must not be null. The name is copied, because it is still needed for storing and
// logging after the caller has been taken.
KxCacheResourceData::KxCacheResourceData(const std::shared_ptr<IKxMapResourceData>& request,
                                         const std::shared_ptr<KxCache>& cache)
    : m_request(request),
      m_resourceName(request->GetResourceName()),
      m_cache(cache) {
  SetRequestSource(request->GetRequestSource());
  if (const std::optional<long> lifetime = request->GetDefaultLifetime()) SetDefaultLifetime(*lifetime);
}

KxCacheResourceData::KxCacheResourceData(const std::string& url, const std::shared_ptr<KxCache>& cache)
    : m_resourceName(url), m_cache(cache) {}

void KxCacheResourceData::SetResource(const KxMapResource& resource) {
  m_resource = resource;
  m_hasResource = true;
}

void KxCacheResourceData::SetRequestResult(eKxMapRequestResult result) {
  switch (result) {
    case eKxMapRequestResult_Complete:
    case eKxMapRequestResult_NotFound: {
      if (result == eKxMapRequestResult_Complete && !m_hasResource) return;
      // Stored first, so that a request made once this one completed finds
      // the answer in the cache.
      const KxMapResource answer = result == eKxMapRequestResult_Complete ? StoreToCache() : StoreNotFound();
      // The caller is taken only after the store, so one that withdraws during the write is not
      // completed, yet its bytes are kept.
      if (const auto request = TakeRequest()) Deliver(*request, answer, m_cache.get(), m_resourceName);
      break;
    }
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
  // The move leaves m_request null before the lock is released, so a second call gets null and
  // completes nobody.
  return std::move(m_request);
}

void KxCacheResourceData::Withdraw() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_request.reset();
  // A null m_request alone would not tell a cancelled request from a prefetch, which has no caller
  // from the start.
  m_withdrawn = true;
}

bool KxCacheResourceData::Withdrawn() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_withdrawn;
}

std::optional<int64_t> KxCacheResourceData::ExpiryOf(bool notFound) const {
  // A stated expiry is already a point in time and wins. A default lifetime is a span added to the
  // clock: 300 at time 1000 gives 1300.
  if (const std::optional<long> expiry = GetExpirationDate()) return *expiry;
  std::optional<int64_t> lifetime = GetDefaultLifetime();
  // The shorter span counts, and with no default it is kLifetime. So "there is none" always gets
  // an expiry here, while bytes without a default get none.
  if (notFound) lifetime = std::min<int64_t>(lifetime.value_or(KxCacheNotFound::kLifetime), KxCacheNotFound::kLifetime);
  if (!lifetime) return std::nullopt;
  return static_cast<int64_t>(Kx::Foundation::FoundationFactory::GetTimeObj()->time(nullptr)) + *lifetime;
}

std::optional<KxMapResource> KxCacheResourceData::Keep(const KxMapResource& answer, std::optional<int64_t> expiry) {
  // The network proxy says when it was asked for; without that, now.
  const Kx::Foundation::ClockReadings asked =
      GetAnswerTime().value_or(Kx::Foundation::FoundationFactory::GetTimeObj()->readClocks());
  const KxCache::Held held = m_cache->StoreNewest(m_resourceName, answer, expiry.value_or(KxCache::kNoExpiry), asked);
  if (!held || held->first == eKxCacheDataStatus_NotInStore) return std::nullopt;
  return held->second;
}

std::optional<KxMapResource> KxCacheResourceData::Held() const {
  const auto [status, resource] = m_cache->Find(m_resourceName);
  if (status != eKxCacheDataStatus_InStore && status != eKxCacheDataStatus_Expired) return std::nullopt;
  return resource;
}

KxMapResource KxCacheResourceData::StoreToCache() {
  if (!m_cache) return m_resource;
  // An empty body would read back as "missing from store" and, being fresh,
  // never be replaced.
  if (!m_resource.data || m_resource.length == 0) {
    KX_LOG(s_topic, LogLevel_Info) << "StoreToCache(\"" << MaskUrl(m_resourceName) << "\"): empty, not stored";
    return m_resource;
  }
  // When Keep returns nothing, for instance after a failed write, the caller still gets the
  // downloaded bytes.
  return Keep(m_resource, ExpiryOf(false)).value_or(m_resource);
}

KxMapResource KxCacheResourceData::StoreNotFound() {
  const KxMapResource marker = KxCacheNotFound::Marker();
  if (!m_cache) return marker;
  return Keep(marker, ExpiryOf(true)).value_or(marker);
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
  // Taken before the status is looked at, so that each status, served or not, uses up the one
  // completion.
  const auto request = TakeRequest();
  if (!request) return;
  if (status == eKxCacheDataStatus_Expired || status == eKxCacheDataStatus_InStore) {
    Deliver(*request, resource, m_cache.get(), m_resourceName);
  } else {
    CompleteNext(*request, eKxMapRequestResult_Fail);
  }
}

void KxCacheResourceData::Deliver(IKxMapResourceData& request, const KxMapResource& resource, KxCache* cache,
                                  const std::string& name) {
  // The marker is stored like bytes, so it has to be recognised here, or the caller would receive
  // it as content.
  if (KxCacheNotFound::Is(resource)) {
    request.CompleteWith(eKxMapRequestResult_NotFound, false);
    return;
  }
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
  // The listener lives on this stack frame, so the request must let go of its pointer before
  // `drop` is destroyed.
  request.SetRefusalListener(nullptr);
}
