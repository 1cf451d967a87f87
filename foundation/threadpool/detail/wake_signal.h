#pragma once
#include <semaphore.h>

#include <cerrno>
#include <system_error>

namespace boost {
namespace threadpool {
namespace detail {

// A count of wakes: post adds one and never waits for anything (no lock,
// no other thread); wait takes one, sleeping until there is one.
class wake_signal {
 public:
  wake_signal() {
    if (sem_init(&m_semaphore, 0, 0) != 0) throw std::system_error(errno, std::generic_category(), "sem_init");
  }
  ~wake_signal() { sem_destroy(&m_semaphore); }
  wake_signal(const wake_signal&) = delete;
  wake_signal& operator=(const wake_signal&) = delete;

  void post() { sem_post(&m_semaphore); }
  void wait() {
    while (sem_wait(&m_semaphore) != 0 && errno == EINTR) {
    }
  }

 private:
  sem_t m_semaphore;
};

}  // namespace detail
}  // namespace threadpool
}  // namespace boost
