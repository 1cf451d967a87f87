#pragma once
// The request that the caching proxy sends to the network, or reads from the
// cache, in place of its caller's: a download that succeeds is stored in the
// cache and handed on, and so is the server's "there is none"
// (KxCacheNotFound); one that fails is answered from what the cache still
// holds. A prefetch wrapper has no caller: it only fills the cache. The
// caller is completed once at most, and never once it has withdrawn.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "GenericProxy/Cache/KxCache.h"
#include "RenderEngine/Proxy/IKxMapResourceData.h"

class KxCacheResourceData : public IKxMapResourceData {
 public:
  // Downloads on the caller's request source, so each kind of data keeps
  // its own network pool, and keeps its answers as long as the caller's
  // default lifetime says.
  KxCacheResourceData(const std::shared_ptr<IKxMapResourceData>& request, const std::shared_ptr<KxCache>& cache);
  // A download of `url` without a caller (a prefetch, a refresh), on the
  // "default" source unless set.
  KxCacheResourceData(const std::string& url, const std::shared_ptr<KxCache>& cache);

  // Called by the network proxy:
  //   Complete  the bytes are stored (an empty body is not) and handed on;
  //             bytes the caller refuses leave the cache again;
  //   NotFound  "there is none" is stored and handed on;
  //             either answer is not stored over one to a request sent
  //             later (another process's), which is handed on in its place;
  //   Fail      the caller gets the cached copy (its bytes, or not found),
  //             or Fail when there is none (a server that cannot answer now
  //             is no proof of absence), refused by the server, or found no
  //             answer at all, when the download was;
  //   other     passed on unchanged, without looking in the cache.
  void SetRequestResult(eKxMapRequestResult result) override;
  const std::string& GetResourceName() const override { return m_resourceName; }
  void SetResource(const KxMapResource& resource) override;

  // Completes the caller's request from the cache after a failed download.
  void LoadFromCache();
  // Completes the caller's request with what the cache's Find gave: for a
  // fresh or expired entry its bytes, or NotFound for "there is none"; Fail
  // for any other status.
  void AnswerFromCache(eKxCacheDataStatus status, const KxMapResource& resource);
  // The caller no longer wants the answer (it was cancelled): it is not
  // completed. A download that runs on is still stored.
  void Withdraw();
  bool Withdrawn() const;
  const std::shared_ptr<KxCache>& Cache() const { return m_cache; }
  // Stores the downloaded bytes until the expiry the network proxy found,
  // else for the default lifetime, else without expiry, as Keep does: what
  // to hand on, the bytes or the newer answer the entry holds.
  KxMapResource StoreToCache();
  // Stores "there is none" until the expiry the network proxy found, else
  // for the default lifetime or KxCacheNotFound::kLifetime, the shorter, as
  // Keep does: what to hand on, the marker or the newer answer.
  KxMapResource StoreNotFound();

  // Hands `resource`, read for the name `name`, to `request` with Complete,
  // or with NotFound when it is "there is none"; when the request refuses
  // the bytes, the cache's copy goes, so that its retry asks the server
  // again. A cache never keeps a failure.
  static void Deliver(IKxMapResourceData& request, const KxMapResource& resource, KxCache* cache,
                      const std::string& name);

 protected:
  // When an answer with bytes, or "there is none", stops being fresh
  // (seconds since 1970); none: never.
  std::optional<int64_t> ExpiryOf(bool notFound) const;
  // Stores `answer` (bytes, or the marker of "there is none") over what
  // the entry holds, fresh or not, unless that answers a request sent later
  // (KxCache::StoreNewest): what the entry holds as it returns, the answer
  // or that newer one; none when the write failed or the answer went at
  // once.
  std::optional<KxMapResource> Keep(const KxMapResource& answer, std::optional<int64_t> expiry);
  // What the entry holds now that can be served, fresh or expired.
  std::optional<KxMapResource> Held() const;
  bool HasResource() const { return m_hasResource; }
  const KxMapResource& Resource() const { return m_resource; }

 private:
  // The caller, taken by the one completion or by a withdrawal; null after
  // either, and for a prefetch.
  std::shared_ptr<IKxMapResourceData> TakeRequest();

  bool m_hasResource = false;
  KxMapResource m_resource;
  mutable std::mutex m_mutex;
  std::shared_ptr<IKxMapResourceData> m_request;
  bool m_withdrawn = false;
  const std::string m_resourceName;
  const std::shared_ptr<KxCache> m_cache;
};
