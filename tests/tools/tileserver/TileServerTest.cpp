/*
 * Checks a local HTTP server by fetching from it over real connections: scripted routes, prefix
 * handlers, folders, delayed and trickled answers, outages, and start-up with unusable certificate
 * files. Most tests run the server inside the test process; the last spawns the built executable
 * and learns its address from the line it prints. Where a request must still be open when the
 * server changes, the fetch runs on a std::async thread and the test first waits for the server to
 * report it, so that stopping or restoring cannot overtake it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <future>

#include "support/ProjectFolders.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TileServerFixture.h"
#include "support/UrlFetch.h"

using Kx::Test::Fetch;
using Kx::Tools::RecordedRequest;
using Kx::Tools::ScriptedResponse;

// POSIX leaves this declaration to the program; passing it to posix_spawn gives the child this
// process's environment.
extern char** environ;

namespace {

// TEST_F takes an unqualified class name and uses it as the suite name, hence this local name for
// the shared fixture.
class TileServerTest : public Kx::Test::TileServerTest {};

TEST_F(TileServerTest, RoutesWinOverHandlersAndTheLongestPrefixWins) {
  // The "/a/" handler matches this path too, so the body "route" shows which of the two won.
  Server().SetRoute("/a/exact", ScriptedResponse::Ok("route"));
  Server().SetHandler("/a/", [](const RecordedRequest& r) { return ScriptedResponse::Ok("short " + r.path); });
  Server().SetHandler("/a/b/", [](const RecordedRequest& r) { return ScriptedResponse::Ok("long " + r.query); });
  EXPECT_EQ(Fetch(Url("/a/exact")).body, "route");
  EXPECT_EQ(Fetch(Url("/a/x")).body, "short /a/x");
  EXPECT_EQ(Fetch(Url("/a/b/c?z=1")).body, "long z=1");
  EXPECT_EQ(Fetch(Url("/other")).status, 404);
  EXPECT_EQ(Server().Count("/a/x"), 1u);

  // The handlers go as well: had "/a/" survived, the next fetch would answer "short /a/exact"
  // instead of 404.
  Server().ClearRoutes();
  EXPECT_EQ(Fetch(Url("/a/exact")).status, 404);
}

TEST_F(TileServerTest, FoldersServeTheirFilesOnly) {
  Kx::Test::TempDir root;
  root.WriteFile("outside.txt", "secret");
  root.WriteFile("tiles/3/1/2.pbf", "tile bytes");
  Server().ServeFolder("/tiles/", root / "tiles");

  const auto tile = Fetch(Url("/tiles/3/1/2.pbf"));
  EXPECT_EQ(tile.body, "tile bytes");
  EXPECT_NE(std::find(tile.headers.begin(), tile.headers.end(), "Content-Type: application/x-protobuf\r\n"),
            tile.headers.end());
  // %2e%2e is an encoded "..". The first path would lead to outside.txt, which exists, so its 404
  // is a refusal and not a missing file. "/tiles/" and "/tiles/3" name directories, which get
  // neither a listing nor a body.
  for (const char* path : {"/tiles/%2e%2e/outside.txt", "/tiles/3/%2e%2e/%2e%2e/%2e%2e/outside.txt", "/tiles/",
                           "/tiles/3", "/tiles/missing.pbf"}) {
    const auto refused = Fetch(Url(path));
    EXPECT_EQ(refused.status, 404) << path;
    EXPECT_EQ(refused.body, "") << path;
  }
}

// A folder served as over a slow network holds each answer back before its
// headers; Stop ends the wait.
TEST_F(TileServerTest, AFolderCanHoldItsAnswersBack) {
  Kx::Test::TempDir root;
  root.WriteFile("tiles/1.pbf", "tile bytes");
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.ServeFolder("/tiles/", root / "tiles", std::chrono::hours(1));
  auto transfer = std::async(std::launch::async, [&] { return Fetch(server.Url("/tiles/1.pbf")); });
  ASSERT_TRUE(server.WaitForRequests("/tiles/1.pbf", 1));
  // A zero wait only polls: the request has arrived, yet its answer is still held.
  EXPECT_EQ(transfer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  server.Stop();
  EXPECT_NE(transfer.get().body, "tile bytes");
}

TEST_F(TileServerTest, StopEndsATrickleUnderWay) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  ScriptedResponse slow = ScriptedResponse::Ok(std::string(1000, 's'));
  // One byte every 5 s would take well over an hour for the 1000 bytes, so get() returns promptly
  // only if Stop cuts the answer short.
  slow.trickleBytes = 1;
  slow.trickleInterval = std::chrono::seconds(5);
  server.SetRoute("/slow", slow);
  auto transfer = std::async(std::launch::async, [&] { return Fetch(server.Url("/slow")); });
  ASSERT_TRUE(server.WaitForRequests("/slow", 1));
  server.Stop();
  const auto fetched = transfer.get();
  // The headers promised 1000 bytes; at most the first arrived.
  EXPECT_EQ(fetched.code, KxUrl::PartialFile);
  EXPECT_LE(fetched.body.size(), 1u);
}

// With a certificate and key it speaks https; with files it cannot load it
// does not start.
// The server away on its own port, as a tunnel takes a network: refused,
// hanging (the connection taken, never answered) or dropping (closed
// without an answer); each time it comes back on the same address.
TEST_F(TileServerTest, AnOutageRefusesHangsOrDropsAndTheServerComesBackOnItsPort) {
  using Outage = Kx::Tools::TileServer::Outage;
  Server().SetRoute("/tile", ScriptedResponse::Ok("tile"));
  const int port = Server().Port();
  struct Case {
    Outage outage;
    KxUrl::ErrorCode code;
  };
  for (const Case& c : {Case{Outage::Refused, KxUrl::CouldntConnect}, Case{Outage::Hanging, KxUrl::Unspecified},
                        Case{Outage::Dropping, KxUrl::Unspecified}}) {
    SCOPED_TRACE(static_cast<int>(c.outage));
    ASSERT_TRUE(Server().SetOutage(c.outage));
    auto away = std::async(std::launch::async, [this] { return Fetch(Url("/tile")); });
    Kx::Test::Fetched failed;
    if (c.outage == Outage::Hanging) {
      // Taken and held: the client waits until the outage ends.
      ASSERT_TRUE(Server().WaitForUnanswered(1));
      EXPECT_EQ(away.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
      ASSERT_TRUE(Server().SetOutage(Outage::None));
      failed = away.get();
    } else {
      // Here the fetch must finish before the outage ends; restored earlier, the server might
      // answer it. Hanging needs the opposite order, since get() would wait on a connection that
      // nobody answers.
      failed = away.get();
      ASSERT_TRUE(Server().SetOutage(Outage::None));
    }
    EXPECT_EQ(failed.code, c.code);
    EXPECT_EQ(failed.status, 0);
    EXPECT_EQ(Server().Port(), port);
    EXPECT_EQ(Fetch(Url("/tile")).body, "tile");
  }
  // One successful fetch after each of the three outages; the requests made during them, the held
  // one included, do not count.
  EXPECT_EQ(Server().Count("/tile"), 3u);
}

TEST(TileServerHttps, StartsOnlyWithItsCertificateAndKey) {
  Kx::Test::TempDir folder;
  const Kx::Test::TestCertificates certificates(folder.Path(), "loopback");
  ASSERT_TRUE(certificates.IsValid()) << certificates.Error();
  // Each pair spoils one half and keeps the other usable, so a refusal can be traced to a single
  // file.
  const std::pair<std::string, std::string> unusable[] = {
      {folder / "absent.pem", certificates.PrivateKeyFile()},
      {certificates.CertificateFile(), folder / "absent-key.pem"},
      // A file that holds no key.
      {certificates.CertificateFile(), certificates.AuthorityFile()},
  };
  for (const auto& [certificate, key] : unusable) {
    SCOPED_TRACE(certificate + " " + key);
    Kx::Tools::TileServer::Options options;
    options.certificateFile = certificate;
    options.privateKeyFile = key;
    EXPECT_FALSE(Kx::Tools::TileServer(options).Start());
  }
}

// The executable serves folders until SIGTERM.
TEST(TileServerProgram, ServesAFolderUntilTerminated) {
  Kx::Test::TempDir root;
  root.WriteFile("t/1.png", "png bytes");
  const std::string program = Kx::Test::BuildFolder() + "/tools/tileserver/velmara_tile_server";
  // The argument has the form prefix=folder; / binds tighter than +, so the folder's path is built
  // first.
  const std::string serve = "/t/=" + root / "t";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char* argv[] = {program.c_str(), "--serve", serve.c_str(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, fgets sees end of file if the child exits without
  // printing, instead of blocking for good.
  close(out[1]);

  FILE* lines = fdopen(out[0], "r");
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, lines), nullptr);
  std::string base(line);
  ASSERT_EQ(base.rfind("listening on http://127.0.0.1:", 0), 0u) << base;
  base = base.substr(13, base.size() - 14);
  EXPECT_EQ(Fetch(base + "/t/1.png").body, "png bytes");

  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WIFEXITED is false for a process killed by a signal, so this holds only if the program handles
  // SIGTERM and exits with 0 itself.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  fclose(lines);
}

}  // namespace
