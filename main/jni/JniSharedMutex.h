#pragma once
// A reader-writer lock for data that nearly every call reads and few calls
// change. A plain shared mutex makes each reader write the one lock word, so
// readers on different cores queue for its cache line; here each thread
// reads under the slot it was given at its first use, and a writer takes
// every slot. Meets the standard SharedMutex requirements (std::shared_lock,
// std::unique_lock).
#include <array>
#include <atomic>
#include <cstddef>
#include <shared_mutex>

class JniSharedMutex {
 public:
  void lock() {
    for (Slot& slot : m_slots) slot.mutex.lock();
  }
  void unlock() {
    for (Slot& slot : m_slots) slot.mutex.unlock();
  }
  void lock_shared() { m_slots[ThreadSlot()].mutex.lock_shared(); }
  void unlock_shared() { m_slots[ThreadSlot()].mutex.unlock_shared(); }

 private:
  static constexpr size_t kSlots = 16;
  // One cache line each, so that readers of different slots share none.
  struct alignas(64) Slot {
    std::shared_mutex mutex;
  };

  // Threads take slots in turn, so up to kSlots threads never share one.
  static size_t ThreadSlot() {
    static std::atomic<size_t> next{0};
    thread_local const size_t slot = next.fetch_add(1, std::memory_order_relaxed) % kSlots;
    return slot;
  }

  std::array<Slot, kSlots> m_slots;
};
