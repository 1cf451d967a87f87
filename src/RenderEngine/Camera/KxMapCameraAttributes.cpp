/*
 * Holds one camera state as plain doubles and supplies the guarded setters and the arithmetic that
 * animations blend it with. The setters for zoom, declination, heading and origin refuse unusable
 * input and keep the stored value, while the constructor, TakeParts and the arithmetic store what
 * they get. Lerp and the two operators go through Combine, which applies one function to the
 * matching fields of two records and builds a third. A new field therefore has to be added to the
 * constructor, Combine and operator== together, or blends lose it and comparisons overlook it.
 */
#include "RenderEngine/Camera/KxMapCameraAttributes.h"

#include <cmath>
#include <tuple>

#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Wrap.h"

namespace {

// Below lower gives lower, above upper gives upper. A NaN would pass every
// comparison and poison every matrix built from the record, so it changes
// nothing; infinities clamp like any other value.
void ClampInto(double& stored, float value, double lower, double upper) {
  // Compared as a double, so that a bound with no exact float form is stored unrounded.
  const double v = value;
  if (std::isnan(v)) return;
  if (v < lower)
    stored = lower;
  else if (v > upper)
    stored = upper;
  else
    stored = v;
}

}  // namespace

// A long positional list of doubles: two swapped arguments would still compile, so Combine and
// every other caller must keep exactly to this order.
KxMapCameraAttributes::KxMapCameraAttributes(double width, double height, double dotsPerInch,
                                             const Kx::math::DM5Position& origin, double fov, double zoom,
                                             double zoomBias, double predictiveZoom, double predictiveDeclination,
                                             double distance, double range, double heading, double declination,
                                             double verticalOffsetFactor, double horizontalOffsetFactor,
                                             double orientation, double skyLowerFactor, double billboardPerspective,
                                             double annotationPerspective, double annotationScale2D,
                                             double annotationScale3D, uint32_t baseTileSize)
    : m_width(width),
      m_height(height),
      m_dotsPerInch(dotsPerInch),
      m_origin(origin),
      m_fov(fov),
      m_zoom(zoom),
      m_zoomBias(zoomBias),
      m_predictiveZoom(predictiveZoom),
      m_predictiveDeclination(predictiveDeclination),
      m_distance(distance),
      m_range(range),
      m_heading(heading),
      m_declination(declination),
      m_verticalOffsetFactor(verticalOffsetFactor),
      m_horizontalOffsetFactor(horizontalOffsetFactor),
      m_orientation(orientation),
      m_skyLowerFactor(skyLowerFactor),
      m_billboardPerspective(billboardPerspective),
      m_annotationPerspective(annotationPerspective),
      m_annotationScale2D(annotationScale2D),
      m_annotationScale3D(annotationScale3D),
      m_baseTileSize(baseTileSize) {}

void KxMapCameraAttributes::SetScreenSize(unsigned width, unsigned height, float dpi) {
  m_width = width;
  m_height = height;
  m_dotsPerInch = dpi;
}

void KxMapCameraAttributes::SetZoom(float zoom, double lower, double upper) { ClampInto(m_zoom, zoom, lower, upper); }

void KxMapCameraAttributes::SetDeclination(float declination, double lower, double upper) {
  ClampInto(m_declination, declination, lower, upper);
}

// The sum of turns may be passed in as it is: 190 is stored as -170, and 180 as -180.
void KxMapCameraAttributes::SetHeading(float heading) {
  if (!std::isfinite(heading)) return;
  // Single precision, as the heading is read back narrowed anyway.
  m_heading = Kx::math::wrap(heading, -180.0f, 180.0f);
}

void KxMapCameraAttributes::SetOrigin(const Kx::math::DM5Position& origin) {
  // One bad component refuses the whole position, so the origin never mixes old and new
  // components.
  if (!std::isfinite(origin.X()) || !std::isfinite(origin.Y()) || !std::isfinite(origin.ElevationMeters())) return;
  // Once per process; function-local statics are safe on first use from any thread.
  static const double s_upperY = Kx::math::latToGlobal(85.0);
  static const double s_lowerY = Kx::math::latToGlobal(-85.0);
  // Only y is limited below; x and the elevation stay as given, so an origin may lie beyond the
  // 180th meridian.
  m_origin = origin;
  if (m_origin.Y() < s_lowerY)
    m_origin.SetY(s_lowerY);
  else if (m_origin.Y() > s_upperY)
    m_origin.SetY(s_upperY);
}

// The predictive parts travel with their base values: copying the base tilt alone would leave the
// drawn tilt, which is their sum, different from that of `from`. The zoom bias and the elevation
// are not taken.
void KxMapCameraAttributes::TakeParts(const KxMapCameraAttributes& from, unsigned parts) {
  if (parts & ePart_Place) {
    m_origin.SetX(from.m_origin.X());
    m_origin.SetY(from.m_origin.Y());
  }
  if (parts & ePart_Zoom) {
    m_zoom = from.m_zoom;
    m_predictiveZoom = from.m_predictiveZoom;
  }
  if (parts & ePart_Heading) m_heading = from.m_heading;
  if (parts & ePart_Declination) {
    m_declination = from.m_declination;
    m_predictiveDeclination = from.m_predictiveDeclination;
  }
}

// Sets x directly and so skips the checks and the clamping of y in SetOrigin.
void KxMapCameraAttributes::MoveOriginNear(double x) { m_origin.SetX(Kx::math::globalNearestX(m_origin.X(), x)); }

// A sum that is not finite in one component drops the whole move. Close to the latitude limit only
// the part of the y step that fits is made.
void KxMapCameraAttributes::MoveOriginBy(const Kx::math::Vec3d& by) {
  SetOrigin(Kx::math::DM5Position(m_origin.X() + by[0], m_origin.Y() + by[1], m_origin.ElevationMeters() + by[2]));
}

template <typename F>
KxMapCameraAttributes KxMapCameraAttributes::Combine(const KxMapCameraAttributes& a, const KxMapCameraAttributes& b,
                                                     F f) {
  // Built directly instead of through SetOrigin, because the operands may be weighted terms of a
  // sum: a y scaled by 0.125 is no real latitude, and clamping it would shift the finished blend.
  const Kx::math::DM5Position origin(f(a.m_origin.X(), b.m_origin.X()), f(a.m_origin.Y(), b.m_origin.Y()),
                                     f(a.m_origin.ElevationMeters(), b.m_origin.ElevationMeters()));
  return KxMapCameraAttributes(
      f(a.m_width, b.m_width), f(a.m_height, b.m_height), f(a.m_dotsPerInch, b.m_dotsPerInch), origin,
      f(a.m_fov, b.m_fov), f(a.m_zoom, b.m_zoom), f(a.m_zoomBias, b.m_zoomBias),
      f(a.m_predictiveZoom, b.m_predictiveZoom), f(a.m_predictiveDeclination, b.m_predictiveDeclination),
      f(a.m_distance, b.m_distance), f(a.m_range, b.m_range), f(a.m_heading, b.m_heading),
      f(a.m_declination, b.m_declination), f(a.m_verticalOffsetFactor, b.m_verticalOffsetFactor),
      f(a.m_horizontalOffsetFactor, b.m_horizontalOffsetFactor), f(a.m_orientation, b.m_orientation),
      f(a.m_skyLowerFactor, b.m_skyLowerFactor), f(a.m_billboardPerspective, b.m_billboardPerspective),
      f(a.m_annotationPerspective, b.m_annotationPerspective), f(a.m_annotationScale2D, b.m_annotationScale2D),
      f(a.m_annotationScale3D, b.m_annotationScale3D), a.m_baseTileSize);
}

// Exact comparison without a tolerance, so states that differ by a rounding error are unequal. A
// NaN in a field makes a state unequal even to itself.
bool KxMapCameraAttributes::operator==(const KxMapCameraAttributes& other) const {
  const auto fields = [](const KxMapCameraAttributes& a) {
    return std::make_tuple(a.m_width, a.m_height, a.m_dotsPerInch, a.m_origin.X(), a.m_origin.Y(),
                           a.m_origin.ElevationMeters(), a.m_fov, a.m_zoom, a.m_zoomBias, a.m_predictiveZoom,
                           a.m_predictiveDeclination, a.m_distance, a.m_range, a.m_heading, a.m_declination,
                           a.m_verticalOffsetFactor, a.m_horizontalOffsetFactor, a.m_orientation, a.m_skyLowerFactor,
                           a.m_billboardPerspective, a.m_annotationPerspective, a.m_annotationScale2D,
                           a.m_annotationScale3D, a.m_baseTileSize);
  };
  return fields(*this) == fields(other);
}

KxMapCameraAttributes KxMapCameraAttributes::Lerp(const KxMapCameraAttributes& a, const KxMapCameraAttributes& b,
                                                  double t) {
  // A copy of b is moved beside a, so that the plain blend of x takes the short way; b itself
  // stays unchanged.
  KxMapCameraAttributes near = b;
  near.MoveOriginNear(a.m_origin.X());
  KxMapCameraAttributes r = Combine(a, near, [t](double x, double y) { return Kx::math::lerp(x, y, t); });
  // Combine has blended the angles as plain numbers, so these three are overwritten. Halfway from
  // 170 to -170 the plain blend gives 0, the shorter arc the half turn.
  r.m_heading = Kx::math::lerpDeg(a.m_heading, b.m_heading, t);
  r.m_declination = Kx::math::lerpDeg(a.m_declination, b.m_declination, t);
  r.m_orientation = Kx::math::lerpDeg(a.m_orientation, b.m_orientation, t);
  return r;
}

// Scales every double, even the screen size and the density, so a product only makes sense as a
// term of a sum whose weights add up to 1. Combine wants two records, hence a twice; the second
// value is ignored.
KxMapCameraAttributes operator*(const KxMapCameraAttributes& a, double k) {
  return KxMapCameraAttributes::Combine(a, a, [k](double x, double) { return x * k; });
}

// The base tile size comes from a, so a chain of sums keeps that of its leftmost term.
KxMapCameraAttributes operator+(const KxMapCameraAttributes& a, const KxMapCameraAttributes& b) {
  return KxMapCameraAttributes::Combine(a, b, [](double x, double y) { return x + y; });
}
