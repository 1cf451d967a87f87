#pragma once
// A process of the app (the app, its widget, a prefetch service) on a cache
// folder: a copy of the test process with the folder's cache "cache.db" and
// a resource proxy of its own over it, doing what the test tells it, one
// answer a command:
//   "ask <url>"     asks through the proxy and waits: "<result> <bytes>",
//                   the result "complete", "not found" or "fail";
//   "send <url>"    asks without waiting: "sent"; "wait <url>" then waits
//                   for that answer, as "ask" does;
//   "status <url>"  the cache's status of it, as written ("is in store");
//   "find <url>"    the cache's find: "<status> <bytes>";
//   "store <name>"  stores bytes of its name without expiry: "kept" or
//                   "not kept";
//   "capacity <n>"  sets the cache's entry capacity: "set";
//   "log <text>"    how many lines the process logged holding <text>;
//   "start hidden" / "start shown"  whether this process is told which
//                   start of the device its device clock counts from: "set";
//   "quit"          ends the process (Quit).
// Made with the clocks of the test process (FakeTime), which it shares.
// Fork it before the test process starts threads (a server).
#include <memory>
#include <string>

#include "support/ForkedChild.h"

namespace Kx {
namespace Test {

class CacheApp {
 public:
  explicit CacheApp(const std::string& folder);
  CacheApp(const CacheApp&) = delete;
  CacheApp& operator=(const CacheApp&) = delete;

  // The answer to `command`, or "no answer".
  std::string Ask(const std::string& command);
  // Ends the process as an app ends, its cache closed: whether it did.
  bool Quit();
  // Kills the process, as the system kills an app in the background.
  void Kill();

 private:
  std::unique_ptr<ForkedChild> m_process;
};

}  // namespace Test
}  // namespace Kx
