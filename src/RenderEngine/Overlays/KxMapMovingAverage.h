#pragma once
// The mean of the last n values added, kept as a running sum so that adding
// costs O(1). Until n values were added the initial zeros still count, so the
// mean ramps up over the first n values. The sum is never recomputed from
// the samples: it drifts by rounding over a long life.
#include <memory>

class KxMapMovingAverage {
 public:
  // A count of 0 has no slot to write nor a count to divide by: it holds one.
  explicit KxMapMovingAverage(unsigned count);

  void Add(float value);
  float Average() const { return m_sum / static_cast<float>(m_count); }
  unsigned Count() const { return m_count; }

 private:
  unsigned m_count;
  float m_sum;
  std::unique_ptr<float[]> m_samples;
  unsigned m_next;
};
