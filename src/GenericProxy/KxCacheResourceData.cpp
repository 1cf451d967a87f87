#include "GenericProxy/KxCacheResourceData.h"

#include "GenericProxy/KxCache.h"
#include "foundation/Log.h"
#include "url/MaskUrl.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Url::MaskUrl;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxCachingNetworkResourceProxy");

KxCacheResourceData::KxCacheResourceData(const std::shared_ptr<IKxMapResourceData>& request,
                                         const std::shared_ptr<KxCache>& cache)
    : m_request(request), m_resourceName(request->GetResourceName()), m_cache(cache) {
  SetRequestSource(request->GetRequestSource());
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
      if (!m_hasResource) return;
      // Stored first, so that a request made once this one completed finds
      // the bytes in the cache.
      StoreToCache();
      if (m_request) {
        m_request->SetResource(m_resource);
        m_request->SetRequestResult(eKxMapRequestResult_Complete);
      }
      break;
    case eKxMapRequestResult_Fail:
      LoadFromCache();
      break;
    default:
      if (m_request) m_request->SetRequestResult(result);
      break;
  }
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
    if (m_request) m_request->SetRequestResult(eKxMapRequestResult_Fail);
    return;
  }
  auto [status, resource] = m_cache->Find(m_resourceName);
  if (!m_request) return;
  if (status == eKxCacheDataStatus_Expired || status == eKxCacheDataStatus_InStore) {
    m_request->SetResource(resource);
    m_request->SetRequestResult(eKxMapRequestResult_Complete);
  } else {
    m_request->SetRequestResult(eKxMapRequestResult_Fail);
  }
}
