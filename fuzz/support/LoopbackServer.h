#pragma once
// An HTTP server on a loopback port for fuzz targets: it answers every
// connection with the bytes set last, as they are (status line, header
// lines, body), then closes it. It serves from a thread of its own for the
// life of the process.
#include <cstdint>
#include <mutex>
#include <vector>

namespace Kx {
namespace Fuzz {

class LoopbackServer {
 public:
  LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return m_port; }
  void SetResponse(const std::vector<uint8_t>& bytes);

 private:
  void Serve();

  int m_socket = -1;
  int m_port = 0;
  std::mutex m_mutex;
  std::vector<uint8_t> m_response;
};

}  // namespace Fuzz
}  // namespace Kx
