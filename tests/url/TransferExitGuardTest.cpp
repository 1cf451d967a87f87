// A host may fork while its transfers run and have the child exit. The
// child has none of the parent's transfer threads, so its exit must not
// wait for their transfers to leave libcurl.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/HeldAnswers.h"
#include "support/UrlFetch.h"
#include "tileserver/TileServer.h"
#include "url/ReadHttpChunkListener.h"
#include "url/TransferExitGuard.h"

using Kx::Tools::RecordedRequest;
using Kx::Tools::ScriptedResponse;
using Kx::Url::TransferExitGuard;

namespace {

// Ends a forked child with `code`, through the exit handlers unless the
// address sanitizer is in: that runtime does not keep its allocator's locks
// whole across a fork, and the leak check at the child's exit can wait for
// ever on one that a thread of the parent held. There the child leaves at
// once, and only what it counted is checked.
[[noreturn]] void EndChild(int code) {
#if defined(__SANITIZE_ADDRESS__)
  _exit(code);
#else
  std::exit(code);
#endif
}

// Waits for `child` and says how it ended and how long after `forked`.
struct Reaped {
  int status = 0;
  std::chrono::milliseconds after{0};
};

Reaped Reap(pid_t child, std::chrono::steady_clock::time_point forked) {
  Reaped reaped;
  EXPECT_EQ(waitpid(child, &reaped.status, 0), child);
  reaped.after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - forked);
  return reaped;
}

TEST(TransferExitGuard, AChildForkedDuringATransferExitsWithoutWaitingForIt) {
  // On the stack, not in a static: the child's exit must not stop a server
  // whose threads it does not have.
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  Kx::Test::HeldAnswers held;
  server.SetHandler("/held", held.Hold([](const RecordedRequest&) { return ScriptedResponse::Ok("tile"); }));
  auto transfer = std::async(std::launch::async, [&server] { return Kx::Test::Fetch(server.Url("/held")).code; });
  ASSERT_TRUE(server.WaitForRequests("/held", 1));
  ASSERT_GE(TransferExitGuard::Inside(), 1u);

  // Nothing buffered for the parent is written by the child's exit too.
  std::fflush(nullptr);
  const auto forked = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) EndChild(TransferExitGuard::Inside() == 0 ? 0 : 1);
  ASSERT_GT(child, 0);
  const Reaped reaped = Reap(child, forked);
  held.Release();
  EXPECT_EQ(transfer.get(), KxUrl::OK);

  ASSERT_TRUE(WIFEXITED(reaped.status)) << reaped.status;
  EXPECT_EQ(WEXITSTATUS(reaped.status), 0) << "the child counted its parent's transfer as its own";
  // Waiting for that transfer, its exit would have taken the whole wait.
  EXPECT_LT(reaped.after.count(), std::chrono::milliseconds(TransferExitGuard::kLongestWait).count());
}

// Forks at the first piece of the answer, inside the transfer, as a host's
// listener may. The child's copy of the transfer refuses the piece and so
// ends there; the parent's takes the whole answer.
class ForkingListener : public ReadHttpChunkListener {
 public:
  size_t HandleChunk(char* buffer, size_t length) override {
    if (child == -1) {
      // Nothing buffered for the parent is written by the child's exit too.
      std::fflush(nullptr);
      forked = std::chrono::steady_clock::now();
      child = fork();
      if (child == 0) return 0;
    }
    bytes.append(buffer, length);
    return length;
  }

  pid_t child = -1;  // 0 in the child
  std::chrono::steady_clock::time_point forked;
  std::string bytes;
};

// The forking thread's own transfer ends in the child after the fork: its
// scope, taken in the parent, leaves the child's count alone, and the child
// exits at once.
TEST(TransferExitGuard, AChildForkedInsideATransferExitsWithoutWaitingForIt) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.SetRoute("/tile", ScriptedResponse::Ok("tile"));
  ForkingListener listener;
  KxUrl handle;
  std::vector<std::string> headers;
  const KxUrl::ErrorCode code = handle.Post(server.Url("/tile"), std::vector<char>{'x'}, listener, headers);
  if (listener.child == 0) EndChild(code != KxUrl::OK && TransferExitGuard::Inside() == 0 ? 0 : 1);
  ASSERT_GT(listener.child, 0);
  const Reaped reaped = Reap(listener.child, listener.forked);
  EXPECT_EQ(code, KxUrl::OK);
  EXPECT_EQ(listener.bytes, "tile");

  ASSERT_TRUE(WIFEXITED(reaped.status)) << reaped.status;
  EXPECT_EQ(WEXITSTATUS(reaped.status), 0) << "the child's count is not 0 once its transfer ended";
  EXPECT_LT(reaped.after.count(), std::chrono::milliseconds(TransferExitGuard::kLongestWait).count());
}

// At the first piece of its answer, waits until the process has begun to
// exit, then forks. The child fetches `url` and says by its exit code
// whether it could, with its gate open and nothing counted inside; the
// parent ends the process with the child's verdict, before the exit handler
// that waits for this transfer gives up.
class ForkWhileExitingListener : public ReadHttpChunkListener {
 public:
  ForkWhileExitingListener(std::string url, std::promise<void>& inside) : m_url(std::move(url)), m_inside(inside) {}

  size_t HandleChunk(char*, size_t length) override {
    m_inside.set_value();
    while (!TransferExitGuard::Closing()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const pid_t child = fork();
    if (child == 0) {
      const bool open = !TransferExitGuard::Closing() && TransferExitGuard::Inside() == 0;
      const Kx::Test::Fetched fetched = Kx::Test::Fetch(m_url);
      _exit(open && fetched.code == KxUrl::OK && fetched.body == "tile" ? 0 : 1);
    }
    int status = 0;
    const bool fetched = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                         WEXITSTATUS(status) == 0;
    _exit(fetched ? 0 : 1);
    return length;
  }

 private:
  const std::string m_url;
  std::promise<void>& m_inside;
};

// Ends in the exit handlers, while a transfer is inside: the process's
// exit code is the forked child's verdict, or 7 when the handlers finished
// without it.
[[noreturn]] void ForkWhileExiting() {
  // Never stopped: the process ends in its exit handlers, its threads running.
  auto* server = new Kx::Tools::TileServer;
  if (!server->Start()) _exit(2);
  server->SetRoute("/tile", ScriptedResponse::Ok("tile"));
  // The server's library makes tables at the first request it reads and
  // frees them among the exit handlers, in the reverse order of their
  // making. Made before the first transfer handle registers the guard's
  // handler, they outlive it, and the server can still read the child's
  // request while that handler waits.
  if (!httplib::Client("127.0.0.1", server->Port()).Get("/tile")) _exit(2);
  std::promise<void> inside;
  std::thread([server, &inside] {
    ForkWhileExitingListener listener(server->Url("/tile"), inside);
    KxUrl handle;
    std::vector<std::string> headers;
    handle.Post(server->Url("/tile"), std::vector<char>{'x'}, listener, headers);
    _exit(3);
  }).detach();
  inside.get_future().wait();
  std::exit(7);
}

// A child forked while its parent is exiting is a process of its own, not
// exiting: its gate is open, and it may fetch.
TEST(TransferExitGuard, AChildForkedWhileItsParentExitsMayStillFetch) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ForkWhileExiting(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
