// One frame's admission of N flat labels by the spatial-index cull system's
// TryAdd into a fresh quad tree, beside the all-pairs admission of the same
// labels. Labels have random centres, lengths 0.02-0.2 and turns 0-180
// degrees; about a third overlap an earlier one. The quad tree should grow
// as N log N (t(4000)/t(2000) near 2.2, at most 2.5), all pairs as N^2.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapSICullSystem.h"
#include "RenderEngine/Spatial/QuadTreeSpatialIndex.h"

namespace {

using Presentation = std::shared_ptr<KxMapCullObjectPresentation>;

// Bounds already in screen coordinates: the presentations are placed with
// the given matrices.
class FlatLabel : public KxMapCullObject {
 public:
  using KxMapCullObject::KxMapCullObject;
  Kx::math::Matrix<float> ViewMatrix(const KxMapCamera&) const override { return Kx::math::Matrix<float>(); }
};

std::vector<Presentation> Labels(int n) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> position(-1.0f, 1.0f), length(0.02f, 0.2f), turn(0.0f, 180.0f);
  std::vector<Presentation> labels;
  labels.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    auto object = std::make_shared<FlatLabel>(Kx::math::Point3<double>(), std::make_shared<KxMapCullPriority>(1.0f),
                                              "street_labels", nullptr);
    const float half = length(random) / 2;
    object->AddRect(Kx::math::OrientedBoundingRect<float>(Kx::math::Point<3, float>(-half, -0.004f, 0),
                                                          Kx::math::Point<3, float>(half, 0.004f, 0)));
    const auto place = Kx::math::Matrix<float>(Kx::math::Vec<3, float>(position(random), position(random), 0)) *
                       Kx::math::Matrix<float>(Kx::math::RotateZDeg<float>{turn(random)});
    labels.push_back(std::make_shared<KxMapCullObjectPresentation>(object, place, Kx::math::Matrix<float>()));
  }
  return labels;
}

void BM_QuadTreeAdmission(benchmark::State& state) {
  const auto labels = Labels(int(state.range(0)));
  size_t admitted = 0;
  for (auto _ : state) {
    QuadTreeSpatialIndex<Presentation> index(MakeCenteredBox2D(Kx::math::Point<3, double>(0, 0, 0), 2, 2), 4);
    admitted = 0;
    for (const auto& label : labels) admitted += TryAdd(index, label) ? 1 : 0;
    benchmark::DoNotOptimize(admitted);
  }
  state.counters["admitted"] = double(admitted);
}
BENCHMARK(BM_QuadTreeAdmission)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMicrosecond);

void BM_AllPairsAdmission(benchmark::State& state) {
  const auto labels = Labels(int(state.range(0)));
  size_t admitted = 0;
  for (auto _ : state) {
    std::vector<Presentation> shown;
    for (const auto& label : labels) {
      bool free = true;
      for (const auto& other : shown) {
        if (KxMapCullObjectPresentation::collide2D(other, label)) {
          free = false;
          break;
        }
      }
      if (free) shown.push_back(label);
    }
    admitted = shown.size();
    benchmark::DoNotOptimize(admitted);
  }
  state.counters["admitted"] = double(admitted);
}
BENCHMARK(BM_AllPairsAdmission)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMicrosecond);

}  // namespace
