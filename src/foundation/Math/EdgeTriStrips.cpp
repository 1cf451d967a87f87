#include "foundation/Math/EdgeTriStrips.h"

#include "RenderEngine/Builders/KxMapVertexWriters.h"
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

void AppendRingTriStrip(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>>& vertices,
                        int k, float r, float w) {
  using Point = Kx::math::Point<3, double>;
  if (w == 0 || k < 1) return;
  // A quarter circle q_0 .. q_k, the angle added step by step.
  const double radius = r;
  std::vector<Point> q;
  double t = 0;
  for (int i = 0; i < k; ++i) {
    q.emplace_back(radius * std::cos(t), radius * std::sin(t), 0.0);
    t += 1.5707963267948966 / k;
  }
  q.emplace_back(0.0, radius, 0.0);

  std::deque<Point> circle;
  for (int i = 0; i <= k; ++i) circle.emplace_back(q[i][0], q[i][1], 0.0);
  for (int i = k - 1; i >= 1; --i) circle.emplace_back(-q[i][0], q[i][1], 0.0);
  for (int i = 0; i <= k; ++i) circle.emplace_back(-q[i][0], -q[i][1], 0.0);
  for (int i = k - 1; i >= 1; --i) circle.emplace_back(q[i][0], -q[i][1], 0.0);
  circle.emplace_back(q[0][0], -q[0][1], 0.0);

  const auto strip = edgeToTriStrip(circle, static_cast<double>(w), 45.0);
  for (const auto& vertex : *strip) addVertex(vertices, Kx::math::Point3<double>(vertex.first), vertex.second);
}

}  // namespace triangulator
}  // namespace Kx
