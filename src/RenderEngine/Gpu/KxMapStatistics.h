#pragma once
// The process-wide engine counters: GPU memory held by textures and buffers,
// and per kind of data request the requests alive and the results given.
// Every thread that loads, bakes, creates or completes something adds to
// them, so each counter is a 64-bit atomic (relaxed: readers only need
// approximate figures). A snapshot is an explicit copy, loaded counter by
// counter.
#include <atomic>
#include <cstdint>

#include "RenderEngine/Config/KxMapRequestResult.h"

class KxMapStatistics {
 public:
  // Counters per kind of request: one alive count and one per result
  // (Pending, Complete, Fail, NotFound).
  static const int kResultCount = 4;

  KxMapStatistics();
  KxMapStatistics(const KxMapStatistics& other);
  KxMapStatistics& operator=(const KxMapStatistics& other);

  // The process-wide record, created on first use.
  static KxMapStatistics* Instance();
  // A copy of the counters as they are now.
  KxMapStatistics Snapshot() const { return *this; }

  int64_t GPUFootprint() const { return Get(kGpuTotal); }
  int64_t GPUTextureFootprint() const { return Get(kGpuTexture); }
  int64_t GPUVboFootprint() const { return Get(kGpuVbo); }
  int64_t DataPending() const { return Get(kData); }
  int64_t TrafficPending() const { return Get(kTraffic); }
  int64_t ResourcePending() const { return Get(kResource); }
  // Values outside the four results count nothing and read as 0.
  int64_t DataResults(eKxMapRequestResult result) const { return GetResult(kData, result); }
  int64_t TrafficResults(eKxMapRequestResult result) const { return GetResult(kTraffic, result); }
  int64_t ResourceResults(eKxMapRequestResult result) const { return GetResult(kResource, result); }

  // Signed byte counts, added to the total and to their own counter.
  void LogTexture(long long bytes);
  void LogVbo(long long bytes);

  void LogDataRequestCreated() { Add(kData, 1); }
  void LogDataRequestDestroyed() { Add(kData, -1); }
  void LogDataRequestResult(eKxMapRequestResult result) { AddResult(kData, result); }
  void LogTrafficRequestCreated() { Add(kTraffic, 1); }
  void LogTrafficRequestDestroyed() { Add(kTraffic, -1); }
  void LogTrafficRequestResult(eKxMapRequestResult result) { AddResult(kTraffic, result); }
  void LogResourceRequestCreated() { Add(kResource, 1); }
  void LogResourceRequestDestroyed() { Add(kResource, -1); }
  void LogResourceRequestResult(eKxMapRequestResult result) { AddResult(kResource, result); }

 private:
  // Counter indices; each request kind's results follow its alive count.
  enum Index {
    kGpuTotal = 0,
    kGpuTexture = 1,
    kGpuVbo = 2,
    kData = 3,
    kTraffic = 8,
    kResource = 13,
    kCount = 18
  };

  int64_t Get(int index) const { return m_counters[index].load(std::memory_order_relaxed); }
  void Add(int index, int64_t delta) {
    m_counters[index].fetch_add(delta, std::memory_order_relaxed);
  }
  int64_t GetResult(int kind, eKxMapRequestResult result) const;
  void AddResult(int kind, eKxMapRequestResult result);

  std::atomic<int64_t> m_counters[kCount];
};
