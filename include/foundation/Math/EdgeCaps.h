#pragma once
#include <cassert>

#include "foundation/Math/Point.h"
#include "foundation/Math/Vec.h"

// The caps at the ends of plain line strips: a rectangle one half width long
// beyond the end point, textured with one half of the line's texture (the
// left half at the start, the right half at the end).
namespace Kx {
namespace triangulator {

// Four final corner positions and their texture coordinates.
template <typename P>
struct TriStrip {
  enum eStripPosition { start = 0, end = 1 };
  P C[4];
  Kx::math::Point<2, double> T[4];
};

// One point shared by the corners, their texture coordinates, and offsets for
// the renderer to scale by the line width.
template <typename P>
struct TriStripWithOffset {
  enum eStripPosition { start = 0, end = 1 };
  P point;
  Kx::math::Point<2, double> T[4];
  Kx::math::Vec3<double> O[4];
};

namespace detail {
// The four corner offsets and texture coordinates of a cap, from the along
// vector a = d·w and the side vector s = (d.y, -d.x, d.z)·w.
inline void CapCorners(const Kx::math::Vec3<double>& d, double w, int position, Kx::math::Vec<3, double> (&offset)[4],
                       Kx::math::Point<2, double> (&tex)[4]) {
  const Kx::math::Vec<3, double> a = d * w;
  const Kx::math::Vec<3, double> s = Kx::math::Vec<3, double>(d[1], -d[0], d[2]) * w;
  if (position == 0) {
    offset[0] = -a - s;
    offset[1] = -a + s;
    offset[2] = -s;
    offset[3] = s;
    tex[0] = Kx::math::Point<2, double>(0, 0);
    tex[1] = Kx::math::Point<2, double>(0, 1);
    tex[2] = Kx::math::Point<2, double>(0.5, 0);
    tex[3] = Kx::math::Point<2, double>(0.5, 1);
  } else if (position == 1) {
    offset[0] = -s;
    offset[1] = s;
    offset[2] = a - s;
    offset[3] = a + s;
    tex[0] = Kx::math::Point<2, double>(0.5, 0);
    tex[1] = Kx::math::Point<2, double>(0.5, 1);
    tex[2] = Kx::math::Point<2, double>(1, 0);
    tex[3] = Kx::math::Point<2, double>(1, 1);
  } else {
    assert(false);
  }
}

// p + v over x, y and z, keeping the point's own type.
template <typename P>
P Moved(const P& p, const Kx::math::Vec<3, double>& v) {
  P r = p;
  for (int i = 0; i < 3; ++i) r[i] = p[i] + v[i];
  return r;
}
}  // namespace detail

// p is the end point and d the unit direction of the line at that end (of the
// first segment at a start, of the last at an end); w is the half width.
template <typename P>
void GenerateEdgeCapTriStrip(TriStrip<P>& cap, const P& p, const Kx::math::Vec3<double>& d, double w,
                             typename TriStrip<P>::eStripPosition position) {
  Kx::math::Vec<3, double> offset[4];
  detail::CapCorners(d, w, position, offset, cap.T);
  for (int k = 0; k < 4; ++k) cap.C[k] = detail::Moved(p, offset[k]);
}

template <typename P>
void GenerateEdgeCapTriStrip(TriStripWithOffset<P>& cap, const P& p, const Kx::math::Vec3<double>& d, double w,
                             typename TriStripWithOffset<P>::eStripPosition position) {
  Kx::math::Vec<3, double> offset[4];
  detail::CapCorners(d, w, position, offset, cap.T);
  cap.point = p;
  for (int k = 0; k < 4; ++k) cap.O[k] = offset[k];
}

}  // namespace triangulator
}  // namespace Kx
