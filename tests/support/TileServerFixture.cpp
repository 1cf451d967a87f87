#include "support/TileServerFixture.h"

#include <stdexcept>

// The server's HTTP library is a system build without thread
// instrumentation: its first-use guards and atomics are invisible to
// ThreadSanitizer, so the copies its workers make look unordered. The
// sanitizer asks for this list in thread-sanitized builds only.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }

namespace Kx {
namespace Test {

std::unique_ptr<Tools::TileServer> TileServerTest::s_server;

void TileServerTest::SetUpTestSuite() {
  s_server = std::make_unique<Tools::TileServer>();
  if (!s_server->Start()) throw std::runtime_error("the loopback tile server cannot listen");
}

void TileServerTest::TearDownTestSuite() { s_server.reset(); }

void TileServerTest::SetUp() {
  ASSERT_TRUE(s_server) << "the tile server did not start";
  // Up again after a test that left it away.
  ASSERT_TRUE(s_server->SetOutage(Tools::TileServer::Outage::None));
  s_server->Reset();
}

Tools::TileServer& TileServerTest::Server() { return *s_server; }

std::string TileServerTest::RefusedUrl(const std::string& path) {
  Tools::TileServer closed;
  if (!closed.Start()) return std::string();
  const std::string url = closed.Url(path);
  closed.Stop();
  return url;
}

}  // namespace Test
}  // namespace Kx
