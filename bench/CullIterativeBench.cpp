// One frame of the iterative cull system's Update over N point labels spread
// on 16 tiles of a road render set, with the built-in budgets (20 re-tests
// and 100 candidate tests a second) and dt 1/60. The budgets cap the tests,
// so the rest (harvest, matrix and transition update, instructions) should
// grow linearly: t(4000) / t(2000) near 2.
//
// And one frame over a fleet of N host icons of one super group, grouped
// afresh every frame, their group icons delivered as the builder delivers
// them: the grouping meets each member's neighbours only, so it too should
// grow near linearly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/KxMapPickableGroupIcon.h"
#include "RenderEngine/Config/KxMapGroupIconParams.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Culling/KxMapCullRenderInstructions.h"
#include "RenderEngine/Culling/KxMapIterativeCullSystem.h"
#include "support/CameraManagerFixture.h"
#include "support/GroupIconDelivery.h"
#include "support/TestTiles.h"

namespace {

// Bounds already in normalised device coordinates, whatever the camera.
class ScreenLabel : public KxMapCullObject {
 public:
  using KxMapCullObject::KxMapCullObject;
  Kx::math::Matrix<float> ViewMatrix(const KxMapCamera&) const override { return Kx::math::Matrix<float>(); }
  Kx::math::Matrix<float> ProjectionMatrix(const KxMapCamera&) const override { return Kx::math::Matrix<float>(); }
};

constexpr int kTiles = 16;

void BM_IterativeCullFrame(benchmark::State& state) {
  const int labels = static_cast<int>(state.range(0));
  const auto conf = Kx::Test::MakeViewConf();
  std::shared_ptr<KxMapCameraManager> cameras(Kx::Test::MakeCameraManager(conf).release());
  const ViewShowConfig show(conf);
  Kx::Test::TestTiles tiles;
  auto roadSet = std::make_shared<KxMapRenderSet>();
  for (int t = 0; t < kTiles; ++t) {
    const Kx::math::QuadCoord qc(uint32_t(t % 4), uint32_t(t / 4), 12u);
    (*roadSet)[qc] = std::make_pair(tiles.Make(qc), std::make_shared<std::list<RenderInstruction>>());
  }
  int i = 0;
  for (auto& entry : *roadSet) {
    for (int k = 0; k < labels / kTiles; ++k, ++i) {
      // Labels 0.08 x 0.03 on a grid across the screen, overlapping some.
      const float x = -1.0f + 2.0f * float((i * 37) % 97) / 97.0f;
      const float y = -1.0f + 2.0f * float((i * 53) % 89) / 89.0f;
      auto object = std::make_shared<ScreenLabel>(Kx::math::Point3<double>(), std::make_shared<KxMapCullPriority>(i % 7),
                                                  "point_labels", nullptr);
      object->AddRect(Kx::math::OrientedBoundingRect<float>(Kx::math::Point<3, float>(x, y, 0),
                                                            Kx::math::Point<3, float>(x + 0.08f, y + 0.03f, 0)));
      object->SetTileSpecific(entry.first);
      object->SetTransitionDuration(0.25f);
      entry.second.first->AddPointLabelCullObject(object);
    }
  }
  KxMapIterativeCullSystem system(conf, cameras, nullptr, nullptr);
  const KxMapAnnotationModelLayers models;
  const KxMapAnnotationBillboardLabelLayers billboards;
  auto frame = [&] {
    return system.Update(show, roadSet, nullptr, nullptr, nullptr, 1.0f / 60.0f, true, true, models, billboards,
                         eKxMapLoadedCriteria_Roads);
  };
  // Some seconds in, with a good share of the labels shown.
  for (int f = 0; f < 600; ++f) frame();
  for (auto _ : state) benchmark::DoNotOptimize(frame());
  state.counters["shown"] = double(system.GetVisibleObjectList()->count());
  state.counters["objects"] = double(system.SystemObjectMap().size());
}
BENCHMARK(BM_IterativeCullFrame)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);

// A group's icon as tall and wide as a vehicle, on its lead.
class FleetCullSystem : public KxMapIterativeCullSystem {
 public:
  using KxMapIterativeCullSystem::KxMapIterativeCullSystem;
  std::shared_ptr<KxMapCullObject> MakeGroupObject(const std::shared_ptr<KxMapGroupIconParams>& params,
                                                   const KxMapCullObject& lead) const override {
    auto icon = std::make_shared<ScreenLabel>(Kx::math::Point3<double>(), std::make_shared<KxMapCullPriority>(21.0f),
                                              "traffic_annotation_group", nullptr);
    icon->AddRect(lead.RawRectBounds().front());
    icon->SetIsGroupOf(params);
    icon->SetPickable(std::make_shared<KxMapPickableGroupIcon>());
    return icon;
  }
};

void BM_IterativeCullFleetFrame(benchmark::State& state) {
  const int vehicles = static_cast<int>(state.range(0));
  const auto conf = Kx::Test::MakeViewConf();
  std::shared_ptr<KxMapCameraManager> cameras(Kx::Test::MakeCameraManager(conf).release());
  const ViewShowConfig show(conf);
  Kx::Test::TestTiles tiles;
  auto roadSet = std::make_shared<KxMapRenderSet>();
  const Kx::math::QuadCoord qc(0u, 0u, 12u);
  (*roadSet)[qc] = std::make_pair(tiles.Make(qc), std::make_shared<std::list<RenderInstruction>>());
  FleetCullSystem system(conf, cameras, nullptr, nullptr);
  const auto params = std::make_shared<KxMapGroupIconParams>(conf, "traffic_annotation_group");
  // Vehicles 0.07 x 0.04 across the screen, as many to a square as 100 in a
  // phone's 200 x 120 px box.
  std::mt19937 random(165);
  std::uniform_real_distribution<float> place(-1.0f, 1.0f);
  const float side = std::sqrt(float(vehicles) / 100.0f) * 0.6f;
  for (int i = 0; i < vehicles; ++i) {
    const float x = place(random) * std::min(side, 0.95f), y = place(random) * std::min(side, 0.95f);
    auto vehicle = std::make_shared<ScreenLabel>(Kx::math::Point3<double>(), std::make_shared<KxMapCullPriority>(20.0f),
                                                 "traffic_annotation", nullptr);
    vehicle->AddRect(Kx::math::OrientedBoundingRect<float>(Kx::math::Point<3, float>(x - 0.035f, y - 0.02f, 0),
                                                           Kx::math::Point<3, float>(x + 0.035f, y + 0.02f, 0)));
    vehicle->SetSuperGroupParams(params);
    vehicle->SetImmunityEnabled(true);
    vehicle->SetPickable(std::make_shared<IKxMapEngine::Pickable>(i + 1));
    system.AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(vehicle));
  }
  const KxMapAnnotationModelLayers models;
  const KxMapAnnotationBillboardLabelLayers billboards;
  auto frame = [&] {
    auto instructions = system.Update(show, roadSet, nullptr, nullptr, nullptr, 1.0f / 60.0f, true, true, models,
                                      billboards, eKxMapLoadedCriteria_Roads);
    Kx::Test::DeliverGroupIcons(system);
    return instructions;
  };
  for (int f = 0; f < 600; ++f) frame();
  for (auto _ : state) benchmark::DoNotOptimize(frame());
  double groups = 0;
  for (const auto& shown : *system.GetVisibleObjectList()) groups += shown->CullObjectModel()->IsGroupOf() ? 1 : 0;
  state.counters["groups"] = groups;
  state.counters["shown"] = double(system.GetVisibleObjectList()->count());
}
BENCHMARK(BM_IterativeCullFleetFrame)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMicrosecond);

}  // namespace
