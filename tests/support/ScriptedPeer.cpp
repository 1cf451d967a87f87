/*
 * Plays the script on a thread of its own, which blocks only in poll between steps. Await watches
 * the stop pipe beside the socket, so the destructor can end any wait by writing one byte.
 */
#include "support/ScriptedPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tileserver/LoopbackListener.h"

namespace Kx {
namespace Test {

ScriptedPeer::ScriptedPeer(std::vector<std::string> replies, After after) {
  // When the pipe or the listener fails no thread starts, and the destructor skips what was not
  // opened.
  if (pipe(m_stop) != 0) return;
  m_listener = Kx::Tools::ListenOnLoopback(4, m_port);
  if (m_listener < 0) return;
  m_thread = std::thread([this, replies = std::move(replies), after]() mutable { Play(std::move(replies), after); });
}

ScriptedPeer::~ScriptedPeer() {
  // Await never reads this byte, so the pipe stays readable and later waits return at once too.
  if (m_stop[1] >= 0) (void)!write(m_stop[1], "x", 1);
  if (m_thread.joinable()) m_thread.join();
  // Closed only after the join, since the thread polls them.
  for (const int fd : {m_listener, m_stop[0], m_stop[1]})
    if (fd >= 0) close(fd);
}

bool ScriptedPeer::Await(int fd) const {
  pollfd waits[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
  // A failed poll, as when a signal interrupts it, is repeated.
  while (poll(waits, 2, -1) < 0) {
  }
  return (waits[1].revents & POLLIN) == 0;
}

void ScriptedPeer::Play(std::vector<std::string> replies, After after) {
  if (!Await(m_listener)) return;
  const int connection = accept(m_listener, nullptr, nullptr);
  if (connection < 0) return;
  char buffer[4096];
  bool open = true;
  for (const std::string& reply : replies) {
    // A client that hangs up or a partial send ends the script early.
    open = Await(connection) && recv(connection, buffer, sizeof buffer, 0) > 0 &&
           send(connection, reply.data(), reply.size(), MSG_NOSIGNAL) == ssize_t(reply.size());
    if (!open) break;
  }
  if (open && after == After::kClose) {
    // What the client sends before it notices.
    if (replies.empty() && Await(connection)) (void)!recv(connection, buffer, sizeof buffer, 0);
    shutdown(connection, SHUT_RDWR);
  }
  // Silent from here on: a stalled peer holds the connection until the end.
  if (open && after == After::kStall) Await(m_stop[0]);
  close(connection);
}

}  // namespace Test
}  // namespace Kx
