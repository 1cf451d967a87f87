// The tile cache over null data sources: look-ups that hit and misses that
// create and request a tile, the per-frame pruning walk over 1,000 and
// 10,000 tiles with no, few and many deletion candidates, and burying a
// cache. Pruning visits every tile each frame, so its time per tile should
// stay flat as the cache grows.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"
#include "RenderEngine/Engine/KxMapGraveyard.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileBuilder.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Engine/KxMapTileFactory.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"

namespace {

using Kx::math::QuadCoord;

constexpr uint32_t kLevel = 14;
constexpr uint32_t kSide = 128;  // tiles a row of the cached square
constexpr uint64_t kFrame = 1000;
constexpr uint64_t kMinFrames = 10;
constexpr uint64_t kTimeout = 300;

// A cache of one view configuration behind null data sources.
struct Harness {
  Harness()
      : conf(std::make_shared<KxMapConf>(configs_default_view_json)),
        styles(std::make_shared<KxMapStyleParamsFactory>(conf)),
        factory(noDevice, std::make_shared<NullProxyFactory>(), std::make_shared<KxMapTileBuilder::RenderPackageQueue>(),
                nullptr, nullptr, 256u, -1.0, BoundingBoxDisplayConfig()),
        graveyard(std::make_shared<KxMapGraveyard>()),
        cache(factory, graveyard, conf, nullptr) {}

  static QuadCoord Coord(size_t i) { return QuadCoord(uint32_t(i % kSide), uint32_t(i / kSide), kLevel); }

  // Fills the cache with `count` tiles and empties the builder's queue.
  void Fill(size_t count) {
    for (size_t i = 0; i < count; ++i) cache.GetAndLoad(0, Coord(i), styles, 0);
    factory.Build();
  }
  // Drops every tile and what the builder queued for them.
  void Empty() {
    cache.BuryTiles();
    factory.Build();
    graveyard->ReleaseAll();
  }

  std::shared_ptr<Kx::Graphics::RenderInterface> noDevice;
  std::shared_ptr<KxMapConf> conf;
  std::shared_ptr<KxMapStyleParamsFactory> styles;
  KxMapTileFactory factory;
  std::shared_ptr<KxMapGraveyard> graveyard;
  KxMapTileCache cache;
};

void BM_GetAndLoadHit(benchmark::State& state) {
  Harness h;
  h.Fill(10000);
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(h.cache.GetAndLoad(kFrame, Harness::Coord(next), h.styles, 0));
    next = (next + 7919) % 10000;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetAndLoadHit);

// Each miss creates a tile and queues its first request.
void BM_GetAndLoadMiss(benchmark::State& state) {
  constexpr size_t kBatch = 4096;
  Harness h;
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(h.cache.GetAndLoad(kFrame, Harness::Coord(next), h.styles, 0));
    if (++next == kBatch) {
      state.PauseTiming();
      h.Empty();
      next = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetAndLoadMiss);

enum eCandidates { eCandidates_None, eCandidates_Few, eCandidates_Many };

// One frame's pruning of a full cache that deletes nothing, so that every
// frame walks the same tiles: with no candidates every tile is in view and
// drawn; with few, one tile in a hundred is out of view and long unseen in a
// cache over budget; with many, all are.
void BM_PruneTiles(benchmark::State& state) {
  const size_t tiles = size_t(state.range(0));
  const auto candidates = eCandidates(state.range(1));
  Harness h;
  h.Fill(tiles);
  auto root = std::make_shared<KxMapTileQuadNode>();
  for (size_t i = 0; i < tiles; ++i) {
    const QuadCoord qc = Harness::Coord(i);
    KxMapTileQuadTree node = root;
    for (uint32_t level = 1; level <= kLevel; ++level) {
      const uint32_t shift = kLevel - level;
      node = node->CreateBranch(Kx::math::eQuadrant(1 + ((qc.x >> shift) & 1) + 2 * ((qc.y >> shift) & 1)));
    }
    const bool candidate = candidates == eCandidates_Many || (candidates == eCandidates_Few && i % 100 == 0);
    if (!candidate) node->MarkVisible(KxMapTileQuadNode::eCameraVisibility_Master);
    h.cache.Get(qc)->SetFrameRendered(candidate ? 0 : kFrame - 1);
  }
  const uint32_t maxTiles = candidates == eCandidates_None ? uint32_t(tiles) : 0;
  for (auto _ : state) {
    h.cache.PruneTiles(maxTiles, 1u << 30, kFrame, kMinFrames, kTimeout, root, 0);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(tiles));
  state.counters["ns_per_tile"] = benchmark::Counter(double(tiles) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PruneTiles)
    ->ArgsProduct({{1000, 10000}, {eCandidates_None, eCandidates_Few, eCandidates_Many}})
    ->Unit(benchmark::kMicrosecond);

void BM_BuryTiles(benchmark::State& state) {
  const size_t tiles = size_t(state.range(0));
  Harness h;
  for (auto _ : state) {
    state.PauseTiming();
    h.Fill(tiles);
    state.ResumeTiming();
    h.cache.BuryTiles();
    state.PauseTiming();
    h.factory.Build();
    h.graveyard->ReleaseAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(tiles));
}
BENCHMARK(BM_BuryTiles)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
