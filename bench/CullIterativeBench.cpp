// One frame of the iterative cull system's Update over N point labels spread
// on 16 tiles of a road render set, with the built-in budgets (20 re-tests
// and 100 candidate tests a second) and dt 1/60. The budgets cap the tests,
// so the rest (harvest, matrix and transition update, instructions) should
// grow linearly: t(4000) / t(2000) near 2.
//
// And the fleets, depots and pins below.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/KxMapPickableGroupIcon.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapGroupIconParams.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Culling/KxMapCullRenderInstructions.h"
#include "RenderEngine/Culling/KxMapIterativeCullSystem.h"
#include "support/CameraManagerFixture.h"
#include "support/GroupIconDelivery.h"
#include "support/ProcessUsage.h"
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

// A vehicle or group icon that stands where its position says: x and y in
// normalised device coordinates, its bounds around that point.
class PlacedLabel : public KxMapCullObject {
 public:
  using KxMapCullObject::KxMapCullObject;
  Kx::math::Matrix<float> ViewMatrix(const KxMapCamera&) const override {
    const auto at = GetPositionDM5();
    return Kx::math::Matrix<float>(Kx::math::Vec<3, float>(float(at[0]), float(at[1]), 0.0f));
  }
  Kx::math::Matrix<float> ProjectionMatrix(const KxMapCamera&) const override { return Kx::math::Matrix<float>(); }
};

// A group's icon as tall and wide as a vehicle, on its lead.
class FleetCullSystem : public KxMapIterativeCullSystem {
 public:
  using KxMapIterativeCullSystem::KxMapIterativeCullSystem;
  std::shared_ptr<KxMapCullObject> MakeGroupObject(const std::shared_ptr<KxMapGroupIconParams>& params,
                                                   const KxMapCullObject& lead) const override {
    auto icon = std::make_shared<PlacedLabel>(lead.GetPositionDM5(), std::make_shared<KxMapCullPriority>(21.0f),
                                              "traffic_annotation_group", nullptr);
    icon->AddRect(lead.RawRectBounds().front());
    icon->SetIsGroupOf(params);
    icon->SetPickable(std::make_shared<KxMapPickableGroupIcon>());
    return icon;
  }
};

// The placement's CPU time of each frame measured: its median and its
// 99th percentile, in milliseconds.
void ReportFrames(benchmark::State& state, std::vector<double> frames) {
  if (frames.empty()) return;
  std::sort(frames.begin(), frames.end());
  state.counters["p50_ms"] = frames[frames.size() / 2];
  state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
  state.counters["max_ms"] = frames.back();
}

// One frame over a fleet of N host icons of one super group (the first
// argument), grouped afresh every frame, their group icons delivered as
// the builder delivers them. Vehicles 0.07 x 0.04 across the screen, as
// many to a square as 100 in a phone's 200 x 120 px box: still (second
// argument 0), or each driving about 1 px a frame in a direction of its
// own, turning back at the square's edge (1); with the view's 3-D text,
// and so group icons, shown (third argument 1) or not (0). The grouping
// meets each member's neighbours only, and a test each shown object that
// may overlap it, so a frame grows near linearly with the fleet, and a
// moving fleet costs about what a still one does. Counters: the
// placement's CPU per frame, median (p50_ms), 99th percentile (p99_ms) and
// most (max_ms), over the frames measured.
// Frames of N vehicles in a square of `side` about the middle, each frame
// timed: see below.
void RunFleet(benchmark::State& state, int vehicles, bool moving, bool text3D, float side) {
  const auto conf = Kx::Test::MakeViewConf();
  if (!text3D) conf->SetParam<bool>("view.defaults.show_3d_text", false);
  std::shared_ptr<KxMapCameraManager> cameras(Kx::Test::MakeCameraManager(conf).release());
  const ViewShowConfig show(conf);
  Kx::Test::TestTiles tiles;
  auto roadSet = std::make_shared<KxMapRenderSet>();
  const Kx::math::QuadCoord qc(0u, 0u, 12u);
  (*roadSet)[qc] = std::make_pair(tiles.Make(qc), std::make_shared<std::list<RenderInstruction>>());
  FleetCullSystem system(conf, cameras, nullptr, nullptr);
  const auto params = std::make_shared<KxMapGroupIconParams>(conf, "traffic_annotation_group");
  std::mt19937 random(165);
  std::uniform_real_distribution<float> place(-1.0f, 1.0f);
  struct Vehicle {
    std::shared_ptr<KxMapCullObject> object;
    float dx, dy;
  };
  std::vector<Vehicle> fleet;
  // About a pixel of a 480 px wide view a frame.
  constexpr float kStep = 2.0f / 480.0f;
  for (int i = 0; i < vehicles; ++i) {
    const float x = place(random) * side, y = place(random) * side;
    auto vehicle = std::make_shared<PlacedLabel>(Kx::math::Point3<double>(x, y, 0.0),
                                                 std::make_shared<KxMapCullPriority>(20.0f), "traffic_annotation",
                                                 nullptr);
    vehicle->AddRect(Kx::math::OrientedBoundingRect<float>(Kx::math::Point<3, float>(-0.035f, -0.02f, 0),
                                                           Kx::math::Point<3, float>(0.035f, 0.02f, 0)));
    vehicle->SetSuperGroupParams(params);
    vehicle->SetImmunityEnabled(true);
    vehicle->SetPickable(std::make_shared<IKxMapEngine::Pickable>(i + 1));
    system.AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(vehicle));
    const float heading = 6.2831853f * float(i) / float(vehicles);
    fleet.push_back({vehicle, kStep * std::cos(heading), kStep * std::sin(heading)});
  }
  const auto drive = [&] {
    for (Vehicle& vehicle : fleet) {
      auto at = vehicle.object->GetPositionDM5();
      if (std::fabs(at[0] + vehicle.dx) > side) vehicle.dx = -vehicle.dx;
      if (std::fabs(at[1] + vehicle.dy) > side) vehicle.dy = -vehicle.dy;
      vehicle.object->SetPositionDM5(Kx::math::Point3<double>(at[0] + vehicle.dx, at[1] + vehicle.dy, 0.0));
    }
  };
  const KxMapAnnotationModelLayers models;
  const KxMapAnnotationBillboardLabelLayers billboards;
  auto frame = [&] {
    auto instructions = system.Update(show, roadSet, nullptr, nullptr, nullptr, 1.0f / 60.0f, true, true, models,
                                      billboards, eKxMapLoadedCriteria_Roads);
    Kx::Test::DeliverGroupIcons(system);
    return instructions;
  };
  for (int f = 0; f < 600; ++f) {
    if (moving) drive();
    frame();
  }
  std::vector<double> frames;
  for (auto _ : state) {
    // The host moves its vehicles between frames: not the placement's time.
    state.PauseTiming();
    if (moving) drive();
    state.ResumeTiming();
    const double start = Kx::Test::ThreadCpuMs();
    benchmark::DoNotOptimize(frame());
    frames.push_back(Kx::Test::ThreadCpuMs() - start);
  }
  ReportFrames(state, frames);
  double groups = 0;
  for (const auto& shown : *system.GetVisibleObjectList()) groups += shown->CullObjectModel()->IsGroupOf() ? 1 : 0;
  state.counters["groups"] = groups;
  state.counters["shown"] = double(system.GetVisibleObjectList()->count());
}

void BM_IterativeCullFleetFrame(benchmark::State& state) {
  const int vehicles = static_cast<int>(state.range(0));
  RunFleet(state, vehicles, state.range(1) != 0, state.range(2) != 0,
           std::min(std::sqrt(float(vehicles) / 100.0f) * 0.6f, 0.95f));
}
BENCHMARK(BM_IterativeCullFleetFrame)
    ->ArgNames({"vehicles", "moving", "text3d"})
    ->Args({100, 0, 1})
    ->Args({400, 0, 1})
    ->Args({400, 1, 1})
    ->Args({1600, 0, 1})
    ->Args({1600, 1, 1})
    ->Args({5000, 0, 1})
    ->Args({5000, 1, 1})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

// A depot: N vehicles of one super group parked together in a box a
// quarter of the screen wide, the view's 3-D text (and so its group
// icons) off, so that no group forms and the vehicles contest their places
// one with another. Grouping stays linear in the vehicles whatever the
// view draws: t(1000) / t(250) near 4.
void BM_IterativeCullDepotFrame(benchmark::State& state) {
  RunFleet(state, static_cast<int>(state.range(0)), false, false, 0.25f);
}
BENCHMARK(BM_IterativeCullDepotFrame)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

// N pins of 16 px (0.067 x 0.1 of a 480 x 320 view) on a grid across the
// view and around it, on a still map; once the placement has settled, one
// pin moves 30 px each frame measured, back and forth, and the frame is
// made as the view makes the first one after a change: the update, what
// the view reads of the placement, then the tests it owes, made at once
// (MakeOwedTests). A change re-tests only
// what may overlap what it touches, so such a frame costs about a still
// one: counters as above, and still_ms, the median of still frames.
void BM_IterativeCullPinMoved(benchmark::State& state) {
  const int pins = static_cast<int>(state.range(0));
  const auto conf = Kx::Test::MakeViewConf();
  std::shared_ptr<KxMapCameraManager> cameras(Kx::Test::MakeCameraManager(conf).release());
  const ViewShowConfig show(conf);
  Kx::Test::TestTiles tiles;
  auto roadSet = std::make_shared<KxMapRenderSet>();
  const Kx::math::QuadCoord qc(0u, 0u, 12u);
  (*roadSet)[qc] = std::make_pair(tiles.Make(qc), std::make_shared<std::list<RenderInstruction>>());
  KxMapIterativeCullSystem system(conf, cameras, nullptr, nullptr);
  const int columns = int(std::ceil(std::sqrt(double(pins))));
  std::vector<std::shared_ptr<KxMapCullObject>> placed;
  for (int i = 0; i < pins; ++i) {
    // 1.5 times the view across, as a fleet app's pins around the map.
    const double x = -1.5 + 3.0 * (i % columns + 0.5) / columns, y = -1.5 + 3.0 * (i / columns + 0.5) / columns;
    auto pin = std::make_shared<PlacedLabel>(Kx::math::Point3<double>(x, y, 0.0),
                                             std::make_shared<KxMapCullPriority>(10.0f), "poi_annotations", nullptr);
    pin->AddRect(Kx::math::OrientedBoundingRect<float>(Kx::math::Point<3, float>(-0.033f, -0.05f, 0),
                                                       Kx::math::Point<3, float>(0.033f, 0.05f, 0)));
    pin->SetImmunityEnabled(true);
    pin->SetPickable(std::make_shared<IKxMapEngine::Pickable>(i + 1));
    system.AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(pin));
    placed.push_back(pin);
  }
  const KxMapAnnotationModelLayers models;
  const KxMapAnnotationBillboardLabelLayers billboards;
  // A frame as the view makes it: the update, then what the view reads of
  // the placement to judge the scene complete.
  auto update = [&] {
    auto instructions = system.Update(show, roadSet, nullptr, nullptr, nullptr, 1.0f / 60.0f, true, true, models,
                                      billboards, eKxMapLoadedCriteria_Roads);
    benchmark::DoNotOptimize(system.GetPlacement());
    benchmark::DoNotOptimize(system.GetProgress());
    return instructions;
  };
  // At rest, everything tested, as a view at rest makes the owed tests
  // again after each frame they changed, until they change nothing.
  for (int f = 0; f < 60; ++f) update();
  for (int round = 0; round < 20 && system.MakeOwedTests() == 0; ++round) update();
  for (int f = 0; f < 60; ++f) update();
  std::vector<double> still;
  for (int f = 0; f < 100; ++f) {
    const double start = Kx::Test::ThreadCpuMs();
    benchmark::DoNotOptimize(update());
    still.push_back(Kx::Test::ThreadCpuMs() - start);
  }
  // The pin in the middle of the view, moved 30 px across and back.
  const auto& moved = placed[size_t(columns / 2 * columns + columns / 2)];
  const double step = 30.0 * 2.0 / 480.0;
  double sign = 1.0;
  std::vector<double> frames;
  for (auto _ : state) {
    state.PauseTiming();
    const auto at = moved->GetPositionDM5();
    moved->SetPositionDM5(Kx::math::Point3<double>(at[0] + sign * step, at[1], 0.0));
    sign = -sign;
    state.ResumeTiming();
    const double start = Kx::Test::ThreadCpuMs();
    benchmark::DoNotOptimize(update());
    benchmark::DoNotOptimize(system.MakeOwedTests());
    frames.push_back(Kx::Test::ThreadCpuMs() - start);
  }
  ReportFrames(state, frames);
  std::sort(still.begin(), still.end());
  state.counters["still_ms"] = still[still.size() / 2];
  state.counters["shown"] = double(system.GetVisibleObjectList()->count());
}
BENCHMARK(BM_IterativeCullPinMoved)->Arg(1000)->Arg(10000)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
