#pragma once

namespace Kx {
namespace Url {

// libcurl's global set-up, made while the library loads, before any transfer
// can start, and never undone: a process may exit while worker threads still
// transfer, and a clean-up among the exit handlers would pull libcurl's
// global state (and that of the TLS library under it) from under them.
class CurlInitializer {
 public:
  CurlInitializer() = delete;

  // True when the set-up succeeded; referenced by the transfers so that the
  // set-up is linked in with them.
  static bool IsInitialized();
};

}  // namespace Url
}  // namespace Kx
