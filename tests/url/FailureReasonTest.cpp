#include <gtest/gtest.h>

#include <string>

#include "url/FailureReason.h"

namespace {

// With a proxy in the way, a connection that could not be made is named for
// the proxy; without one, for the server.
TEST(FailureReason, NamesTheProxyForAConnectionThroughItThatCouldNotBeMade) {
  struct Case {
    CURLcode result;
    bool throughProxy;
    std::string reason;
  };
  const Case cases[] = {
      {CURLE_COULDNT_CONNECT, true, "proxy could not connect"},
      {CURLE_COULDNT_CONNECT, false, "could not connect"},
      {CURLE_OPERATION_TIMEDOUT, true, "proxy timed out"},
      {CURLE_OPERATION_TIMEDOUT, false, "timed out"},
      {CURLE_COULDNT_RESOLVE_PROXY, true, "proxy not found"},
      {CURLE_COULDNT_RESOLVE_HOST, true, "host not found"},
  };
  // No transfer ran: nothing connected.
  for (const Case& c : cases) EXPECT_EQ(Kx::Url::FailureReason(c.result, nullptr, c.throughProxy), c.reason) << c.result;
}

}  // namespace
