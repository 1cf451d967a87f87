/*
 * Answers loopback connections from one detached thread: accept, read the request's head, send the
 * bytes set last, close. Connections are served one after another, and m_mutex guards the bytes
 * that SetResponse and the thread share.
 */
#include "tileserver/RawResponseServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "tileserver/LoopbackListener.h"

namespace Kx {
namespace Tools {

RawResponseServer::RawResponseServer() {
  m_socket = ListenOnLoopback(16, m_port);
  if (m_socket < 0) return;
  // The process ends with the thread still waiting in accept.
  std::thread([this] { Serve(); }).detach();
}

std::string RawResponseServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void RawResponseServer::SetResponse(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_response = bytes;
}

void RawResponseServer::SetResponse(const std::string& bytes) {
  SetResponse(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void RawResponseServer::Serve() {
  for (;;) {
    const int connection = accept(m_socket, nullptr, nullptr);
    if (connection < 0) continue;
    // The request's head first, up to its blank line.
    ReadRequestHead(connection);
    std::vector<uint8_t> response;
    {
      // Copied under the lock and sent without it, so a slow client does not hold up SetResponse.
      std::lock_guard<std::mutex> lock(m_mutex);
      response = m_response;
    }
    for (size_t sent = 0; sent < response.size();) {
      // A send may take only part of the bytes; MSG_NOSIGNAL turns a write to a closed peer into
      // an error instead of SIGPIPE.
      const ssize_t n = send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
    shutdown(connection, SHUT_RDWR);
    close(connection);
  }
}

}  // namespace Tools
}  // namespace Kx
