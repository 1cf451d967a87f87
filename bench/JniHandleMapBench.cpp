// Cost of a handle look-up, which every native makes, with 1 and with 8
// reader threads over a map of 1,000 entries. Readers share the lock, so the
// time per look-up at 8 threads should stay near that at 1.
//   BM_Lookup: each thread looks up its own share of the entries, as natives
//     of different objects do; this measures the map and its lock.
//   BM_LookupSameObjects: every thread walks every entry, so the objects'
//     reference counts (each look-up copies the pointer) move between cores.
#include <benchmark/benchmark.h>

#include <memory>

#include "main/jni/JniHandleMap.h"

namespace {

const long long kEntries = 1000;

JniHandleMap& FilledMap() {
  static JniHandleMap* const map = [] {
    auto* filled = new JniHandleMap;
    for (long long i = 0; i < kEntries; ++i) filled->Add(std::make_shared<IKxMapEngine::Conf>());
    return filled;
  }();
  return *map;
}

void BM_Lookup(benchmark::State& state) {
  JniHandleMap& map = FilledMap();
  const long long share = kEntries / state.threads();
  const long long first = 1 + state.thread_index() * share;
  long long i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.Lookup<IKxMapEngine::Conf>(first + i));
    i = (i + 1) % share;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Lookup)->Threads(1)->Threads(8)->UseRealTime();

void BM_LookupSameObjects(benchmark::State& state) {
  JniHandleMap& map = FilledMap();
  long long handle = 1 + (state.thread_index() * 127) % kEntries;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.Lookup<IKxMapEngine::Conf>(handle));
    handle = handle % kEntries + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupSameObjects)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
