// The viewing algorithm's frame step for a 1080 x 1920 view at zoom 3 tilted
// to -45 degrees, with every visible tile cached and drawable, as the canvas
// runs it each frame: marking, requests, the road, area and vector render
// sets, the held label set and the label zoom. The second size adds 5,000
// tiles cached off screen whose quad nodes stay in the tree. The walks touch
// only the marked part of the tree, so the ratio of the two should stay near 1.
#include <benchmark/benchmark.h>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "support/CameraManagerFixture.h"
#include "support/ViewingAlgorithmFixture.h"

namespace {

using Kx::math::QuadCoord;

constexpr uint32_t kOffScreenLevel = 14;
constexpr uint32_t kOffScreenRow = 100;  // tiles a row of the off-screen block

struct Harness : Kx::Test::ViewingAlgorithmFixture {
  explicit Harness(uint32_t offScreen) {
    MakeView(3.0f, 0.0, "", 1080, 1920, 400.0f);
    m_cameras->SetDeclinationTestFlg(true);
    m_cameras->SetDeclination3D(-45.0);
    Kx::Test::SettleCamera(*m_cameras);
    m_renderCriteria = {eKxMapLoadedCriteria_Roads, eKxMapLoadedCriteria_Regions,
                        eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions)};
    Step();
    m_factory.Build();
    visibleTiles = m_cache->TilesTotal();

    // Far south-west of the view, each with the path of nodes down to it.
    for (uint32_t i = 0; i < offScreen; ++i) {
      const QuadCoord q(i % kOffScreenRow, i / kOffScreenRow, kOffScreenLevel);
      KxMapTileQuadTree node = Root();
      for (uint32_t level = 1; level <= q.level; ++level) {
        const uint32_t shift = q.level - level;
        const int quadrant = 1 + ((q.x >> shift) & 1) + 2 * ((q.y >> shift) & 1);
        node = node->CreateBranch(static_cast<Kx::math::eQuadrant>(quadrant));
      }
      Cached(q);
    }
    m_factory.Build();

    // Everything has arrived: nothing is requested again.
    for (const auto& entry : m_cache->Tiles()) {
      MakeDrawable(*entry.second, eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions));
      entry.second->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_NotFound);
    }
    Step();
  }

  size_t visibleTiles = 0;
};

void BM_InitForFrame(benchmark::State& state) {
  Harness h(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) h.Step();
  const KxMapRenderSetMap sets = h.m_algorithm->GetRenderSetMap();
  const auto vector = sets.find(eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions));
  state.counters["drawn"] = vector != sets.end() && vector->second ? vector->second->size() : 0;
  state.counters["visible_tiles"] = static_cast<double>(h.visibleTiles);
  state.counters["declination"] = h.m_cameras->GetMasterCamera().GetDeclination();
  state.counters["nodes"] = h.m_algorithm->NodeCount();
  state.counters["cached"] = h.m_cache->TilesTotal();
}
BENCHMARK(BM_InitForFrame)->Arg(0)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
