/*
 * Runs a function in a forked process and talks to it over two pipes, one for each direction. The
 * constructor forks and leaves each side holding one read end and one write end; messages are then
 * cut at line ends by a buffer on the receiving side. The parent collects the exit status once, in
 * Wait or in the destructor, and m_reaped records that the pid is no longer its own to signal.
 */
#include "support/ForkedChild.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace Kx {
namespace Test {

using Clock = std::chrono::steady_clock;

ForkedChild::Channel::~Channel() {
  close(m_read);
  close(m_write);
}

bool ForkedChild::Channel::Send(const std::string& line) {
  const std::string text = line + '\n';
  size_t sent = 0;
  // A write may take only part of the text or be interrupted by a signal, so it goes on from the
  // first unsent byte.
  while (sent < text.size()) {
    const ssize_t n = write(m_write, text.data() + sent, text.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::optional<std::string> ForkedChild::Channel::Receive(std::chrono::milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  for (;;) {
    // One read can bring several lines: after "a\nb\n" this call returns "a", and the next finds
    // "b" here without polling. A part of a line stays buffered when the time runs out.
    const size_t lineEnd = m_buffer.find('\n');
    if (lineEnd != std::string::npos) {
      std::string line = m_buffer.substr(0, lineEnd);
      m_buffer.erase(0, lineEnd + 1);
      return line;
    }
    // Polled at least once: what a dead child wrote can still be read.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    pollfd ready{m_read, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t n = read(m_read, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    m_buffer.append(chunk, static_cast<size_t>(n));
  }
}

ForkedChild::ForkedChild(const std::function<int(Channel&)>& body) {
  int toChild[2];
  int toParent[2];
  if (pipe(toChild) != 0) throw std::runtime_error("pipe");
  if (pipe(toParent) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    throw std::runtime_error("pipe");
  }
  // Nothing buffered for the parent is written twice.
  std::fflush(nullptr);
  m_pid = fork();
  if (m_pid == 0) {
    // Each side closes the ends it does not use; a write end left open here would keep the reader
    // from seeing the end of the stream when the other process goes.
    close(toChild[1]);
    close(toParent[0]);
    int code = 1;
    {
      Channel channel(toChild[0], toParent[1]);
      code = body(channel);
    }
    std::fflush(nullptr);
    _exit(code);
  }
  close(toChild[0]);
  close(toParent[1]);
  // Set before the fork result is checked: when the constructor throws, this member is still
  // destroyed and closes the two remaining descriptors.
  m_channel.emplace(toParent[0], toChild[1]);
  if (m_pid < 0) throw std::runtime_error("fork");
}

ForkedChild::~ForkedChild() {
  if (!m_reaped) {
    Kill();
    waitpid(m_pid, &m_status, 0);
  }
}

void ForkedChild::Kill() {
  // Once the child is reaped, the system may give its pid to another process, which must not be
  // hit.
  if (!m_reaped) kill(m_pid, SIGKILL);
}

std::optional<int> ForkedChild::Wait(std::chrono::milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  while (!m_reaped) {
    // Asked before the deadline is looked at, so a child that has already ended gives its code
    // even with a limit of 0.
    const pid_t done = waitpid(m_pid, &m_status, WNOHANG);
    if (done == m_pid) {
      m_reaped = true;
    } else if (Clock::now() >= end) {
      Kill();
      waitpid(m_pid, &m_status, 0);
      m_reaped = true;
      return std::nullopt;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (!WIFEXITED(m_status)) return std::nullopt;
  return WEXITSTATUS(m_status);
}

}  // namespace Test
}  // namespace Kx
