#include "tileserver/SilentListener.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tileserver/LoopbackListener.h"

namespace Kx {
namespace Tools {

SilentListener::SilentListener(int port, Mode mode) : m_mode(mode) {
  m_socket = ListenOnLoopbackPort(64, port);
  if (m_socket >= 0) m_thread = std::thread([this] { Run(); });
}

SilentListener::~SilentListener() {
  if (m_socket < 0) return;
  // Wakes the accept: the thread ends.
  shutdown(m_socket, SHUT_RDWR);
  m_thread.join();
  close(m_socket);
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const int connection : m_held) close(connection);
}

bool SilentListener::WaitForConnections(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_taken.wait_for(lock, timeout, [&] { return m_connections >= count; });
}

size_t SilentListener::Connections() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_connections;
}

void SilentListener::Run() {
  for (;;) {
    const int connection = accept(m_socket, nullptr, nullptr);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_connections;
      if (m_mode == Mode::Hold) m_held.push_back(connection);
    }
    m_taken.notify_all();
    if (m_mode == Mode::Hold) continue;
    // The request's head first, so that the client sees the connection
    // closed with no answer rather than reset under its request. A client
    // that sends nothing is not waited for long.
    timeval wait{1, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ReadRequestHead(connection);
    shutdown(connection, SHUT_RDWR);
    close(connection);
  }
}

}  // namespace Tools
}  // namespace Kx
