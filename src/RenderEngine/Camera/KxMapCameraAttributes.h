#pragma once
// One camera state: the screen, the look-at point, zoom, tilt and heading,
// the off-centre offsets, the screen orientation and the factors that size
// annotations. A plain value copied member by member; the arithmetic
// operators exist so that animations can blend whole records.
//
// Angles are degrees: heading 0 looks north and 90 east; declination -90
// looks straight down. Zoom is the base-2 logarithm of the eye distance in
// base tiles (larger is farther out).
#include <cstdint>

#include "foundation/Math/DM5Position.h"
#include "foundation/Math/Vec.h"

class KxMapCameraAttributes {
 public:
  // The parts of a state that fingers move, as bits.
  enum Part : unsigned {
    ePart_Place = 1,        // the look-at point over the map (not its height)
    ePart_Zoom = 2,         // zoom and predictive zoom
    ePart_Heading = 4,
    ePart_Declination = 8,  // declination and predictive declination
  };

  // Stores every value unchanged: nothing is clamped or wrapped.
  KxMapCameraAttributes(double width, double height, double dotsPerInch, const Kx::math::DM5Position& origin,
                        double fov, double zoom, double zoomBias, double predictiveZoom,
                        double predictiveDeclination, double distance, double range, double heading,
                        double declination, double verticalOffsetFactor, double horizontalOffsetFactor,
                        double orientation, double skyLowerFactor, double billboardPerspective,
                        double annotationPerspective, double annotationScale2D, double annotationScale3D,
                        uint32_t baseTileSize);

  float GetWidth() const { return static_cast<float>(m_width); }
  float GetHeight() const { return static_cast<float>(m_height); }
  float GetDotsPerInch() const { return static_cast<float>(m_dotsPerInch); }
  const Kx::math::DM5Position& GetOrigin() const { return m_origin; }
  // Degrees across the screen diagonal.
  double GetFov() const { return m_fov; }
  float GetZoom() const { return static_cast<float>(m_zoom); }
  // Zoom plus bias plus predictive zoom: the zoom every camera matrix uses.
  float GetBiasedZoom() const { return static_cast<float>(m_zoom + m_zoomBias + m_predictiveZoom); }
  // Eye-distance factor: the eye distance is 2^zoom x distance x base tile size.
  float GetDistance() const { return static_cast<float>(m_distance); }
  float GetRange() const { return static_cast<float>(m_range); }
  float GetHeading() const { return static_cast<float>(m_heading); }
  // Including the predictive declination: the tilt drawn.
  float GetDeclination() const { return static_cast<float>(m_declination + m_predictiveDeclination); }
  // Without it: the tilt of the state itself, which the host and the fingers
  // set; the speed's part is added on top.
  float GetBaseDeclination() const { return static_cast<float>(m_declination); }
  float GetPredictiveDeclination() const { return static_cast<float>(m_predictiveDeclination); }
  float GetVerticalOffsetFactor() const { return static_cast<float>(m_verticalOffsetFactor); }
  float GetHorizontalOffsetFactor() const { return static_cast<float>(m_horizontalOffsetFactor); }
  float GetOrientation() const { return static_cast<float>(m_orientation); }
  float GetSkyLowerFactor() const { return static_cast<float>(m_skyLowerFactor); }
  float GetBillboardPerspective() const { return static_cast<float>(m_billboardPerspective); }
  float GetAnnotationPerspective() const { return static_cast<float>(m_annotationPerspective); }
  float GetAnnotationScale2D() const { return static_cast<float>(m_annotationScale2D); }
  float GetAnnotationScale3D() const { return static_cast<float>(m_annotationScale3D); }
  uint32_t GetBaseTileSize() const { return m_baseTileSize; }

  void SetScreenSize(unsigned width, unsigned height, float dpi);
  // Clamped to [lower, upper]; NaN keeps the stored value.
  void SetZoom(float zoom, double lower, double upper);
  void SetDeclination(float declination, double lower, double upper);
  // Wrapped into [-180, 180); a non-finite heading keeps the stored value.
  void SetHeading(float heading);
  // y clamped to the latitudes +-85; x is not wrapped. A position with a
  // non-finite component keeps the stored origin.
  void SetOrigin(const Kx::math::DM5Position& origin);
  void SetOriginElevation(double metres) { m_origin.SetElevationMeters(metres); }
  // Those parts (Part bits) as `from` has them, the rest as they are.
  void TakeParts(const KxMapCameraAttributes& from, unsigned parts);
  // The origin moved by whole world widths to the copy nearest global x:
  // the same place, so that a blend towards it takes the short way round.
  void MoveOriginNear(double x);
  // The origin moved by `by` (global x and y, metres), through SetOrigin.
  void MoveOriginBy(const Kx::math::Vec3d& by);
  void SetFov(double v) { m_fov = v; }
  void SetDistance(double v) { m_distance = v; }
  void SetVerticalOffsetFactor(double v) { m_verticalOffsetFactor = v; }
  void SetHorizontalOffsetFactor(double v) { m_horizontalOffsetFactor = v; }
  void SetOrientation(double v) { m_orientation = v; }
  void SetSkyLowerFactor(double v) { m_skyLowerFactor = v; }
  void SetBillboardPerspective(double v) { m_billboardPerspective = v; }
  void SetAnnotationPerspective(double v) { m_annotationPerspective = v; }
  void SetAnnotationScale2D(double v) { m_annotationScale2D = v; }
  void SetAnnotationScale3D(double v) { m_annotationScale3D = v; }
  void SetPredictiveZoom(float v) { m_predictiveZoom = v; }
  void SetPredictiveDeclination(float v) { m_predictiveDeclination = v; }
  // The tilt drawn (GetDeclination) made `declination`: the base tilt stays,
  // the predictive part takes the difference.
  void SetDrawnDeclination(double declination) { m_predictiveDeclination = declination - m_declination; }
  void SetBaseTileSize(uint32_t v) { m_baseTileSize = v; }

  // Every field a + (b - a) x t, t unclamped; heading, declination and
  // orientation take the shorter arc, and the origin the short way round the
  // world; the base tile size comes from a.
  // Every field alike, to the bit: a blend of equal states is that state.
  bool operator==(const KxMapCameraAttributes& other) const;
  bool operator!=(const KxMapCameraAttributes& other) const { return !(*this == other); }

  static KxMapCameraAttributes Lerp(const KxMapCameraAttributes& a, const KxMapCameraAttributes& b, double t);

  // Field by field, angles as plain numbers, the base tile size from the left
  // operand; nothing is wrapped or clamped.
  friend KxMapCameraAttributes operator*(const KxMapCameraAttributes& a, double k);
  friend KxMapCameraAttributes operator+(const KxMapCameraAttributes& a, const KxMapCameraAttributes& b);

 private:
  // A record whose every double field (origin components included) is
  // f(a's field, b's field); the base tile size comes from a.
  template <typename F>
  static KxMapCameraAttributes Combine(const KxMapCameraAttributes& a, const KxMapCameraAttributes& b, F f);

  double m_width;
  double m_height;
  double m_dotsPerInch;
  Kx::math::DM5Position m_origin;
  double m_fov;
  double m_zoom;
  double m_zoomBias;
  double m_predictiveZoom;
  double m_predictiveDeclination;
  double m_distance;
  double m_range;
  double m_heading;
  double m_declination;
  double m_verticalOffsetFactor;
  double m_horizontalOffsetFactor;
  double m_orientation;
  double m_skyLowerFactor;
  double m_billboardPerspective;
  double m_annotationPerspective;
  double m_annotationScale2D;
  double m_annotationScale3D;
  uint32_t m_baseTileSize;
};

KxMapCameraAttributes operator*(const KxMapCameraAttributes& a, double k);
KxMapCameraAttributes operator+(const KxMapCameraAttributes& a, const KxMapCameraAttributes& b);
