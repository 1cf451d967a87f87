// The download cache on a warm file of 10,000 entries of 4 to 40 KB, in
// operations per second: Find of a stored name, Store of a new name below
// the capacities, and Store at the entry capacity, where every store evicts
// one entry. Eviction walks the rows by index and stops once enough have
// gone, and the totals are kept rather than summed, so a store at capacity
// should cost about as much as a plain store; a ratio far below 1 means
// eviction reads the whole table each time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GenericProxy/Cache/KxCache.h"
#include "foundation/Log.h"

namespace {

constexpr int kWarmEntries = 10000;

std::string Name(int i) { return "http://127.0.0.1/vector/14/" + std::to_string(i); }

// A few blobs of 4 to 40 KB, reused round robin.
const std::vector<KxMapResource>& Blobs() {
  static const std::vector<KxMapResource> blobs = [] {
    std::mt19937 random(29);
    std::uniform_int_distribution<uint32_t> size(4 * 1024, 40 * 1024);
    std::vector<KxMapResource> made(64);
    for (KxMapResource& blob : made) {
      blob.size = blob.length = size(random);
      blob.data.reset(new unsigned char[blob.length]);
      for (uint32_t i = 0; i < blob.length; ++i) blob.data[i] = static_cast<unsigned char>(random());
    }
    return made;
  }();
  return blobs;
}

// A folder removed when the program ends.
struct Folder {
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmara-cachebench-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

// The warm cache, filled once per program; the byte capacity is lifted so
// that only the entry capacity steers eviction.
KxCache& WarmCache() {
  static Folder folder;
  static const std::shared_ptr<KxCache> cache = [] {
    Kx::Foundation::Topic("KxCache").SetLevel(Kx::Foundation::LogLevel_Error);
    auto made = std::make_shared<KxCache>("cache.db", folder.path);
    made->SetCapacityBytes(uint64_t(1) << 40);
    made->SetCapacityObjects(1u << 30);
    const auto& blobs = Blobs();
    for (int i = 0; i < kWarmEntries; ++i) made->Store(Name(i), blobs[i % blobs.size()]);
    return made;
  }();
  return *cache;
}

void BM_Find(benchmark::State& state) {
  KxCache& cache = WarmCache();
  std::mt19937 random(1);
  std::uniform_int_distribution<int> pick(0, kWarmEntries - 1);
  for (auto _ : state) {
    const auto found = cache.Find(Name(pick(random)));
    if (found.first != eKxCacheDataStatus_InStore) {
      state.SkipWithError("a warm entry was not found");
      break;
    }
    benchmark::DoNotOptimize(found.second.data.get());
  }
  state.counters["finds/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Find);

// Stores new names, each inserting a row, with the cache held at
// `capacity` entries.
int s_nextName = kWarmEntries;

void StoreNewNames(benchmark::State& state, uint32_t capacity) {
  KxCache& cache = WarmCache();
  cache.SetCapacityObjects(capacity);
  const auto& blobs = Blobs();
  for (auto _ : state) {
    const int i = s_nextName++;
    cache.Store(Name(i), blobs[i % blobs.size()]);
  }
  state.counters["stores/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Store(benchmark::State& state) { StoreNewNames(state, 1u << 30); }
BENCHMARK(BM_Store);

// Back to the warm size: every store evicts one row.
void BM_StoreAtCapacity(benchmark::State& state) { StoreNewNames(state, kWarmEntries); }
BENCHMARK(BM_StoreAtCapacity);

}  // namespace
