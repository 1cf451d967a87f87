#pragma once
// A function run in a forked copy of the test process, with a pipe each way
// for short line messages: a second process of the app on the same files.
// Every wait is bounded; a child still running when the object goes is
// killed. The child leaves with _exit, never running the parent's exit
// handlers or, under the address sanitizer, its leak check (that runtime's
// allocator locks do not survive a fork).
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace Kx {
namespace Test {

class ForkedChild {
 public:
  // One end of the two pipes: lines to the other process and from it.
  class Channel {
   public:
    Channel(int readFd, int writeFd) : m_read(readFd), m_write(writeFd) {}
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // `line` must not hold a line end.
    bool Send(const std::string& line);
    // The next line, or nothing when none came within `limit` or the other
    // end closed.
    std::optional<std::string> Receive(std::chrono::milliseconds limit);

   private:
    int m_read;
    int m_write;
    std::string m_buffer;
  };

  // Forks and runs `body` in the child, which then leaves with its result as
  // the exit code.
  explicit ForkedChild(const std::function<int(Channel&)>& body);
  ~ForkedChild();
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  pid_t Pid() const { return m_pid; }
  Channel& Messages() { return *m_channel; }
  void Kill();
  // The child's exit code; nothing when it was killed by a signal or did
  // not end within `limit` (it is then killed).
  std::optional<int> Wait(std::chrono::milliseconds limit);

 private:
  pid_t m_pid = -1;
  bool m_reaped = false;
  int m_status = 0;
  std::optional<Channel> m_channel;
};

}  // namespace Test
}  // namespace Kx
