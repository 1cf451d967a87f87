#pragma once
// The vehicle of one view: the last fix the host reported (position, heading,
// accuracy radius and optionally a predictive heading), the smoothed copies
// the view draws and follows, a moving average of the speed, and the
// vehicle's geometry: the accuracy circle, the accuracy-ring animation, two
// range rings and the ADI line from the vehicle to a fixed point.
//
// Settings are read from the view configuration at construction. Most are
// kept as live handles, so a later in-place change of the key (the typed
// parameter calls) takes effect at the next read; the rest are read once. A
// setting a host document removed or retyped is logged and replaced by its
// built-in value.
//
// All calls come on the rendering thread (fixes are queued view calls run at
// the start of Update); there is no lock. Inputs that are not finite are
// refused with a warning and leave the vehicle as it was.
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Culling/IKxMapCulledVehicle.h"
#include "RenderEngine/Overlays/KxMapAccuracyRings.h"
#include "RenderEngine/Overlays/KxMapRangeRings.h"
#include "RenderEngine/Overlays/KxMapVehicleGeometry.h"
#include "RenderEngine/Overlays/KxMapVehicleTrack.h"
#include "foundation/Math/DM5Position.h"
#include "foundation/Math/LatLonHeight.h"
#include "foundation/Math/Point.h"

class KxMapConf;
class KxMapTexture;
class KxMapTextureLoader;

class KxMapVehicle : public IKxMapCulledVehicle {
 public:
  using RingState = KxMapAccuracyRings::RingState;
  using Segment = KxMapRangeRings::Segment;
  using RingVBO = KxMapAccuracyRings::RingVBO;  // square, accuracy rings, range borders
  using FillVBO = KxMapRangeRings::FillVBO;
  using LineVBO = KxMapVBO<KxMapVehicleGeometry::LineVertex>;
  using RingClock = KxMapAccuracyRings::Clock;

  // Speed samples beyond this many would only cost memory.
  static constexpr unsigned kMaxSpeedSamples = 65536;

  // Requests the accuracy texture (`vehicle.radius_texture`) from the loader
  // and builds the accuracy square.
  KxMapVehicle(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
               const std::shared_ptr<KxMapConf>& conf, const std::shared_ptr<KxMapTextureLoader>& textureLoader);
  KxMapVehicle(const KxMapVehicle&) = delete;
  KxMapVehicle& operator=(const KxMapVehicle&) = delete;

  // A fix: position and heading (degrees clockwise from north). Samples the
  // speed from the previous fix over the frame time since the last sample.
  void SetPosition(const Kx::math::LatLonHeight& position, float heading);
  // The same, plus a predictive heading from `from` toward `to`.
  void SetPosition(const Kx::math::LatLonHeight& position, float heading, const Kx::math::LatLonHeight& to,
                   const Kx::math::LatLonHeight& from);
  // Moves the vehicle without a fix: heading, speed and predictive heading
  // stay.
  void SetPosition(const Kx::math::DM5Position& position);
  // The elevation of the last fix, in metres (terrain under the vehicle).
  void SetElevationDM5(double metres) override;
  // The same, and the drawn vehicle at that height at once, with no glide.
  void LandAt(double metres);
  // The target accuracy radius in global units.
  void SetAccuracyRadius(float radius);
  // Takes over what the host's fixes made of the vehicle (the host's own
  // track, for a view made after them), standing at `elevation` metres; the
  // speed keeps as many samples as this vehicle's settings ask for.
  void TakeTrack(const KxMapVehicleTrack& track, double elevation);
  const KxMapVehicleTrack& GetTrack() const { return m_track; }

  // Advances every smoothed value by dt seconds. The first call snaps them
  // to their targets; a step of no time or back in time moves nothing.
  void Update(float dt);

  // The smoothing has arrived: the drawn position and accuracy circle lie
  // within `tolerance` global units of the last fix's, the headings within a
  // hundredth of a degree, the range rings at their full size.
  bool IsSettled(double tolerance) const;
  // The range rings stand at their full size.
  bool RangeRingsSettled() const;
  // Once settled, the smoothed values take the rest of their way at once:
  // the smoothing never arrives by itself, and its last steps, each far
  // below a pixel, would still move the picture for many frames. Only the
  // last hundredth of a glide counts as settled too, so a glide shorter than
  // `tolerance` (a far view's) still glides, and ends in bounded time.
  void SettleWithin(double tolerance);
  // The smoothed values, or those of the last fix while
  // `view.defaults.disable_vehicle_smoothing` is true, and before the first
  // Update, which snaps to them. Smoothing goes on either way, so switching
  // back continues from the smoothed state.
  const Kx::math::DM5Position& GetPositionDM5() const override;
  // Where the last fix put it, whatever the smoothing.
  const Kx::math::DM5Position& GetFixPositionDM5() const { return m_positionDM5; }
  const Kx::math::LatLonHeight& GetPositionLatLonHeight() const;
  float GetHeading() const override;
  // Empty unless the last fix came with a predictive heading.
  std::optional<float> GetPredictiveHeading() const;

  // km/h, the mean of the last `vehicle.speed_average_samples` samples.
  float GetSpeed() const { return m_track.Speed(); }
  // The current `vehicle.model_scale`.
  float GetScale() const override { return static_cast<float>(m_modelScale.Get()); }
  // The smoothed accuracy radius, global units.
  float GetAccuracyRadius() const { return m_smoothedAccuracyRadius; }
  // The accuracy radius it eases to, global units.
  float GetFixAccuracyRadius() const { return m_accuracyRadius; }
  // Frame time accumulated since the last speed sample, seconds.
  float GetSpeedSampleTime() const { return m_track.SampleTime(); }

  // The accuracy circle: a unit square drawn at twice the accuracy radius
  // with the accuracy texture.
  const std::shared_ptr<RingVBO>& GetSquareVBO() const { return m_squareVBO; }
  const std::shared_ptr<RingVBO>& GetAccuracyRadiusVBO() const { return m_squareVBO; }
  const std::shared_ptr<KxMapTexture>& GetAccuracyRadiusTexture() const { return m_accuracyRadiusTexture; }

  // Starts, re-aims or stops the accuracy-ring animation; radius in metres.
  void SetGPSAccuracyAnimation(bool accurate, double radius);
  // Advances the ring animation and returns its strips (zoom: the camera's
  // biased zoom; the distance does not enter).
  const std::list<std::shared_ptr<RingVBO>>& GetRingVBO(float zoom, float distance);
  const KxMapColor& GetRingColor() const { return m_ringColor; }
  void SetRingClock(RingClock clock) { m_accuracyRings.SetClock(std::move(clock)); }
  const KxMapAccuracyRings& GetAccuracyRings() const { return m_accuracyRings; }

  // Both range-ring radii in metres; radii below 0.005 m count as 0.005 m.
  void SetRangeRadius(float radius1, float radius2);
  const std::shared_ptr<FillVBO>& GetRangeRingVBO() const { return m_rangeRings.GetFillVBO(); }
  const std::shared_ptr<std::vector<Segment>>& GetRangeRingSegments() const { return m_rangeRings.GetSegments(); }
  std::vector<std::shared_ptr<RingVBO>> GetRangeBorderVBO(float zoom, float distance) const {
    return m_rangeRings.GetBorderVBO(zoom, distance);
  }
  const KxMapRangeRings& GetRangeRings() const { return m_rangeRings; }

  // The far end of the ADI line, global coordinates.
  void SetADIEndpoint(const Kx::math::Point3<double>& point);
  // The line from the end point to the last fix, built on demand and kept
  // until the position or the end point changes.
  const std::shared_ptr<LineVBO>& GetADIVBO() const;
  // The current `vehicle.adi_line.color`.
  KxMapColor ADIColor() const { return KxMapColor(m_adiColor.Get()); }
  // The line width for a fractional zoom, blended between the levels'
  // entries of `vehicle.adi_line.width`.
  double ADIWidth(float zoom) const;

 private:
  // Everything the vehicle reads from the view configuration, in the order
  // it reads it.
  struct Settings {
    KxMapConfHandle<double> modelScale;
    KxMapConfHandle<bool> disableSmoothing;
    KxMapConfHandle<double> positionDamping, headingDamping, accuracyRadiusDamping, predictiveHeadingDamping,
        rangeRingsDamping;
    KxMapConfHandle<bool> driveRightSide;
    unsigned speedSamples;
    std::string radiusTexture;
    KxMapRangeRings::Settings range;
    KxMapConfHandle<std::string> adiColor;
    std::vector<KxMapConfHandle<double>> adiWidths;
    KxMapColor ringColor;
    KxMapAccuracyRings::Settings rings;
  };
  static Settings ReadSettings(const std::shared_ptr<KxMapConf>& conf);
  KxMapVehicle(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
               const std::shared_ptr<KxMapConf>& conf, const std::shared_ptr<KxMapTextureLoader>& textureLoader,
               Settings settings);

  // The rest of a fix the track took.
  void TakeFix();
  // Whether the queries return the last fix's values.
  bool Unsmoothed() const { return m_firstUpdate || m_disableSmoothing.Get(); }
  // A target moved: the way left to glide, for a fresh position from the
  // host, or added to the glide under way.
  void NoteGlide(bool fresh);
  // The share of the way to its target a value covers in dt seconds when it
  // closes the gap with time constant `damping`: 1 - e^(-dt / damping).
  // Steps add up (two of dt/2 cover what one of dt does), so values arrive
  // alike at any frame rate. No time, or time going back, moves nothing.
  static float BlendFactor(float dt, const KxMapConfHandle<double>& damping);
  // The latitude and the global units per metre at the last fix.
  double FixLatitude() const;
  float UnitsPerMetre() const;
  void SmoothAccuracyRadius(float dt);
  void SmoothVehiclePosition(float dt);
  void SmoothRangeRings(float dt);
  float SmoothHeading(float dt, float target, float current, const KxMapConfHandle<double>& damping) const;

  std::shared_ptr<KxMapConf> m_conf;
  bool m_firstUpdate = true;
  KxMapConfHandle<std::string> m_adiColor;
  std::vector<KxMapConfHandle<double>> m_adiWidths;
  Kx::math::DM5Position m_positionDM5{0.0, 0.0, 0.0};
  Kx::math::DM5Position m_smoothedPositionDM5{0.0, 0.0, 0.0};
  Kx::math::LatLonHeight m_smoothedPosition;
  float m_smoothedHeading = 0;
  float m_accuracyRadius = 0;
  float m_smoothedAccuracyRadius = 0;
  // The way the smoothed position and accuracy radius had to go when their
  // targets last moved, global units.
  double m_glide = 0;
  Kx::math::Point3<double> m_adiEndpoint{0.0, 0.0, 0.0};
  std::shared_ptr<RingVBO> m_squareVBO;
  mutable std::shared_ptr<LineVBO> m_adiVBO;
  KxMapConfHandle<double> m_modelScale;
  KxMapConfHandle<bool> m_disableSmoothing;
  KxMapConfHandle<double> m_positionDamping;
  KxMapConfHandle<double> m_headingDamping;
  KxMapConfHandle<double> m_accuracyRadiusDamping;
  KxMapConfHandle<double> m_predictiveHeadingDamping;
  KxMapConfHandle<double> m_rangeRingsDamping;
  KxMapConfHandle<bool> m_driveRightSide;
  float m_smoothedPredictiveHeading = 0;
  KxMapVehicleTrack m_track;
  std::shared_ptr<KxMapTexture> m_accuracyRadiusTexture;
  KxMapRangeRings m_rangeRings;
  KxMapColor m_ringColor;
  KxMapAccuracyRings m_accuracyRings;
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
