// Cost of answering the route requests of the level-15 tiles along a route
// of 10,000 points: the first pass over a fresh quad tree cuts the nodes on
// the way down and smooths each tile's pieces; a second pass over the same
// tiles finds every node built and every smoothing decided, and only copies
// points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Overlays/KxMapRoute.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "RenderEngine/Proxy/KxMapTileRouteData.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"

namespace {

constexpr uint32_t kBaseTileSize = 256;
constexpr uint32_t kLevel = 15;
constexpr int kPoints = 10000;

// Counts what it is given and drops it.
class CountingRequest : public KxMapTileRouteData {
 public:
  explicit CountingRequest(const KxMapTileId& id) : m_id(id) {}
  const KxMapTileId& GetTileId() const override { return m_id; }
  void SetEdges(const std::string&, const KxMapRouteEdgesPtr& routeEdges) override { edges += routeEdges->size(); }
  void SetRequestResult(eKxMapRequestResult) override {}

  size_t edges = 0;

 private:
  KxMapTileId m_id;
};

// A drive of 10,000 points about 25 m apart, winding gently, and the
// level-15 tiles its points lie in.
struct Drive {
  Drive() {
    auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
    auto styles = std::make_shared<KxMapStyleParamsFactory>(conf);
    proxy = std::make_shared<KxMapTileRouteProxy>(conf, kBaseTileSize);

    auto edges = std::make_shared<KxMapRouteEdges>();
    edges->emplace_back("route.default");
    double x = 17000000.0, y = 11000000.0, heading = 0.3;
    std::set<std::pair<uint32_t, uint32_t>> cells;
    for (int i = 0; i < kPoints; ++i) {
      heading += 0.05 * std::sin(i * 0.013) + 0.02 * std::sin(i * 0.171);
      x += 20.0 * std::cos(heading);
      y += 20.0 * std::sin(heading);
      edges->back().points->emplace_back(x, y, 0.0, static_cast<float>(i));
      cells.emplace(static_cast<uint32_t>(x) >> (25 - kLevel), static_cast<uint32_t>(y) >> (25 - kLevel));
    }
    for (const auto& cell : cells)
      tiles.emplace_back(Kx::math::QuadCoord(cell.first, cell.second, kLevel), kBaseTileSize);

    m_styles = styles;
    m_edges = edges;
    AddRoute();
  }

  // The drive handed over anew: a route the proxy has no tree for.
  void AddRoute() const {
    const Kx::math::Point3<double> start = m_edges->front().points->front();
    const Kx::math::Point3<double> finish = m_edges->front().points->back();
    proxy->AddRoute(std::make_shared<KxMapRoute>(nullptr, m_styles, "drive",
                                                 m_styles->GetArrowParams("route_arrows.default"), m_edges,
                                                 std::make_shared<std::vector<KxMapRoute::Segment>>(),
                                                 std::make_shared<std::vector<uint32_t>>(), start, finish));
  }

  // Requests every tile once; the number of edges handed out.
  size_t Pass() const {
    size_t edges = 0;
    for (const KxMapTileId& id : tiles) {
      auto request = std::make_shared<CountingRequest>(id);
      proxy->RequestTile(request);
      edges += request->edges;
    }
    return edges;
  }

  std::shared_ptr<KxMapTileRouteProxy> proxy;
  std::vector<KxMapTileId> tiles;

 private:
  std::shared_ptr<KxMapStyleParamsFactory> m_styles;
  KxMapRouteEdgesPtr m_edges;
};

void BM_RouteTilesFirstPass(benchmark::State& state) {
  Drive drive;
  for (auto _ : state) {
    // A fresh tree: the route comes again, and the next request builds
    // its root.
    state.PauseTiming();
    drive.AddRoute();
    state.ResumeTiming();
    benchmark::DoNotOptimize(drive.Pass());
  }
  state.counters["tiles"] = static_cast<double>(drive.tiles.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(drive.tiles.size()));
}
BENCHMARK(BM_RouteTilesFirstPass)->Unit(benchmark::kMillisecond);

void BM_RouteTilesSecondPass(benchmark::State& state) {
  Drive drive;
  drive.proxy->CompleteRoute();
  drive.Pass();
  for (auto _ : state) benchmark::DoNotOptimize(drive.Pass());
  state.counters["tiles"] = static_cast<double>(drive.tiles.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(drive.tiles.size()));
}
BENCHMARK(BM_RouteTilesSecondPass)->Unit(benchmark::kMillisecond);

}  // namespace
