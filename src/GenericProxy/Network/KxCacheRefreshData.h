#pragma once
// The download that refreshes one cache entry behind the answer the cache
// gave from it: it has no caller. What the server sends replaces the entry
// unless the entry holds the answer to a request sent later (another
// process's refresh); what the entry holds then, or why the download
// failed, goes to the refresh's owner.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "GenericProxy/Cache/KxCacheDigest.h"
#include "GenericProxy/Network/KxCacheResourceData.h"

class KxCacheRefreshData : public KxCacheResourceData {
 public:
  struct Outcome {
    // The server answered (with bytes, or "there is none").
    bool answered = false;
    // What the entry holds once the answer was decided on: the answer, one
    // another process stored that was asked for later, or what it held when
    // the answer is not kept (a failure the server gave, an empty body). None
    // when it holds nothing that can be served, and without any answer.
    std::optional<KxCacheDigest> held;
    // Failed without any answer: the network's returns as it began.
    std::optional<uint64_t> unanswered;
  };
  using Done = std::function<void(const Outcome&)>;

  // On the source `source`, keeping an answer that states no expiry for
  // `defaultLifetime` (none: as KxCacheResourceData does).
  KxCacheRefreshData(const std::string& url, const std::shared_ptr<KxCache>& cache, const std::string& source,
                     std::optional<long> defaultLifetime, Done done);

  // Complete and NotFound replace the entry unless it holds a newer
  // answer; Fail leaves it. Then the outcome goes to `done`.
  void SetRequestResult(eKxMapRequestResult result) override;

 private:
  const Done m_done;
};
