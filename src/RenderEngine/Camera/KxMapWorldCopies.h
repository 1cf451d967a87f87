#pragma once
// Where one camera sees a tile: at its own place and at every copy of it a
// whole world width east or west that the camera's frustum still meets. A
// view wider than the world shows it several times side by side, and a
// view across the 180th meridian shows the tiles of the other side one
// world width beside their own place. Built once per camera and frame.
#include <optional>
#include <utility>

#include "foundation/Math/BoundingBox.h"
#include "foundation/Math/FrustumVisibilityTest.h"

class KxMapWorldCopies {
 public:
  // The camera's tile frustum in global grid coordinates, as the walks test
  // tiles against it, and the x of the camera's origin.
  KxMapWorldCopies(const Kx::math::FrustumVisibilityTest<double>& frustum, double originX);

  // The whole world widths (..., -1, 0, 1, ...) by which the box, moved east,
  // meets the frustum, as the westmost and the eastmost of them: the frustum
  // is convex, so every width between meets it too. When it meets it
  // nowhere, the one that brings it nearest the camera's origin, as both.
  std::pair<int, int> Of(const Kx::math::BoundingBox<double>& box) const;
  // Whether the frustum meets the box at its place or at some copy of it.
  bool Sees(const Kx::math::BoundingBox<double>& box) const;

 private:
  // The westmost and eastmost widths of Of, or none.
  std::optional<std::pair<int, int>> Meeting(const Kx::math::BoundingBox<double>& box) const;

  Kx::math::FrustumVisibilityTest<double> m_frustum;
  double m_originX;
};
