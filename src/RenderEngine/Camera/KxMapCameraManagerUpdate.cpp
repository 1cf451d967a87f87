// The camera manager's frame step.
#include <algorithm>
#include <cmath>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Saturate.h"
#include "foundation/Math/Wrap.h"

using Kx::cameraManager::cwTopic;
using Kx::cameraManager::mcTopic;
using Kx::Foundation::LogLevel_Verbose;
using Kx::Foundation::LogLevel_Warning;
using Kx::math::Vec3d;

namespace {

// The snaps below this size do not count as movement.
constexpr float JumpThreshold = 0.0001f;
// The frame step reads levels 0 to 16.
constexpr float MaxLevel = 16.0f;
// What the vehicle's speed may add to the zoom and the declination, whatever
// factors a document gives.
constexpr KxMapValueRange kPredictiveZooms(-8.0, 8.0);
constexpr KxMapValueRange kPredictiveDeclinations(-90.0, 90.0);

bool HeadingSteered(IKxMapEngine::eRenderingMode mode) {
  return mode == IKxMapEngine::eRenderingMode_3DNorthUp || mode == IKxMapEngine::eRenderingMode_3DHeadingUp ||
         mode == IKxMapEngine::eRenderingMode_2DNorthUp || mode == IKxMapEngine::eRenderingMode_2DHeadingUp;
}

double Length(const Kx::math::Point<3, double>& p) { return Kx::math::magnitude(Kx::math::toVec(p)); }

// An untimed gesture's frames are gathered into samples at least this long,
// about the interval of a touch screen's events, so that fast frames between
// two events do not fill the samples with stillness.
constexpr double FrameSampleMs = 16.0;

double Magnitude(float v) { return std::fabs(v); }
double Magnitude(const Vec3d& v) { return Kx::math::magnitude(v); }

// Advances a glide by dt seconds and returns how far it went. It starts at
// `velocity` per second and slows by `friction` per second until it stops;
// the distance is integrated exactly, so it ends at the same place and time
// however the frames cut it.
template <class T>
T Glide(T& velocity, T& friction, float dt) {
  const double speed = Magnitude(velocity), slowing = Magnitude(friction);
  if (speed == 0.0) velocity = friction = T();
  if (speed == 0.0 || !(dt > 0.0f)) return T();
  const double t = slowing > 0.0 ? std::min(static_cast<double>(dt), speed / slowing) : dt;
  const T moved = static_cast<T>(velocity * t - friction * (0.5 * t * t));
  velocity = static_cast<T>(velocity - friction * t);
  if (t < dt) velocity = friction = T();
  return moved;
}

}  // namespace

void KxMapCameraManager::Update(float dt, const std::shared_ptr<KxMapVehicle>& vehicle) {
  if (!std::isfinite(dt)) {
    KX_LOG(mcTopic, LogLevel_Warning) << "Update: refused a non-finite time step";
    return;
  }
  std::lock_guard<std::mutex> lock(m_stateMutex);
  if (dt > 0.0f) m_clockMs += static_cast<double>(dt) * 1000.0;
  // The vehicle refuses non-finite fixes itself, so what it reports is finite.
  const KxMapVehicle* v = vehicle.get();
  DeclinationForZoom();
  ApplyLiveSettings();
  ReadVehicle(v);
  StepSmoothZoom(dt);
  InertiaFromSamples(dt);
  StepInteraction(dt, v);
  if (m_touching) SampleFrame(dt);
  StepAnimation(dt);
  LogCameras();
}

void KxMapCameraManager::DeclinationForZoom() {
  if (m_declinationTestFlag || m_tiltFixed) return;
  // The level the camera goes to: a transition then carries the tilt there
  // with the zoom, and ends at it however short it is.
  const float z = m_attributes.GetZoom();
  const float last = static_cast<float>(m_declination3DLevels.size() - 1);
  const float a = std::clamp(z, 0.0f, MaxLevel);
  const float b = a < MaxLevel ? a + 1.0f : MaxLevel;
  const float f = (z >= 0.0f && z <= MaxLevel) ? z - std::trunc(z) : 0.0f;
  const double lower = m_declination3DLevels[static_cast<unsigned>(std::min(a, last))].Get();
  const double upper = m_declination3DLevels[static_cast<unsigned>(std::min(b, last))].Get();
  m_declination3D = lower + (upper - lower) * f;
  RetargetDeclinations();
}

void KxMapCameraManager::ApplyLiveSettings() {
  KxMapCameraAttributes& a = m_attributes;
  a.SetVerticalOffsetFactor(m_verticalOffset.Get());
  a.SetHorizontalOffsetFactor(m_horizontalOffset.Get());
  a.SetDistance(m_eyeDistance.Get());
  a.SetAnnotationScale2D(m_annotationScale2D.Get());
  a.SetAnnotationScale3D(m_annotationScale3D.Get());
  a.SetPredictiveZoom(m_predictiveZoom);
  a.SetPredictiveDeclination(m_predictiveDeclination);
  a.SetFov(calcFOV(m_fovPerInch.Get(), KxMapStyleParamsUtil::TruncateToInt(a.GetWidth(), 0),
                   KxMapStyleParamsUtil::TruncateToInt(a.GetHeight(), 0), a.GetDotsPerInch()));
  a.SetBaseTileSize(m_baseTileSize);
  a.SetSkyLowerFactor(Kx::math::saturatingFloat(m_skyLower.Get()));
}

void KxMapCameraManager::ReadVehicle(const KxMapVehicle* vehicle) {
  const std::optional<double> predictive = vehicle ? vehicle->GetPredictiveHeading() : std::nullopt;
  if (predictive) {
    m_vehicleHeading = static_cast<float>(*predictive);
    const float speed = Kx::math::saturatingFloat(vehicle->GetSpeed());
    const float declinationFactor = Kx::math::saturatingFloat(m_predictiveDeclinationFactor.Get());
    const float zoomFactor = Kx::math::saturatingFloat(m_predictiveZoomFactor.Get());
    m_predictiveDeclination =
        static_cast<float>(kPredictiveDeclinations.Clamp(speed * declinationFactor / 100.0f));
    m_predictiveZoom = static_cast<float>(kPredictiveZooms.Clamp(speed * zoomFactor / 100.0f));
  } else {
    m_vehicleHeading = vehicle ? static_cast<float>(vehicle->GetHeading()) : 0.0f;
    m_predictiveDeclination = 0.0f;
    m_predictiveZoom = 0.0f;
  }
}

void KxMapCameraManager::StepSmoothZoom(float dt) {
  if (m_smoothZoomSpeed == 0.0f || dt == 0.0f) return;
  m_tiltFixed = false;
  m_declinationTestFlag = false;
  // On from a zoom kept while fingers hold it; else from the picture, as a
  // zoom kept from fingers that hold it no more is replaced.
  const bool kept = m_asked.zoom && (Held() & KxMapCameraAttributes::ePart_Zoom);
  const float from = kept ? *m_asked.zoom : m_masterCamera.GetZoom();
  AskZoom(from + dt * m_smoothZoomSpeed);
}

void KxMapCameraManager::InertiaFromSamples(float dt) {
  if (m_touching) return;
  if (m_frameSample) {
    // This frame times the untimed movement since the last one; a frame of
    // 0 s cannot, so the fling waits for one that can.
    if (!(dt > 0.0f)) return;
    SampleFrame(dt);
    AddSample(*m_frameSample);
    m_frameSample.reset();
  }
  if (m_touchSamples.empty()) return;
  // The newest samples covering the window.
  double total = 0.0;
  Vec3d pan;
  float heading = 0.0f, declination = 0.0f;
  while (total < SampleWindowMs && !m_touchSamples.empty()) {
    const Variance& s = m_touchSamples.front();
    total += s.elapsed;
    pan += s.pan;
    heading += s.heading;
    declination += s.declination;
    m_touchSamples.pop_front();
  }
  m_touchSamples.clear();
  // The movement per second, whatever the frames: a fling glides the same on
  // any display. Only samples without movement take no time (AddSample).
  const double perSecond = total > 0.0 ? 1000.0 / total : 0.0;
  m_panVelocity = pan * perSecond;
  m_headingVelocity = static_cast<float>(heading * perSecond);
  m_declinationVelocity = static_cast<float>(declination * perSecond);
  m_panFriction = m_panVelocity * m_frictionFactor.Get();
  m_headingFriction = m_headingVelocity;
  m_declinationFriction = m_declinationVelocity;
}

void KxMapCameraManager::StepInteraction(float dt, const KxMapVehicle* vehicle) {
  m_positionJump = 0.0f;
  m_headingJump = 0.0f;
  switch (GetInteractionMode()) {
    case IKxMapEngine::eInteractionMode_PanAndZoom:
      if (m_touching) return;
      StepPanInertia(dt);
      m_headingVelocity = m_headingAccumulated = m_headingFriction = 0.0f;
      PullDeclination();
      return;
    case IKxMapEngine::eInteractionMode_FollowVehicle:
      if (vehicle) {
        const Kx::math::DM5Position& p = vehicle->GetPositionDM5();
        // Measured at the vehicle's copy beside the target: a vehicle that
        // crosses the 180th meridian does not jump. Over the map only: the
        // height of the look-at point is the view's, which keeps it on the
        // ground.
        Kx::math::Point3<double> beside = p.Raw();
        beside[0] = Kx::math::globalNearestX(beside[0], m_attributes.GetOrigin().X());
        beside[2] = m_attributes.GetOrigin().ElevationMeters();
        m_positionJump = static_cast<float>(std::fabs(Length(beside) - Length(m_attributes.GetOrigin().Raw())));
        MoveOverMap(m_attributes, p.Raw());
      }
      if (m_touching) return;
      StopPanGlide();
      HeadingToMode();
      PullDeclination();
      StepTurnInertia(dt);
      return;
    case IKxMapEngine::eInteractionMode_None:
      // No finger turns the map here and the mode overrides the host's
      // heading, so the mode alone decides it: a heading-up map turns with
      // the vehicle, not only while a transition runs.
      if (m_touching) return;
      StopPanGlide();
      HeadingToMode();
      StepTurnInertia(dt);
      return;
    default:
      if (m_touching) return;
      StopPanGlide();
      StepTurnInertia(dt);
      return;
  }
}

void KxMapCameraManager::HeadingToMode() {
  if (!HeadingSteered(GetRenderingMode())) return;
  const float h = TargetHeading();
  // Along the shorter arc: a vehicle heading of 270 is the target's -90.
  m_headingJump = static_cast<float>(std::fabs(Kx::math::wrapDeg(h - m_attributes.GetHeading())));
  m_attributes.SetHeading(h);
  m_headingVelocity = m_headingAccumulated = m_headingFriction = 0.0f;
}

void KxMapCameraManager::StopPanGlide() {
  // Only PanAndZoom glides the look-at point; a pan velocity kept in another
  // mode (from two fingers, or from before a mode change) would never run out
  // and the camera would count as moving for good.
  m_panVelocity = m_panFriction = Vec3d();
}

void KxMapCameraManager::StopGlides() {
  m_panVelocity = m_panAccumulated = m_panFriction = Vec3d();
  m_headingVelocity = m_headingAccumulated = m_headingFriction = 0.0f;
  m_declinationVelocity = m_declinationAccumulated = m_declinationFriction = 0.0f;
  m_touchSamples.clear();
  // A finger still on the map measures on from here; the movement of one
  // that has lifted no longer counts.
  if (m_frameSample) m_frameSample = m_touching ? std::optional<Variance>(Variance{}) : std::nullopt;
}

void KxMapCameraManager::StepPanInertia(float dt) {
  const Vec3d moved = Glide(m_panVelocity, m_panFriction, dt);
  if (Kx::math::magnitude(moved) == 0.0) return;
  MovePicture(-moved);
}

void KxMapCameraManager::StepTurnInertia(float dt) {
  // What the rendering mode fixes does not glide: it goes back to the mode's.
  const unsigned fixed = ModeFixedParts();
  if (fixed & KxMapCameraAttributes::ePart_Heading) m_headingVelocity = m_headingFriction = 0.0f;
  if (fixed & KxMapCameraAttributes::ePart_Declination) m_declinationVelocity = m_declinationFriction = 0.0f;
  const float turned = Glide(m_headingVelocity, m_headingFriction, dt);
  if (turned != 0.0f) m_attributes.SetHeading(m_attributes.GetHeading() - turned);
  const float tilted = Glide(m_declinationVelocity, m_declinationFriction, dt);
  if (tilted != 0.0f) SetTargetDeclination(m_attributes.GetBaseDeclination() - tilted);
}

void KxMapCameraManager::PullDeclination() {
  SetTargetDeclination(TargetDeclination());
  m_declinationVelocity = m_declinationAccumulated = m_declinationFriction = 0.0f;
}

void KxMapCameraManager::SampleFrame(float dt) {
  // A map under a finger stands still; its movement is measured for the
  // glide after the lift.
  if (m_touching) {
    m_panVelocity = m_panFriction = Vec3d();
    m_headingVelocity = m_headingFriction = 0.0f;
    m_declinationVelocity = m_declinationFriction = 0.0f;
  }
  if (m_frameSample) {
    Variance& s = *m_frameSample;
    if (dt > 0.0f) s.elapsed += static_cast<double>(dt) * 1000.0;
    s.pan += m_panAccumulated;
    s.heading += m_headingAccumulated;
    s.declination += m_declinationAccumulated;
    if (m_touching && s.elapsed >= FrameSampleMs) {
      AddSample(s);
      s = Variance{};
    }
  }
  m_panAccumulated = Vec3d();
  m_headingAccumulated = 0.0f;
  m_declinationAccumulated = 0.0f;
}

void KxMapCameraManager::StepAnimation(float dt) {
  // What fingers hold shows as they hold it, and is not steered, then or
  // after the lift.
  const unsigned held = Held();
  m_unsteered |= held;
  if (m_animations.empty()) {
    m_attributes.SetHeading(m_attributes.GetHeading());
    RebuildCameras(m_attributes);
    return;
  }
  SteerToMode(m_attributes, ~m_unsteered);
  // The queue always ends at the current target, even when it moved.
  m_animations.back().SetDestination(m_attributes);
  if (held != 0) {
    for (KxMapCameraAnimation& animation : m_animations) animation.Hold(m_attributes, held);
  }
  // A transition whose way is its destination (a look while following, which
  // the vehicle and the rendering mode decide) ends now: it would show the
  // same picture for its whole time and keep the view from being complete.
  if (std::all_of(m_animations.begin(), m_animations.end(),
                  [](const KxMapCameraAnimation& animation) { return animation.GoesNowhere(); })) {
    m_animations.clear();
    RebuildCameras(m_attributes);
    return;
  }
  const KxMapCameraAttributes state = m_animations.front().IncrementTime(dt);
  RebuildCameras(state);
  while (!m_animations.empty() && m_animations.front().Finished()) m_animations.pop_front();
}

void KxMapCameraManager::SteerToMode(KxMapCameraAttributes& target, unsigned parts) {
  if ((parts & KxMapCameraAttributes::ePart_Heading) && HeadingSteered(GetRenderingMode()))
    target.SetHeading(TargetHeading());
  if (parts & KxMapCameraAttributes::ePart_Declination)
    target.SetDeclination(TargetDeclination(), m_declinationLowerBound.Get(), m_declinationUpperBound.Get());
}

void KxMapCameraManager::LogCameras() const {
  if (!cwTopic.IsEnabled(LogLevel_Verbose)) return;
  const Kx::math::Point3<double> master = Kx::math::globalToLatLon(m_masterCamera.GetOrigin().Raw());
  const Kx::math::Point3<double> slave = Kx::math::globalToLatLon(m_slaveCamera.GetOrigin().Raw());
  KX_LOG(cwTopic, LogLevel_Verbose) << "Camera Lat: " << master[1] << " Lon: " << master[0] << "\n"
                                    << "Slave Camera Lat: " << slave[1] << " Lon: " << slave[0];
}

bool KxMapCameraManager::IsAnimating() const {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  // A lifted gesture's samples become a glide at the next frame step.
  const bool flingDue = !m_touching && (m_frameSample || !m_touchSamples.empty());
  return !m_animations.empty() || flingDue || Kx::math::magnitude(m_panVelocity) > 0.0 ||
         m_headingVelocity != 0.0f || m_declinationVelocity != 0.0f || m_headingJump > JumpThreshold ||
         m_positionJump > JumpThreshold;
}

void KxMapCameraManager::BeginSmoothZoomIn() {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  StopGlides();
  m_smoothZoomSpeed = -static_cast<float>(m_zoomSpeed.Get());
}

void KxMapCameraManager::BeginSmoothZoomOut() {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  StopGlides();
  m_smoothZoomSpeed = static_cast<float>(m_zoomSpeed.Get());
}

void KxMapCameraManager::EndSmoothZoom() {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  m_smoothZoomSpeed = 0.0f;
}

void KxMapCameraManager::SetTargetZoom(float zoom) {
  m_attributes.SetZoom(zoom, m_zoomLowerBound.Get(), m_zoomUpperBound.Get());
}

void KxMapCameraManager::SetTargetDeclination(float declination) {
  m_attributes.SetDeclination(declination, m_declinationLowerBound.Get(), m_declinationUpperBound.Get());
}

void KxMapCameraManager::MoveTargetOrigin(const Vec3d& by) { m_attributes.MoveOriginBy(by); }

void KxMapCameraManager::MovePicture(const Vec3d& by) {
  MoveTargetOrigin(by);
  // A transition on its way (a host call, or back to the mode after a held
  // flight) carries the movement along: it shows at its own pace.
  for (KxMapCameraAnimation& animation : m_animations) animation.MoveBy(by);
}
