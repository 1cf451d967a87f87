#pragma once
// A loopback peer that plays a short script on its one connection: each time
// bytes arrive it sends the next of its replies; after the last it either
// closes the connection or keeps it open and silent until it is destroyed.
// It stands for a proxy or a server that answers part of a handshake and
// then stalls or hangs up.
#include <string>
#include <thread>
#include <vector>

namespace Kx {
namespace Test {

class ScriptedPeer {
 public:
  enum class After { kStall, kClose };

  explicit ScriptedPeer(std::vector<std::string> replies, After after = After::kStall);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  // 0 when no port could be bound.
  int Port() const { return m_port; }

 private:
  void Play(std::vector<std::string> replies, After after);
  // Waits for `fd` to be readable; false once the peer is being destroyed.
  bool Await(int fd) const;

  int m_listener = -1;
  int m_port = 0;
  int m_stop[2] = {-1, -1};
  std::thread m_thread;
};

}  // namespace Test
}  // namespace Kx
