// The camera manager's touch gestures: one finger pans (or orbits), two
// fingers pinch, pan, rotate and tilt by the multi-touch bits.
#include <algorithm>
#include <cmath>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "foundation/Log.h"
#include "foundation/Math/Wrap.h"

using Kx::cameraManager::mcTopic;
using Kx::cameraManager::teTopic;
using Kx::Foundation::LogLevel_Info;
using Kx::math::Vec3d;

namespace {

// However short the samples, a gesture keeps no more than this many: at a
// millisecond each they still cover the window.
constexpr size_t MaxSamples = 1024;
constexpr uint64_t MaxElapsedMs = 1000;
// What a movement that nothing timed counts (the first move after a BEGIN
// under its stamp, with no frame between them): the interval of a touch
// screen that reports at 120 Hz, half a frame of a 60 Hz display.
constexpr double UntimedMoveMs = 8.0;
constexpr double RadToDeg = 57.29577951308232;
// Degrees of heading or tilt below which a picture counts as the mode's.
constexpr double AngleThreshold = 1e-4;

bool Finite(const Kx::math::Point2<float>& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

bool MovesOrEnds(IKxMapEngine::eTouchEvent event) {
  return event == IKxMapEngine::eTouchEvent_Move || event == IKxMapEngine::eTouchEvent_End;
}

Vec3d ToDouble(const Kx::math::Vec<3, float>& v) { return Vec3d(v[0], v[1], v[2]); }

// Each distance is the root, in double, of the single-precision sum of squares.
double Distance(const Kx::math::Point2<float>& a, const Kx::math::Point2<float>& b) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  return std::sqrt(static_cast<double>(dx * dx + dy * dy));
}

// The direction from a to b in degrees, in [-180, 180).
double Direction(const Kx::math::Point2<float>& a, const Kx::math::Point2<float>& b) {
  return Kx::math::wrapDeg(std::atan2(b[1] - a[1], b[0] - a[0]) * RadToDeg);
}

Kx::math::Point2<float> Middle(const Kx::math::Point2<float>& a, const Kx::math::Point2<float>& b) {
  return Kx::math::midpoint(a, b);
}

}  // namespace

bool KxMapCameraManager::IsTouchEvent(eTouchEvent event) {
  return event == IKxMapEngine::eTouchEvent_Begin || MovesOrEnds(event) || event == IKxMapEngine::eTouchEvent_Cancel;
}

void KxMapCameraManager::HandleTouchEvent(eTouchEvent event, const Point2f& point, float zoomValue) {
  if (!AcceptFinite(Finite(point) && std::isfinite(zoomValue), "HandleTouchEvent")) return;
  std::lock_guard<std::mutex> lock(m_stateMutex);
  if (event == IKxMapEngine::eTouchEvent_Cancel) {
    CancelGesture();
    return;
  }
  OneFinger(event, std::nullopt, point, zoomValue);
}

void KxMapCameraManager::HandleTouchEvent(eTouchEvent event, unsigned long long time, const Point2f& point,
                                          float zoomValue) {
  if (!AcceptFinite(Finite(point) && std::isfinite(zoomValue), "HandleTouchEvent")) return;
  std::lock_guard<std::mutex> lock(m_stateMutex);
  if (event == IKxMapEngine::eTouchEvent_Cancel) {
    CancelGesture();
    return;
  }
  if (OneFinger(event, EventElapsed(time), point, zoomValue)) NoteTouchTime(time);
}

void KxMapCameraManager::CancelGesture() {
  const bool down = m_touching || m_fingerDown || m_pairAnchored;
  m_fingerDown = m_touchAnchored = m_pairAnchored = false;
  if (!down) return;
  m_touching = false;
  KX_LOG(teTopic, LogLevel_Info) << "TouchEvent: CANCEL";
  // Taken back, not let go: what the fingers moved stays, and nothing of it
  // glides on.
  StopGlides();
  AfterLastLift(GetInteractionMode());
}

double KxMapCameraManager::EventElapsed(uint64_t time) const {
  // Unsigned: a stamp older than the last one also counts as a long pause.
  const uint64_t stamped = std::min<uint64_t>(time - m_lastTouchTime, MaxElapsedMs);
  // Stamps that advance time the move, however close: a fast touch screen
  // reports several moves a frame, each a few milliseconds after the last.
  if (stamped > 0) return static_cast<double>(stamped);
  // Moves batched under one stamp do not time themselves: the frames that
  // ran since the last event do.
  return std::min(m_clockMs - m_lastTouchClockMs, double(MaxElapsedMs));
}

void KxMapCameraManager::NoteTouchTime(uint64_t time) {
  m_lastTouchTime = time;
  m_lastTouchClockMs = m_clockMs;
}

bool KxMapCameraManager::OneFinger(eTouchEvent event, std::optional<double> elapsed, const Point2f& point,
                                   float zoomValue) {
  if (event != IKxMapEngine::eTouchEvent_Begin && !MovesOrEnds(event)) return false;
  if (event != IKxMapEngine::eTouchEvent_Begin && !m_touchAnchored) {
    // The finger went down elsewhere (another view, a control above the
    // map): the point it would measure from belongs to another gesture.
    if (!m_fingerDown) {
      KX_LOG(teTopic, LogLevel_Info) << "TouchEvent: " << (event == IKxMapEngine::eTouchEvent_Move ? "MOVE" : "END")
                                     << " without a BEGIN moves nothing";
      return false;
    }
    // The finger left down when two fingers lifted holds the map and
    // measures from where it is now.
    if (event == IKxMapEngine::eTouchEvent_Move) {
      m_touching = true;
      StartSampling(!elapsed);
    } else {
      BeginOrEndTouch(event);
    }
    FinishTouch(event, point, zoomValue);
    return true;
  }
  BeginOrEndTouch(event);
  if (event == IKxMapEngine::eTouchEvent_Begin) StartSampling(!elapsed);
  const eInteractionMode mode = GetInteractionMode();
  if (mode == IKxMapEngine::eInteractionMode_PanAndZoom)
    PanCamera(event, elapsed, point, zoomValue);
  else if (mode == IKxMapEngine::eInteractionMode_FollowVehicle || mode == IKxMapEngine::eInteractionMode_RotateAroundPt)
    OrbitCamera(event, elapsed, point);
  FinishTouch(event, point, zoomValue);
  return true;
}

void KxMapCameraManager::BeginOrEndTouch(eTouchEvent event) {
  if (event == IKxMapEngine::eTouchEvent_Begin) {
    if (!m_touching) m_unsteered = 0;
    m_touching = true;
    // A first finger starts a new gesture: a pair whose END never came is
    // over.
    m_pairAnchored = false;
    KX_LOG(teTopic, LogLevel_Info) << "TouchEvent: BEGIN";
    TakeHold();
    KX_LOG(mcTopic, LogLevel_Info) << "Animations cleared: HandleTouchEvent()::BEGIN";
  } else if (event == IKxMapEngine::eTouchEvent_End) {
    // A pair still down holds the map.
    m_touching = m_pairAnchored;
    KX_LOG(teTopic, LogLevel_Info) << "TouchEvent: END";
  }
}

void KxMapCameraManager::TakeHold() {
  if (m_animations.empty()) return;
  // The gesture goes on from the picture the user took hold of, not from
  // where the transition was going.
  m_attributes = m_masterCamera.GetAttributes();
  m_animations.clear();
  m_heldFlight = true;
}

void KxMapCameraManager::ReturnToMode() {
  if (!m_heldFlight) return;
  m_heldFlight = false;
  // Only what the rendering mode decides goes on: the place and zoom stay
  // where the finger left them, and the transition steers its destination,
  // the target, to the rest. It starts from the target as the gesture left
  // it, its last movement included, which the next frame shows.
  if (!AwayFromMode(~0u)) return;
  QueueTransition(m_attributes);
  KX_LOG(mcTopic, LogLevel_Info) << "Animation Started: HandleTouchEvent::END back to the rendering mode";
}

bool KxMapCameraManager::AwayFromMode(unsigned parts) {
  KxMapCameraAttributes steered = m_attributes;
  SteerToMode(steered, parts);
  // The host's own tilt: the speed's part is no gesture's.
  const double turn = std::fabs(Kx::math::wrapDeg(steered.GetHeading() - m_attributes.GetHeading()));
  const double tilt = std::fabs(steered.GetBaseDeclination() - m_attributes.GetBaseDeclination());
  return turn >= AngleThreshold || tilt >= AngleThreshold;
}

unsigned KxMapCameraManager::ModeFixedParts() const {
  const eRenderingMode mode = GetRenderingMode();
  unsigned parts = 0;
  if (mode == IKxMapEngine::eRenderingMode_2D || mode == IKxMapEngine::eRenderingMode_2DNorthUp ||
      mode == IKxMapEngine::eRenderingMode_2DHeadingUp)
    parts |= KxMapCameraAttributes::ePart_Declination;
  if (mode == IKxMapEngine::eRenderingMode_3DNorthUp || mode == IKxMapEngine::eRenderingMode_2DNorthUp)
    parts |= KxMapCameraAttributes::ePart_Heading;
  return parts;
}

void KxMapCameraManager::StartSampling(bool frameClocked) {
  m_touchSamples.clear();
  m_panAccumulated = Vec3d();
  m_headingAccumulated = 0.0f;
  m_declinationAccumulated = 0.0f;
  m_frameSample = frameClocked ? std::optional<Variance>(Variance{}) : std::nullopt;
}

void KxMapCameraManager::AfterLastLift(eInteractionMode mode) {
  // Lifting the last finger goes back to following, smoothly, with what the
  // host asked meanwhile.
  if (mode == IKxMapEngine::eInteractionMode_FollowVehicle) {
    MakeWhatWasAsked();
    QueueTransition();
    KX_LOG(mcTopic, LogLevel_Info) << "Animation Started: HandleTouchEvent::END follow vehicle()";
  } else if (!MakeWhatWasAsked()) {
    ReturnToMode();
  }
  // PanAndZoom pulls the tilt to the rendering mode's in every frame
  // without a finger.
  unsigned parts = ModeFixedParts();
  if (mode == IKxMapEngine::eInteractionMode_PanAndZoom) parts |= KxMapCameraAttributes::ePart_Declination;
  EaseToMode(parts);
}

void KxMapCameraManager::EaseToMode(unsigned parts) {
  // What the fingers moved that the mode does not take goes back by time, as
  // the picture moves over a transition, whether or not one was running.
  if (!AwayFromMode(parts)) return;
  if (!m_animations.empty()) {
    // The transition on its way steers those parts too.
    m_unsteered &= ~parts;
    return;
  }
  QueueTransition(m_attributes);
  // It steers those parts alone: the rest stays as the fingers left it.
  m_unsteered = ~parts;
  KX_LOG(mcTopic, LogLevel_Info) << "Animation Started: HandleTouchEvent::END back to the rendering mode";
}

void KxMapCameraManager::FinishTouch(eTouchEvent event, const Point2f& point, float zoomValue) {
  if (event == IKxMapEngine::eTouchEvent_End && !m_touching) AfterLastLift(GetInteractionMode());
  m_lastTouchPoint = point;
  m_lastTouchZoomValue = zoomValue;
  const bool down = event != IKxMapEngine::eTouchEvent_End;
  m_fingerDown = down;
  m_touchAnchored = down;
}

std::optional<Vec3d> KxMapCameraManager::DragSinceLastTouch(const Point2f& point, float zoomValue,
                                                            float& zoomDrop) const {
  // Both points through the camera as it is now: whatever moved the camera
  // since the last event (a host call, a flight, a resize, a mode), a
  // finger that has not moved measures nothing, and one that moves keeps
  // the ground it holds under it.
  const auto hit = GroundHit(m_masterCamera.GetTouchRay(point));
  const auto last = GroundHit(m_masterCamera.GetTouchRay(m_lastTouchPoint));
  if (!hit || !last) return std::nullopt;
  zoomDrop = (zoomValue - m_lastTouchZoomValue) * static_cast<float>(m_zoomSensitivity.Get());
  return ToDouble(*hit - *last);
}

void KxMapCameraManager::ApplyDrag(const Vec3d& delta, float zoomDrop) {
  // The ground point that was under the finger stays under it. Moves add up
  // on the target: several may come between two frames.
  SetTargetZoom(m_attributes.GetZoom() - zoomDrop);
  MovePicture(-delta);
}

void KxMapCameraManager::PanCamera(eTouchEvent event, std::optional<double> elapsed, const Point2f& point,
                                   float zoomValue) {
  if (!MovesOrEnds(event)) return;
  float zoomDrop = 0.0f;
  const std::optional<Vec3d> delta = DragSinceLastTouch(point, zoomValue, zoomDrop);
  if (!delta) return;
  ApplyDrag(*delta, zoomDrop);
  if (elapsed)
    AddSample({*elapsed, *delta, 0.0f, 0.0f});
  else
    m_panAccumulated += *delta;
}

void KxMapCameraManager::OrbitCamera(eTouchEvent event, std::optional<double> elapsed, const Point2f& point) {
  if (event == IKxMapEngine::eTouchEvent_Begin) {
    // A running transition stops where it is on screen.
    m_attributes = m_masterCamera.GetAttributes();
    return;
  }
  if (!MovesOrEnds(event)) return;
  const auto [heading, declination] = OrbitChange(point);
  Orbit(heading, declination);
  if (elapsed) {
    AddSample({*elapsed, Vec3d(), heading, declination});
  } else {
    m_headingAccumulated += heading;
    m_declinationAccumulated += declination;
  }
}

std::pair<float, float> KxMapCameraManager::OrbitChange(const Point2f& point) const {
  return {static_cast<float>(m_headingSensitivity.Get()) * (point[0] - m_lastTouchPoint[0]),
          static_cast<float>(m_declinationSensitivity.Get()) * (point[1] - m_lastTouchPoint[1])};
}

void KxMapCameraManager::Orbit(float headingChange, float declinationChange) {
  // Moves add up on the target (the picture on screen since the BEGIN):
  // several may come between two frames.
  m_attributes.SetHeading(m_attributes.GetHeading() - headingChange);
  // The host's own tilt: the speed's part stays on top of it.
  SetTargetDeclination(m_attributes.GetBaseDeclination() - declinationChange);
}

void KxMapCameraManager::AddSample(Variance sample) {
  // A move that took no time, by its stamp or by the frames, came in the
  // batch of the one before: together they moved in the time that one
  // counted, however many moves the touch screen reported.
  if (!(sample.elapsed > 0.0) && !m_touchSamples.empty()) {
    Variance& batch = m_touchSamples.front();
    batch.pan += sample.pan;
    batch.heading += sample.heading;
    batch.declination += sample.declination;
    return;
  }
  // A movement takes time: one counted as none would fling the map hundreds
  // of times too far.
  const bool moved = Kx::math::magnitude(sample.pan) > 0.0 || sample.heading != 0.0f || sample.declination != 0.0f;
  if (moved && !(sample.elapsed > 0.0)) sample.elapsed = UntimedMoveMs;
  m_touchSamples.push_front(sample);
  // The window is a span of time, not a number of samples: a touch screen
  // of any rate measures the fling over the same last moments of the drag.
  double covered = 0.0;
  size_t kept = 0;
  while (kept < m_touchSamples.size() && kept < MaxSamples && covered < SampleWindowMs)
    covered += m_touchSamples[kept++].elapsed;
  m_touchSamples.resize(kept);
}

void KxMapCameraManager::HandleMultiTouchEvent(eTouchEvent event, unsigned long long time, const Point2f& p1,
                                               const Point2f& p2) {
  if (!AcceptFinite(Finite(p1) && Finite(p2), "HandleMultiTouchEvent")) return;
  std::lock_guard<std::mutex> lock(m_stateMutex);
  if (event == IKxMapEngine::eTouchEvent_Cancel) {
    CancelGesture();
    return;
  }
  const eInteractionMode mode = GetInteractionMode();
  const bool pairsIgnored =
      mode == IKxMapEngine::eInteractionMode_FollowVehicle || mode == IKxMapEngine::eInteractionMode_None;
  // These modes take no pair; but the lift of one that came down before the
  // host switched to them still ends it, or the map would count as touched
  // (no following, no steering) until the next finger.
  if (pairsIgnored && !(event == IKxMapEngine::eTouchEvent_End && m_pairAnchored)) {
    // A second finger still breaks the first one's gesture: whichever
    // finger is left once the pair lifts measures from its own next move,
    // not from where the first one was, and its lift glides only by what it
    // moves from then on.
    if (event == IKxMapEngine::eTouchEvent_Begin && m_touchAnchored) {
      m_touchAnchored = false;
      StartSampling(false);
    }
    return;
  }
  if (event != IKxMapEngine::eTouchEvent_Begin && !MovesOrEnds(event)) return;
  if (event != IKxMapEngine::eTouchEvent_Begin && !m_pairAnchored) {
    KX_LOG(teTopic, LogLevel_Info) << "MultiTouchEvent: " << (event == IKxMapEngine::eTouchEvent_Move ? "MOVE" : "END")
                                   << " without a BEGIN moves nothing";
    return;
  }
  NoteTouchTime(time);
  switch (event) {
    case IKxMapEngine::eTouchEvent_Move:
      MultiTouchMove(p1, p2, m_lastMultiTouchPoint1, m_lastMultiTouchPoint2);
      break;
    case IKxMapEngine::eTouchEvent_End:
      m_pairAnchored = false;
      // A finger still down measures from its next MOVE, not from where it
      // was before the pair, and holds the map until then: its lift glides
      // only by its own movement.
      m_touchAnchored = false;
      m_touching = m_fingerDown;
      if (m_touching)
        StartSampling(false);
      else
        AfterLastLift(mode);
      break;
    case IKxMapEngine::eTouchEvent_Begin:
      if (!m_touching) m_unsteered = 0;
      m_touching = true;
      TakeHold();
      m_pairAnchored = true;
      m_touchAnchored = false;
      // The pair's pan is timed by the frames.
      StartSampling(true);
      break;
    default:
      break;
  }
  m_lastMultiTouchPoint1 = p1;
  m_lastMultiTouchPoint2 = p2;
}

void KxMapCameraManager::MultiTouchMove(const Point2f& c1, const Point2f& c2, const Point2f& l1, const Point2f& l2) {
  const int bits = m_multiTouchMode;
  if (bits & IKxMapEngine::eMultiTouchMode_Zoom) {
    if (const std::optional<float> pinch = CalcPinch(c1, c2, l1, l2)) SetTargetZoom(m_attributes.GetZoom() - *pinch);
  }
  if (bits & IKxMapEngine::eMultiTouchMode_Pan) {
    if (const std::optional<Vec3d> pan = CalcPan(c1, c2, l1, l2)) {
      MovePicture(-*pan);
      m_panAccumulated += *pan;
    }
  }
  if (bits & IKxMapEngine::eMultiTouchMode_Rotate)
    m_attributes.SetHeading(m_attributes.GetHeading() - CalcRotate(c1, c2, l1, l2));
  if (bits & IKxMapEngine::eMultiTouchMode_Tilt) {
    const float tilt = CalcTilt(c1, c2, l1, l2);
    if (!std::isfinite(tilt)) return;
    m_tiltFixed = true;
    // The host's own tilt moves; the speed's part stays on top of it.
    const float declination = m_attributes.GetBaseDeclination() + tilt;
    SetTargetDeclination(declination);
    KX_LOG(teTopic, LogLevel_Info) << "version 3\n"
                                   << "declinationDiff: " << tilt << "\n"
                                   << " newDeclination: " << declination << "\n";
    // The tilt becomes the 3D target declination; the per-level list stays
    // off until a zoom or look-at setter.
    m_declination3D = declination;
    RetargetDeclinations();
  }
}

std::optional<float> KxMapCameraManager::CalcPinch(const Point2f& c1, const Point2f& c2, const Point2f& l1,
                                                   const Point2f& l2) {
  const float ratio = static_cast<float>(Distance(c1, c2)) / static_cast<float>(Distance(l1, l2));
  const float levels = std::log2(ratio);
  // Fingers at one point measure nothing.
  if (!std::isfinite(levels)) return std::nullopt;
  return levels;
}

std::optional<Vec3d> KxMapCameraManager::CalcPan(const Point2f& c1, const Point2f& c2, const Point2f& l1,
                                                 const Point2f& l2) const {
  const auto current = GroundHit(m_masterCamera.GetTouchRay(Middle(c1, c2)));
  const auto last = GroundHit(m_masterCamera.GetTouchRay(Middle(l1, l2)));
  if (!current || !last) return std::nullopt;
  return ToDouble(*current - *last);
}

float KxMapCameraManager::CalcRotate(const Point2f& c1, const Point2f& c2, const Point2f& l1, const Point2f& l2) {
  const double last = Direction(l1, l2);
  double current = Direction(c1, c2);
  // The shorter signed turn.
  if (last < current) {
    if (current - last >= 180.0) current -= 360.0;
  } else if (last - current >= 180.0) {
    current += 360.0;
  }
  return static_cast<float>(current - last);
}

float KxMapCameraManager::CalcTilt(const Point2f& c1, const Point2f& c2, const Point2f& l1, const Point2f& l2) const {
  // Screen y grows downwards: fingers moving up tilt towards the horizon.
  return (Middle(l1, l2)[1] - Middle(c1, c2)[1]) * 90.0f / m_masterCamera.GetScreenHeight();
}

void KxMapCameraManager::SetMultiTouchMode(eMultiTouchMode mode) {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  m_multiTouchMode = mode;
  KX_LOG(teTopic, LogLevel_Info) << "SetMultiTouchMode: " << mode << "\n";
}
