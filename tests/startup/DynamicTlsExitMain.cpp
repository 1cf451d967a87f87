// dynamic_tls_exit MODULE: opens the module, has the heap put the main
// thread's thread-local block of it 16 bytes into a page, and exits
// normally, so the leak check runs with that block alive.
//
// The GCC 12 address sanitizer's runtime takes a block at that offset for
// one with an old C library's header in front, reads the heap chunk's own
// header as that header's start and size, and its leak check then scans the
// range read and crashes ("Tracer caught signal 11"). The GL driver's
// compiler keeps such blocks on the drawing thread, so which test crashed
// depended on where the heap happened to put one. Exit code 0: the leak
// check ran to its end; 77: the block could not be placed.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uintptr_t kPage = 4096;
constexpr uintptr_t kOffset = 16;
constexpr int kMaxProbes = 4096;
// Reachable until the end: the probes are not leaks.
void* g_probes[kMaxProbes];

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dynamic_tls_exit MODULE\n");
    return 2;
  }
  void* module = dlopen(argv[1], RTLD_NOW);
  if (!module) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return 2;
  }
  auto blockOf = reinterpret_cast<void* (*)()>(dlsym(module, "velmara_tls_block"));
  if (!blockOf) return 2;

  // Blocks of one size come one after another: probes of the block's size
  // until the next one would start at the offset, then the block itself.
  g_probes[0] = std::malloc(24);
  g_probes[1] = std::malloc(24);
  const uintptr_t step = reinterpret_cast<uintptr_t>(g_probes[1]) - reinterpret_cast<uintptr_t>(g_probes[0]);
  int n = 2;
  while (n < kMaxProbes && (reinterpret_cast<uintptr_t>(g_probes[n - 1]) + step) % kPage != kOffset)
    g_probes[n++] = std::malloc(24);
  const uintptr_t block = reinterpret_cast<uintptr_t>(blockOf());
  std::printf("thread-local block at %#lx after %d probes\n", static_cast<unsigned long>(block), n);
  const bool placed = block % kPage == kOffset;
  if (!placed) std::printf("the heap did not put the block where asked\n");
  // Out before the leak check, which ends the process if it fails.
  std::fflush(stdout);
  return placed ? 0 : 77;
}
