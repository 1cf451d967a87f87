// A host may fork while its transfers run and have the child exit. The
// child has none of the parent's transfer threads, so its exit must not
// wait for their transfers to leave libcurl.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "support/HeldAnswers.h"
#include "support/UrlFetch.h"
#include "tileserver/TileServer.h"
#include "url/TransferExitGuard.h"

using Kx::Tools::RecordedRequest;
using Kx::Tools::ScriptedResponse;
using Kx::Url::TransferExitGuard;

namespace {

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
  if (child == 0) {
    const int code = TransferExitGuard::Inside() == 0 ? 0 : 1;
#if defined(__SANITIZE_ADDRESS__)
    // That runtime does not keep its allocator's locks whole across a fork:
    // the leak check at the child's exit can wait for ever on one that a
    // thread of the parent held. There the child leaves at once, and only
    // what it counted is checked.
    _exit(code);
#else
    std::exit(code);
#endif
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const auto exiting =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - forked);
  held.Release();
  EXPECT_EQ(transfer.get(), KxUrl::OK);

  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child counted its parent's transfer as its own";
  // Waiting for that transfer, its exit would have taken the whole wait.
  EXPECT_LT(exiting.count(), std::chrono::milliseconds(TransferExitGuard::kLongestWait).count());
}

}  // namespace
