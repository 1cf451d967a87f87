#pragma once
// What one prefetch call may keep in the download cache: the cache's entry
// and byte capacities when the call began, counted as its answers are
// stored. The call names its tiles with its budget current on its thread
// (Scope); each prefetch the caching proxy queues meanwhile carries the
// budget and asks it before its answer is stored. The first answer that
// would take the call beyond either capacity stops it: that answer and
// every later one is not stored, the call's prefetches still queued are
// withdrawn, and then one error line says how much the call kept. A call thus
// never evicts what it fetched itself.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class KxPrefetchBudget {
 public:
  // The sizes of the answers prefetches stored, kept from call to call: a
  // later call whose tiles would not fit at their average size is refused
  // before it asks.
  class Sizes {
   public:
    void Add(uint64_t bytes);
    // The average bytes of a stored answer; 0 before the first.
    uint64_t Average() const;

   private:
    std::atomic<uint64_t> m_bytes{0};
    std::atomic<uint64_t> m_entries{0};
  };

  struct Capacity {
    uint64_t entries = 0;
    uint64_t bytes = 0;
  };

  // For the call `call` of `tiles` tiles of `level`, within `capacity`; the
  // sizes it stores go to `sizes`.
  KxPrefetchBudget(std::string call, uint64_t tiles, uint32_t level, Capacity capacity,
                   std::shared_ptr<Sizes> sizes);
  KxPrefetchBudget(const KxPrefetchBudget&) = delete;
  KxPrefetchBudget& operator=(const KxPrefetchBudget&) = delete;

  // Makes the budget the current one on this thread while it lives.
  class Scope {
   public:
    explicit Scope(std::shared_ptr<KxPrefetchBudget> budget);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::shared_ptr<KxPrefetchBudget> m_previous;
  };
  // The budget of the call naming tiles on this thread; null when none.
  static std::shared_ptr<KxPrefetchBudget> Current();

  // A prefetch was queued for the call; `withdraw` takes it off the queue
  // should the call stop while it waits.
  void Queued(std::function<void()> withdraw);
  // An answer of `bytes` is about to be stored: whether it may be.
  bool Admit(uint64_t bytes);

 private:
  const std::string m_call;
  const uint64_t m_tiles;
  const uint32_t m_level;
  const Capacity m_capacity;
  const std::shared_ptr<Sizes> m_sizes;
  std::mutex m_mutex;
  Capacity m_kept;
  bool m_stopped = false;
  std::vector<std::function<void()>> m_withdrawals;
};
