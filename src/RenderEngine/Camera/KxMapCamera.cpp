/*
 * Turns one set of camera attributes into the matrices, touch rays, fields of view and distances
 * used for drawing the map. The constructor derives the lasting state in a fixed order: clip
 * planes from zoom and eye distance, projections from the clip planes, the look matrix, then the
 * turns and the scale for annotations. The const queries combine these results. World positions
 * stay in double until the map origin is subtracted, so the float matrices work on offsets from
 * it. The orientation is part of the projections and not of m_camera, so work in eye space sees an
 * unturned picture.
 */
#include "RenderEngine/Camera/KxMapCamera.h"

#include <cmath>

#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/QuadCoord.h"

using Kx::math::DM5Position;
using Kx::math::Point;
using Kx::math::Point2;
using Kx::math::Point3;
using Kx::math::Vec;
using Kx::math::Vec2;
using Kx::math::Vec3;
using Matrixf = KxMapCamera::Matrixf;

namespace {

// Single-precision factors for the float code; GetMetersHorizontal and GetIdealDistance take the
// double one from Kx::math::grid.
constexpr float DegToRad = 0.017453292f;
constexpr float RadToDeg = 57.29578f;
constexpr double EarthRadiusMeters = 6378100.0;

// A zero screen extent divides as 1, so the camera of a 0x0 view still has
// finite matrices.
float NonZero(float extent) { return extent == 0.0f ? 1.0f : extent; }

// Products of these matrices read from right to left: the rightmost factor acts on a point first.
Matrixf Translate(float x, float y, float z) { return Matrixf(Vec<3, float>(x, y, z)); }
Matrixf Scale(float s) { return Matrixf(Kx::math::Scale<float>(s, s, s)); }
Matrixf RotateXDeg(float degrees) { return Matrixf(Kx::math::RotateXDeg<float>{degrees}); }
Matrixf RotateYDeg(float degrees) { return Matrixf(Kx::math::RotateYDeg<float>{degrees}); }
Matrixf RotateZDeg(float degrees) { return Matrixf(Kx::math::RotateZDeg<float>{degrees}); }
// Passing the height as bottom and 0 as top makes y run downwards, as GetAnnotation2DMatrix does.
Matrixf Ortho2(float left, float right, float bottom, float top) {
  return Matrixf::buildOrtho2({left, right, bottom, top});
}

// p - origin, taken in double and narrowed to float.
Vec<3, float> Offset(const Point<3, double>& p, const DM5Position& origin) {
  // Subtracting first keeps detail that a float would lose: 1000000001 and 1000000000 differ by 1
  // here but are the same number as floats.
  return Vec<3, float>(static_cast<float>(p[0] - origin.X()), static_cast<float>(p[1] - origin.Y()),
                       static_cast<float>(p[2] - origin.ElevationMeters()));
}

// How far the picture is turned towards the other axis: 0 at 0 and 180
// degrees, 1 at -90 and 90, linear in between.
float TurnFraction(float orientation) {
  // floor, unlike truncation, keeps f from 0 up to 1 for negative angles too: -30 gives n = -1 and
  // f = 2/3, and the result is 1/3. An angle of 120 gives n = 1, f = 1/3 and the result 2/3.
  const float o = orientation / 90.0f;
  const float n = std::floor(o);
  const float f = o - n;
  // fmod keeps the sign, so an odd negative n gives -1; hence the test against 0 and not against
  // 1.
  return std::fmod(n, 2.0f) != 0.0f ? 1.0f - f : f;
}

}  // namespace

KxMapCamera::KxMapCamera(const KxMapCameraAttributes& attributes, double declination2D, double declination3D,
                         double frustumBias)
    : m_attributes(attributes) {
  const float zoom = GetBiasedZoom();
  const uint32_t base = GetBaseTileSize();
  const float tileSize = static_cast<float>(KxMapTileId::TileSize(Kx::math::zoomSpaceToZoomLevel(zoom), base));
  const float eyeDistance = EyeDistance(m_attributes);
  // Both planes follow the eye distance. With a distance of 1000, a range of 4 and a tile size of
  // 500, near is 200 and far is 5000.
  m_nearClipPlane = 0.2f * eyeDistance;
  const float range = GetRange();
  m_farClipPlane = range * tileSize + range * tileSize + eyeDistance;

  // The off-centre frustum, turned with the picture.
  const Vec2<float> proj = GetProjSize();
  // GetProjSize gives half extents at distance 1, so these are the half extents of the picture on
  // the near plane.
  const float hw = m_nearClipPlane * proj[0];
  const float hh = m_nearClipPlane * proj[1];
  const Matrixf turn = RotateZDeg(GetOrientation());
  // The offsets are fractions of the half extents of the turned screen. On a 400x800 view at 90
  // degrees GetScreenWidth is 800, so hw * 800 / 400 equals hh, the half extent along which the
  // rotated shift then points.
  const Vec<3, float> shift = Kx::math::transform(
      turn, Vec<3, float>(hw * GetHorizontalOffset() * GetScreenWidth() / NonZero(m_attributes.GetWidth()),
                          hh * GetVerticalOffset() * GetScreenHeight() / NonZero(m_attributes.GetHeight()), 0.0f));
  // Moving the planes against the shift moves the picture with it: a horizontal offset of 0.5
  // without a turn gives planes at -1.5 hw and 0.5 hw, which puts the look-at point halfway
  // between the centre and the right edge.
  const Kx::math::Frustum<float> frustum{-hw - shift[0], hw - shift[0], -hh - shift[1], hh - shift[1],
                                         m_nearClipPlane,  m_farClipPlane};
  m_projection = std::make_shared<const Matrixf>(Matrixf::buildFrustum(frustum) * turn);
  const float bias = static_cast<float>(frustumBias);
  // Only the side planes are scaled, so both projections give a point the same depth. A bias of
  // 1.2 widens the view by a fifth.
  const Kx::math::Frustum<float> wide{frustum.left * bias, frustum.right * bias, frustum.bottom * bias,
                                      frustum.top * bias,  m_nearClipPlane,      m_farClipPlane};
  m_tileProjection = std::make_shared<const Matrixf>(Matrixf::buildFrustum(wide) * turn);

  const float declination = GetDeclination();
  m_camera = LookMatrix(eyeDistance, declination, GetHeading());

  // d points from the origin towards the eye; (m1, m5) is the horizontal part
  // of the screen's up direction.
  const float* m = m_camera.m;
  // The third row of the rotation, which is the eye's z axis in map axes; the matrix is stored by
  // columns, hence the steps of 4.
  const double dx = m[2], dy = m[6], dz = m[10];
  const double horizontal = std::sqrt(dx * dx + dy * dy);
  double yaw, pitch;
  // Usually the eye lies opposite to the screen's up direction: d = (0, -0.6, 0.8) with up (0,
  // 0.8) gives yaw 0 and pitch 53 degrees. Once the tilt passes the vertical, d = (0, 0.6, 0.8)
  // takes the other branch and gives yaw 0 and pitch 127 degrees. Without that branch the yaw
  // would jump by 180 degrees and annotations would flip over.
  if (dx * m[1] + dy * m[5] < 0.0) {
    yaw = std::atan2(dx, -dy);
    pitch = std::atan2(dz, horizontal);
  } else {
    yaw = std::atan2(-dx, dy);
    pitch = std::atan2(dz, -horizontal);
  }

  // Annotation size: scale3D at the 3D declination, moving towards scale2D
  // with the declination. Equal declinations leave no ratio to take, so the
  // 3D scale holds.
  const float g = Kx::math::zoomSpaceToReal(zoom, 1.0f, base) / 576.88818359375f * GetDistance();
  const float scale2D = m_attributes.GetAnnotationScale2D();
  const float scale3D = m_attributes.GetAnnotationScale3D();
  // Narrowed before they are compared, because two different doubles can become the same float and
  // the division below uses the float difference.
  const float decl2D = static_cast<float>(declination2D);
  const float decl3D = static_cast<float>(declination3D);
  float s = g * scale3D;
  if (scale2D != scale3D && decl2D != decl3D)
    s = g * (scale3D - (std::fabs(declination - decl3D) / std::fabs(decl2D - decl3D)) * std::fabs(scale2D - scale3D));

  // Models are authored in their x-y plane with y up: stand it upright, then
  // turn it about the vertical and tilt it towards the eye.
  const Matrixf upright = Scale(s) * Matrixf(Kx::math::RotateXPos90<float>{});
  const Matrixf turnToEye = Matrixf(Kx::math::RotateZRad<float>{static_cast<float>(yaw)});
  // m_uprightFacing leaves out the tilt so that objects stay vertical, and m_ground leaves out the
  // yaw as well, for the views that bring their own rotation. All three include the annotation
  // scale s, so users must not apply it again.
  m_facing = turnToEye * Matrixf(Kx::math::RotateXRad<float>{static_cast<float>(-pitch)}) * upright;
  m_uprightFacing = turnToEye * upright;
  m_ground = upright;

  // The dome turns with the camera, centred on the eye, halfway into the
  // depth range.
  const Matrixf rotation(m[0], m[1], m[2], 0, m[4], m[5], m[6], 0, m[8], m[9], m[10], 0, 0, 0, 0, 1,
                         Kx::math::matrix_type::Linear);
  // The lower factor is an angle in degrees. It is applied last, in eye space, so it tilts the
  // dome about the screen's horizontal axis at any heading.
  m_sky = RotateXDeg(-m_attributes.GetSkyLowerFactor()) * rotation * Matrixf(Kx::math::RotateXPos90<float>{}) *
          Scale((m_farClipPlane + m_nearClipPlane) / 2.0f);
}

// Maps offsets from the map origin to eye space. The rotations act before the translation, so the
// origin itself lands at (0, 0, -eyeDistance) for any heading and declination. The constructor and
// EyeOffset share it, so they agree on where the eye is.
Matrixf KxMapCamera::LookMatrix(float eyeDistance, float declination, float heading) {
  // North into the screen and up up, then turned to the heading and tilted.
  return Translate(0.0f, 0.0f, -eyeDistance) * RotateXDeg(-declination) * RotateYDeg(heading) *
         Matrixf(Kx::math::RotateXNeg90<float>{});
}

// Converts the distance from zoom space to the units of map positions, using the biased zoom as
// the constructor does for the tile size.
float KxMapCamera::EyeDistance(const KxMapCameraAttributes& a) {
  return Kx::math::zoomSpaceToReal(a.GetBiasedZoom(), a.GetDistance(), a.GetBaseTileSize());
}

// The eye is the zero point of eye space, so the inverse look matrix carries it to its offset from
// the map origin. It needs attributes only, not the matrices of a built camera.
Vec3<double> KxMapCamera::EyeOffset(const KxMapCameraAttributes& a) {
  const Matrixf look = LookMatrix(EyeDistance(a), a.GetDeclination(), a.GetHeading());
  const Point<3, float> eye = Kx::math::transform(invert<float>(look), Point<3, float>());
  return Vec3<double>(eye[0], eye[1], eye[2]);
}

Point3<double> KxMapCamera::GetEyePosition() const {
  const Point<3, float> eye = Kx::math::transform(GetInverseCameraMatrix(), Point<3, float>());
  const DM5Position& o = GetOrigin();
  // The small float offset is added to the double origin, so the sum keeps the origin's precision.
  return Point3<double>(o.X() + eye[0], o.Y() + eye[1], o.ElevationMeters() + eye[2]);
}

// Inverted anew on each call, as are the other inverses below; keep the result when using it in a
// loop.
Matrixf KxMapCamera::GetInverseProjectionMatrix() const { return invert<float>(*m_projection); }

Matrixf KxMapCamera::GetInverseCameraMatrix() const { return invert<float>(m_camera); }

Matrixf KxMapCamera::GetTranslationMatrix(const DM5Position& p) const { return Matrixf(Offset(p.Raw(), GetOrigin())); }

Matrixf KxMapCamera::GetInverseTranslationMatrix(const DM5Position& p) const {
  return invert<float>(GetTranslationMatrix(p));
}

// Takes the position as it is. Near the edge of the world GetWrappedViewMatrix is the one that
// picks the copy close to the camera.
Matrixf KxMapCamera::GetViewMatrix(const DM5Position& p) const { return m_camera * GetTranslationMatrix(p); }

// The inverse of a product takes the inverses in reverse order: out of eye space first, then back
// by the offset of p.
Matrixf KxMapCamera::GetInverseViewMatrix(const DM5Position& p) const {
  return GetInverseTranslationMatrix(p) * GetInverseCameraMatrix();
}

Vec2<float> KxMapCamera::GetScreenSize() const {
  return Vec2<float>(m_attributes.GetWidth(), m_attributes.GetHeight());
}

// Blends width and height by the turn: a 400x800 view is 400 wide at 0 degrees, 600 at 45 and 800
// at 90, while GetScreenHeight gives 800, 600 and 400.
float KxMapCamera::GetScreenWidth() const {
  const float w = m_attributes.GetWidth(), h = m_attributes.GetHeight();
  return w + (h - w) * TurnFraction(GetOrientation());
}

float KxMapCamera::GetScreenHeight() const {
  const float w = m_attributes.GetWidth(), h = m_attributes.GetHeight();
  return h + (w - h) * TurnFraction(GetOrientation());
}

// The field of view spans the screen's diagonal, not one side. A 600x800 view with 90 degrees has
// the diagonal 1000 and tan 45 = 1, which gives 0.6 and 0.8.
Vec2<float> KxMapCamera::GetProjSize() const {
  const float w = NonZero(m_attributes.GetWidth()), h = NonZero(m_attributes.GetHeight());
  const float diagonal = std::sqrt(w * w + h * h);
  const float s = std::tan(GetFov() / 2.0f * DegToRad);
  return Vec2<float>(s * w / diagonal, s * h / diagonal);
}

// Only x changes, since the world repeats from east to west. A place just across the world's edge
// is thus measured next to the origin instead of a whole world away.
Point3<double> KxMapCamera::WrapForCamera(const Point3<double>& p) const {
  Point3<double> result = p;
  result[0] = Kx::math::globalNearestX(p[0], GetOrigin().X());
  return result;
}

Matrixf KxMapCamera::GetWrappedViewMatrix(const DM5Position& p) const {
  return GetViewMatrix(DM5Position(WrapForCamera(p.Raw())));
}

// Gives normalised device coordinates, in which the visible range is -1 to 1 on each axis. Nothing
// is clipped here, so callers that care about depth must test the third component.
Point3<float> KxMapCamera::ProjectWrapped(const Point3<double>& p) const {
  const Point<3, float> eye = Kx::math::transform(m_camera, Kx::math::toPoint(Offset(WrapForCamera(p), GetOrigin())));
  return Kx::math::transform(*m_projection, eye);
}

std::optional<Point2<float>> KxMapCamera::DM5ToNormalizedViewport(const DM5Position& p) const {
  const Point3<float> c = ProjectWrapped(p.Raw());
  // Only the depth is tested, and both bounds count as outside; x and y may lie beyond -1 to 1 for
  // a point off the screen.
  if (c[2] > -1.0f && c[2] < 1.0f) return Point2<float>(c[0], c[1]);
  return std::nullopt;
}

std::optional<Point2<float>> KxMapCamera::WorldToViewport(const Kx::math::LatLonHeight& p) const {
  const std::optional<Point2<float>> n = DM5ToNormalizedViewport(DM5Position(p));
  if (!n) return Point2<float>(0.0f, 0.0f);
  // Here y counts upwards from the bottom edge, whereas GetTouchRay takes y downwards from the
  // top. On an 800 wide view x = 0.5 becomes 600.
  return Point2<float>(((*n)[0] + 1.0f) * m_attributes.GetWidth() * 0.5f,
                       ((*n)[1] + 1.0f) * m_attributes.GetHeight() * 0.5f);
}

// Both the start of the ray and its direction are relative to the map origin, so positions tested
// against it need the origin subtracted first.
Kx::math::Ray<3, float> KxMapCamera::GetTouchRay(const Point2<float>& pixel) const {
  // The pixel on the near plane, in normalised device and then eye
  // coordinates; the projection holds the orientation.
  const Point3<float> device(2.0f * pixel[0] / NonZero(m_attributes.GetWidth()) - 1.0f,
                             1.0f - 2.0f * pixel[1] / NonZero(m_attributes.GetHeight()), -1.0f);
  const Point<3, float> onNearPlane = Kx::math::transform(GetInverseProjectionMatrix(), device);
  const Matrixf inverseCamera = GetInverseCameraMatrix();
  const Point<3, float> eye = Kx::math::transform(inverseCamera, Point<3, float>());
  // In eye space the eye is at zero, so the point on the near plane is also the direction towards
  // it. As a Vec it is rotated but not translated.
  const Vec<3, float> direction = Kx::math::transform(inverseCamera, Kx::math::toVec(onNearPlane));
  return Kx::math::Ray<3, float>(eye, Kx::math::normalize(direction));
}

// Measures the ground width across the map origin at the eye distance. Heading, declination and
// orientation do not enter, so the result is that of a view straight down.
double KxMapCamera::GetMetersHorizontal() const {
  const Vec2<float> proj = GetProjSize();
  const double eyeDistance = EyeDistance(m_attributes);
  const double dx = eyeDistance * proj[0];
  const Point<3, double>& origin = GetOrigin().Raw();
  const Point<3, double> a(origin[0] + dx, origin[1], origin[2]);
  const Point<3, double> b(origin[0] - dx, origin[1], origin[2]);
  const double degToRad = Kx::math::grid::DegToRad;
  const double phi = Kx::math::globalToLat(origin) * degToRad;
  const double delta = std::fabs(Kx::math::globalToLon(b) * degToRad - Kx::math::globalToLon(a) * degToRad);
  const double sin2 = std::sin(phi) * std::sin(phi);
  const double cos2 = std::cos(phi) * std::cos(phi);
  // The spherical law of cosines for two points of equal latitude: at the equator a delta of 90
  // degrees gives about 10019 km. acos returns at most 180 degrees, so a delta of 270 first gives
  // 90, and the correction turns it into 2 * 180 - 90 = 270.
  double sigma = std::acos(sin2 + cos2 * std::cos(delta));
  // Wider than half the world: the arc the long way round.
  if (delta > 3.14159265358979) sigma = 2.0 * std::acos(sin2 - cos2) - sigma;
  return sigma * EarthRadiusMeters;
}

// Undoes the tangent in GetProjSize. Half extents of 0.6 and 0.8 give about 62 and 77 degrees,
// which do not add up to the diagonal field of view.
float KxMapCamera::GetHorizontalFOV() const { return 2.0f * std::atan(GetProjSize()[0]) * RadToDeg; }

float KxMapCamera::GetVerticalFOV() const { return 2.0f * std::atan(GetProjSize()[1]) * RadToDeg; }

// The distance at which the screen's diagonal, measured in 1/72 inch and scaled by the root tile,
// fills the field of view. 600x800 pixels at 72 dots per inch, scale 1 and 90 degrees give 500.
// Dots per inch and field of view must not be 0, as both end up in a divisor.
double KxMapCamera::GetIdealDistance(uint32_t baseTileSize) const {
  const KxMapTileId root(Kx::math::QuadCoord(), baseTileSize);
  const double scale = static_cast<double>(KxMapTileId::TileSize(root.GetZoom().value_or(0), baseTileSize)) /
                       static_cast<double>(baseTileSize);
  const double dpi = m_attributes.GetDotsPerInch();
  const double a = m_attributes.GetWidth() * 72.0 / dpi * scale;
  const double c = m_attributes.GetHeight() * 72.0 / dpi * scale;
  return std::sqrt(a * a + c * c) * 0.5 / std::tan(m_attributes.GetFov() / 2.0 * Kx::math::grid::DegToRad);
}

// Maps pixels of the turned screen, with y down from its top left corner, to the device. The two
// translations make the centres coincide: on a 400x800 view at 90 degrees (400, 200) lands on
// (200, 400). The angle is negated because y runs downwards here.
Matrixf KxMapCamera::GetAnnotation2DMatrix() const {
  const float w = m_attributes.GetWidth(), h = m_attributes.GetHeight();
  return Ortho2(0.0f, NonZero(w), NonZero(h), 0.0f) * Translate(w / 2.0f, h / 2.0f, 0.0f) *
         RotateZDeg(-GetOrientation()) * Translate(-GetScreenWidth() / 2.0f, -GetScreenHeight() / 2.0f, 0.0f);
}

// The result takes pixels around the projected point, with y up, and drops the point's depth. With
// a width of 800, x = 0.5 and an offset of 10 the anchor is 210 pixels right of the centre.
Matrixf KxMapCamera::ScreenPlacement(const Point3<float>& c, float offsetX, float offsetY) const {
  const float hw = NonZero(m_attributes.GetWidth()) / 2.0f;
  const float hh = NonZero(m_attributes.GetHeight()) / 2.0f;
  return Ortho2(-hw, hw, -hh, hh) * Translate(hw * c[0] + offsetX, hh * c[1] + offsetY, 0.0f);
}

Matrixf KxMapCamera::GetFlatPointViewMatrix(const Point3<double>& p) const {
  return ScreenPlacement(ProjectWrapped(p), 0.0f, 0.0f) * RotateZDeg(GetOrientation());
}

// At angle 0 the quarter turn cancels the one in m_ground, so the model lies flat with its y axis
// along the map's. The angle acts between the two and so turns the model within its own plane.
Matrixf KxMapCamera::GetSplattedAnnotationViewMatrix(const Point3<double>& p, double angle) const {
  static const Matrixf s_toGround(Kx::math::RotateXNeg90<float>{});
  return GetViewMatrix(WrapForCamera(p)) * s_toGround * RotateYDeg(static_cast<float>(angle)) * m_ground;
}

// The rotation acts after the model has been stood upright and scaled, so it is given in map axes.
Matrixf KxMapCamera::GetFixedAnnotationViewMatrix(const Point3<double>& p, const Matrixf& rotation) const {
  return GetViewMatrix(WrapForCamera(p)) * rotation * m_ground;
}

// Turns the object about the vertical only, so it faces the eye's direction but does not lean back
// when the camera looks down.
Matrixf KxMapCamera::GetBillboardAnnotationViewMatrix(const Point3<double>& p) const {
  return GetViewMatrix(WrapForCamera(p)) * m_uprightFacing;
}

Matrixf KxMapCamera::GetBillboardLabelViewMatrix(const Point3<double>& p) const {
  return FacingViewMatrix(p, m_attributes.GetBillboardPerspective());
}

Matrixf KxMapCamera::GetSpriteAnnotationViewMatrix(const Point3<double>& p) const {
  return FacingViewMatrix(p, m_attributes.GetAnnotationPerspective());
}

Matrixf KxMapCamera::FacingViewMatrix(const Point3<double>& p, float q) const {
  const Point3<double> w = WrapForCamera(p);
  // q = 1 shrinks with distance like real geometry; q = 0 keeps the size the
  // object would have at the look-at point.
  float k = 1.0f;
  if (q != 1.0f) {
    const Vec<3, float> eye = Kx::math::toVec(Kx::math::transform(GetInverseCameraMatrix(), Point<3, float>()));
    const float d0 = Kx::math::magnitude(eye);
    const float d1 = Kx::math::magnitude(eye - Offset(w, GetOrigin()));
    // With d0 = 1000 and d1 = 2000, q = 0 gives 2, which makes up for the doubled distance; q =
    // 0.5 gives 1.5 and q = 1 gives 1. The scale acts on the model first, so the object grows
    // about its own anchor.
    k = (d1 + (d0 - d1) * q) / d0;
  }
  return GetViewMatrix(w) * m_facing * Scale(k);
}

// The annotation is read without a test, so it must not be null.
std::optional<Matrixf> KxMapCamera::GetAnnotationScreenMatrix(
    const std::shared_ptr<const KxMapAnnotationScreen>& a) const {
  const Point3<float> c = ProjectWrapped(a->GetWorldPos().Raw());
  // Both bounds count as inside; a point on the eye gives NaN and no matrix.
  if (!(c[2] >= -1.0f && c[2] <= 1.0f)) return std::nullopt;
  const Matrixf turn = RotateZDeg(GetOrientation());
  if (a->GetState() == KxMapAnnotationScreen::eState_Idle) return ScreenPlacement(c, 0.0f, 0.0f) * turn;
  // The annotation grows with the raw fraction while it moves out.
  const Vec3<float> offset = GetBloomOffset(a);
  // The offset is added outside the scale, so the fraction shrinks the drawing but not the
  // distance it has moved. At fraction 0 the size is 0.
  return ScreenPlacement(c, offset[0], offset[1]) * Scale(a->GetBloomData().fraction) * turn;
}

Vec3<float> KxMapCamera::GetBloomOffset(const std::shared_ptr<const KxMapAnnotationScreen>& a) const {
  const KxMapAnnotationScreen::BloomData bloom = a->GetBloomData();
  const float f = bloom.fraction;
  // Eases in and out: 0.25 gives about 0.16, 0.5 gives 0.5, and 0 and 1 stay as they are.
  const float eased = 3.0f * f * f - 2.0f * f * f * f;
  // Radius and angle both grow with the eased fraction: at 1, member i sits
  // at i / count of the circle.
  const Vec<3, float> out(eased * bloom.radius * GetDotsPerInch() / 72.0f, 0.0f, 0.0f);
  // Member 1 of 4 is at 45 degrees and half the radius when the fraction is 0.5, and at 90 degrees
  // and the full radius at 1, so members spiral outwards. The radius is in 1/72 inch: 36 at 144
  // dots per inch is 72 pixels. The count must not be 0.
  const float angle = eased * static_cast<float>(bloom.index) * 360.0f / static_cast<float>(bloom.count);
  return Kx::math::transform(RotateZDeg(angle), out);
}
