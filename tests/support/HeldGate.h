#pragma once
// A gate that holds a worker's thread in the middle of its work until the
// test lets it go, so the test acts while the worker is known to be inside.
#include <condition_variable>
#include <mutex>

namespace Kx {
namespace Test {

class HeldGate {
 public:
  // On the held thread: says it is here, then waits until let go.
  void Hold();
  // On the test's thread: whether the held thread came within the test's
  // time limit.
  bool WaitUntilHolding();
  void LetGo();

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_holding = false;
  bool m_letGo = false;
};

}  // namespace Test
}  // namespace Kx
