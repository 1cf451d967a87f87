#pragma once
// The camera controller of one view. It keeps one target camera state and
// changes it in response to setters, touch gestures and the vehicle; a queue
// of transitions carries the drawn camera towards the target over time. Every
// frame step builds two cameras from the state on screen: the master camera,
// which is drawn and which every query uses, and the slave camera, one full
// turn of longitude away, so that tiles across the 180th meridian are found.
//
// Threads. The frame step, the gestures and most setters run on the frame
// thread; hosts also query and zoom from their own threads. One state mutex
// is taken by every public operation; the rendering mode, interaction mode and
// orientation are further guarded by a mode mutex (taken only inside the
// state mutex, or alone by their getters). GetMasterCamera and GetSlaveCamera
// hand out references for readers on the frame thread, where the cameras are
// rebuilt; other threads take MasterCameraCopy.
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraAnimation.h"
#include "RenderEngine/Camera/KxMapCameraAttributes.h"
#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Config/KxMapValueRange.h"
#include "RenderEngine/IKxMapEngine.h"
#include "foundation/Math/DM5Position.h"
#include "foundation/Math/LatLonHeight.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Ray.h"
#include "foundation/Math/Vec.h"
#include "foundation/Topic.h"

class KxMapConf;
class KxMapPath;
class KxMapVehicle;

namespace Kx {
namespace cameraManager {

extern Foundation::Topic mcTopic;  // "KxMapCamera": animations and setters
extern Foundation::Topic teTopic;  // "TouchEvent": touch events
extern Foundation::Topic cwTopic;  // "CameraWrap": master and slave cameras

}  // namespace cameraManager
}  // namespace Kx

class KxMapCameraManager {
 public:
  using eTouchEvent = IKxMapEngine::eTouchEvent;
  using eMultiTouchMode = IKxMapEngine::eMultiTouchMode;
  using eInteractionMode = IKxMapEngine::eInteractionMode;
  using eRenderingMode = IKxMapEngine::eRenderingMode;
  using eOrientation = IKxMapEngine::eOrientation;
  using Point2f = Kx::math::Point2<float>;
  using Point3d = Kx::math::Point3<double>;

  // One sample of a gesture: the movement of one timed event, or of the
  // frames that clock an untimed gesture.
  struct Variance {
    double elapsed = 0.0;      // milliseconds it took: at most 1000 for an event
    Kx::math::Vec3d pan;       // ground displacement of the look-at point
    float heading = 0.0f;      // degrees
    float declination = 0.0f;  // degrees
  };

  // A dpi that is not a positive number is replaced by 160; a non-finite
  // initial zoom by "view.default_zoom".
  KxMapCameraManager(const std::shared_ptr<KxMapConf>& conf, unsigned width, unsigned height, float dpi,
                     unsigned baseTileSize, const std::optional<float>& zoom);
  virtual ~KxMapCameraManager();
  KxMapCameraManager(const KxMapCameraManager&) = delete;
  KxMapCameraManager& operator=(const KxMapCameraManager&) = delete;

  // The frame step: dt seconds since the last one; the vehicle is read, never
  // changed, and may be empty (heading 0, nothing to follow).
  void Update(float dt, const std::shared_ptr<KxMapVehicle>& vehicle);
  // Builds both cameras from a; the master is the one inside the world. A
  // target beyond the 180th meridian moves one turn back into it.
  void UpdateCameras(const KxMapCameraAttributes& a);
  // The height of the ground under a global point (x may lie beside the
  // world), in the grid's units of height; empty where none is known.
  using GroundAt = std::function<std::optional<double>(const Point3d&)>;
  // This frame's cameras over terrain: where the eye would stand less than a
  // hundredth of its distance from the look-at point over the ground under
  // it, their tilt is steepened, as little as will do and no further than
  // the view's lower bound, until it stands that clear; at the bound the
  // cameras rise the rest. The target is left as it is: each frame's
  // cameras are judged afresh. Called after the frame step has placed the
  // look-at point on the ground.
  void KeepEyeAboveGround(const GroundAt& groundAt);
  // Whether the camera still moves by itself: a transition, inertia or a
  // follow-vehicle snap.
  bool IsAnimating() const;
  // Seconds a camera transition lasts ("view.default_blend_time").
  double TransitionTime() const { return m_blendTime.Get(); }
  // Rendering thread: the engine runs each call the host queued with the
  // transition time that was set when the host made it, and clears it after
  // (nullopt). Meanwhile the transitions the call starts last that long,
  // whatever the host has set since.
  void SetCallTransitionTime(std::optional<double> seconds);
  std::optional<double> CallTransitionTime() const;
  void BeginSmoothZoomIn();
  void BeginSmoothZoomOut();
  void EndSmoothZoom();

  const KxMapCamera& GetMasterCamera() const { return m_masterCamera; }
  const KxMapCamera& GetSlaveCamera() const { return m_slaveCamera; }
  KxMapCamera MasterCameraCopy() const;

  eRenderingMode GetRenderingMode() const;
  eInteractionMode GetInteractionMode() const;
  eOrientation GetOrientation() const;
  eMultiTouchMode GetMultiTouchMode() const;
  bool RenderingMode2D() const;

  // The master camera's values.
  float GetZoom() const;
  // The zoom the camera moves to (where it ends once settled).
  float GetTargetZoom() const;
  float GetRange() const;
  double GetScreenWidth() const;
  double GetScreenHeight() const;
  Point3d GetLookAtPoint() const;
  // The ground point under the pixel, its longitude in [-180, 180) and its
  // latitude within the grid's (+-85.0511); empty when its ray misses the
  // ground.
  std::optional<Kx::math::LatLonHeight> GetTouchLatLon(const Point2f& pixel) const;
  // The same point in the global grid, as the ray meets the ground: beside
  // the grid when the pixel shows a copy of the world, or beyond its edge.
  std::optional<Kx::math::DM5Position> GetTouchGlobal(const Point2f& pixel) const;
  std::optional<Point2f> WorldToViewport(const Kx::math::LatLonHeight& p) const;

  // The target declination of a rendering mode (an unknown mode gets 0).
  double GetTargetDeclination(eRenderingMode mode);
  float GetTargetDeclination();
  // The vehicle heading in the heading-up modes, else 0.
  float GetTargetHeading() const;
  bool DeclinationTestFlg() const;
  // While set, the 3D declination is not taken from the per-level list.
  void SetDeclinationTestFlg(bool on);
  // The target declination of the 3D modes, until the next frame step takes
  // the per-level value again (unless the test flag or a tilt holds it).
  void SetDeclination3D(double declination);
  // The host's own 3D tilt for every level: the per-level list stays off
  // until a zoom or a region fit gives the tilt back to it. It shows at
  // once in every interaction mode, or, while fingers hold the tilt, once
  // the last of them lifts.
  void SetHostDeclination3D(double declination);
  void ChangeTargetDeclination();

  // Degrees across the screen diagonal for a field of view per inch, held
  // to [0.01, 179].
  static double calcFOV(double fovPerInch, int width, int height, double dpi);

  // Setters. Those that animate replace any running transition by one from
  // the state on screen to the new target. Every one a host calls (and the
  // continuous zoom) first stops any glide, so the camera lands where it
  // asks. Non-finite arguments are refused. While fingers are down, the
  // parts of the picture they hold (Held) stay as they hold them, unsteered
  // by any transition: what a setter asks of those parts is made once the
  // last finger lifts, in one transition from where they left the picture,
  // and the rest at once.
  void SetZoom(float zoom);
  // Zooms towards the ground under pixel (x, y); returns the new target origin.
  Kx::math::LatLonHeight SetZoom(float zoom, unsigned x, unsigned y);
  // The same in two halves, for a call that waits behind others: the ground
  // under the pixel found now (GetTouchGlobal, empty above the horizon), and
  // the zoom towards it made later. ZoomAnswer is what ZoomTowards will
  // return, as of now.
  Kx::math::LatLonHeight ZoomTowards(float zoom, const std::optional<Kx::math::DM5Position>& ground);
  Kx::math::LatLonHeight ZoomAnswer(const std::optional<Kx::math::DM5Position>& ground) const;
  void SetLookAtPoint(const Point3d& p, float heading);
  void SetLookAtPoint(const Point3d& p);
  void SetPosition(const Kx::math::DM5Position& p);
  // The height of the look-at point, which the view keeps on the ground
  // under it in every frame: the target, every state of a transition on its
  // way and this frame's cameras take it at once. The setters that move the
  // look-at point, and following the vehicle, leave it as it is.
  void SetElevation(double metres);
  void SetRenderingMode(eRenderingMode mode);
  void SetInteractionMode(eInteractionMode mode);
  void SetOrientation(eOrientation orientation);
  // Resizes both cameras at once; a running transition goes on from where it
  // is on screen, along its way, on the new screen.
  void SetScreenSize(unsigned width, unsigned height, float dpi);
  // Called before a new offset is stored: animates towards it when it differs.
  void NotifyVerticalOffsetChange(double value);
  void NotifyHorizontalOffsetChange(double value);
  // The frame step reads the vehicle itself.
  void SetVehiclePosition(const Kx::math::LatLonHeight&) {}
  void SetVehiclePositionDM5(const Point3d&) {}
  void StartAnimation();

  // The zoom and look-at point at which a box of the map fits a rectangle
  // of the screen.
  struct RegionFit {
    float zoom;
    Point3d lookAt;
  };
  // The fit of the box with corners a and b (global grid, either order) into
  // the rectangle (pixels from the left and bottom edges of the screen as the
  // user sees it): fitSides fits the box's x or y extent, else its diagonal.
  // The box spans the x between the corners as given, which may lie beyond
  // the 180th meridian; the look-at point is the world's own. Changes
  // nothing. An empty rectangle, an orientation it cannot turn or a
  // non-finite argument gives the master camera's zoom and look-at point; a
  // box of no extent gives the zoom lower bound at its centre.
  RegionFit CalcLookAtDiagonal(const Point3d& a, const Point3d& b, double left, double bottom, double width,
                               double height, bool fitSides) const;
  // A simpler fit by the box's extents, heading ignored, applied as one
  // transition; nothing for an empty rectangle or screen.
  void SetLookAtDiagonal(const Point3d& a, const Point3d& b, double left, double bottom, double width,
                         double height);
  // Flies along the path's points, one transition per segment, in all
  // lasting "view.default_blend_time"; the target ends at the last point. A
  // one-point path moves the target there without a transition.
  void PanAlongPath(const KxMapPath& path);

  // Touch gestures; points in pixels, y from the top edge. The zoom value is a
  // host scalar of which only the change between events counts. A gesture
  // measures only from its own events: a MOVE or END with no BEGIN before it
  // moves nothing, and a finger left down when two fingers lift holds the
  // map and measures from its next MOVE, in every interaction mode, those
  // that take no pair included. Nothing glides while a finger or a pair is
  // down. A finger measures on the picture as it is now: one that has not
  // moved moves nothing, whatever moved the camera meanwhile. A finger that
  // comes down during a transition holds the picture where it is on screen;
  // after the last lift the camera goes on smoothly to its rendering mode's
  // heading and tilt. Fingers move the target's own tilt, the speed's part
  // staying on top; what the rendering mode fixes (ModeFixedParts) goes
  // back after the last lift, smoothly, in every interaction mode. A CANCEL, in any form, ends the whole gesture: the
  // fingers' movement stays and does not glide on.
  void HandleTouchEvent(eTouchEvent event, const Point2f& point, float zoomValue);
  // The timed form: time stamps in milliseconds; the movement feeds inertia
  // through samples. Moves are timed by their stamps wherever the stamps
  // advance, and by the frames' time where they share one: the moves of a
  // batch under one stamp with no frame between them count together for
  // the time the first of them counts.
  void HandleTouchEvent(eTouchEvent event, unsigned long long time, const Point2f& point, float zoomValue);
  void HandleMultiTouchEvent(eTouchEvent event, unsigned long long time, const Point2f& p1, const Point2f& p2);
  // Whether the event is one of eTouchEvent's; others change nothing.
  static bool IsTouchEvent(eTouchEvent event);
  void SetMultiTouchMode(eMultiTouchMode mode);

 private:
  // A held setting: the live configuration value held to its range, or its
  // built-in default when the document lacks the key, gives it another type
  // or a value that is not finite.
  class Setting {
   public:
    Setting(const KxMapConf& conf, const std::string& key, double builtIn,
            KxMapValueRange range = KxMapValueRange::Any());
    explicit Setting(double constant) : m_builtIn(constant), m_range(KxMapValueRange::Any()) {}
    double Get() const;

   private:
    KxMapConfHandle<double> m_handle;
    double m_builtIn;
    KxMapValueRange m_range;
  };

  using Ray3f = Kx::math::Ray<3, float>;

  // Inertia takes its velocity from the newest samples covering this long.
  static constexpr double SampleWindowMs = 200.0;

  // Construction.
  KxMapCameraAttributes InitialAttributes(const KxMapConf& conf, unsigned width, unsigned height, float dpi,
                                          unsigned baseTileSize, const std::optional<float>& zoom) const;
  void ReadDeclinationLevels(const KxMapConf& conf);

  // Steps of the frame step and of the operations; the caller holds the
  // state mutex.
  void DeclinationForZoom();
  void ApplyLiveSettings();
  void ReadVehicle(const KxMapVehicle* vehicle);
  void StepSmoothZoom(float dt);
  void InertiaFromSamples(float dt);
  void StepInteraction(float dt, const KxMapVehicle* vehicle);
  // The heading the rendering mode steers to, at once, where it steers one.
  void HeadingToMode();
  void StepPanInertia(float dt);
  void StopPanGlide();
  // A host's camera call takes the camera from where it is on screen: no
  // glide, running or still to come from a finger's movement so far, moves
  // it on.
  void StopGlides();
  void StepTurnInertia(float dt);
  void PullDeclination();
  void SampleFrame(float dt);
  void StepAnimation(float dt);
  void LogCameras() const;
  // Builds both cameras from a, its drawn tilt (the speed's part included)
  // held within the view's bounds.
  void RebuildCameras(const KxMapCameraAttributes& a);
  // The drawn tilt held within the bounds: what lies beyond is taken off the
  // speed's part.
  void HoldTilt(KxMapCameraAttributes& a) const;
  // Steepens, or at the lower bound raises, the camera `a` until its eye
  // stands clear of the ground; false when it already did.
  bool ClearEye(KxMapCameraAttributes& a, const GroundAt& groundAt) const;
  // One transition, replacing any, from the state on screen (or `from`) to
  // the target, lasting the call's transition time (CallBlendTime), or
  // `seconds`.
  void QueueTransition();
  void QueueTransition(const KxMapCameraAttributes& from);
  void QueueTransition(const KxMapCameraAttributes& from, double seconds);
  // The transition time of the host's call being run, else the configured
  // one.
  double CallBlendTime() const;
  // What a running transition steers a target to: the heading of a
  // heading-steered rendering mode and the mode's declination; only the
  // parts given (KxMapCameraAttributes::Part bits).
  void SteerToMode(KxMapCameraAttributes& target, unsigned parts = ~0u);
  void RetargetDeclinations();
  double& TargetDeclinationOf(eRenderingMode mode);
  float TargetDeclination();
  float TargetHeading() const;
  void SetTargetZoom(float zoom);
  void SetTargetDeclination(float declination);
  void MoveTargetOrigin(const Kx::math::Vec3d& by);
  // Moves the target and any transition on its way: a finger's or a glide's
  // movement of the picture.
  void MovePicture(const Kx::math::Vec3d& by);
  void NotifyOffsetChange(const Setting& offset, double value);

  // What the fingers down hold (KxMapCameraAttributes::Part bits): a
  // panning finger the place and the zoom, an orbiting one the heading and
  // the tilt, a pair what its multi-touch bits move; nothing without a
  // finger, nor in the modes where fingers move nothing.
  unsigned Held() const;
  // A host call's ask for a part: made at once, or, while fingers hold that
  // part, kept until the last of them lifts. A later ask for the part,
  // kept or made at once, replaces it.
  void AskPlace(const Point3d& place);
  void AskZoom(float zoom);
  void AskHeading(float heading);
  // A call that steers parts to the rendering mode: those the fingers hold
  // are steered once they lift.
  void AskSteering(unsigned parts);
  // A path flight: flown at once, or kept while fingers hold the place.
  void AskPath(const KxMapPath& path);
  // Flies along the path's points (at least two), in all lasting
  // `blendTime` seconds.
  void FlyAlongPath(const KxMapPath& path, double blendTime);
  // Once the last finger lifts: makes what the calls asked meanwhile of the
  // parts fingers held, in one transition from the picture they left, or
  // the path flight asked last, stopping the fingers' glide as any host
  // call does. False when nothing was asked.
  bool MakeWhatWasAsked();
  // Where the look-at point goes: asked and kept, or the target's.
  Point3d PlaceAsked() const;

  // Gestures. `elapsed` is the time since the last event of a timed
  // gesture; an untimed one is clocked by the frames. False when the event
  // was refused (nothing of it is kept).
  bool OneFinger(eTouchEvent event, std::optional<double> elapsed, const Point2f& point, float zoomValue);
  // The milliseconds a timed event at `time` counts since the last one: its
  // stamps', or the frames' when it shares the last one's stamp.
  double EventElapsed(uint64_t time) const;
  void NoteTouchTime(uint64_t time);
  void BeginOrEndTouch(eTouchEvent event);
  // A transition on its way stops where it is on screen.
  void TakeHold();
  // After the last finger lifts from a transition it took hold of: on to the
  // heading and tilt the transition was steering to, smoothly.
  void ReturnToMode();
  // A new measure of movement for inertia: samples timed by events, or by
  // frames when frameClocked.
  void StartSampling(bool frameClocked);
  void FinishTouch(eTouchEvent event, const Point2f& point, float zoomValue);
  // Once no finger is down: back to following, or on from a held flight.
  void AfterLastLift(eInteractionMode mode);
  // The gesture taken back by the system: every finger and pair off the
  // map, nothing gliding on, then as after the last lift.
  void CancelGesture();
  // Those parts (KxMapCameraAttributes::Part bits) where the rendering mode
  // has them, eased back over a transition from where the fingers left them.
  void EaseToMode(unsigned parts);
  // Whether those parts of the target stand away from the rendering mode's.
  bool AwayFromMode(unsigned parts);
  // What the rendering mode fixes whatever fingers do: the tilt of a 2-D
  // mode, the heading of a north-up one.
  unsigned ModeFixedParts() const;
  void PanCamera(eTouchEvent event, std::optional<double> elapsed, const Point2f& point, float zoomValue);
  // The ground moved from under the last point to under `point`, both seen
  // by the camera as it is now.
  std::optional<Kx::math::Vec3d> DragSinceLastTouch(const Point2f& point, float zoomValue, float& zoomDrop) const;
  void ApplyDrag(const Kx::math::Vec3d& delta, float zoomDrop);
  void OrbitCamera(eTouchEvent event, std::optional<double> elapsed, const Point2f& point);
  // The heading and declination change of a drag to point.
  std::pair<float, float> OrbitChange(const Point2f& point) const;
  void Orbit(float headingChange, float declinationChange);
  // A sample that moves in no time joins the newest one, the batch it came
  // in; the first of a gesture counts a touch screen's interval.
  void AddSample(Variance sample);
  void MultiTouchMove(const Point2f& c1, const Point2f& c2, const Point2f& l1, const Point2f& l2);
  std::optional<Kx::math::Vec3d> CalcPan(const Point2f& c1, const Point2f& c2, const Point2f& l1,
                                         const Point2f& l2) const;
  static std::optional<float> CalcPinch(const Point2f& c1, const Point2f& c2, const Point2f& l1, const Point2f& l2);
  static float CalcRotate(const Point2f& c1, const Point2f& c2, const Point2f& l1, const Point2f& l2);
  float CalcTilt(const Point2f& c1, const Point2f& c2, const Point2f& l1, const Point2f& l2) const;

  // Where the ray meets the ground plane (z = 0 relative to the camera origin).
  static std::optional<Kx::math::Point<3, float>> GroundHit(const Ray3f& ray);
  // The global ground point under a pixel of the master camera.
  std::optional<Kx::math::DM5Position> GroundUnder(const Point2f& pixel) const;
  // The target's look-at point as a host reads it.
  Kx::math::LatLonHeight TargetLatLon() const;
  static Kx::math::LatLonHeight HostLatLon(const Kx::math::DM5Position& origin);
  // The look-at point of a zoom towards a ground point.
  static Point3d Aim(const Kx::math::DM5Position& ground);
  // Moves the look-at point over the map to the place's x and y. A place a
  // host names carries no height of the ground there: the look-at point
  // keeps the height the view holds it at (SetElevation), which the view
  // then eases onto the ground of the new place.
  static void MoveOverMap(KxMapCameraAttributes& target, const Point3d& place);
  // False, with a warning naming the operation, for a non-finite argument: one
  // NaN from the host would spread through the target, pans and velocities.
  static bool AcceptFinite(bool finite, const char* operation);
  // The same for a density that is not a positive number: the field of view
  // and the ideal eye distance divide by it.
  static bool AcceptDpi(float dpi, const char* operation);

  // Gesture state.
  bool m_touching = false;
  uint64_t m_lastTouchTime = 0;
  // Milliseconds of frame steps since construction, and their count at the
  // last timed event.
  double m_clockMs = 0.0;
  double m_lastTouchClockMs = 0.0;
  Point2f m_lastTouchPoint{0.0f, 0.0f};
  Point2f m_lastMultiTouchPoint1{0.0f, 0.0f};
  Point2f m_lastMultiTouchPoint2{0.0f, 0.0f};
  float m_lastTouchZoomValue = 0.0f;
  float m_smoothZoomSpeed = 0.0f;
  float m_predictiveZoom = 0.0f;
  float m_predictiveDeclination = 0.0f;
  float m_vehicleHeading = 0.0f;
  // Inertia: velocity per second, the movement of an untimed gesture since
  // the last frame step, and the decrease of the velocity per second.
  Kx::math::Vec3d m_panVelocity;
  Kx::math::Vec3d m_panAccumulated;
  Kx::math::Vec3d m_panFriction;
  float m_headingVelocity = 0.0f;
  float m_headingAccumulated = 0.0f;
  float m_headingFriction = 0.0f;
  float m_declinationVelocity = 0.0f;
  float m_declinationAccumulated = 0.0f;
  float m_declinationFriction = 0.0f;
  bool m_declinationTestFlag = false;
  // Newest first, those covering the window and no more.
  std::deque<Variance> m_touchSamples;
  // The frames' sample still being filled while an untimed gesture runs, and
  // until the frame after it ends has timed its last movement.
  std::optional<Variance> m_frameSample;
  // A one-finger gesture is open (BEGIN seen, END not yet), and the last
  // point, ray and zoom value are of it; the same for the finger pair.
  bool m_fingerDown = false;
  bool m_touchAnchored = false;
  bool m_pairAnchored = false;
  // A finger took hold of a transition, which has not been replaced since.
  bool m_heldFlight = false;
  // The parts a transition queued under fingers leaves as they hold them
  // rather than steering them to the rendering mode: those held since it
  // began, after the lift too.
  unsigned m_unsteered = 0;
  // What host calls asked, while fingers held it, of the parts they held.
  struct Asked {
    std::optional<Point3d> place;
    std::optional<float> zoom;
    std::optional<float> heading;
    std::shared_ptr<const KxMapPath> path;
    unsigned steered = 0;  // parts to steer to the rendering mode
    double seconds = 0.0;  // the transition time of the last such call
    bool Any() const { return place || zoom || heading || path || steered != 0; }
  };
  Asked m_asked;

  // Settings, read live.
  Setting m_blendTime;
  // The transition time of the host's call being run (SetCallTransitionTime);
  // under m_stateMutex.
  std::optional<double> m_callBlendTime;
  Setting m_zoomUpperBound;
  Setting m_zoomLowerBound;
  Setting m_eyeDistance;
  Setting m_fovPerInch;
  Setting m_declination2D;
  Setting m_zoomSpeed;
  Setting m_zoomSensitivity;
  Setting m_frictionFactor;
  Setting m_headingSensitivity;
  Setting m_declinationSensitivity;
  Setting m_verticalOffset;
  Setting m_horizontalOffset;
  Setting m_declinationLowerBound;
  Setting m_declinationUpperBound;
  Setting m_skyLower;
  Setting m_annotationScale2D;
  Setting m_annotationScale3D;
  Setting m_predictiveZoomFactor;
  Setting m_predictiveDeclinationFactor;
  Setting m_frustumBias;
  // One per zoom level from 0, at most 17 (levels beyond 16 are never read).
  std::vector<Setting> m_declination3DLevels;
  double m_declination3D = 0.0;

  mutable std::mutex m_stateMutex;
  mutable std::mutex m_mutex;  // the three modes below
  eInteractionMode m_interactionMode = IKxMapEngine::eInteractionMode_PanAndZoom;
  eMultiTouchMode m_multiTouchMode = IKxMapEngine::eMultiTouchMode_Zoom;
  eRenderingMode m_renderingMode = IKxMapEngine::eRenderingMode_3DNorthUp;
  eOrientation m_orientation = IKxMapEngine::eOrientation_PortraitBottom;

  uint32_t m_baseTileSize;
  KxMapCameraAttributes m_attributes;  // the target
  float m_positionJump = 0.0f;
  float m_headingJump = 0.0f;
  std::deque<KxMapCameraAnimation> m_animations;  // the front one runs
  KxMapCamera m_masterCamera;
  KxMapCamera m_slaveCamera;
  std::map<eRenderingMode, double> m_targetDeclinations;
  bool m_tiltFixed = false;
};

// "eMultiTouchMode: " and the set bits (" Zoom", " Pan", " Rotate", " Tilt"),
// or " Auto" for none.
std::ostream& operator<<(std::ostream& out, IKxMapEngine::eMultiTouchMode mode);
