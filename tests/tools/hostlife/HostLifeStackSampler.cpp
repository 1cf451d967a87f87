#include "HostLifeStackSampler.h"

#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace Kx {
namespace Test {

namespace {

// The stack copied above the interrupted stack pointer: deep enough for
// the engine's callers under a driver's or a library's frames.
constexpr size_t kStackWords = 16 * 1024;
// Code addresses kept of one sample.
constexpr size_t kMaxFrames = 64;

// The handler's request, in turn: the watcher asks, the handler copies and
// says it has taken the sample, the watcher reads it and is idle again.
enum State : int { kIdle, kAsked, kCopying, kTaken };

std::atomic<int> s_state{kIdle};
sem_t s_taken;
uintptr_t s_stackTop = 0;
// Written by the handler between kCopying and kTaken.
uintptr_t s_stack[kStackWords];
size_t s_words = 0;
uintptr_t s_pc = 0;

int SampleSignal() { return SIGRTMIN + 5; }

struct sigaction s_previous;

// The interrupted code address and stack pointer.
std::pair<uintptr_t, uintptr_t> Interrupted(const void* context) {
  const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
  return {uintptr_t(machine->gregs[REG_RIP]), uintptr_t(machine->gregs[REG_RSP])};
#elif defined(__aarch64__)
  return {uintptr_t(machine->pc), uintptr_t(machine->sp)};
#else
  (void)machine;
  return {0, 0};
#endif
}

// Async-signal-safe: atomics, plain word copies and sem_post only. The copy
// is a loop of volatile reads so that neither the compiler's memcpy nor a
// sanitizer's check of it reads the stack (the address sanitizer's
// redzones lie in it).
__attribute__((no_sanitize("address", "thread", "undefined"))) void OnSample(int, siginfo_t*, void* context) {
  int asked = kAsked;
  if (!s_state.compare_exchange_strong(asked, kCopying, std::memory_order_acquire)) return;
  const int saved = errno;
  const auto [pc, sp] = Interrupted(context);
  s_pc = pc;
  size_t words = 0;
  if (sp != 0 && sp < s_stackTop) words = std::min<size_t>(kStackWords, (s_stackTop - sp) / sizeof(uintptr_t));
  const volatile uintptr_t* from = reinterpret_cast<const volatile uintptr_t*>(sp & ~uintptr_t(7));
  for (size_t i = 0; i < words; ++i) s_stack[i] = from[i];
  s_words = words;
  s_state.store(kTaken, std::memory_order_release);
  sem_post(&s_taken);
  errno = saved;
}

}  // namespace

HostLifeStackSampler::HostLifeStackSampler() : m_thread(pthread_self()) {
  pthread_attr_t attributes;
  if (pthread_getattr_np(m_thread, &attributes) == 0) {
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0) s_stackTop = uintptr_t(low) + size;
    pthread_attr_destroy(&attributes);
  }
  sem_init(&s_taken, 0, 0);
  s_state.store(kIdle);
  struct sigaction action {};
  action.sa_sigaction = OnSample;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SampleSignal(), &action, &s_previous);
}

HostLifeStackSampler::~HostLifeStackSampler() {
  // A signal still on its way finds the request taken back.
  s_state.store(kIdle);
  sigaction(SampleSignal(), &s_previous, nullptr);
}

bool HostLifeStackSampler::Take(std::vector<void*>& frames) {
  frames.clear();
  s_state.store(kAsked, std::memory_order_release);
  if (pthread_kill(m_thread, SampleSignal()) != 0) {
    s_state.store(kIdle);
    return false;
  }
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_nsec += 500 * 1000 * 1000;
  deadline.tv_sec += deadline.tv_nsec / 1000000000;
  deadline.tv_nsec %= 1000000000;
  int waited;
  while ((waited = sem_timedwait(&s_taken, &deadline)) != 0 && errno == EINTR) {
  }
  if (waited != 0) {
    // Taken back, unless the handler is copying now: its word comes at once.
    int asked = kAsked;
    if (s_state.compare_exchange_strong(asked, kIdle)) return false;
    while (sem_wait(&s_taken) != 0) {
    }
  }
  if (s_state.load(std::memory_order_acquire) != kTaken) return false;
  const Ranges code = LoadedCode();
  frames.push_back(reinterpret_cast<void*>(s_pc));
  for (size_t i = 0; i < s_words && frames.size() < kMaxFrames; ++i) {
    if (ReturnAddress(s_stack[i], code)) frames.push_back(reinterpret_cast<void*>(s_stack[i]));
  }
  // The copy is read: the next request may overwrite it.
  s_state.store(kIdle, std::memory_order_release);
  return true;
}

HostLifeStackSampler::Ranges HostLifeStackSampler::LoadedCode() {
  Ranges code;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, permissions, offset, device, inode, path;
    fields >> range >> permissions >> offset >> device >> inode >> path;
    // Readable code of a file: the call before a return address is read.
    if (path.empty() || path[0] != '/' || permissions.size() < 3 || permissions[0] != 'r' || permissions[2] != 'x')
      continue;
    const size_t dash = range.find('-');
    if (dash == std::string::npos) continue;
    code.emplace_back(std::stoull(range.substr(0, dash), nullptr, 16), std::stoull(range.substr(dash + 1), nullptr, 16));
  }
  std::sort(code.begin(), code.end());
  return code;
}

bool HostLifeStackSampler::ReturnAddress(uintptr_t word, const Ranges& code) {
  auto it = std::upper_bound(code.begin(), code.end(), std::make_pair(word, UINTPTR_MAX));
  if (it == code.begin()) return false;
  --it;
  // The longest call instruction ends at the word, inside the same code.
  if (word >= it->second || word < it->first + 8) return false;
  const auto* before = reinterpret_cast<const unsigned char*>(word);
#if defined(__x86_64__)
  // call rel32; or call through a register or memory (FF /2): 2 to 7 bytes
  // with a prefix.
  if (before[-5] == 0xE8) return true;
  for (int length = 2; length <= 7; ++length) {
    if (before[-length] == 0xFF && ((before[-length + 1] >> 3) & 7) == 2) return true;
  }
  return false;
#elif defined(__aarch64__)
  uint32_t instruction;
  std::memcpy(&instruction, before - 4, sizeof instruction);
  return (instruction & 0xFC000000u) == 0x94000000u || (instruction & 0xFFFFFC1Fu) == 0xD63F0000u;
#else
  (void)before;
  return false;
#endif
}

}  // namespace Test
}  // namespace Kx
