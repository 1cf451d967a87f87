#pragma once
// The download that refreshes one cache entry behind the answer the cache
// gave from it: it has no caller. What the server sends replaces the entry;
// whether that changed what the entry held, or why it failed, goes to the
// refresh's owner.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "GenericProxy/KxCacheResourceData.h"

class KxCacheRefreshData : public KxCacheResourceData {
 public:
  struct Outcome {
    // The server answered (with bytes, or "there is none").
    bool answered = false;
    // What the entry held changed with it.
    bool changed = false;
    // Failed without any answer: the network's returns as it began.
    std::optional<uint64_t> unanswered;
  };
  using Done = std::function<void(const Outcome&)>;

  // On the source `source`, keeping an answer that states no expiry for
  // `defaultLifetime` (none: as KxCacheResourceData does).
  KxCacheRefreshData(const std::string& url, const std::shared_ptr<KxCache>& cache, const std::string& source,
                     std::optional<long> defaultLifetime, Done done);

  // Complete and NotFound replace the entry unless it holds the same; Fail
  // leaves it. Then the outcome goes to `done`.
  void SetRequestResult(eKxMapRequestResult result) override;

 private:
  const Done m_done;
};
