// sigpipe_left_alone: the process's SIGPIPE disposition is the host's (a JVM
// installs its own handler and checks that it stays), and the HTTP client
// must leave it alone. This host installs a handler of its own and counts
// every change of the disposition made through sigaction or signal, which
// it defines in front of the C library's. Then it loads tiles from the
// loopback tile server through the network proxy, served, refused and
// dropped, and tears the proxy down: once with one proxy, then with four on
// threads of their own, as four engines load at once. Exit 0 when the
// disposition never changed and the handler is still there; 1, with the
// count, when it did; 2 when the run could not be set up.
#include <dlfcn.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/Network/KxNetworkResourceProxy.h"
#include "RenderEngine/Proxy/KxMapResourceData.h"
#include "tileserver/TileServer.h"

namespace {

std::atomic<int> s_changes{0};

void OnPipe(int) {}

}  // namespace

extern "C" int sigaction(int number, const struct sigaction* action, struct sigaction* previous) noexcept {
  using Real = int (*)(int, const struct sigaction*, struct sigaction*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "sigaction"));
  if (number == SIGPIPE && action) ++s_changes;
  return real(number, action, previous);
}

extern "C" sighandler_t signal(int number, sighandler_t handler) noexcept {
  using Real = sighandler_t (*)(int, sighandler_t);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "signal"));
  if (number == SIGPIPE) ++s_changes;
  return real(number, handler);
}

namespace {

// Loads every URL through a proxy of its own, waits for each answer and
// tears the proxy down.
void Load(const std::vector<std::string>& urls) {
  auto proxy = KxNetworkResourceProxy::Create(4);
  std::vector<std::shared_ptr<KxMapResourceData>> requests;
  for (const std::string& url : urls) {
    requests.push_back(std::make_shared<KxMapResourceData>(url));
    proxy->RequestResource(requests.back(), 10);
  }
  for (const auto& request : requests) request->Wait(20000);
}

}  // namespace

int main() {
  // The servers first: the tile server's own handling of the disposition
  // (it puts back what its HTTP library changes) is not the client's.
  Kx::Tools::TileServer up;
  Kx::Tools::TileServer dropping;
  Kx::Tools::TileServer refused;
  if (!up.Start() || !dropping.Start() || !refused.Start()) return 2;
  up.SetRoute("/tile", Kx::Tools::ScriptedResponse::Ok(std::string(20000, 't')));
  if (!dropping.SetOutage(Kx::Tools::TileServer::Outage::Dropping) ||
      !refused.SetOutage(Kx::Tools::TileServer::Outage::Refused))
    return 2;
  struct sigaction own {};
  own.sa_handler = &OnPipe;
  sigemptyset(&own.sa_mask);
  s_changes = 0;
  if (sigaction(SIGPIPE, &own, nullptr) != 0) return 2;
  const int installed = s_changes.exchange(0);
  if (installed != 1) {
    std::fprintf(stderr, "the count does not see sigaction: %d\n", installed);
    return 2;
  }

  std::vector<std::string> urls;
  for (int i = 0; i < 8; ++i) {
    const std::string query = "?n=" + std::to_string(i);
    urls.push_back(up.Url("/tile" + query));
    urls.push_back(up.Url("/missing" + query));
    urls.push_back(dropping.Url("/tile" + query));
    urls.push_back(refused.Url("/tile" + query));
  }

  Load(urls);
  const int oneEngine = s_changes.exchange(0);
  std::vector<std::thread> engines;
  for (int engine = 0; engine < 4; ++engine) engines.emplace_back([&urls] { Load(urls); });
  for (std::thread& engine : engines) engine.join();
  const int fourEngines = s_changes.exchange(0);

  struct sigaction now {};
  sigaction(SIGPIPE, nullptr, &now);
  const bool stillOwn = now.sa_handler == &OnPipe;
  std::printf("SIGPIPE disposition changes: %d with one proxy, %d with four; the host's handler %s\n", oneEngine,
              fourEngines, stillOwn ? "is still there" : "is gone");
  return oneEngine == 0 && fourEngines == 0 && stillOwn ? 0 : 1;
}
