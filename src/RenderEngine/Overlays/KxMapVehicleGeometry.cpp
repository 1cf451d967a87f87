#include "RenderEngine/Overlays/KxMapVehicleGeometry.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <deque>

#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "foundation/Math/EdgeTriStrips.h"

namespace KxMapVehicleGeometry {

using Kx::math::Point;
using Kx::math::Point2;
using Kx::math::Point3;

int SegmentCount(double radius, double chordError) {
  const double angle = std::acos((radius - chordError) / radius);
  // NaN (no arc cosine) fails the test; an angle of 0 (a chord error too
  // small for doubles to see) would divide by zero.
  if (!(angle > 0)) return std::isnan(angle) ? 2 : kMaxSegmentsPerQuarter;
  const double n = std::ceil(0.7853981633974483 / angle);
  if (!(n > 2)) return 2;
  return n < kMaxSegmentsPerQuarter ? static_cast<int>(n) : kMaxSegmentsPerQuarter;
}

std::shared_ptr<std::vector<RingVertex>> BuildAccuracySquare() {
  auto vertices = std::make_shared<std::vector<RingVertex>>();
  const double corners[6][4] = {{-0.5, -0.5, 0, 0}, {0.5, 0.5, 1, 1}, {-0.5, 0.5, 0, 1},
                                {-0.5, -0.5, 0, 0}, {0.5, -0.5, 1, 0}, {0.5, 0.5, 1, 1}};
  for (const auto& c : corners) addVertex(*vertices, Point3<double>(c[0], c[1], 0.0), Point2<double>(c[2], c[3]));
  return vertices;
}

std::shared_ptr<std::vector<RingVertex>> BuildRingStrip(float r, float h, int n) {
  auto vertices = std::make_shared<std::vector<RingVertex>>();
  // At radius 0 every point coincides: no area to draw.
  if (r == 0) return vertices;
  const auto strip = Kx::triangulator::ringTriStrip(n, r, h);
  for (const auto& vertex : *strip) addVertex(*vertices, Point3<double>(vertex.first), vertex.second);
  return vertices;
}

void AppendRangeRingFill(std::vector<FillVertex>& vertices, int n, float r) {
  assert(n >= 1);
  if (n < 1) return;
  const double L = kFillHalfSide;
  std::vector<Point<3, double>> q = Kx::triangulator::quarterCircle(n, r);
  auto triangle = [&vertices](const Point<3, double>& a, const Point<3, double>& b, const Point<3, double>& c) {
    addVertex(vertices, Point3<double>(a));
    addVertex(vertices, Point3<double>(b));
    addVertex(vertices, Point3<double>(c));
  };
  // One quadrant: the fan from its outer corner C over the arc, closed by the
  // triangle to the next corner. The walk alternates direction as the arc is
  // mirrored, so every triangle keeps the same winding.
  auto quadrant = [&](double cx, double cy, bool forward, const Point<3, double>& nextCorner) {
    const Point<3, double> C(cx, cy, 0.0);
    for (int i = 1; i <= n; ++i) {
      if (forward)
        triangle(C, q[i], q[i - 1]);
      else
        triangle(C, q[i - 1], q[i]);
    }
    triangle(C, nextCorner, forward ? q[n] : q[0]);
  };
  auto negate = [&q](int axis) {
    for (auto& p : q) p[axis] = -p[axis];
  };
  quadrant(L, L, true, Point<3, double>(-L, L, 0.0));
  negate(0);
  quadrant(-L, L, false, Point<3, double>(-L, -L, 0.0));
  negate(1);
  quadrant(-L, -L, true, Point<3, double>(L, -L, 0.0));
  negate(0);
  quadrant(L, -L, false, Point<3, double>(L, L, 0.0));
}

std::shared_ptr<std::vector<LineVertex>> BuildLineToOrigin(const Kx::math::Vec3<double>& from) {
  const std::deque<Point<3, double>> line{Point<3, double>(from[0], from[1], from[2]),
                                          Point<3, double>(0.0, 0.0, 0.0)};
  auto vertices = std::make_shared<std::vector<LineVertex>>();
  if (!(from != Kx::math::Vec3<double>())) return vertices;
  const auto strip = Kx::triangulator::edgeToTriStripWithVectorOffset(line, 1.0, 45.0);
  for (const auto& v : *strip)
    addVertex(*vertices, Point2<double>(v.point[0], v.point[1]), v.texCoord,
              Kx::math::Vec2<double>(v.offset[0], v.offset[1]));
  return vertices;
}

}  // namespace KxMapVehicleGeometry
