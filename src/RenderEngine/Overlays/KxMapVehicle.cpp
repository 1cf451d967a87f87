/*
 * Takes the host's fixes as targets and eases the values the view draws toward them. A fix passes
 * through the track first, which may refuse it; an accepted one becomes the target position, its
 * distance from the drawn position is noted, and the cached ADI line is dropped. Update then moves
 * the smoothed copies, the getters choose between these and the fix, and SettleWithin finishes a
 * glide that is nearly over. Lengths given in metres are converted at the latitude of the last
 * fix, so the position has to be set before the range radii.
 */
#include "RenderEngine/Overlays/KxMapVehicle.h"

#include <algorithm>
#include <cmath>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Config/KxMapViewConfReader.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Renderers/KxMapRenderInterpolate.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"

using Kx::Foundation::LogLevel_Warning;
using Kx::math::DM5Position;
using Kx::math::LatLonHeight;

KX_LOG_INIT();
static Kx::Foundation::Topic s_vehicleTopic("KxMapVehicle");

namespace {

// The share of its way a glide has left when it may end at once: a glide of
// time constant d ends within d x ln(100), whatever the zoom.
constexpr double kGlideShareLeft = 0.01;

// Screens positions handed in directly in grid coordinates. A NaN let through would stick, because
// each smoothing step adds to the previous smoothed value and a later good position could not
// bring it back.
bool Finite(const Kx::math::Point<3, double>& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// x wrapped into [0, 360).
float Wrap(float x) { return Kx::math::wrap(x, 0.0f, 360.0f); }

}  // namespace

// Static, because it runs before any member exists: the public constructor passes its result on to
// the private one, whose initialisers share it.
KxMapVehicle::Settings KxMapVehicle::ReadSettings(const std::shared_ptr<KxMapConf>& conf) {
  const KxMapViewConfReader reader(conf, s_vehicleTopic);
  Settings s;
  s.modelScale = reader.Live<double>("vehicle.model_scale");
  s.disableSmoothing = reader.Live<bool>("view.defaults.disable_vehicle_smoothing");
  s.positionDamping = reader.Live<double>("vehicle.position_damping");
  s.headingDamping = reader.Live<double>("vehicle.heading_damping");
  s.accuracyRadiusDamping = reader.Live<double>("vehicle.accuracyradius_damping");
  s.predictiveHeadingDamping = reader.Live<double>("vehicle.predictive_heading_damping");
  s.rangeRingsDamping = reader.Live<double>("vehicle.range_rings.damping");
  s.driveRightSide = reader.Live<bool>("traffic_rules.drive_right_side");

  // Below 1 there is no slot to write (the average holds one).
  s.speedSamples = KxMapStyleParamsUtil::TruncateToUnsigned(reader.Once<double>("vehicle.speed_average_samples"));
  // The requested count is logged before it is overwritten: 100000 is reported as such and then
  // becomes 65536.
  if (s.speedSamples > kMaxSpeedSamples) {
    KX_LOG(s_vehicleTopic, LogLevel_Warning)
        << "\"vehicle.speed_average_samples\" is " << s.speedSamples << "; keeping " << kMaxSpeedSamples;
    s.speedSamples = kMaxSpeedSamples;
  }
  s.radiusTexture = reader.Once<std::string>("vehicle.radius_texture");

  s.range.color1 = reader.Live<std::string>("vehicle.range_rings.color1");
  s.range.color2 = reader.Live<std::string>("vehicle.range_rings.color2");
  s.range.borderColor1 = reader.Live<std::string>("vehicle.range_rings.border_color1");
  s.range.borderColor2 = reader.Live<std::string>("vehicle.range_rings.border_color2");
  s.adiColor = reader.Live<std::string>("vehicle.adi_line.color");
  s.adiWidths = reader.LiveArray("vehicle.adi_line.width");
  // Entry i is scaled by 2^i, so a width of 3 stays 3 at index 0 and becomes 48 at index 4. The
  // handles are read out here and dropped, so later changes of this key have no effect, unlike the
  // ADI widths, whose handles are kept.
  const auto borderWidths = reader.LiveArray("vehicle.range_rings.border_width");
  for (size_t i = 0; i < borderWidths.size(); ++i)
    s.range.borderWidths.push_back(static_cast<float>(borderWidths[i].Get() * std::ldexp(1.0, static_cast<int>(i))));

  // Optional: 1.0 when absent.
  const char* rangeRoundError = "vehicle.range_rings.round_error";
  // A null configuration gives an empty handle, which takes the same path as an absent key. The
  // sign is dropped, so -0.5 counts as 0.5.
  const auto rangeError = conf ? conf->GetParamNoLog<double>(rangeRoundError) : KxMapConfHandle<double>();
  const double rangeErrorValue = rangeError ? std::fabs(rangeError.Get()) : 1.0;
  s.range.roundError = static_cast<float>(rangeErrorValue);
  // After the fabs only zero, infinity and NaN end up here. The test is written as a negation so
  // that NaN, which fails every comparison, is caught as well.
  if (!(std::isfinite(rangeErrorValue) && rangeErrorValue > 0)) {
    s.range.roundError = static_cast<float>(KxMapViewConfReader::BuiltIn<double>(rangeRoundError));
    KX_LOG(s_vehicleTopic, LogLevel_Warning) << "\"" << rangeRoundError << "\" is " << rangeErrorValue
                                             << ", not a number above 0; using the built-in value "
                                             << s.range.roundError;
  }

  s.rings.roundError = static_cast<float>(reader.Positive("vehicle.gps_accuracy_animation.round_error"));
  s.ringColor = KxMapColor(reader.Once<std::string>("vehicle.gps_accuracy_animation.color"));
  s.rings.coarseStartWidth = reader.Once<double>("vehicle.gps_accuracy_animation.start_width_for_coarse");
  s.rings.coarseEndWidth = reader.Once<double>("vehicle.gps_accuracy_animation.end_width_for_coarse");
  s.rings.accurateStartWidth = reader.Once<double>("vehicle.gps_accuracy_animation.start_width_for_accurate");
  s.rings.accurateEndWidth = reader.Once<double>("vehicle.gps_accuracy_animation.end_width_for_accurate");
  s.rings.coarseRadiusSpeed = reader.Once<double>("vehicle.gps_accuracy_animation.radius_speed_for_coarse");
  s.rings.accurateRadiusSpeed = reader.Once<double>("vehicle.gps_accuracy_animation.radius_speed_for_accurate");
  // The period is the reciprocal of the configured frequency: 4 gives 0.25. A frequency of 0 would
  // make it infinite, so both are read through Positive.
  s.rings.coarseRingPeriod = 1.0 / reader.Positive("vehicle.gps_accuracy_animation.coarse_ring_frequency");
  s.rings.accurateRingPeriod = 1.0 / reader.Positive("vehicle.gps_accuracy_animation.accurate_ring_frequency");
  s.rings.maxAccurateRings =
      KxMapStyleParamsUtil::TruncateToUnsigned(reader.Once<double>("vehicle.gps_accuracy_animation.max_accurate_ring_num"));
  return s;
}

KxMapVehicle::KxMapVehicle(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                           const std::shared_ptr<KxMapConf>& conf,
                           const std::shared_ptr<KxMapTextureLoader>& textureLoader)
    : KxMapVehicle(renderInterface, conf, textureLoader, ReadSettings(conf)) {}

// Members are initialised in the order of their declaration, and m_renderInterface is declared
// last; the ring members before it must therefore be given the parameter, not the member. Only the
// border widths and range settings are moved out of the settings, so the remaining fields can
// still be read in the body.
KxMapVehicle::KxMapVehicle(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                           const std::shared_ptr<KxMapConf>& conf,
                           const std::shared_ptr<KxMapTextureLoader>& textureLoader, Settings settings)
    : m_conf(conf),
      m_adiColor(settings.adiColor),
      m_adiWidths(std::move(settings.adiWidths)),
      m_modelScale(settings.modelScale),
      m_disableSmoothing(settings.disableSmoothing),
      m_positionDamping(settings.positionDamping),
      m_headingDamping(settings.headingDamping),
      m_accuracyRadiusDamping(settings.accuracyRadiusDamping),
      m_predictiveHeadingDamping(settings.predictiveHeadingDamping),
      m_rangeRingsDamping(settings.rangeRingsDamping),
      m_driveRightSide(settings.driveRightSide),
      m_track(settings.speedSamples),
      m_rangeRings(renderInterface, std::move(settings.range)),
      m_ringColor(settings.ringColor),
      m_accuracyRings(renderInterface, settings.rings),
      m_renderInterface(renderInterface) {
  // Without a loader the texture pointer stays null, and GetAccuracyRadiusTexture returns it that
  // way. The empty tile pointer means that the request belongs to no tile.
  if (textureLoader) {
    m_accuracyRadiusTexture =
        textureLoader->AsyncLoad(settings.radiusTexture, Kx::Graphics::eColorFormat_RGBA, false,
                                 Kx::Graphics::eSamplerAddressMode_Clamp, std::weak_ptr<KxMapTile>(), eTileDataType_End);
  }
  m_squareVBO = std::make_shared<RingVBO>(m_renderInterface, KxMapVehicleGeometry::BuildAccuracySquare());
}

void KxMapVehicle::SetPosition(const LatLonHeight& position, float heading) {
  // The track judges the fix. On refusal the method leaves before TakeFix, so the target, the
  // glide and the cached line stay as they were.
  if (!m_track.Fix(position, heading)) {
    KX_LOG(s_vehicleTopic, LogLevel_Warning) << "Refusing a fix that is not a finite position on the grid: "
                                             << position.Latitude() << ", " << position.Longitude() << ", "
                                             << position.HeightMeters() << " heading " << heading;
    return;
  }
  TakeFix();
}

void KxMapVehicle::SetPosition(const LatLonHeight& position, float heading, const LatLonHeight& to,
                               const LatLonHeight& from) {
  if (!m_track.Fix(position, heading, to, from)) {
    KX_LOG(s_vehicleTopic, LogLevel_Warning)
        << "Refusing a fix with a predictive heading that is not a finite position on the grid: "
        << position.Latitude() << ", " << position.Longitude() << ", " << position.HeightMeters() << " heading "
        << heading << " to " << to.Latitude() << ", " << to.Longitude() << " from " << from.Latitude() << ", "
        << from.Longitude();
    return;
  }
  TakeFix();
}

// Call it only after m_track has changed, since the target is read from there. The target must in
// turn be set before NoteGlide, which measures the distance to it. The ADI line is dropped because
// its vertices are relative to the fix.
void KxMapVehicle::TakeFix() {
  m_positionDM5 = DM5Position(m_track.Position());
  NoteGlide(true);
  m_adiVBO.reset();
}

void KxMapVehicle::TakeTrack(const KxMapVehicleTrack& track, double elevation) {
  if (!std::isfinite(elevation) || !KxMapVehicleTrack::OnGrid(track.Position())) {
    KX_LOG(s_vehicleTopic, LogLevel_Warning) << "Refusing a track that does not stand on the grid at "
                                             << elevation << " m";
    return;
  }
  // The argument is evaluated before the assignment, so it is this vehicle's own sample count that
  // survives, not the one of the incoming track.
  m_track = track.WithSamples(m_track.SpeedSamples());
  const LatLonHeight& at = m_track.Position();
  // Only the elevation is replaced. The new position is complete before Place runs, which matters
  // because `at` refers into the track itself.
  m_track.Place(LatLonHeight(at.Latitude(), at.Longitude(), elevation));
  TakeFix();
}

void KxMapVehicle::SetPosition(const DM5Position& position) {
  if (!Finite(position.Raw())) {
    KX_LOG(s_vehicleTopic, LogLevel_Warning) << "Refusing a position that is not finite: " << position.X() << ", "
                                             << position.Y() << ", " << position.ElevationMeters();
    return;
  }
  // TakeFix is not used here: it would derive the target from the converted latitude and
  // longitude, while the lines below keep the grid position exactly as given.
  m_track.Place(DM5Position::toLatLonHeight(position));
  m_positionDM5 = position;
  NoteGlide(true);
  m_adiVBO.reset();
}

void KxMapVehicle::SetElevationDM5(double metres) {
  if (!std::isfinite(metres)) {
    KX_LOG(s_vehicleTopic, LogLevel_Warning) << "Refusing an elevation that is not finite: " << metres;
    return;
  }
  m_positionDM5.SetElevationMeters(metres);
  NoteGlide(false);
  m_adiVBO.reset();
}

void KxMapVehicle::LandAt(double metres) {
  SetElevationDM5(metres);
  // Tested again because SetElevationDM5 returns nothing to tell that it refused the value. Both
  // smoothed copies then get the height, while a glide in the plane goes on undisturbed.
  if (!std::isfinite(metres)) return;
  m_smoothedPositionDM5.SetElevationMeters(metres);
  m_smoothedPosition = Kx::math::LatLonHeight(m_smoothedPosition.Latitude(), m_smoothedPosition.Longitude(), metres);
}

void KxMapVehicle::SetAccuracyRadius(float radius) {
  if (!std::isfinite(radius)) {
    KX_LOG(s_vehicleTopic, LogLevel_Warning) << "Refusing an accuracy radius that is not finite: " << radius;
    return;
  }
  m_accuracyRadius = radius;
  NoteGlide(false);
}

void KxMapVehicle::Update(float dt) {
  if (!std::isfinite(dt)) {
    KX_LOG(s_vehicleTopic, LogLevel_Warning) << "Refusing a frame time that is not finite: " << dt;
    return;
  }
  // The track counts no time in the first frame it sees.
  m_track.AddFrameTime(dt);
  // Without this snap the vehicle would glide in from the zero position. It comes before the test
  // of dt, so a first frame of zero or negative time snaps too. Until then the getters return the
  // fix's values.
  if (m_firstUpdate) {
    m_smoothedAccuracyRadius = m_accuracyRadius;
    m_smoothedPositionDM5 = m_positionDM5;
    m_smoothedPosition = m_track.Position();
    m_smoothedHeading = m_track.Heading();
    m_smoothedPredictiveHeading = m_track.LastPredictiveHeading();
    m_firstUpdate = false;
    return;
  }
  // BlendFactor alone would not be enough to hold everything still: the jump test in
  // SmoothVehiclePosition ignores dt, so a frame of no time could still snap the position.
  if (!(dt > 0)) return;
  SmoothAccuracyRadius(dt);
  SmoothVehiclePosition(dt);
  SmoothRangeRings(dt);
  m_smoothedHeading = SmoothHeading(dt, m_track.Heading(), m_smoothedHeading, m_headingDamping);
  m_smoothedPredictiveHeading =
      SmoothHeading(dt, m_track.LastPredictiveHeading(), m_smoothedPredictiveHeading, m_predictiveHeadingDamping);
}

float KxMapVehicle::BlendFactor(float dt, const KxMapConfHandle<double>& damping) {
  if (!(dt > 0)) return 0.0f;
  // A negative damping would overshoot and diverge: it counts as none.
  const double d = damping.Get();
  if (!(d > 0)) return 1.0f;
  // With dt 0.1 and damping 0.5 this is 1 - e^-0.2, about 0.181; two such steps leave 0.819 x
  // 0.819 = 0.670 of the way, just as one step of 0.2 does. expm1 keeps the digits that 1 - exp(x)
  // loses when dt is tiny against the damping. A NaN damping has already returned 1 above.
  return static_cast<float>(-std::expm1(-static_cast<double>(dt) / d));
}

// The comparisons with the tolerance are negated so that NaN counts as not settled. With smoothing
// disabled the position and headings are skipped, as the getters show the fix anyway, but the
// accuracy radius is still tested because GetAccuracyRadius returns the smoothed value in either
// mode.
bool KxMapVehicle::IsSettled(double tolerance) const {
  constexpr float kDegrees = 0.01f;
  // The remainder gives the short way round: from 359 to 1 the difference is -358, which comes out
  // as 2 degrees.
  const auto turned = [](float from, float to) { return std::fabs(std::remainder(to - from, 360.0f)); };
  if (!m_disableSmoothing.Get()) {
    const Kx::math::Vec<3, double> d = Kx::math::globalShortDelta(m_smoothedPositionDM5.Raw(), m_positionDM5.Raw());
    if (!(std::fabs(d[0]) <= tolerance && std::fabs(d[1]) <= tolerance && std::fabs(d[2]) <= tolerance)) return false;
    if (turned(m_smoothedHeading, m_track.Heading()) > kDegrees) return false;
    const std::optional<float> predictive = m_track.PredictiveHeading();
    if (predictive && turned(m_smoothedPredictiveHeading, *predictive) > kDegrees) return false;
  }
  if (!(std::fabs(m_accuracyRadius - m_smoothedAccuracyRadius) <= tolerance)) return false;
  return RangeRingsSettled();
}

bool KxMapVehicle::RangeRingsSettled() const {
  constexpr float kRingScale = 1e-3f;
  // A scale of 1 is full size: 0.9995 passes, 0.998 does not, and one ring still growing is enough
  // to fail.
  for (int ring = 0; ring < 2; ++ring) {
    if (std::fabs(m_rangeRings.Scale(ring) - 1.0f) > kRingScale) return false;
  }
  return true;
}

// Has to run after the target has changed. The way is the largest single difference, not the
// straight-line distance, to match the per-axis tests in IsSettled: differences of 30, -40 and 2
// with a radius difference of 5 give 40. If that is not fresh and the glide under way is 100, it
// stays 100.
void KxMapVehicle::NoteGlide(bool fresh) {
  const Kx::math::Vec<3, double> d = Kx::math::globalShortDelta(m_smoothedPositionDM5.Raw(), m_positionDM5.Raw());
  const double way = std::max({std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2]),
                               std::fabs(static_cast<double>(m_accuracyRadius) - m_smoothedAccuracyRadius)});
  // The terrain under a gliding vehicle moves its target a little every
  // frame: that lengthens the glide under way rather than starting one.
  m_glide = fresh ? way : std::max(m_glide, way);
}

void KxMapVehicle::SettleWithin(double tolerance) {
  // With a tolerance of 0.5, a glide of 100 ends within 0.5 of its target, but one of 20 only
  // within 0.2. Reaching a hundredth takes about 4.6 time constants. A glide of 0 uses the plain
  // tolerance, since a hundredth of it would demand exact arrival.
  const double end = m_glide > 0 ? std::min(tolerance, kGlideShareLeft * m_glide) : tolerance;
  if (!IsSettled(end)) return;
  m_smoothedPositionDM5 = m_positionDM5;
  m_smoothedPosition = m_track.Position();
  m_smoothedHeading = m_track.Heading();
  m_smoothedPredictiveHeading = m_track.LastPredictiveHeading();
  m_smoothedAccuracyRadius = m_accuracyRadius;
  // A blend factor of 1 covers the whole remaining way, which brings the rings to rest together
  // with the other values.
  m_rangeRings.Smooth(1.0f);
}

void KxMapVehicle::SmoothAccuracyRadius(float dt) {
  const float k = BlendFactor(dt, m_accuracyRadiusDamping);
  m_smoothedAccuracyRadius += (m_accuracyRadius - m_smoothedAccuracyRadius) * k;
}

void KxMapVehicle::SmoothVehiclePosition(float dt) {
  // The short way round the world: a vehicle crossing the 180th meridian
  // glides across it.
  const Kx::math::Vec<3, double> d = Kx::math::globalShortDelta(m_smoothedPositionDM5.Raw(), m_positionDM5.Raw());
  // A jump in the plane snaps; a change of elevation alone never does.
  if (std::fabs(d[0]) > 1000 || std::fabs(d[1]) > 1000) {
    // The limit holds for each axis by itself: a move of 900 on both still glides, although the
    // diagonal is longer than 1000. Both smoothed copies are set so that they describe the same
    // place.
    m_smoothedPositionDM5 = m_positionDM5;
    m_smoothedPosition = m_track.Position();
    return;
  }
  const double k = BlendFactor(dt, m_positionDamping);
  // Kept in the world, where the fixes are.
  m_smoothedPositionDM5 = DM5Position(Kx::math::globalWrapPoint(m_smoothedPositionDM5.Raw() + d * k));
  // Derived from the blended grid position rather than blended separately, so the two copies agree
  // and longitude needs no handling of its own at the 180th meridian.
  m_smoothedPosition = DM5Position::toLatLonHeight(m_smoothedPositionDM5);
}

void KxMapVehicle::SmoothRangeRings(float dt) { m_rangeRings.Smooth(BlendFactor(dt, m_rangeRingsDamping)); }

float KxMapVehicle::SmoothHeading(float dt, float target, float current,
                                  const KxMapConfHandle<double>& damping) const {
  const float k = BlendFactor(dt, damping);
  const float diff = target - current;
  // A reversal (179 <= |diff| < 182) turns the way traffic turns around:
  // counter-clockwise with right-hand traffic, clockwise with left-hand.
  const float magnitude = std::fabs(diff);
  if (magnitude >= 179.0f && magnitude < 182.0f) {
    const float goal = m_driveRightSide.Get() ? target - 360.0f : target + 360.0f;
    return Wrap(current + (goal - current) * k);
  }
  // Shifting the target by a full turn makes the heading cross north instead of going the long
  // way. From 10 to 350 with k = 0.75 the goal is -10, giving -5, wrapped to 355; from 350 to 10
  // the next line aims at 370, giving 365, wrapped to 5.
  if (diff > 180.0f) return Wrap(current + ((target - 360.0f) - current) * k);
  if (current - target > 180.0f) return Wrap(current + ((target + 360.0f) - current) * k);
  // k lies between 0 and 1, so the result stays between the two headings and needs no wrap as long
  // as both are in range.
  return current + diff * k;
}

// The reference points at a member that later fixes and Updates change, and which member it is can
// change with the smoothing setting. Copy the value to keep it, and ask again each frame.
const DM5Position& KxMapVehicle::GetPositionDM5() const {
  return Unsmoothed() ? m_positionDM5 : m_smoothedPositionDM5;
}

const LatLonHeight& KxMapVehicle::GetPositionLatLonHeight() const {
  return Unsmoothed() ? m_track.Position() : m_smoothedPosition;
}

float KxMapVehicle::GetHeading() const { return Unsmoothed() ? m_track.Heading() : m_smoothedHeading; }

std::optional<float> KxMapVehicle::GetPredictiveHeading() const {
  const std::optional<float> predictive = m_track.PredictiveHeading();
  // The smoothed member holds a number even when the last fix brought no predictive heading, so
  // the track's optional decides whether there is one to return.
  if (!predictive || Unsmoothed()) return predictive;
  return m_smoothedPredictiveHeading;
}

double KxMapVehicle::FixLatitude() const {
  // The latitude of the fix's whole grid row; truncated in double, so rows no
  // integer holds stay defined.
  return Kx::math::globalToLat(Kx::math::Point<3, double>(0.0, std::trunc(m_positionDM5.Y()), 0.0));
}

// Taken at the fix and not at the drawn position, so the scale does not drift during a glide. It
// is computed anew at each call and follows the next fix.
float KxMapVehicle::UnitsPerMetre() const { return Kx::math::metersToGlobalAtLat(1.0f, FixLatitude()); }

void KxMapVehicle::SetGPSAccuracyAnimation(bool accurate, double radius) {
  // An infinite target would keep every coarse ring alive for ever.
  if (!std::isfinite(radius)) {
    KX_LOG(s_vehicleTopic, LogLevel_Warning) << "Refusing an accuracy animation radius that is not finite: " << radius;
    return;
  }
  m_accuracyRings.SetAnimation(accurate, radius, UnitsPerMetre());
}

const std::list<std::shared_ptr<KxMapVehicle::RingVBO>>& KxMapVehicle::GetRingVBO(float zoom, float) {
  // The current scale goes in with every call, so a fix at another latitude counts from the next
  // call on.
  return m_accuracyRings.GetRingVBO(zoom, UnitsPerMetre());
}

void KxMapVehicle::SetRangeRadius(float radius1, float radius2) {
  if (!std::isfinite(radius1) || !std::isfinite(radius2)) {
    KX_LOG(s_vehicleTopic, LogLevel_Warning) << "Refusing range radii that are not finite: " << radius1 << ", "
                                             << radius2;
    return;
  }
  // The radii are converted once, here: a later fix at another latitude does not resize the rings
  // until the radii are set again. The finite test above has to come first, since std::max(NaN,
  // 0.005f) returns the NaN.
  const double latitude = FixLatitude();
  m_rangeRings.SetRadius(Kx::math::metersToGlobalAtLat(std::max(radius1, 0.005f), latitude),
                         Kx::math::metersToGlobalAtLat(std::max(radius2, 0.005f), latitude));
}

void KxMapVehicle::SetADIEndpoint(const Kx::math::Point3<double>& point) {
  // Setting the same end point again, even every frame, keeps the line that is already built.
  if (!(point != m_adiEndpoint)) return;
  m_adiEndpoint = point;
  m_adiVBO.reset();
}

const std::shared_ptr<KxMapVehicle::LineVBO>& KxMapVehicle::GetADIVBO() const {
  // Built from the last fix, though drawn at GetPositionDM5; the end point
  // lies the short way round the world from it.
  if (!m_adiVBO) {
    // Only x wraps round the world, so it alone is replaced by the short difference; y and
    // elevation stay plain differences. An end point that coincides with the fix gives a zero
    // vector, for which BuildLineToOrigin returns no vertices.
    Kx::math::Vec3<double> toEnd = m_adiEndpoint - m_positionDM5.Raw();
    toEnd[0] = Kx::math::globalShortDeltaX(m_positionDM5.X(), m_adiEndpoint[0]);
    m_adiVBO = std::make_shared<LineVBO>(m_renderInterface, KxMapVehicleGeometry::BuildLineToOrigin(toEnd));
  }
  return m_adiVBO;
}

double KxMapVehicle::ADIWidth(float zoom) const {
  // The list needs at least one entry. With 20 entries the last index is 19: zoom 18.6 takes
  // entries 18 and 19, zoom 19.5 takes 19 twice, and zoom -0.5 takes 0 twice. The clamp comes
  // before the cast because converting a float that an unsigned cannot hold is undefined.
  const float last = static_cast<float>(m_adiWidths.size() - 1);
  // Levels past the list use its last entry; negative zooms (and NaN) level 0.
  auto level = [last](float z) -> unsigned { return z >= 0 ? static_cast<unsigned>(std::min(z, last)) : 0u; };
  return KxMapRenderInterpolate(zoom).Interpolate(m_adiWidths[level(zoom)].Get(), m_adiWidths[level(zoom + 1)].Get());
}
