#pragma once
// The immutable camera of one frame, built from one camera state. The
// constructor derives once what the frame needs: near and far planes, the
// off-centre perspective projection and a wider one for choosing visible
// tiles, the camera matrix, the bases of annotations that face the eye and
// the sky matrix. Conversions and per-object view matrices are computed on
// demand from these.
//
// World coordinates are relative to the camera origin: x east and y north in
// global grid units, z up in metres. Eye coordinates: x right, y up, looking
// along -z. Matrices are column-major and apply to column vectors.
//
// Copies share the two projection matrices. Read-only after construction, so
// any thread may read a camera it holds.
#include <cstdint>
#include <memory>
#include <optional>

#include "RenderEngine/Camera/KxMapCameraAttributes.h"
#include "foundation/Math/DM5Position.h"
#include "foundation/Math/LatLonHeight.h"
#include "foundation/Math/Matrix.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Ray.h"
#include "foundation/Math/Vec.h"

class KxMapAnnotationScreen;

class KxMapCamera {
 public:
  using Matrixf = Kx::math::Matrix<float>;

  // declination2D and declination3D are the declinations of the 2D and 3D
  // rendering modes; they only shape the annotation scale. frustumBias widens
  // the tile projection.
  KxMapCamera(const KxMapCameraAttributes& attributes, double declination2D, double declination3D,
              double frustumBias);

  const KxMapCameraAttributes& GetAttributes() const { return m_attributes; }
  float GetNearClipPlane() const { return m_nearClipPlane; }
  float GetFarClipPlane() const { return m_farClipPlane; }
  const std::shared_ptr<const Matrixf>& GetProjectionMatrixPtr() const { return m_projection; }
  const std::shared_ptr<const Matrixf>& GetTileProjectionMatrixPtr() const { return m_tileProjection; }
  const Matrixf& GetCameraMatrix() const { return m_camera; }
  const Matrixf& GetSkyMatrix() const { return m_sky; }
  Matrixf GetInverseProjectionMatrix() const;
  Matrixf GetInverseCameraMatrix() const;

  // Where the eye stands, in the global grid (x, y and height), as the
  // camera matrix places it: behind and above the look-at point.
  Kx::math::Point3<double> GetEyePosition() const;
  // The eye relative to the look-at point of a camera built from `a`.
  static Kx::math::Vec3<double> EyeOffset(const KxMapCameraAttributes& a);
  // How far the eye of a camera built from `a` stands from its look-at point.
  static float EyeDistance(const KxMapCameraAttributes& a);

  // A translation by p - origin (differences in double, narrowed to float).
  Matrixf GetTranslationMatrix(const Kx::math::DM5Position& p) const;
  Matrixf GetInverseTranslationMatrix(const Kx::math::DM5Position& p) const;
  // The model-view matrix of an object placed at p.
  Matrixf GetViewMatrix(const Kx::math::DM5Position& p) const;
  Matrixf GetInverseViewMatrix(const Kx::math::DM5Position& p) const;

  // (width, height) as stored, not turned by the orientation.
  Kx::math::Vec2<float> GetScreenSize() const;
  // The extents of the picture turned by the orientation: (W, H) at 0 and
  // 180, (H, W) at -90 and 90, blended linearly in between.
  float GetScreenWidth() const;
  float GetScreenHeight() const;
  // Half extents of the view at distance 1; the fov spans the diagonal.
  Kx::math::Vec2<float> GetProjSize() const;

  const Kx::math::DM5Position& GetOrigin() const { return m_attributes.GetOrigin(); }
  float GetZoom() const { return m_attributes.GetZoom(); }
  float GetBiasedZoom() const { return m_attributes.GetBiasedZoom(); }
  float GetDistance() const { return m_attributes.GetDistance(); }
  float GetRange() const { return m_attributes.GetRange(); }
  float GetHeading() const { return m_attributes.GetHeading(); }
  float GetDeclination() const { return m_attributes.GetDeclination(); }
  float GetOrientation() const { return m_attributes.GetOrientation(); }
  float GetHorizontalOffset() const { return m_attributes.GetHorizontalOffsetFactor(); }
  float GetVerticalOffset() const { return m_attributes.GetVerticalOffsetFactor(); }
  float GetDotsPerInch() const { return m_attributes.GetDotsPerInch(); }
  uint32_t GetBaseTileSize() const { return m_attributes.GetBaseTileSize(); }
  float GetFov() const { return static_cast<float>(m_attributes.GetFov()); }

  // p with x moved by whole world widths to the copy nearest the origin, so
  // objects near the 180th meridian are drawn beside the camera.
  // Every projection and object matrix below wraps its point first.
  Kx::math::Point3<double> WrapForCamera(const Kx::math::Point3<double>& p) const;
  // GetViewMatrix of p wrapped for the camera: for geometry laid out around
  // p (the vehicle's, the breadcrumb trail's), which then shows beside the
  // camera on either side of the 180th meridian.
  Matrixf GetWrappedViewMatrix(const Kx::math::DM5Position& p) const;
  // Normalised device x and y; empty unless p lies strictly between the near
  // and far planes. Points beside the screen give values outside [-1, 1].
  std::optional<Kx::math::Point2<float>> DM5ToNormalizedViewport(const Kx::math::DM5Position& p) const;
  // Pixels with y counted from the bottom edge; (0, 0) for a point outside
  // the depth range, so the result is always present.
  std::optional<Kx::math::Point2<float>> WorldToViewport(const Kx::math::LatLonHeight& p) const;
  // The ray from the eye through a pixel (y counted from the top edge), with
  // a unit direction, relative to the origin.
  Kx::math::Ray<3, float> GetTouchRay(const Kx::math::Point2<float>& pixel) const;
  // Great-circle width of the view at the look-at point, metres.
  double GetMetersHorizontal() const;
  // Full fields of view in degrees.
  float GetHorizontalFOV() const;
  float GetVerticalFOV() const;
  // The eye distance at which the screen, in points, spans the world at the
  // most detailed zoom of tiles with that base size.
  double GetIdealDistance(uint32_t baseTileSize) const;

  // 2D overlays laid out in pixels of the turned screen (y down from the
  // top-left corner), turned onto the physical screen.
  Matrixf GetAnnotation2DMatrix() const;
  // A flat, screen-aligned object in pixels (y up) anchored at p's projection.
  Matrixf GetFlatPointViewMatrix(const Kx::math::Point3<double>& p) const;
  // An annotation lying on the ground at p, its y axis turned to the compass
  // direction angle (degrees clockwise from north).
  Matrixf GetSplattedAnnotationViewMatrix(const Kx::math::Point3<double>& p, double angle) const;
  Matrixf GetFixedAnnotationViewMatrix(const Kx::math::Point3<double>& p, const Matrixf& rotation) const;
  // Upright, turned towards the eye about the vertical.
  Matrixf GetBillboardAnnotationViewMatrix(const Kx::math::Point3<double>& p) const;
  // Facing the eye, sized by the billboard perspective.
  Matrixf GetBillboardLabelViewMatrix(const Kx::math::Point3<double>& p) const;
  // Facing the eye, sized by the annotation perspective.
  Matrixf GetSpriteAnnotationViewMatrix(const Kx::math::Point3<double>& p) const;
  // Pixel geometry placed at the annotation's projected point, fanned out
  // while it blooms; empty when the point lies outside the depth range.
  std::optional<Matrixf> GetAnnotationScreenMatrix(const std::shared_ptr<const KxMapAnnotationScreen>& a) const;
  // Pixel offset of a blooming annotation from its projected point.
  Kx::math::Vec3<float> GetBloomOffset(const std::shared_ptr<const KxMapAnnotationScreen>& a) const;

 private:
  // The camera matrix: the eye eyeDistance from the look-at point, tilted
  // and turned to the heading.
  static Matrixf LookMatrix(float eyeDistance, float declination, float heading);
  // p wrapped, relative to the origin, in normalised device coordinates.
  Kx::math::Point3<float> ProjectWrapped(const Kx::math::Point3<double>& p) const;
  // Ortho over the screen centred on (0, 0), translated to the projected
  // point c plus a pixel offset.
  Matrixf ScreenPlacement(const Kx::math::Point3<float>& c, float offsetX, float offsetY) const;
  // The facing matrix at p, scaled by the perspective factor q.
  Matrixf FacingViewMatrix(const Kx::math::Point3<double>& p, float q) const;

  KxMapCameraAttributes m_attributes;
  std::shared_ptr<const Matrixf> m_projection;
  std::shared_ptr<const Matrixf> m_tileProjection;
  Matrixf m_camera;
  Matrixf m_sky;
  Matrixf m_facing;
  Matrixf m_uprightFacing;
  Matrixf m_ground;
  float m_farClipPlane = 1.0f;
  float m_nearClipPlane = 0.0f;
};
