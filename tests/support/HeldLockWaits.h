#pragma once
// The waits of this process's cache connections for another connection's
// lock, held for as long as the test likes: a write that waits for that
// lock stands still in its wait, holding what it holds, as behind another
// process's long write. The thread that made the object is the host's: its
// waits are only counted. While it lives it is the process's one pause hook
// (sqlite::SetPauseHook).
//
//   HeldLockWaits waits;
//   ... a store waits for a lock another connection holds ...
//   ASSERT_TRUE(waits.WaitForOne(TimeLimit(10s)));
//   ... the host's calls, which must not wait for it ...
//   EXPECT_EQ(waits.HostWaits(), 0);
//   EXPECT_TRUE(waits.HeldThroughout());
//   waits.Release();
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Kx {
namespace Test {

class HeldLockWaits {
 public:
  // A wait held longer than `limit` goes on, to fail once its own time is
  // over: something waited for it (HeldThroughout).
  explicit HeldLockWaits(std::chrono::milliseconds limit);
  ~HeldLockWaits();
  HeldLockWaits(const HeldLockWaits&) = delete;
  HeldLockWaits& operator=(const HeldLockWaits&) = delete;

  bool AnyHeld();
  // Whether a wait is held within `limit`.
  bool WaitForOne(std::chrono::milliseconds limit);
  // Lets every wait go, and those to come.
  void Release();
  int HostWaits();
  // Whether every wait held stayed held until Release.
  bool HeldThroughout();

 private:
  void Pause();

  const std::chrono::milliseconds m_limit;
  const std::thread::id m_host = std::this_thread::get_id();
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  bool m_released = false;
  bool m_heldThroughout = true;
  int m_hostWaits = 0;
};

}  // namespace Test
}  // namespace Kx
