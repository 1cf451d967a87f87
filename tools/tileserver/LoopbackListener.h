#pragma once
// A TCP socket listening on 127.0.0.1 at a port the system picks, for the
// loopback servers and peers of the tools and tests.
#include <string>

namespace Kx {
namespace Tools {

// The listening socket, its port in `port`; -1 (and `port` 0) when none
// could be had.
int ListenOnLoopback(int backlog, int& port);
// The listening socket on that port (closed connections of an earlier
// listener may still linger on it); -1 when it cannot be had.
int ListenOnLoopbackPort(int backlog, int port);
// What a connection sent up to the blank line that ends a request's head
// (at most 64 KiB), or up to its end or error.
std::string ReadRequestHead(int connection);

}  // namespace Tools
}  // namespace Kx
