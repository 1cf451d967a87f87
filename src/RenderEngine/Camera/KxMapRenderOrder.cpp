/*
 * Orders tiles by level, then row, then column counted eastwards from the camera's far side,
 * wrapping at the world's edge.
 */
#include "RenderEngine/Camera/KxMapRenderOrder.h"

#include <cmath>

#include "foundation/Math/GlobalGrid.h"

KxMapRenderOrder::KxMapRenderOrder(double cameraX)
    : m_first(std::isfinite(cameraX) ? Kx::math::wrap(cameraX / Kx::math::grid::Size - 0.5, 0.0, 1.0) : 0.0) {}

bool KxMapRenderOrder::operator()(const Kx::math::QuadCoord& a, const Kx::math::QuadCoord& b) const {
  if (a.level != b.level) return a.level < b.level;
  if (a.y != b.y) return a.y < b.y;
  // Levels from 32 on have no span: their columns as they are.
  if (a.span == 0) return a.x < b.x;
  // With span 8 and m_first 0.75 first is 6, so the columns run 6, 7, 0 up to 5.
  const uint32_t first = static_cast<uint32_t>(m_first * a.span) & (a.span - 1);
  return ((a.x - first) & (a.span - 1)) < ((b.x - first) & (b.span - 1));
}
