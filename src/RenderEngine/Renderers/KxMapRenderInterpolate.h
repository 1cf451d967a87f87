#pragma once
// One fractional camera zoom split for blending per-level style values: the
// level's scale 2^floor(z), the next level's 2^(floor(z) + 1) and the
// fraction between them. Widths configured per level grow with the level's
// scale and blend toward the next level's value as the zoom approaches it.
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
