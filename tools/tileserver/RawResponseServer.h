#pragma once
// A loopback HTTP answerer for what no well-formed server sends: every
// connection gets the bytes set last, exactly as they are (status line,
// header lines and body, or anything else), and is then closed. It serves
// on 127.0.0.1 from a thread of its own for the life of the process, so make
// it once and keep it. Port() is 0 when no port could be had.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Kx {
namespace Tools {

class RawResponseServer {
 public:
  RawResponseServer();
  RawResponseServer(const RawResponseServer&) = delete;
  RawResponseServer& operator=(const RawResponseServer&) = delete;

  int Port() const { return m_port; }
  // "http://127.0.0.1:<port>" + path.
  std::string Url(const std::string& path) const;
  void SetResponse(const std::vector<uint8_t>& bytes);
  void SetResponse(const std::string& bytes);

 private:
  void Serve();

  int m_socket = -1;
  int m_port = 0;
  std::mutex m_mutex;
  std::vector<uint8_t> m_response;
};

}  // namespace Tools
}  // namespace Kx
