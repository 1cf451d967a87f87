// The annotation registry's lookups over 1,000 and 10,000 registered 2D
// annotations, each iteration asking for the next one in turn. Both ways
// are map searches, so their times should stay nearly flat from 1k to 10k.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "RenderEngine/Overlays/KxMapAnnotation2D.h"
#include "RenderEngine/Overlays/KxMapAnnotationUtils.h"

namespace {

struct Registered {
  explicit Registered(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      annotations.push_back(std::make_shared<KxMapAnnotation2D>(nullptr, float(i), 0.0f, 32u, 32u, 0.0f, 0.0f, 1.0f,
                                                                1.0f, nullptr, eKxMapLayer(1), ""));
      ids.push_back(registry.CreateAnnotationId(annotations.back()));
    }
  }

  KxMapAnnotationUtils registry;
  std::vector<std::shared_ptr<KxMapAnnotation2D>> annotations;
  std::vector<KxMapAnnotationUtils::AnnotationId> ids;
};

void BM_IdToAnnotation2D(benchmark::State& state) {
  Registered r(static_cast<size_t>(state.range(0)));
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(r.registry.IdToAnnotation2D(r.ids[next]));
    next = (next + 1) % r.ids.size();
  }
}
BENCHMARK(BM_IdToAnnotation2D)->Arg(1000)->Arg(10000);

void BM_Annotation2DToId(benchmark::State& state) {
  Registered r(static_cast<size_t>(state.range(0)));
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(r.registry.Annotation2DToId(r.annotations[next]));
    next = (next + 1) % r.annotations.size();
  }
}
BENCHMARK(BM_Annotation2DToId)->Arg(1000)->Arg(10000);

}  // namespace
