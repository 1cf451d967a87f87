// The camera manager's setters and the transition they start.
#include <cmath>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Saturate.h"

using Kx::cameraManager::mcTopic;
using Kx::Foundation::LogLevel_Info;
using Kx::math::DM5Position;

namespace {

bool Finite(const Kx::math::Point<3, double>& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

}  // namespace

void KxMapCameraManager::QueueTransition() { QueueTransition(m_masterCamera.GetAttributes()); }

void KxMapCameraManager::QueueTransition(const KxMapCameraAttributes& from) {
  QueueTransition(from, CallBlendTime());
}

// Replaces whatever is queued with one transition from the given state to m_attributes. Callers
// hold m_stateMutex and change the target first. A later change still counts, because
// StepAnimation refreshes the destination on each frame.
void KxMapCameraManager::QueueTransition(const KxMapCameraAttributes& from, double seconds) {
  m_animations.clear();
  // The flight that fingers took hold of has just been dropped from the queue, so MakeWhatWasAsked
  // must not treat the new transition as that flight.
  m_heldFlight = false;
  m_animations.emplace_back(from, m_attributes, Kx::math::saturatingFloat(seconds), true);
  // Queued under fingers, it leaves what they hold as they hold it.
  m_unsteered = Held();
}

// A call time of 0 counts as set and is used; only an empty one falls back to the m_blendTime
// setting. Reads without locking, so the caller holds m_stateMutex.
double KxMapCameraManager::CallBlendTime() const { return m_callBlendTime.value_or(m_blendTime.Get()); }

// The time stays in force for later calls until it is replaced or cleared with an empty value.
void KxMapCameraManager::SetCallTransitionTime(std::optional<double> seconds) {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  m_callBlendTime = seconds;
}

std::optional<double> KxMapCameraManager::CallTransitionTime() const {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return m_callBlendTime;
}

void KxMapCameraManager::StartAnimation() {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  QueueTransition();
}

// A refused zoom returns before anything is touched, so glides and a running transition go on.
// While fingers hold the zoom, AskZoom keeps the value for the lift and the target zoom stays as
// it is.
void KxMapCameraManager::SetZoom(float zoom) {
  if (!AcceptFinite(std::isfinite(zoom), "SetZoom")) return;
  std::lock_guard<std::mutex> lock(m_stateMutex);
  StopGlides();
  // Both flags must be clear for DeclinationForZoom to let the tilt follow the new zoom.
  m_tiltFixed = false;
  m_declinationTestFlag = false;
  AskZoom(zoom);
  QueueTransition();
  KX_LOG(mcTopic, LogLevel_Info) << "Animation Started: SetZoom(float zoom)";
}

// The pixel is turned into a ground point before ZoomTowards takes m_stateMutex. That mutex is not
// recursive, so ZoomTowards must not be called with it held.
Kx::math::LatLonHeight KxMapCameraManager::SetZoom(float zoom, unsigned x, unsigned y) {
  return ZoomTowards(zoom, GetTouchGlobal(Point2f(static_cast<float>(x), static_cast<float>(y))));
}

Kx::math::LatLonHeight KxMapCameraManager::ZoomTowards(float zoom, const std::optional<DM5Position>& ground) {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  // Checked under the lock, unlike in the other setters, because even a refusal answers with the
  // current target, which TargetLatLon reads from shared state.
  if (!AcceptFinite(std::isfinite(zoom) && (!ground || Finite(ground->Raw())), "SetZoom")) return TargetLatLon();
  StopGlides();
  m_tiltFixed = false;
  m_declinationTestFlag = false;
  AskZoom(zoom);
  if (ground) AskPlace(Aim(*ground));
  QueueTransition();
  KX_LOG(mcTopic, LogLevel_Info) << "Animation Started: SetZoom(float zoom, uint32_t x, uint32_t y)";
  // Answers where the camera is going, not where it is on screen: the transition has only been
  // queued.
  return TargetLatLon();
}

KxMapCameraManager::Point3d KxMapCameraManager::Aim(const DM5Position& ground) {
  // The tapped ground point becomes the look-at point; above the horizon only
  // the zoom changes. Across the 180th meridian it is the world's own point:
  // the transition goes there the short way.
  return Kx::math::globalWrapPoint(ground.Raw());
}

// Takes x and y from the place and keeps the target's own elevation: (10, 20, 500) on a target at
// 30 m gives (10, 20, 30). Heights change through SetElevation instead.
void KxMapCameraManager::MoveOverMap(KxMapCameraAttributes& target, const Point3d& place) {
  target.SetOrigin(DM5Position(place[0], place[1], target.GetOrigin().ElevationMeters()));
}

// Gives the answer ZoomTowards would give for this ground point, but works on a copy and moves
// nothing. Without a ground point it is the place kept for the lift, if there is one, else the
// target's origin.
Kx::math::LatLonHeight KxMapCameraManager::ZoomAnswer(const std::optional<DM5Position>& ground) const {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  KxMapCameraAttributes target = m_attributes;
  MoveOverMap(target, ground ? Aim(*ground) : PlaceAsked());
  return HostLatLon(target.GetOrigin());
}

// Takes no lock, as ZoomTowards calls it with m_stateMutex held. A place kept while fingers hold
// the map counts as the target already.
Kx::math::LatLonHeight KxMapCameraManager::TargetLatLon() const {
  KxMapCameraAttributes target = m_attributes;
  MoveOverMap(target, PlaceAsked());
  return HostLatLon(target.GetOrigin());
}

Kx::math::LatLonHeight KxMapCameraManager::HostLatLon(const DM5Position& origin) {
  // A longitude in [-180, 180), whichever copy of the world the origin names.
  return DM5Position::toLatLonHeight(Kx::math::globalWrapPoint(origin.Raw()));
}

void KxMapCameraManager::SetLookAtPoint(const Point3d& p, float heading) {
  if (!AcceptFinite(Finite(p) && std::isfinite(heading), "SetLookAtPoint")) return;
  std::lock_guard<std::mutex> lock(m_stateMutex);
  StopGlides();
  m_tiltFixed = false;
  // Where the rendering mode steers the heading, the frame step replaces this one with
  // TargetHeading() unless fingers hold it.
  AskHeading(heading);
  AskPlace(p);
  QueueTransition();
  KX_LOG(mcTopic, LogLevel_Info) << "Animation Started: SetLookAtPoint(kxgm::Point3d const &pos, float heading)";
}

void KxMapCameraManager::SetLookAtPoint(const Point3d& p) {
  if (!AcceptFinite(Finite(p), "SetLookAtPoint")) return;
  std::lock_guard<std::mutex> lock(m_stateMutex);
  StopGlides();
  m_tiltFixed = false;
  // In FollowVehicle with a vehicle present, the next frame moves the target back over the
  // vehicle, so the look does not last.
  AskPlace(p);
  QueueTransition();
  KX_LOG(mcTopic, LogLevel_Info) << "Animation Started: SetLookAtPoint(kxgm::Point3d const &pos)";
}

// Queues no transition and stops no glide. With an empty queue the next frame shows the new place
// at once; a running transition ends there instead. The elevation in p is dropped by MoveOverMap.
void KxMapCameraManager::SetPosition(const DM5Position& p) {
  if (!AcceptFinite(Finite(p.Raw()), "SetPosition")) return;
  std::lock_guard<std::mutex> lock(m_stateMutex);
  AskPlace(p.Raw());
}

void KxMapCameraManager::SetElevation(double metres) {
  if (!AcceptFinite(std::isfinite(metres), "SetElevation")) return;
  std::lock_guard<std::mutex> lock(m_stateMutex);
  m_attributes.SetOriginElevation(metres);
  // Each queued animation holds states of its own; without this they would bring the old height
  // back as they play.
  for (KxMapCameraAnimation& animation : m_animations) animation.SetElevation(metres);
  // This frame's cameras too: the view places them on the ground once the
  // frame step has moved them, before it looks through them.
  if (m_masterCamera.GetOrigin().ElevationMeters() == metres) return;
  // Starts from the attributes on screen, not from the target, which would make a running
  // transition jump to its end.
  KxMapCameraAttributes shown = m_masterCamera.GetAttributes();
  shown.SetOriginElevation(metres);
  RebuildCameras(shown);
}

void KxMapCameraManager::SetRenderingMode(eRenderingMode mode) {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  std::lock_guard<std::mutex> modes(m_mutex);
  StopGlides();
  m_renderingMode = mode;
  if (mode == IKxMapEngine::eRenderingMode_3DNorthUp || mode == IKxMapEngine::eRenderingMode_2DNorthUp)
    AskHeading(0.0f);
  // A heading or tilt that fingers hold now is marked as steered, so that after the lift it goes
  // to the new mode instead of staying where they left it.
  AskSteering(KxMapCameraAttributes::ePart_Heading | KxMapCameraAttributes::ePart_Declination);
  QueueTransition();
  KX_LOG(mcTopic, LogLevel_Info) << "Animation Started: SetRenderingMode()";
}

void KxMapCameraManager::SetInteractionMode(eInteractionMode mode) {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  std::lock_guard<std::mutex> modes(m_mutex);
  // Setting the same mode again must not stop a glide or restart a transition.
  if (mode == m_interactionMode) return;
  StopGlides();
  // Has to precede QueueTransition, whose Held() reads the mode: under one finger, PanAndZoom
  // holds place and zoom, FollowVehicle heading and declination.
  m_interactionMode = mode;
  QueueTransition();
  KX_LOG(mcTopic, LogLevel_Info) << "Animation Started: SetInteractionMode()";
}

void KxMapCameraManager::SetOrientation(eOrientation orientation) {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  std::lock_guard<std::mutex> modes(m_mutex);
  StopGlides();
  m_orientation = orientation;
  // An unknown value is stored in m_orientation but leaves the target's angle as it was.
  switch (orientation) {
    case IKxMapEngine::eOrientation_PortraitBottom:
      m_attributes.SetOrientation(0.0);
      break;
    case IKxMapEngine::eOrientation_PortraitTop:
      m_attributes.SetOrientation(180.0);
      break;
    case IKxMapEngine::eOrientation_LandscapeLeft:
      m_attributes.SetOrientation(-90.0);
      break;
    case IKxMapEngine::eOrientation_LandscapeRight:
      m_attributes.SetOrientation(90.0);
      break;
    default:
      break;
  }
  QueueTransition();
  KX_LOG(mcTopic, LogLevel_Info) << "Animation Started: SetOrientation()";
}

void KxMapCameraManager::SetScreenSize(unsigned width, unsigned height, float dpi) {
  if (!AcceptDpi(dpi, "SetScreenSize")) return;
  std::lock_guard<std::mutex> lock(m_stateMutex);
  const double fov = calcFOV(m_fovPerInch.Get(), Kx::math::saturatingIntegerPart<int>(width),
                             Kx::math::saturatingIntegerPart<int>(height), dpi);
  m_attributes.SetScreenSize(width, height, dpi);
  m_attributes.SetFov(fov);
  // With nothing queued the picture is the target, so the cameras can be rebuilt straight from it.
  if (m_animations.empty()) {
    RebuildCameras(m_attributes);
  } else {
    // A running transition goes on from the picture on screen along its way;
    // only the screen changes, at once.
    for (KxMapCameraAnimation& animation : m_animations) animation.SetScreen(width, height, dpi, fov);
    KxMapCameraAttributes shown = m_masterCamera.GetAttributes();
    shown.SetScreenSize(width, height, dpi);
    shown.SetFov(fov);
    RebuildCameras(shown);
  }
  KX_LOG(mcTopic, LogLevel_Info) << "Animations Cleared: SetScreenSize()";
}

void KxMapCameraManager::NotifyVerticalOffsetChange(double value) { NotifyOffsetChange(m_verticalOffset, value); }

void KxMapCameraManager::NotifyHorizontalOffsetChange(double value) {
  NotifyOffsetChange(m_horizontalOffset, value);
}

// Compares with the setting's present value, so it has to be called before the setting changes.
// Once the setting holds the value, nothing is queued here and an idle camera takes the offset in
// one frame.
void KxMapCameraManager::NotifyOffsetChange(const Setting& offset, double value) {
  if (!AcceptFinite(std::isfinite(value), "NotifyOffsetChange")) return;
  std::lock_guard<std::mutex> lock(m_stateMutex);
  // The frame step writes the new offset into the target; the transition's
  // refreshed destination carries the picture there.
  if (value == offset.Get()) return;
  StopGlides();
  // At once, on the host's thread: the time set now, not that of a queued
  // call the rendering thread may be running meanwhile.
  QueueTransition(m_masterCamera.GetAttributes(), m_blendTime.Get());
}
