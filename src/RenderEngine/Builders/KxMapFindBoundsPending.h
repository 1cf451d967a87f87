/*
 * Computes the axis-aligned box of a run of vertices in one pass, starting from the first vertex
 * of the run.
 */
#pragma once
// TEMPORARY stand-in until the icon builder's KxMapFindBounds lands; same
// signature and behaviour.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/Math/Point.h"

template <typename V>
std::pair<Kx::math::Point3<float>, Kx::math::Point3<float> > KxMapFindBounds(const std::vector<V>& vertices,
                                                                             unsigned first, unsigned count) {
  std::pair<Kx::math::Point3<float>, Kx::math::Point3<float> > bounds(Kx::math::Point3<float>(0, 0, 0),
                                                                     Kx::math::Point3<float>(0, 0, 0));
  // The sum is taken in 64 bits: with 32-bit unsigned, first 1 and count 4294967295 would wrap to
  // 0 and pass. An empty run, or one reaching past the end, gives a box of zeros.
  if (count == 0 || first >= vertices.size() || uint64_t(first) + count > vertices.size()) return bounds;
  // Components the vertex type lacks stay 0 in both corners.
  constexpr int components = std::min(V::coord_components, 3);
  for (int i = 0; i < components; ++i) bounds.first[i] = bounds.second[i] = vertices[first].GetCoord(i);
  for (uint64_t v = uint64_t(first) + 1; v < uint64_t(first) + count; ++v) {
    for (int i = 0; i < components; ++i) {
      const float c = vertices[v].GetCoord(i);
      bounds.first[i] = std::min(bounds.first[i], c);
      bounds.second[i] = std::max(bounds.second[i], c);
    }
  }
  return bounds;
}
