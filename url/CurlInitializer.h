#pragma once

namespace Kx {
namespace Url {

// libcurl's global set-up: one static instance initialises libcurl while
// the library loads and cleans it up when it unloads.
class CurlInitializer {
 public:
  CurlInitializer();
  ~CurlInitializer();
  CurlInitializer(const CurlInitializer&) = delete;
  CurlInitializer& operator=(const CurlInitializer&) = delete;

  // True once the static instance ran; referenced by the transfers so the
  // instance is linked in with them.
  static bool IsInitialized();
};

}  // namespace Url
}  // namespace Kx
