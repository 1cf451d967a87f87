#pragma once
// A test suite with a loopback tile server: started before the suite's first
// test on an ephemeral port, stopped after its last; it is up, and routes and
// request log are cleared, before each test.
//
//   class MyTest : public Kx::Test::TileServerTest {};
//   TEST_F(MyTest, Fetches) {
//     Server().SetRoute("/t", Kx::Tools::ScriptedResponse::Ok("x"));
//     Fetch(Url("/t"));
//   }
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tileserver/TileServer.h"

namespace Kx {
namespace Test {

class TileServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

 protected:
  void SetUp() override;

  static Tools::TileServer& Server();
  static std::string Url(const std::string& path) { return Server().Url(path); }
  // `path` on a loopback port nothing listens on (a server's, stopped):
  // every connection to it is refused. Empty when no server could start.
  static std::string RefusedUrl(const std::string& path);

 private:
  static std::unique_ptr<Tools::TileServer> s_server;
};

}  // namespace Test
}  // namespace Kx
