#pragma once
// The mean of the last n values added, kept as a running sum so that adding
// costs O(1). Until n values were added the initial zeros still count, so the
// mean ramps up over the first n values. The sum is never recomputed from
// the samples: it drifts by rounding over a long life. The slots are made as
// values come, so that a long average costs only what it holds.
#include <vector>

class KxMapMovingAverage {
 public:
  // A count of 0 has no slot to write nor a count to divide by: it holds one.
  explicit KxMapMovingAverage(unsigned count);

  void Add(float value);
  float Average() const { return m_sum / static_cast<float>(m_count); }
  unsigned Count() const { return m_count; }
  // An average of `count` slots holding the last values added here, as many
  // as it has slots for, oldest first.
  KxMapMovingAverage Last(unsigned count) const;

 private:
  unsigned m_count;
  float m_sum;
  std::vector<float> m_samples;  // up to m_count; a ring once full
  unsigned m_next;               // the slot the next value overwrites, once full
};
