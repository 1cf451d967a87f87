/*
 * Holds the engine counters in one array of relaxed atomics, with the result counters of a kind
 * stored right behind the kind's own.
 */
#include "RenderEngine/Overlays/KxMapStatistics.h"

KxMapStatistics::KxMapStatistics() {
  for (auto& counter : m_counters) counter.store(0, std::memory_order_relaxed);
}

KxMapStatistics::KxMapStatistics(const KxMapStatistics& other) : KxMapStatistics() {
  *this = other;
}

// Copies counter by counter without a lock, so additions made meanwhile may show in some counters
// and not in others.
KxMapStatistics& KxMapStatistics::operator=(const KxMapStatistics& other) {
  for (int i = 0; i < kCount; ++i) m_counters[i].store(other.Get(i), std::memory_order_relaxed);
  return *this;
}

KxMapStatistics* KxMapStatistics::Instance() {
  static KxMapStatistics s_statistics;
  return &s_statistics;
}

void KxMapStatistics::LogTexture(long long bytes) {
  Add(kGpuTotal, bytes);
  Add(kGpuTexture, bytes);
}

void KxMapStatistics::LogVbo(long long bytes) {
  Add(kGpuTotal, bytes);
  Add(kGpuVbo, bytes);
}

// For a kind at index 5, result 2 is counter 8.
int64_t KxMapStatistics::GetResult(int kind, int result) const {
  return result >= 0 && result < kResultCount ? Get(kind + 1 + result) : 0;
}

void KxMapStatistics::AddResult(int kind, int result) {
  if (result >= 0 && result < kResultCount) Add(kind + 1 + result, 1);
}
