/*
 * Samples fill the slots in turn, then wrap as a ring whose oldest value leaves the sum as a new
 * one enters.
 */
#include "RenderEngine/Overlays/KxMapMovingAverage.h"

#include <algorithm>

KxMapMovingAverage::KxMapMovingAverage(unsigned count) : m_count(std::max(count, 1u)), m_sum(0.0f), m_next(0) {}

void KxMapMovingAverage::Add(float value) {
  if (m_samples.size() < m_count) {
    m_samples.push_back(value);
    m_sum += value;
    return;
  }
  m_sum -= m_samples[m_next];
  m_samples[m_next] = value;
  m_sum += value;
  if (++m_next == m_count) m_next = 0;
}

KxMapMovingAverage KxMapMovingAverage::Last(unsigned count) const {
  KxMapMovingAverage last(count);
  const size_t held = m_samples.size();
  const size_t taken = std::min<size_t>(held, last.m_count);
  // Oldest first: a full ring's oldest value is at m_next.
  const size_t oldest = held < m_count ? 0 : m_next;
  // With 5 full slots and m_next 2, Last(3) reads slots 4, 0 and 1. An empty average skips the
  // loop.
  for (size_t i = held - taken; i < held; ++i) last.Add(m_samples[(oldest + i) % held]);
  return last;
}
