#pragma once
// A listener on one loopback port that takes connections and answers none:
// it holds each open, as a server that hangs does, or reads the request and
// closes the connection, as one that drops them does. The tile server's
// outages stand on its port with one (TileServer::SetOutage).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace Kx {
namespace Tools {

class SilentListener {
 public:
  enum class Mode { Hold, Drop };

  // Listens on `port` of 127.0.0.1; Listening() says whether it could.
  SilentListener(int port, Mode mode);
  // Closes the port, then every connection it holds.
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  bool Listening() const { return m_socket >= 0; }
  // Waits until it took `count` connections; false on time-out.
  bool WaitForConnections(size_t count, std::chrono::milliseconds timeout);
  size_t Connections();

 private:
  void Run();

  const Mode m_mode;
  int m_socket = -1;
  std::mutex m_mutex;
  std::condition_variable m_taken;
  size_t m_connections = 0;
  std::vector<int> m_held;
  std::thread m_thread;
};

}  // namespace Tools
}  // namespace Kx
