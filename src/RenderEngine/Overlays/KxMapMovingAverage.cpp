#include "RenderEngine/Overlays/KxMapMovingAverage.h"

#include <algorithm>

KxMapMovingAverage::KxMapMovingAverage(unsigned count)
    : m_count(std::max(count, 1u)), m_sum(0.0f), m_samples(new float[m_count]()), m_next(0) {}

void KxMapMovingAverage::Add(float value) {
  m_sum -= m_samples[m_next];
  m_samples[m_next] = value;
  m_sum += value;
  if (++m_next == m_count) m_next = 0;
}
