#include "RenderEngine/Proxy/KxMapNetworkReturns.h"

#include <atomic>
#include <mutex>
#include <set>

#include "foundation/NeverDestroyed.h"

namespace {

// The servers last found without an answer. A handful in practice; past
// this many, more are not noted (their return then waits for the back-off).
constexpr size_t kMostServers = 64;

struct Returns {
  std::atomic<uint64_t> count{0};
  std::mutex mutex;
  std::set<std::string> silent;
};

// Never destroyed: transfers end on worker threads up to the process's end.
Returns& TheReturns() {
  static Kx::Foundation::NeverDestroyed<Returns> returns;
  return returns.Get();
}

// Scheme, user-info, host and port: the text before the path.
std::string ServerOf(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  return url.substr(0, url.find_first_of("/?#", scheme + 3));
}

}  // namespace

uint64_t KxMapNetworkReturns::Count() { return TheReturns().count.load(); }

void KxMapNetworkReturns::NoteNoAnswer(const std::string& url) {
  Returns& returns = TheReturns();
  std::lock_guard<std::mutex> lock(returns.mutex);
  if (returns.silent.size() < kMostServers) returns.silent.insert(ServerOf(url));
}

void KxMapNetworkReturns::NoteAnswer(const std::string& url) {
  Returns& returns = TheReturns();
  std::lock_guard<std::mutex> lock(returns.mutex);
  if (returns.silent.empty() || returns.silent.erase(ServerOf(url)) == 0) return;
  returns.count.fetch_add(1);
}
