#include "GenericProxy/Cache/KxCacheFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

KxCacheFileLock::KxCacheFileLock(const std::string& cachePath, Mode mode, int timeoutMs) {
  m_fd = ::open((cachePath + "-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (m_fd < 0) {
    m_held = true;
    return;
  }
  // flock, not fcntl: it also keeps apart two connections of one process.
  const int operation = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (::flock(m_fd, operation) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      m_held = true;
      return;
    }
    // A holder is opening a cache or removing a damaged file: a few
    // milliseconds, unless it waits for a lock of SQLite's.
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  m_held = true;
}

KxCacheFileLock::~KxCacheFileLock() {
  // Closing the only descriptor lets the lock go.
  if (m_fd >= 0) ::close(m_fd);
}
