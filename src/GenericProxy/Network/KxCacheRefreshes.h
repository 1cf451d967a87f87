#pragma once
// The refreshes of download-cache entries that were served expired. The
// caching proxy answers a request from an entry at once, expired or not,
// and asks here for the entry to be refreshed behind that answer: one
// download per name at a time, below the priority of the requests. The
// answer replaces the entry unless another process stored one asked for
// later meanwhile; "not changed" or a failure keeps the entry. Each requester
// that was served other bytes than the entry then holds, whoever wrote
// them, is told (KxMapDataRequest::ReplacedHook), so that it asks again
// and finds them. A refresh that found no answer at all is tried again on
// the tiles' back-off (KxMapTile::NextRetryDelay), and at once once the
// network is back (KxMapNetworkReturns): each name once, from the engine's
// frame (Poll). One the server answered, with a failure too, is done: a
// name is not refreshed again within kQuietMs, so a requester told to ask
// again finds what was just fetched.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "GenericProxy/Cache/KxCacheDigest.h"

class IKxMapResourceData;
class KxCache;

class KxCacheRefreshes {
 public:
  using Send = std::function<void(const std::shared_ptr<IKxMapResourceData>& request, unsigned int priority)>;

  // Below the tiles' requests (10): a refresh waits for what is missing.
  static constexpr unsigned int kPriority = 1;
  static constexpr int64_t kQuietMs = 30000;
  // Names refreshed or waiting at once; past them a name is not refreshed
  // until a later request finds it expired again.
  static constexpr size_t kMostNames = 1024;
  // Requesters told of one name's replacement; past them the oldest is not.
  static constexpr size_t kMostHooks = 16;

  struct Wanted {
    std::string name;
    std::shared_ptr<KxCache> cache;
    // The request source and default lifetime of the request answered.
    std::string source;
    std::optional<long> defaultLifetime;
    // Called once the entry holds other bytes than `served`; may be empty.
    std::function<void()> replaced;
    // What the requester was served from the entry.
    KxCacheDigest served;
  };

  // `send` hands a refresh's download to the network.
  explicit KxCacheRefreshes(Send send);
  ~KxCacheRefreshes();
  KxCacheRefreshes(const KxCacheRefreshes&) = delete;
  KxCacheRefreshes& operator=(const KxCacheRefreshes&) = delete;

  // The entry of `wanted.name` was served: refresh it behind that answer.
  void Want(Wanted wanted);
  // Starts the refreshes due again. Any thread; cheap while none waits.
  void Poll();
  // Names waiting for a retry.
  size_t Waiting() const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};
