/*
 * Builds a closed ring strip by mirroring one quarter arc into a full circle for edgeToTriStrip,
 * and keeps the warnings of the header's templates out of line, so the header need not include the
 * log itself.
 */
#include "foundation/Math/EdgeTriStrips.h"

#include "foundation/Log.h"
#include "foundation/Math/KxMapTriangulator.h"

namespace Kx {
namespace triangulator {

namespace detail {

void LogZeroTextureSize() {
  KX_LOG(mtTopic, Kx::Foundation::LogLevel_Warning) << "The texture width or height or stretchFactor is 0\n";
}

void LogNonFinitePoints(std::size_t dropped) {
  KX_LOG(mtTopic, Kx::Foundation::LogLevel_Warning) << "Dropped " << dropped << " non-finite points of a line";
}

void LogNonFiniteHalfWidth(double w) {
  KX_LOG(mtTopic, Kx::Foundation::LogLevel_Warning) << "Line half width " << w << " is not finite";
}

}  // namespace detail

std::vector<Kx::math::Point<3, double>> quarterCircle(int k, double r) {
  std::vector<Kx::math::Point<3, double>> q;
  if (k < 1) return q;
  q.reserve(static_cast<std::size_t>(k) + 1);
  double t = 0;
  for (int i = 0; i < k; ++i) {
    q.emplace_back(r * std::cos(t), r * std::sin(t), 0.0);
    t += 1.5707963267948966 / k;
  }
  // Set exactly, as the cosine of the summed angle would leave a tiny x.
  q.emplace_back(0.0, r, 0.0);
  return q;
}

std::shared_ptr<std::deque<std::pair<Kx::math::Point<3, double>, Kx::math::Point<2, double>>>> ringTriStrip(
    int k, float r, float w) {
  using Point = Kx::math::Point<3, double>;
  if (w == 0 || k < 1) return std::make_shared<std::deque<std::pair<Point, Kx::math::Point<2, double>>>>();
  const std::vector<Point> q = quarterCircle(k, r);

  std::deque<Point> circle;
  for (int i = 0; i <= k; ++i) circle.emplace_back(q[i][0], q[i][1], 0.0);
  // Skips i = k and i = 0, axis points that the neighbouring loops add; repeats would make
  // zero-length segments. For k = 2 the loops add 3, 1, 3 and 1 points, and the closing point
  // makes 9.
  for (int i = k - 1; i >= 1; --i) circle.emplace_back(-q[i][0], q[i][1], 0.0);
  for (int i = 0; i <= k; ++i) circle.emplace_back(-q[i][0], -q[i][1], 0.0);
  for (int i = k - 1; i >= 1; --i) circle.emplace_back(q[i][0], -q[i][1], 0.0);
  circle.emplace_back(q[0][0], -q[0][1], 0.0);

  // Corners turn by 90/k degrees: 30 for k = 3, below the break angle, so they are mitred.
  return edgeToTriStrip(circle, static_cast<double>(w), 45.0);
}

}  // namespace triangulator
}  // namespace Kx
