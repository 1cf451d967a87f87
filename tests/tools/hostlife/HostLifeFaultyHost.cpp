#include "HostLifeFaultyHost.h"

#include <GLES2/gl2.h>
#include <malloc.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

namespace Kx {
namespace Test {

namespace {

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

}  // namespace

HostLifeFaultyHost::HostLifeFaultyHost(Tools::SceneHost& host, HostLifeModel& model) : m_host(host), m_model(model) {}

void HostLifeFaultyHost::Play() {
  HostLifeModel::Faults& faults = m_model.faults;
  if (faults.busyFrameSeconds > 0.0) {
    const double until = ThreadCpuSeconds() + faults.busyFrameSeconds;
    faults.busyFrameSeconds = 0.0;
    for (volatile unsigned spin = 0; ThreadCpuSeconds() < until; spin = spin + 1) {
    }
  }
  if (faults.heldFrameSeconds > 0.0) {
    // Another thread holds a lock the frame needs.
    std::mutex lock;
    std::promise<void> taken;
    const double seconds = faults.heldFrameSeconds;
    faults.heldFrameSeconds = 0.0;
    std::thread holder([&] {
      std::lock_guard<std::mutex> hold(lock);
      taken.set_value();
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    });
    taken.get_future().wait();
    { std::lock_guard<std::mutex> wait(lock); }
    holder.join();
  }
  // The leaks start once the rules have counted the first complete picture.
  IKxMapEngine::EngineState state;
  const bool complete = (faults.leakOnceComplete || faults.glLeakOnceComplete) &&
                        m_host.Engine().GetViewState(m_host.View(), state) && state.m_sceneComplete;
  m_completeFrames = complete ? m_completeFrames + 1 : 0;
  if (faults.leakOnceComplete && m_completeFrames > 40 && m_leaked.empty()) {
    // Taken by a thread of the host's (another arena than the main one):
    // more than the heap at the first complete picture, and 160 MiB.
    const size_t bytes = mallinfo2().uordblks + mallinfo2().hblkhd + (size_t(160) << 20);
    std::thread([this, bytes] {
      constexpr size_t kChunk = 64 << 10;
      for (size_t held = 0; held < bytes; held += kChunk) {
        m_leaked.emplace_back(new char[kChunk]);
        std::memset(m_leaked.back().get(), 1, kChunk);
      }
    }).join();
  }
  for (unsigned i = 0; m_completeFrames > 40 && i < faults.glLeakOnceComplete; ++i) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  }
}

}  // namespace Test
}  // namespace Kx
