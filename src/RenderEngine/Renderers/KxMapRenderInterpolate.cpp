#include "RenderEngine/Renderers/KxMapRenderInterpolate.h"

#include <algorithm>
#include <cmath>

#include "RenderEngine/Config/KxMapColor.h"

namespace {

// Levels beyond this are no zoom a camera reaches; the clamp keeps the level
// conversion defined and the scales finite for any zoom a document gives.
constexpr float kHighestLevel = 64.0f;

// 2 to the power of the zoom's integer part, formed in floating point: exact
// for every level, where a shift of the integer 1 would overflow past 30.
float LevelScale(float zoom) {
  const float level = std::floor(std::min(zoom, kHighestLevel));
  return std::ldexp(1.0f, static_cast<int>(level));
}

uint8_t LowByte(float value) { return static_cast<uint8_t>(static_cast<unsigned>(value) & 0xFFu); }

}  // namespace

KxMapRenderInterpolate::KxMapRenderInterpolate(float zoom) {
  const bool positive = zoom >= 0;
  const float magnitude = std::fabs(zoom);
  // An infinite zoom has no fraction (inf - inf would make every blend NaN).
  const float fraction = std::isfinite(magnitude) ? magnitude - std::floor(magnitude) : 0.0f;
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

uint8_t HardLightBlend(int base, int blend) {
  const float a = static_cast<float>(base);
  const float b = static_cast<float>(blend);
  if (blend < 128) return LowByte(2.0f * a * b / 255.0f);
  return LowByte(2.0f * (255.0f - a) * (255.0f - b) / -255.0f + 255.0f);
}

uint8_t HardLightMix(int base, int blend, float amount) {
  return LowByte((1.0f - amount) * static_cast<float>(base) + amount * HardLightBlend(base, blend));
}

KxMapColor HardLightTint(const KxMapColor& color, const KxMapColor& tint) {
  const float amount = tint.a / 255.0f;
  return KxMapColor(HardLightMix(color.r, tint.r, amount), HardLightMix(color.g, tint.g, amount),
                    HardLightMix(color.b, tint.b, amount), color.a);
}
