#include "HostLifeFrameWatch.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace Kx {
namespace Test {

namespace {

// A frame's samples, at most: a frame stuck for minutes still reads well.
constexpr size_t kMaxSamples = 600;

double ThreadCpu() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Seconds the calling thread has waited on a run queue; 0 where the kernel
// does not keep it.
double RunQueueSeconds() {
  std::ifstream stat("/proc/thread-self/schedstat");
  unsigned long long onCpu = 0, waited = 0;
  if (!(stat >> onCpu >> waited)) return 0.0;
  return double(waited) * 1e-9;
}

// A function's name without its parameters, "?" when the address names
// none (a static function, or generated code).
std::string FunctionAt(void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_sname) {
    const char* object = info.dli_fname ? std::strrchr(info.dli_fname, '/') : nullptr;
    return object ? std::string("? in ") + (object + 1) : "?";
  }
  int status = 0;
  char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : info.dli_sname;
  std::free(demangled);
  // "(anonymous namespace)::" stays; the first other parenthesis starts the
  // parameters.
  for (size_t at = name.find('('); at != std::string::npos; at = name.find('(', at + 1)) {
    if (name.compare(at, 11, "(anonymous ") == 0) continue;
    name.resize(at);
    break;
  }
  return name;
}

// The engine's and the driver's own functions: their classes and
// namespaces start with "Kx".
bool EngineFunction(const std::string& name) {
  if (name.rfind("std::", 0) == 0) return false;
  return name.rfind("Kx", 0) == 0 || name.find("::Kx") != std::string::npos;
}

}  // namespace

HostLifeFrameWatch::HostLifeFrameWatch()
    : m_hostTid(pid_t(syscall(SYS_gettid))) {
  m_watcher = std::thread([this] { Watch(); });
}

HostLifeFrameWatch::~HostLifeFrameWatch() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  m_watcher.join();
}

void HostLifeFrameWatch::Begin() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_inFrame = true;
  ++m_frame;
  m_samples.clear();
  m_sampled = 0;
  m_begun = std::chrono::steady_clock::now();
  m_cpuBegun = ThreadCpu();
  m_queueBegun = RunQueueSeconds();
  m_changed.notify_all();
}

HostLifeFrameWatch::Times HostLifeFrameWatch::End() {
  Times times;
  // Taken after the watcher's last sample: none reaches the thread after.
  std::lock_guard<std::mutex> lock(m_mutex);
  times.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_begun).count();
  times.cpu = ThreadCpu() - m_cpuBegun;
  times.runQueue = std::clamp(RunQueueSeconds() - m_queueBegun, 0.0, times.wall);
  m_inFrame = false;
  m_changed.notify_all();
  return times;
}

size_t HostLifeFrameWatch::Samples() const { return m_sampled.load(); }

bool HostLifeFrameWatch::HostBlocked() const {
  std::ifstream stat("/proc/self/task/" + std::to_string(m_hostTid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The state follows the command's closing parenthesis.
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() &&
         (text[close + 2] == 'S' || text[close + 2] == 'D');
}

bool HostLifeFrameWatch::TakeSample(Sample& sample) {
  sample.blocked = HostBlocked();
  return m_sampler.Take(sample.frames);
}

void HostLifeFrameWatch::Watch() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stop) {
    m_changed.wait(lock, [this] { return m_stop || m_inFrame; });
    const uint64_t frame = m_frame;
    const auto over = [this, frame] { return m_stop || !m_inFrame || m_frame != frame; };
    auto next = m_begun + kSampleAfter;
    while (!over()) {
      if (m_changed.wait_until(lock, next, over)) break;
      Sample sample;
      if (m_samples.size() < kMaxSamples && TakeSample(sample)) {
        m_samples.push_back(std::move(sample));
        m_sampled = m_samples.size();
      }
      next = std::chrono::steady_clock::now() + kSampleEvery;
    }
    m_changed.wait(lock, over);
  }
}

std::string HostLifeFrameWatch::Waits() const {
  if (m_samples.empty()) return "no samples";
  std::map<std::string, unsigned> found;
  std::map<void*, std::string> names;
  // A return address names the call before it, which may be the last
  // instruction of its function.
  const auto name = [&names](void* frame, size_t depth) -> const std::string& {
    void* const address = depth == 0 ? frame : static_cast<char*>(frame) - 1;
    auto it = names.find(address);
    if (it == names.end()) it = names.emplace(address, FunctionAt(address)).first;
    return it->second;
  };
  for (const Sample& sample : m_samples) {
    std::string where = sample.blocked ? "blocked" : "running";
    // The innermost function with a name: a system call's wrapper has none.
    for (size_t i = 0; i < sample.frames.size() && i < 4; ++i) {
      if (name(sample.frames[i], i)[0] == '?' && i + 1 < sample.frames.size() && i < 3) continue;
      where += " in " + name(sample.frames[i], i);
      break;
    }
    std::vector<std::string> engine;
    for (size_t i = 0; i < sample.frames.size(); ++i) {
      const std::string& function = name(sample.frames[i], i);
      if (EngineFunction(function) && (engine.empty() || engine.back() != function)) engine.push_back(function);
      if (engine.size() == 3) break;
    }
    for (size_t i = 0; i < engine.size(); ++i) where += (i == 0 ? " under " : " < ") + engine[i];
    ++found[where];
  }
  std::vector<std::pair<unsigned, std::string>> ranked;
  for (const auto& entry : found) ranked.emplace_back(entry.second, entry.first);
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::ostringstream text;
  for (size_t i = 0; i < ranked.size() && i < 3; ++i) {
    text << (i ? "; " : "") << ranked[i].first << " of " << m_samples.size() << " samples " << ranked[i].second;
  }
  return text.str();
}

}  // namespace Test
}  // namespace Kx
