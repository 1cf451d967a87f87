#include "support/TileServerFixture.h"

#include <stdexcept>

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
  s_server->Reset();
}

Tools::TileServer& TileServerTest::Server() { return *s_server; }

}  // namespace Test
}  // namespace Kx
