#pragma once
// Times each host frame by the wall clock, the host thread's CPU and the
// time the system kept the thread waiting for a core (its run queue, from
// /proc/thread-self/schedstat), and finds out what a slow frame waits for:
// once a frame has run kSampleAfter, a watcher thread samples the host
// thread's stack every kSampleEvery (HostLifeStackSampler) and notes
// whether the thread was blocked or running. What
// the samples found most is named by the innermost function and the
// innermost of the engine's own functions under it, so that a failure reads
// "blocked in pthread_mutex_lock under KxMapTileCache::Prune ...".
//
// One watch at a time in a process: its sampler owns the sampling signal's
// handler.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "HostLifeStackSampler.h"

namespace Kx {
namespace Test {

class HostLifeFrameWatch {
 public:
  static constexpr std::chrono::milliseconds kSampleAfter{200};
  static constexpr std::chrono::milliseconds kSampleEvery{20};

  // What one frame took, seconds.
  struct Times {
    double wall = 0.0;
    double cpu = 0.0;       // the host thread's
    double runQueue = 0.0;  // waiting for a core, runnable
    // Wall time less the run queue's: what the frame itself took, computing
    // or waiting for something.
    double Own() const { return wall - runQueue; }
  };

  HostLifeFrameWatch();
  ~HostLifeFrameWatch();
  HostLifeFrameWatch(const HostLifeFrameWatch&) = delete;
  HostLifeFrameWatch& operator=(const HostLifeFrameWatch&) = delete;

  // On the host thread, around one frame.
  void Begin();
  Times End();
  // What the last frame's samples found, most first: "N of M samples
  // blocked in f under Kx::g < Kx::h"; "no samples" for a frame shorter
  // than kSampleAfter.
  std::string Waits() const;
  // The samples taken of the frame so far; takes no lock, so that a frame
  // may wait for them without waiting on the watcher.
  size_t Samples() const;

 private:
  struct Sample {
    bool blocked = false;
    std::vector<void*> frames;
  };
  void Watch();
  // Samples the host thread's stack once; false when it did not answer in
  // time.
  bool TakeSample(Sample& sample);
  bool HostBlocked() const;

  HostLifeStackSampler m_sampler;
  pid_t m_hostTid = 0;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_stop = false;
  bool m_inFrame = false;
  uint64_t m_frame = 0;
  std::chrono::steady_clock::time_point m_begun;
  double m_cpuBegun = 0.0;
  double m_queueBegun = 0.0;
  std::vector<Sample> m_samples;
  std::atomic<size_t> m_sampled{0};
  std::thread m_watcher;
};

}  // namespace Test
}  // namespace Kx
