#pragma once
// An index of keys by flat boxes in the screen plane (x and y count, the
// screen spanning -1 to 1 on both): it answers which stored keys may lie
// near a box, for a caller that then tests them precisely.
#include <set>

#include "foundation/Math/BoundingBox.h"

template <typename KEY>
class ISpatialIndex2D {
 public:
  using Box = Kx::math::BoundingBox<double>;
  using Keys = std::set<KEY>;

  virtual ~ISpatialIndex2D() = default;
  // Adds every stored key that may lie near the box (a superset of those
  // whose boxes overlap it).
  virtual void Query(const Box& box, Keys& result) const = 0;
  // False when the box lies outside what the index covers; the key is then
  // not stored.
  virtual bool Insert(const KEY& key, const Box& box) = 0;
  virtual void Remove(const KEY& key) = 0;
};

// A flat box of the given centre and size.
inline Kx::math::BoundingBox<double> MakeCenteredBox2D(const Kx::math::Point<3, double>& centre, double width,
                                                      double height) {
  return Kx::math::BoundingBox<double>(centre, Kx::math::Vec<3, double>(width, height, 0.0));
}
