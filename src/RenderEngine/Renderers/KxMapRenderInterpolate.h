#pragma once
// One fractional camera zoom split for blending per-level style values: the
// level's scale 2^floor(z), the next level's 2^(floor(z) + 1) and the
// fraction between them. Widths configured per level grow with the level's
// scale and blend toward the next level's value as the zoom approaches it.
// Also the hard-light blend with which edges and routes are tinted toward a
// highlight colour.
#include <cstdint>

class KxMapColor;

class KxMapRenderInterpolate {
 public:
  // A negative zoom (or one that is not a number) behaves as 0.
  explicit KxMapRenderInterpolate(float zoom);

  // a at the current level, b at the next: a·S + |a·S - b·T|·f.
  double Interpolate(double a, double b) const;

  double ViewZoomLevel() const { return m_viewZoom; }
  double BlendZoomLevel() const { return m_blendZoom; }
  double BlendFraction() const { return m_blendFraction; }
  float ViewScale() const { return m_viewScale; }
  float BlendScale() const { return m_blendScale; }

 private:
  double m_blendFraction;
  float m_viewZoom;
  float m_viewScale;
  float m_blendZoom;
  float m_blendScale;
};

// The hard-light blend of two channel values 0 to 255: darkening (multiply)
// below a blend of 128, lightening (screen) from 128 on.
uint8_t HardLightBlend(int base, int blend);
// The base channel moved by amount (0 to 1) toward its hard-light blend.
uint8_t HardLightMix(int base, int blend, float amount);
// The colour's red, green and blue mixed toward their hard-light blend with
// the tint's channels by the tint's alpha; the colour's alpha stays.
KxMapColor HardLightTint(const KxMapColor& color, const KxMapColor& tint);
