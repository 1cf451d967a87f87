/*
 * Keeps the state the camera is heading for and the pair of cameras built from the state being
 * drawn, and answers questions about both. Settings are read from the configuration through
 * handles with built-in defaults and ranges, and the constructor turns them into the first state.
 * RebuildCameras replaces both cameras together, the second one world width beside the first, and
 * makes the one inside the world the master, which the queries read. m_stateMutex guards the
 * cameras, the target and the tilts per mode; m_mutex guards the rendering mode, interaction mode
 * and orientation. Where both are needed m_stateMutex is taken first, and the reverse order could
 * deadlock.
 */
#include "RenderEngine/Camera/KxMapCameraManager.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "RenderEngine/Config/KxEnumToString.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Plane.h"
#include "foundation/Math/Saturate.h"

KX_LOG_INIT();

namespace Kx {
namespace cameraManager {

Foundation::Topic mcTopic("KxMapCamera");
Foundation::Topic teTopic("TouchEvent");
Foundation::Topic cwTopic("CameraWrap");

}  // namespace cameraManager
}  // namespace Kx

using Kx::cameraManager::cwTopic;
using Kx::cameraManager::mcTopic;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::math::DM5Position;
using Kx::math::LatLonHeight;

namespace {

constexpr double DegToRad = 0.017453292519943295;
constexpr double RadToDeg = 57.29577951308232;
// The level-3 entry of the built-in per-level list.
constexpr double BuiltInDeclination3D = -35.0;
// Levels beyond 16 are never read by the frame step.
constexpr unsigned DeclinationLevels = 17;
// Stands in for a refused density when the first state is built.
constexpr float FallbackDpi = 160.0f;

const char* DoubleKey(IKxMapEngine::eParameterDouble parameter) { return KxEnumToString::toJSONLocation(parameter); }
KxMapValueRange RangeOf(IKxMapEngine::eParameterDouble parameter) { return KxMapValueRange::Of(parameter); }

// What the settings that are no parameter of the engine interface are held
// to, so that no document can give the camera an infinite eye distance,
// frustum or animation.
constexpr KxMapValueRange kBlendTimes(0.0, 3600.0);      // seconds
// Holds the configured bounds, the configured initial zoom and the initial zoom passed to the
// constructor alike.
constexpr KxMapValueRange kZoomLimits = KxMapValueRange::Zoom();
constexpr KxMapValueRange kZoomBiases(-8.0, 8.0);
constexpr KxMapValueRange kRanges(0.0, 100.0);           // tiles beyond the eye distance
constexpr KxMapValueRange kFovsPerInch(0.1, 90.0);       // degrees
// Applied to the result of calcFOV; the upper end stays short of 180 degrees, where the tangent of
// the half angle has no finite value.
constexpr KxMapValueRange kFovs(0.01, 179.0);            // degrees across the diagonal
constexpr KxMapValueRange kDeclinations(-90.0, 0.0);     // the declination bounds
constexpr KxMapValueRange kSkyLowerAngles(-90.0, 90.0);  // degrees
constexpr KxMapValueRange kFrustumBiases(0.1, 10.0);

// The latitudes the target's y is clamped to.
constexpr double MaxLatitude = 85.0;

}  // namespace

// Warns once, here, when the key gives no number; Get then falls back without logging, as it may
// run every frame.
KxMapCameraManager::Setting::Setting(const KxMapConf& conf, const std::string& key, double builtIn,
                                     KxMapValueRange range)
    : m_handle(conf.GetParamNoLog<double>(key)), m_builtIn(builtIn), m_range(range) {
  // A held key that a document removed or turned into another type would be
  // dereferenced every frame; its built-in default stands in.
  if (!m_handle)
    KX_LOG(mcTopic, LogLevel_Warning) << "KxMapCameraManager: \"" << key
                                      << "\" is missing or not a number; using " << builtIn;
}

// Reads through the handle on each call. The finite test comes before the clamp, so an infinity
// gives the built-in default and not an end of the range.
double KxMapCameraManager::Setting::Get() const {
  const double value = m_handle.GetOr(m_builtIn);
  return std::isfinite(value) ? m_range.Clamp(value) : m_builtIn;
}

// InitialAttributes runs while the object is still being built and reads m_fovPerInch,
// m_eyeDistance, the offsets, m_skyLower and the annotation scales. Members are initialised in the
// order of their declaration, not of this list, so these must be declared before m_attributes, and
// m_attributes and m_frustumBias before m_masterCamera.
KxMapCameraManager::KxMapCameraManager(const std::shared_ptr<KxMapConf>& conf, unsigned width, unsigned height,
                                       float dpi, unsigned baseTileSize, const std::optional<float>& zoom)
    : m_blendTime(*conf, "view.default_blend_time", 2.0, kBlendTimes),
      m_zoomUpperBound(*conf, "view.default_zoom_upper_bound", 20.0, kZoomLimits),
      m_zoomLowerBound(*conf, "view.default_zoom_lower_bound", -3.0, kZoomLimits),
      m_eyeDistance(*conf, DoubleKey(IKxMapEngine::eParameterDouble_EyeDistance), 1.0,
                    RangeOf(IKxMapEngine::eParameterDouble_EyeDistance)),
      m_fovPerInch(*conf, "view.default_fov_per_inch", 15.0, kFovsPerInch),
      m_declination2D(*conf, DoubleKey(IKxMapEngine::eParameterDouble_Declination2D), -90.0,
                      RangeOf(IKxMapEngine::eParameterDouble_Declination2D)),
      m_zoomSpeed(*conf, "view.default_zoom_speed", 1.0),
      m_zoomSensitivity(*conf, "touch.zoom_sensitivity", 0.01),
      m_frictionFactor(*conf, "touch.friction_factor", 2.0),
      m_headingSensitivity(*conf, "touch.heading_sensitivity", 0.4),
      m_declinationSensitivity(*conf, "touch.declination_sensitivity", 0.25),
      m_verticalOffset(*conf, DoubleKey(IKxMapEngine::eParameterDouble_VerticalOffset), 0.0,
                       RangeOf(IKxMapEngine::eParameterDouble_VerticalOffset)),
      m_horizontalOffset(*conf, DoubleKey(IKxMapEngine::eParameterDouble_HorizontalOffset), 0.0,
                         RangeOf(IKxMapEngine::eParameterDouble_HorizontalOffset)),
      m_declinationLowerBound(*conf, "view.default_declination_lower_bound", -90.0, kDeclinations),
      m_declinationUpperBound(*conf, "view.default_declination_upper_bound", -1.0, kDeclinations),
      m_skyLower(*conf, "sky.lower", 0.0, kSkyLowerAngles),
      m_annotationScale2D(*conf, DoubleKey(IKxMapEngine::eParameterDouble_AnnotationScale2D), 1.0,
                          RangeOf(IKxMapEngine::eParameterDouble_AnnotationScale2D)),
      m_annotationScale3D(*conf, DoubleKey(IKxMapEngine::eParameterDouble_AnnotationScale3D), 1.0,
                          RangeOf(IKxMapEngine::eParameterDouble_AnnotationScale3D)),
      m_predictiveZoomFactor(*conf, "view.predictive_zoom", 0.8),
      m_predictiveDeclinationFactor(*conf, "view.predictive_declination", 10.0),
      m_frustumBias(*conf, "view.visibility_frustum_bias", 1.1, kFrustumBiases),
      m_baseTileSize(baseTileSize),
      m_attributes(InitialAttributes(*conf, width, height, dpi, baseTileSize, zoom)),
      m_masterCamera(m_attributes, 0.0, 0.0, m_frustumBias.Get()),
      m_slaveCamera(m_masterCamera) {
  // Comes first, because it sets m_declination3D, which the next two steps read. The cameras above
  // were built from a tilt of 0, before any level was known.
  ReadDeclinationLevels(*conf);
  m_attributes.SetDeclination(static_cast<float>(m_declination3D), m_declinationLowerBound.Get(),
                              m_declinationUpperBound.Get());
  RetargetDeclinations();
  // One read serves the three 2D modes, so they start with the same tilt.
  const double declination2D = m_declination2D.Get();
  for (eRenderingMode mode : {IKxMapEngine::eRenderingMode_2D, IKxMapEngine::eRenderingMode_2DNorthUp,
                              IKxMapEngine::eRenderingMode_2DHeadingUp})
    m_targetDeclinations[mode] = declination2D;
}

KxMapCameraManager::~KxMapCameraManager() = default;

// Builds the first target state. It is called from the constructor's initialiser list, so it may
// only use members that are initialised before m_attributes.
KxMapCameraAttributes KxMapCameraManager::InitialAttributes(const KxMapConf& conf, unsigned width, unsigned height,
                                                            float dpi, unsigned baseTileSize,
                                                            const std::optional<float>& zoom) const {
  // calcFOV divides by the density, so a zero, negative or non-finite one must be replaced before
  // it is used.
  if (!AcceptDpi(dpi, "KxMapCameraManager")) dpi = FallbackDpi;
  // A temporary Setting gives these keys the same fallback, range and warning as the held ones,
  // but the value is read just this once.
  auto readOnce = [&conf](const char* key, double builtIn, KxMapValueRange range = KxMapValueRange::Any()) {
    return Setting(conf, key, builtIn, range).Get();
  };
  // Rounds to single precision, so the getters, which narrow to float, return exactly the stored
  // value.
  auto narrow = [](double v) { return static_cast<double>(Kx::math::saturatingFloat(v)); };

  // The target's y is held within +-85 degrees; a default beyond would put the
  // first cameras at an infinite y.
  const double latitude = std::clamp(readOnce("view.default_lat", 37.3862944), -MaxLatitude, MaxLatitude);
  const DM5Position origin(Kx::math::latLonToGlobal(latitude, readOnce("view.default_lon", -122.005027),
                                                    readOnce("view.default_alt", 0.0)));
  // A finite zoom from the caller replaces the configured one; a non-finite one is logged and the
  // configured zoom stands. The clamp uses the fixed limits, not the configurable zoom bounds.
  double initialZoom = readOnce("view.default_zoom", 3.0, kZoomLimits);
  if (zoom && std::isfinite(*zoom))
    initialZoom = kZoomLimits.Clamp(*zoom);
  else if (zoom)
    KX_LOG(mcTopic, LogLevel_Warning) << "KxMapCameraManager: refused initial zoom " << *zoom;

  // The literal zeros are, in order, the predictive zoom, the predictive declination, the
  // declination and the orientation. The constructor sets the declination once the levels are
  // read.
  return KxMapCameraAttributes(
      static_cast<float>(width), static_cast<float>(height), dpi, origin,
      narrow(calcFOV(m_fovPerInch.Get(), Kx::math::saturatingIntegerPart<int>(width),
                     Kx::math::saturatingIntegerPart<int>(height), dpi)),
      narrow(initialZoom), readOnce("view.defaults.zoom_bias", 0.0, kZoomBiases), 0.0, 0.0,
      narrow(m_eyeDistance.Get()),
      narrow(readOnce("view.default_range", 10.0, kRanges)), narrow(readOnce("view.default_heading", 0.0)), 0.0,
      narrow(m_verticalOffset.Get()), narrow(m_horizontalOffset.Get()), 0.0, narrow(m_skyLower.Get()),
      narrow(readOnce("view.billboard_perspective", 0.7)), narrow(readOnce("view.annotation_perspective", 1.0)),
      narrow(m_annotationScale2D.Get()), narrow(m_annotationScale3D.Get()), baseTileSize);
}

// Fills m_declination3DLevels from a single number or an array of them, then picks m_declination3D
// for the configured zoom. The list is never empty afterwards.
void KxMapCameraManager::ReadDeclinationLevels(const KxMapConf& conf) {
  const std::string key = DoubleKey(IKxMapEngine::eParameterDouble_Declination3D);
  const KxMapValueRange levelRange = RangeOf(IKxMapEngine::eParameterDouble_Declination3D);
  // An element count exists only where the key holds an array; without one the key is tried as a
  // single number.
  const KxMapConfHandle<double> count = conf.GetParamNoLog<double>(KxMapValueCountAddress(key));
  if (!count) {
    // A single number serves every level.
    if (conf.GetParamNoLog<double>(key))
      m_declination3DLevels.emplace_back(conf, key, BuiltInDeclination3D, levelRange);
  } else {
    // Only elements that exist and are numbers: a count beyond the array or a
    // hole in it would leave handles the frame step cannot read.
    const unsigned n = std::min(KxMapStyleParamsUtil::TruncateToUnsigned(count.Get()), DeclinationLevels);
    for (unsigned i = 0; i < n; ++i) {
      // An element that is no number is left out, so the ones after it move up one place in the
      // list.
      const std::string element = KxMapAppendIndex(key, static_cast<int>(i));
      if (conf.GetParamNoLog<double>(element))
        m_declination3DLevels.emplace_back(conf, element, BuiltInDeclination3D, levelRange);
    }
  }
  // The index below is limited to size() - 1, which would wrap round to a huge number for an empty
  // list.
  if (m_declination3DLevels.empty()) {
    KX_LOG(mcTopic, LogLevel_Warning) << "KxMapCameraManager: \"" << key << "\" holds no level; using "
                                      << BuiltInDeclination3D;
    m_declination3DLevels.emplace_back(BuiltInDeclination3D);
  }
  // The level of the configured zoom, not of the initial one.
  // (The initial attributes already warned about a missing zoom.)
  const double zoom = conf.GetParamNoLog<double>("view.default_zoom").GetOr(3.0);
  // Adding 0.5 before truncating rounds to the nearest level: 3.4 gives 3 and 3.5 gives 4. A level
  // beyond the list takes its last entry, so level 3 of a list of two reads index 1.
  const unsigned level = KxMapStyleParamsUtil::TruncateToUnsigned(zoom + 0.5);
  m_declination3D = m_declination3DLevels[std::min<size_t>(level, m_declination3DLevels.size() - 1)].Get();
}

// Turns an angle per inch of screen into the angle across the whole diagonal, seen from one fixed
// distance. For 15 degrees per inch, 800 x 600 pixels at 160 dpi have a diagonal of 1000 pixels or
// 6.25 inches, and 2 atan(6.25 tan 7.5°) is about 78.9 degrees, less than 15 x 6.25. A screen of
// size 0 gives the lower limit of kFovs. dpi must be positive.
double KxMapCameraManager::calcFOV(double fovPerInch, int width, int height, double dpi) {
  const double t = std::tan(fovPerInch / 2.0 * DegToRad);
  // In 64 bits: 32-bit squares overflow from a diagonal of 46,341 pixels.
  const uint64_t w = static_cast<uint64_t>(std::llabs(width)), h = static_cast<uint64_t>(std::llabs(height));
  const double d = std::sqrt(static_cast<double>(w * w + h * h));
  // A tiny density widens the view towards 180 degrees, where the frustum
  // has no finite extent.
  return kFovs.Clamp(2.0 * std::atan((d / dpi) * 0.5 / (0.5 / t)) * RadToDeg);
}

// Meets a ray with the plane z = 0. Rays are relative to the camera origin, so this is the level
// plane through the look-at point, not sea level. Empty when the ray does not meet it.
std::optional<Kx::math::Point<3, float>> KxMapCameraManager::GroundHit(const Ray3f& ray) {
  static const Kx::math::Plane<float> ground(0.0f, 0.0f, 1.0f, 0.0f);
  const auto hit = Kx::math::intersect(ground, ray);
  if (!hit.first) return std::nullopt;
  return hit.second;
}

// For callers that do not hold m_stateMutex; those that do must call RebuildCameras, since the
// mutex is not recursive.
void KxMapCameraManager::UpdateCameras(const KxMapCameraAttributes& a) {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  RebuildCameras(a);
}

// Builds both cameras from the state a, with m_stateMutex held. a is the state to draw, while
// m_attributes is the target, which may lie elsewhere during a flight.
void KxMapCameraManager::RebuildCameras(const KxMapCameraAttributes& a) {
  KxMapCameraAttributes c = a;
  HoldTilt(c);
  const LatLonHeight g = DM5Position::toLatLonHeight(a.GetOrigin());
  // The same place one world width beside a's origin, exactly: a flight that
  // ends beyond the 180th meridian lands on the very point asked for.
  DM5Position beside = a.GetOrigin();
  // East of the zero meridian the second camera stands one world width to the west, otherwise one
  // to the east, so a point just beyond either edge gets a copy inside the world.
  beside.SetX(beside.X() + (g.Longitude() > 0.0 ? -Kx::math::grid::Size : Kx::math::grid::Size));
  // Read once for both cameras, so the pair cannot differ if a setting changes in between.
  const double declination2D = m_declination2D.Get(), bias = m_frustumBias.Get();
  m_masterCamera = KxMapCamera(c, declination2D, m_declination3D, bias);
  // Reuses c after HoldTilt, so the cameras differ in their origin alone.
  c.SetOrigin(beside);
  m_slaveCamera = KxMapCamera(c, declination2D, m_declination3D, bias);
  // A target beyond the 180th meridian moves one turn back into the world,
  // keeping its place; a flight on its way there goes on the short way.
  const double x = m_attributes.GetOrigin().X();
  // The copy nearest the middle of the world lies inside it: x = 1.2 world widths becomes 0.2.
  if (x < 0.0 || x > Kx::math::grid::Size) m_attributes.MoveOriginNear(Kx::math::grid::Size / 2);
  if (g.Valid()) return;
  // The look-at point has left the world: the camera beside it is inside.
  KX_LOG(cwTopic, LogLevel_Info) << "Switching master/slave camera";
  std::swap(m_masterCamera, m_slaveCamera);
}

// A copy taken under the lock stays consistent while later frames replace the member; the copy
// shares the projection matrices, so it costs little.
KxMapCamera KxMapCameraManager::MasterCameraCopy() const {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return m_masterCamera;
}

// Takes m_mutex and not m_stateMutex, so TargetDeclination and TargetHeading can call it while
// their callers hold m_stateMutex.
IKxMapEngine::eRenderingMode KxMapCameraManager::GetRenderingMode() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_renderingMode;
}

IKxMapEngine::eInteractionMode KxMapCameraManager::GetInteractionMode() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_interactionMode;
}

IKxMapEngine::eOrientation KxMapCameraManager::GetOrientation() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_orientation;
}

IKxMapEngine::eMultiTouchMode KxMapCameraManager::GetMultiTouchMode() const {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return m_multiTouchMode;
}

bool KxMapCameraManager::RenderingMode2D() const {
  // Read once, so the three comparisons see the same mode even if another thread changes it.
  const eRenderingMode mode = GetRenderingMode();
  return mode == IKxMapEngine::eRenderingMode_2D || mode == IKxMapEngine::eRenderingMode_2DNorthUp ||
         mode == IKxMapEngine::eRenderingMode_2DHeadingUp;
}

// The zoom being drawn, without the bias and the predictive zoom; GetTargetZoom gives the one
// being headed for.
float KxMapCameraManager::GetZoom() const {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return m_masterCamera.GetZoom();
}

float KxMapCameraManager::GetTargetZoom() const {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  // A zoom present in m_asked takes precedence over the one in the stored target.
  return m_asked.zoom ? *m_asked.zoom : m_attributes.GetZoom();
}

float KxMapCameraManager::GetRange() const {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return m_masterCamera.GetRange();
}

double KxMapCameraManager::GetScreenWidth() const {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return m_masterCamera.GetScreenWidth();
}

double KxMapCameraManager::GetScreenHeight() const {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return m_masterCamera.GetScreenHeight();
}

// The drawn look-at point in global coordinates, taken from the master and therefore, after a
// switch of cameras, from the copy inside the world.
Kx::math::Point3<double> KxMapCameraManager::GetLookAtPoint() const {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return m_masterCamera.GetOrigin().Raw();
}

// Needs m_stateMutex held. The ray is in floats relative to the origin, and the large global
// coordinates are added back in double to keep the precision. Empty where the pixel's ray misses
// the ground, as it does above the horizon. The point may lie beyond the edge of the world.
std::optional<DM5Position> KxMapCameraManager::GroundUnder(const Point2f& pixel) const {
  const auto hit = GroundHit(m_masterCamera.GetTouchRay(pixel));
  if (!hit) return std::nullopt;
  const DM5Position& o = m_masterCamera.GetOrigin();
  return DM5Position(o.X() + (*hit)[0], o.Y() + (*hit)[1], o.ElevationMeters() + (*hit)[2]);
}

// Takes the outcome of the caller's own test, so one function serves any number of arguments; the
// caller returns at once on false, before it takes a lock.
bool KxMapCameraManager::AcceptFinite(bool finite, const char* operation) {
  if (!finite) KX_LOG(mcTopic, LogLevel_Warning) << operation << ": refused a non-finite argument";
  return finite;
}

bool KxMapCameraManager::AcceptDpi(float dpi, const char* operation) {
  // The comparison already fails for a NaN; the finite test is there for infinity.
  const bool usable = dpi > 0.0f && std::isfinite(dpi);
  if (!usable) KX_LOG(mcTopic, LogLevel_Warning) << operation << ": refused dpi " << dpi;
  return usable;
}

std::optional<DM5Position> KxMapCameraManager::GetTouchGlobal(const Point2f& pixel) const {
  // Refused without a log entry, unlike the setters; the caller sees only an empty result.
  if (!std::isfinite(pixel[0]) || !std::isfinite(pixel[1])) return std::nullopt;
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return GroundUnder(pixel);
}

std::optional<LatLonHeight> KxMapCameraManager::GetTouchLatLon(const Point2f& pixel) const {
  // GetTouchGlobal takes and releases the lock itself, so holding m_stateMutex here would
  // deadlock. The conversion then works on a copy.
  const std::optional<DM5Position> ground = GetTouchGlobal(pixel);
  if (!ground) return std::nullopt;
  // Beside the world (across the 180th meridian, or at a copy of the world
  // a zoomed-out view shows) the point is the world's own; beyond its top
  // or bottom edge, where nothing is drawn, the nearest point on that edge.
  const Kx::math::Point3<double> lonLatAlt = Kx::math::globalToLatLon(Kx::math::globalWrapAndClamp(ground->Raw()));
  // The converted point holds longitude first, while LatLonHeight takes latitude first.
  return LatLonHeight(lonLatAlt[1], lonLatAlt[0], lonLatAlt[2]);
}

// Gives y counted from the bottom edge, whereas the touch queries expect it from the top: a result
// must have its y flipped before it goes back into GetTouchGlobal.
std::optional<Kx::math::Point2<float>> KxMapCameraManager::WorldToViewport(const LatLonHeight& p) const {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return m_masterCamera.WorldToViewport(p);
}

double KxMapCameraManager::GetTargetDeclination(eRenderingMode mode) {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return TargetDeclinationOf(mode);
}

// The tilt for the current rendering mode, which is read under m_mutex inside m_stateMutex.
float KxMapCameraManager::GetTargetDeclination() {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return TargetDeclination();
}

float KxMapCameraManager::GetTargetHeading() const {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return TargetHeading();
}

bool KxMapCameraManager::DeclinationTestFlg() const {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return m_declinationTestFlag;
}

void KxMapCameraManager::SetDeclinationTestFlg(bool on) {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  m_declinationTestFlag = on;
}

// Changes only the stored tilts of the 3D modes; the 2D modes and the target state keep theirs.
// The value is stored unclamped.
void KxMapCameraManager::SetDeclination3D(double declination) {
  if (!AcceptFinite(std::isfinite(declination), "SetDeclination3D")) return;
  std::lock_guard<std::mutex> lock(m_stateMutex);
  StopGlides();
  for (eRenderingMode mode : {IKxMapEngine::eRenderingMode_3D, IKxMapEngine::eRenderingMode_3DNorthUp,
                              IKxMapEngine::eRenderingMode_3DHeadingUp})
    m_targetDeclinations[mode] = declination;
}

// Repeats the steps of SetDeclination3D, as calling it here would lock m_stateMutex twice. It also
// sets the test flag and brings the target along: through AskSteering while the declination is
// held, otherwise at once. The modes are written first because TargetDeclination reads them; in a
// 2D mode it returns the 2D tilt, so that view keeps its own.
void KxMapCameraManager::SetHostDeclination3D(double declination) {
  if (!AcceptFinite(std::isfinite(declination), "SetHostDeclination3D")) return;
  std::lock_guard<std::mutex> lock(m_stateMutex);
  StopGlides();
  m_declinationTestFlag = true;
  for (eRenderingMode mode : {IKxMapEngine::eRenderingMode_3D, IKxMapEngine::eRenderingMode_3DNorthUp,
                              IKxMapEngine::eRenderingMode_3DHeadingUp})
    m_targetDeclinations[mode] = declination;
  // Not only the modes that pull the tilt every frame: in the others
  // nothing else would carry the target there.
  if (Held() & KxMapCameraAttributes::ePart_Declination)
    AskSteering(KxMapCameraAttributes::ePart_Declination);
  else
    SetTargetDeclination(TargetDeclination());
}

// Puts the 3D modes back to the configured tilt and so discards what SetDeclination3D or
// SetHostDeclination3D stored; the test flag stays as it is.
void KxMapCameraManager::ChangeTargetDeclination() {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  RetargetDeclinations();
}

void KxMapCameraManager::RetargetDeclinations() {
  for (eRenderingMode mode : {IKxMapEngine::eRenderingMode_3D, IKxMapEngine::eRenderingMode_3DNorthUp,
                              IKxMapEngine::eRenderingMode_3DHeadingUp})
    m_targetDeclinations[mode] = m_declination3D;
}

// Returns a reference into the member, so m_stateMutex must be held for as long as the reference
// is used.
double& KxMapCameraManager::TargetDeclinationOf(eRenderingMode mode) { return m_targetDeclinations[mode]; }

float KxMapCameraManager::TargetDeclination() { return static_cast<float>(TargetDeclinationOf(GetRenderingMode())); }

// The vehicle's heading in the two heading-up modes, north (0) in the others. Needs m_stateMutex
// held, as m_vehicleHeading is read here.
float KxMapCameraManager::TargetHeading() const {
  const eRenderingMode mode = GetRenderingMode();
  const bool headingUp =
      mode == IKxMapEngine::eRenderingMode_3DHeadingUp || mode == IKxMapEngine::eRenderingMode_2DHeadingUp;
  return headingUp ? m_vehicleHeading : 0.0f;
}

// The mode is a set of bits, so several names may follow one another: zoom with tilt prints both.
// " Auto" appears only for 0; the else belongs to the tilt test alone, which is why it checks for
// 0 again.
std::ostream& operator<<(std::ostream& out, IKxMapEngine::eMultiTouchMode mode) {
  out << "eMultiTouchMode: ";
  if (mode & IKxMapEngine::eMultiTouchMode_Zoom) out << " Zoom";
  if (mode & IKxMapEngine::eMultiTouchMode_Pan) out << " Pan";
  if (mode & IKxMapEngine::eMultiTouchMode_Rotate) out << " Rotate";
  if (mode & IKxMapEngine::eMultiTouchMode_Tilt)
    out << " Tilt";
  else if (mode == 0)
    out << " Auto";
  return out;
}
