#include "RenderEngine/Renderers/KxMapRenderInterpolate.h"

#include <cmath>

#include "RenderEngine/Config/KxMapStyleParamsUtil.h"

namespace {

// 2 to the power of the zoom's integer part. Exact for the levels of the grid;
// the level is converted with saturation and the power formed with ldexp, so
// zooms past any level (or infinite) give an infinite scale, not undefined
// shifts.
float LevelScale(float zoom) {
  return std::ldexp(1.0f, KxMapStyleParamsUtil::TruncateToInt(zoom, 0));
}

}  // namespace

KxMapRenderInterpolate::KxMapRenderInterpolate(float zoom) {
  const bool positive = zoom >= 0;
  const float magnitude = std::fabs(zoom);
  const float fraction = magnitude - std::floor(magnitude);
  m_blendFraction = positive ? fraction : 0.0;
  m_viewZoom = positive ? zoom : 0.0f;
  m_blendZoom = m_viewZoom + 1.0f;
  m_viewScale = LevelScale(m_viewZoom);
  m_blendScale = LevelScale(m_blendZoom);
}

double KxMapRenderInterpolate::Interpolate(double a, double b) const {
  const double current = a * m_viewScale;
  const double next = b * m_blendScale;
  return current + std::fabs(current - next) * m_blendFraction;
}
