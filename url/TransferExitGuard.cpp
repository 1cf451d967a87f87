#include "url/TransferExitGuard.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "foundation/NeverDestroyed.h"

namespace Kx {
namespace Url {

namespace {

// Never destroyed: the workers use it while the exit handlers run, and the
// handlers of statics made after the guard's run before it.
struct Gate {
  std::mutex mutex;
  std::condition_variable left;
  unsigned inside = 0;  // transfers in libcurl, under the mutex
  // Counts the forks: a forked child starts a new one, in which the scopes
  // its parent's threads took count no more.
  unsigned generation = 0;
  std::once_flag armed;
};

Gate& TheGate() {
  static Kx::Foundation::NeverDestroyed<Gate> gate;
  return gate.Get();
}

// Set under the gate's mutex, so that no transfer enters after the exit
// handler counted those inside; read by every progress call without it.
std::atomic<bool> s_closing{false};

// A forked child has none of its parent's threads, so none of the
// transfers the parent had in libcurl: it starts with none inside, and its
// exit does not wait for them. The forking thread's own transfer, if it
// forked inside one, goes on in the child, but its scope was taken in the
// parent's generation and leaves the child's count alone when it ends. The
// child's gate is open, also when the parent was closing it: the child's
// exit is its own. The mutex is held across the fork, so that the child
// gets the count whole and the mutex free.
void LockBeforeFork() { TheGate().mutex.lock(); }
void UnlockInParent() { TheGate().mutex.unlock(); }
void ResetInChild() {
  Gate& gate = TheGate();
  gate.inside = 0;
  ++gate.generation;
  s_closing.store(false);
  gate.mutex.unlock();
}

}  // namespace

void TransferExitGuard::Arm() {
  Gate& gate = TheGate();
  std::call_once(gate.armed, [] {
    std::atexit(&TransferExitGuard::Close);
    pthread_atfork(&LockBeforeFork, &UnlockInParent, &ResetInChild);
  });
}

unsigned TransferExitGuard::Inside() {
  Gate& gate = TheGate();
  std::lock_guard<std::mutex> lock(gate.mutex);
  return gate.inside;
}

bool TransferExitGuard::Closing() { return s_closing.load(std::memory_order_relaxed); }

void TransferExitGuard::Close() {
  Gate& gate = TheGate();
  std::unique_lock<std::mutex> lock(gate.mutex);
  s_closing.store(true);
  gate.left.wait_for(lock, kLongestWait, [&gate] { return gate.inside == 0; });
}

TransferExitGuard::Scope::Scope() : m_entered(false), m_generation(0) {
  Gate& gate = TheGate();
  std::lock_guard<std::mutex> lock(gate.mutex);
  if (Closing()) return;
  ++gate.inside;
  m_entered = true;
  m_generation = gate.generation;
}

TransferExitGuard::Scope::~Scope() {
  if (!m_entered) return;
  Gate& gate = TheGate();
  std::lock_guard<std::mutex> lock(gate.mutex);
  // Taken before a fork: the child never counted it.
  if (m_generation != gate.generation) return;
  if (--gate.inside == 0) gate.left.notify_all();
}

}  // namespace Url
}  // namespace Kx
