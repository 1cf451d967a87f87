#pragma once
// Samples one thread's stack from another. A signal interrupts the thread,
// and its handler only copies the interrupted code address and the stack
// above the interrupted stack pointer: it takes no lock and calls nothing
// that might. (An unwinder in the handler, such as glibc's backtrace(),
// takes the unwinder's global lock once any code registered unwind tables;
// Mesa's JIT registers and drops them on the drawing thread for every
// program it compiles, so a sample landing inside that waited for good on
// a lock its own thread held.) The sampling thread then reads the return
// addresses out of the copy: each word that points into a loaded program's
// or library's code just past a call instruction. (A word left over from
// a call that has returned may show as a caller too: the samples tell
// where a frame went, not a debugger's exact stack.)
//
// One sampler at a time in a process: it owns the sampling signal's
// handler.
#include <pthread.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace Kx {
namespace Test {

class HostLifeStackSampler {
 public:
  // Made on the thread to sample.
  HostLifeStackSampler();
  ~HostLifeStackSampler();
  HostLifeStackSampler(const HostLifeStackSampler&) = delete;
  HostLifeStackSampler& operator=(const HostLifeStackSampler&) = delete;

  // On another thread: the sampled thread's code addresses, innermost first
  // (where it was interrupted, then the return addresses of its callers);
  // false when the thread did not answer within half a second.
  bool Take(std::vector<void*>& frames);

 private:
  // The code of loaded files, by address: [begin, end).
  using Ranges = std::vector<std::pair<uintptr_t, uintptr_t>>;
  static Ranges LoadedCode();
  static bool ReturnAddress(uintptr_t word, const Ranges& code);

  pthread_t m_thread{};
};

}  // namespace Test
}  // namespace Kx
