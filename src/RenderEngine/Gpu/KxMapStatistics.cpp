/*
 * Keeps every figure in one flat array of atomics, where a request kind's value is the index of
 * its alive count.
 */
#include "RenderEngine/Gpu/KxMapStatistics.h"

KxMapStatistics::KxMapStatistics() {
  for (auto& counter : m_counters) counter.store(0, std::memory_order_relaxed);
}

// Atomics cannot be copied, so the counters are zeroed first and then stored one by one.
KxMapStatistics::KxMapStatistics(const KxMapStatistics& other) : KxMapStatistics() {
  *this = other;
}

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

int64_t KxMapStatistics::GetResult(int kind, eKxMapRequestResult result) const {
  const int r = static_cast<int>(result);
  // The alive count sits at kind, hence the 1: kind 8 with r = 2 reads counter 11. The range check
  // keeps r out of the next kind's counters.
  return r >= 0 && r < kResultCount ? Get(kind + 1 + r) : 0;
}

void KxMapStatistics::AddResult(int kind, eKxMapRequestResult result) {
  const int r = static_cast<int>(result);
  if (r >= 0 && r < kResultCount) Add(kind + 1 + r, 1);
}
