// 16 KB bodies from the loopback tile server through the network proxy, in
// requests per second: 1, 4 and 16 requests of as many names in flight on
// one request source, 16 spread over four sources, 16 requests of one name
// (one download answers them all), and one KxUrl fetching one body after
// another as the baseline. With handles and kept connections reused and no
// lock held during a download, 4 in flight on one source run near 4 times 1
// (the pool has 4 threads); a ratio near 1 means something serialises the
// downloads.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "GenericProxy/Network/KxNetworkResourceProxy.h"
#include "RenderEngine/Proxy/KxMapResourceData.h"
#include "tileserver/TileServer.h"
#include "url/KxUrl.h"

namespace {

const char* const kSources[] = {"vector", "traffic", "raster", "Landmarks"};

const std::string& BaseUrl() {
  static const std::string url = [] {
    static Kx::Tools::TileServer server;
    server.Start();
    server.SetRoute("/tile", Kx::Tools::ScriptedResponse::Ok(std::string(16 * 1024, 't')));
    return server.Url("/tile");
  }();
  return url;
}

// The tile under a name of its own for each `name`.
std::string TileUrl(int name = 0) { return BaseUrl() + "?n=" + std::to_string(name); }

// Queues `count` requests over `sources` request sources, of as many names
// or all of one, and waits for all.
bool FetchBatch(KxNetworkResourceProxy& proxy, int count, int sources, bool oneName = false) {
  std::vector<std::shared_ptr<KxMapResourceData>> requests;
  for (int i = 0; i < count; ++i) {
    requests.push_back(std::make_shared<KxMapResourceData>(TileUrl(oneName ? 0 : i)));
    requests.back()->SetRequestSource(kSources[i % sources]);
    proxy.RequestResource(requests.back(), 10);
  }
  bool ok = true;
  for (const auto& request : requests) ok = request->Wait(10000) == eKxMapRequestResult_Complete && ok;
  return ok;
}

void BM_NetworkProxy(benchmark::State& state) {
  const int inFlight = static_cast<int>(state.range(0));
  const int sources = static_cast<int>(state.range(1));
  const bool oneName = state.range(2) != 0;
  const auto proxy = KxNetworkResourceProxy::Create(4);
  // Pools, handles and connections exist before the timing starts.
  if (!FetchBatch(*proxy, 4 * sources, sources)) state.SkipWithError("warm-up failed");
  for (auto _ : state) {
    if (!FetchBatch(*proxy, inFlight, sources, oneName)) {
      state.SkipWithError("a request did not complete");
      break;
    }
  }
  state.counters["requests/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * inFlight, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NetworkProxy)
    ->ArgNames({"inFlight", "sources", "oneName"})
    ->Args({1, 1, 0})
    ->Args({4, 1, 0})
    ->Args({16, 1, 0})
    ->Args({16, 4, 0})
    ->Args({16, 1, 1})
    ->UseRealTime();

void BM_SingleKxUrl(benchmark::State& state) {
  KxUrl url;
  std::vector<char> body;
  std::vector<std::string> headers;
  for (auto _ : state) {
    body.clear();
    headers.clear();
    if (url.Get(TileUrl(), body, headers) != KxUrl::OK) {
      state.SkipWithError("fetch failed");
      break;
    }
  }
  state.counters["requests/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SingleKxUrl)->UseRealTime();

}  // namespace
