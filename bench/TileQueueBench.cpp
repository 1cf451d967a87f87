// The tile builder's request queue with many tiles queued: each push and pop
// is one map look-up, so the time per operation should grow with
// log(queued), not with the count.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileBuilderQueue.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"

namespace {

constexpr uint32_t kLevel = 12;      // 4096 x 4096 tiles
constexpr uint32_t kColumns = 2048;  // the even columns hold the queued tiles
constexpr uint32_t kSpare = 1024;    // tiles pushed and popped on top

std::shared_ptr<KxMapTile> MakeTile(uint32_t x, uint32_t y) {
  static const auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
  static const auto styles = std::make_shared<KxMapStyleParamsFactory>(conf);
  static const auto routes = std::make_shared<KxMapTileRouteProxy>(conf, 256);
  return std::make_shared<KxMapTile>(KxMapTileId(Kx::math::QuadCoord(x, y, kLevel), 256),
                                     std::weak_ptr<Kx::Graphics::RenderInterface>(), conf, styles, routes,
                                     std::nullopt);
}

// The queued tiles, in even columns, made once and shared by the runs.
const std::vector<std::shared_ptr<KxMapTile> >& Queued(size_t count) {
  static std::vector<std::shared_ptr<KxMapTile> > tiles;
  for (size_t i = tiles.size(); i < count; ++i) tiles.push_back(MakeTile(2 * uint32_t(i % kColumns), uint32_t(i / kColumns)));
  return tiles;
}

// A view's worth of neighbouring tiles, 32 x 32 in odd columns, so that in
// the look-up order they fall between queued tiles: each push and pop
// descends the whole tree. Made together, as the viewing algorithm makes the
// tiles it requests.
const std::vector<std::shared_ptr<KxMapTile> >& Spare() {
  static std::vector<std::shared_ptr<KxMapTile> > tiles;
  for (uint32_t i = uint32_t(tiles.size()); i < kSpare; ++i) tiles.push_back(MakeTile(2 * (500 + i % 32) + 1, i / 32));
  return tiles;
}

// With `queued` tiles waiting, a request of one more tile and the pop that
// takes it out again.
void BM_PushRequestAndPop(benchmark::State& state) {
  const size_t queued = size_t(state.range(0));
  const auto& tiles = Queued(queued);
  const auto& spare = Spare();
  KxMapTileBuilderQueue queue;
  for (size_t i = 0; i < queued; ++i) queue.PushRequest(tiles[i], 0x1);
  size_t next = 0;
  for (auto _ : state) {
    queue.PushRequest(spare[next], 0x2);
    benchmark::DoNotOptimize(queue.Pop());
    next = (next + 1) % kSpare;
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_PushRequestAndPop)->Arg(1000)->Arg(100000);

}  // namespace
