/*
 * Holds what the culling needs to know about one thing on the map: where it is, how important it
 * is, which immunity group and icon group it belongs to, and the matrices that bring it to the
 * screen. The base class keeps this state, and the kinds below differ mainly in the camera matrix
 * they ask for and in whether the position is their own or a living vehicle's. Position and
 * elevations are guarded by a mutex, while the grouping state has no lock here. The danger cone at
 * the end is a separate test of whether a point lies ahead of a vehicle.
 */
#include "RenderEngine/Culling/KxMapCullObject.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <ostream>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapViewConfReader.h"
#include "RenderEngine/Culling/IKxMapCulledVehicle.h"
#include "RenderEngine/Culling/KxMapCullImmunities.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Verbose;
using Kx::math::Matrix;
using Kx::math::Point3;

KX_LOG_INIT();
static Kx::Foundation::Topic s_cullObjectTopic("KxMapCullObject");
static Kx::Foundation::Topic s_dangerConeTopic("KxMapDangerCone");

namespace {

// Shared by all objects of the process. Relaxed ordering is enough because the number only has to
// be unique and publishes no other data.
std::atomic<uint64_t> s_objectsMade{0};

}  // namespace

// The elevation is kept twice: m_position[2] follows SetElevationDM5, while m_placedElevation
// remembers the height the object was placed at.
KxMapCullObject::KxMapCullObject(const Point3<double>& position, const std::shared_ptr<KxMapCullPriority>& priority,
                                 const std::string& immunityGroupName, const std::shared_ptr<const bool>& showFlag)
    : m_madeAs(s_objectsMade.fetch_add(1, std::memory_order_relaxed)),
      m_priorityPtr(priority),
      m_immunityGroupName(immunityGroupName),
      m_position(position),
      m_placedElevation(position[2]),
      m_showFlag(showFlag) {}

Matrix<float> KxMapCullObject::ProjectionMatrix(const KxMapCamera& camera) const {
  const auto& projection = camera.GetProjectionMatrixPtr();
  assert(projection && "camera.GetProjectionMatrixPtr()");
  // With assertions compiled out, a camera without a projection yields a default matrix rather
  // than a null dereference.
  return projection ? *projection : Matrix<float>();
}

void KxMapCullObject::SetElevationDM5(double elevation) {
  std::lock_guard<std::mutex> lock(m_positionMutex);
  // m_placedElevation stays as it was, so the original height can still be read after the object
  // has been raised or lowered.
  m_position[2] = elevation;
}

Point3<double> KxMapCullObject::GetPositionDM5() const {
  std::lock_guard<std::mutex> lock(m_positionMutex);
  // Returns a copy made under the lock, so a caller never sees x and y of one position with the z
  // of another.
  return m_position;
}

void KxMapCullObject::SetPositionDM5(const Kx::math::DM5Position& position) {
  std::lock_guard<std::mutex> lock(m_positionMutex);
  m_position = position.Raw();
  // A new position is a new placement, so both elevations are reset together.
  m_placedElevation = m_position[2];
}

std::optional<double> KxMapCullObject::PlacedElevation() const {
  std::lock_guard<std::mutex> lock(m_positionMutex);
  return m_placedElevation;
}

// A missing show flag counts as shown. An object with neither rect nor box bounds reads as
// disabled whatever its switches say, so bounds must be set before it can take part.
bool KxMapCullObject::IsEnabled() const {
  return (!m_showFlag || *m_showFlag) && m_enabled.load(std::memory_order_relaxed) && m_immunityEnabled &&
         (!m_rectBounds.empty() || !m_boxBounds.empty());
}

// The lower bound must be strictly below the upper, and the upper at most 90. Range culling stays
// off until this is called, since setting the ranges is also what switches it on.
void KxMapCullObject::SetCullRanges(const std::pair<double, double>& ranges) {
  assert(ranges.first < ranges.second && ranges.second <= 90.0 &&
         "cullRanges.first < cullRanges.second && cullRanges.second <= 90.0");
  m_cullRanges = ranges;
  m_cullOnRange = true;
}

// May be called once per object. The tile becomes part of GetWalkPlace, so changing it later would
// move the object in the walking order.
void KxMapCullObject::SetTileSpecific(const Kx::math::QuadCoord& tile) {
  assert(!m_idOpt && "!m_idOpt");
  m_idOpt = tile;
}

float KxMapCullObject::GetPriority() const {
  assert(m_priorityPtr && "m_priorityPtr");
  return m_priorityPtr->Get();
}

// Gives a place that depends on the tile and not on when it was loaded. Level and y are packed
// into the first number, x and m_tileOrder into the second: level 14, y 5, x 3, order 2 gives (14
// << 32 | 5, 3 << 32 | 2). Compared as numbers, the first before the second, that sorts by level,
// y, x, then order. Objects without a tile take the largest first number, so they come after the
// tiles, in the order they were made.
KxMapCullObject::WalkPlace KxMapCullObject::GetWalkPlace() const {
  if (!m_idOpt) return {UINT64_MAX, m_madeAs};
  return {(uint64_t(m_idOpt->level) << 32) | m_idOpt->y, (uint64_t(m_idOpt->x) << 32) | m_tileOrder};
}

float KxMapCullObject::GetPriorityBias() const {
  assert(m_priorityPtr && "m_priorityPtr");
  return m_priorityPtr->GetBias();
}

void KxMapCullObject::SetPriorityBias(float bias) {
  assert(m_priorityPtr && "m_priorityPtr");
  // The bias lives in the priority object, so every cull object holding the same pointer gets it
  // too.
  m_priorityPtr->SetBias(bias);
}

void KxMapCullObject::SetPickable(const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) {
  // Null is ignored, so a pickable once set can be replaced but not cleared.
  if (pickable) m_pickable = pickable;
}

void KxMapCullObject::SetAnnotationInfo(const IKxMapEngine::Annotation* annotation,
                                        const std::shared_ptr<KxMapTexture>& texture) {
  // Only the raw pointer is kept. The caller owns the annotation and must keep it alive for as
  // long as this object may be asked for it.
  m_annotation = annotation;
  m_texture = texture;
}

// Marks this object as one that a group icon can stand for. The parameter object serves as the
// group's identity: members and group icon belong together when they hold the same pointer. An
// object is either a member or a group icon, never both, hence the assertions here and in
// SetIsGroupOf.
void KxMapCullObject::SetSuperGroupParams(const std::shared_ptr<KxMapGroupIconParams>& params) {
  assert(!m_thisIsAGroup && "!m_thisIsAGroup");
  m_groupParams = params;
}

void KxMapCullObject::SetIsGroupOf(const std::shared_ptr<KxMapGroupIconParams>& params) {
  assert(!m_groupParams && "!m_groupParams");
  m_thisIsAGroup = params;
}

bool KxMapCullObject::IsGroupOf(const KxMapCullObject& other) const {
  // The null test comes first because two objects without any group would otherwise compare equal.
  // The two functions below need it for the same reason.
  return m_thisIsAGroup && m_thisIsAGroup == other.m_groupParams;
}

bool KxMapCullObject::SameSuperGroup(const KxMapCullObject& a, const KxMapCullObject& b) {
  return a.m_groupParams && a.m_groupParams == b.m_groupParams;
}

bool KxMapCullObject::SameIsGroupOf(const KxMapCullObject& a, const KxMapCullObject& b) {
  return a.m_thisIsAGroup && a.m_thisIsAGroup == b.m_thisIsAGroup;
}

// Members are held weakly, so a group does not keep them alive. Expired entries are dropped before
// the search, and adding a member that is already listed changes nothing.
void KxMapCullObject::AddMember(const std::shared_ptr<KxMapCullObject>& member) {
  if (!m_members) m_members = std::make_shared<MemberList>();
  m_members->erase(std::remove_if(m_members->begin(), m_members->end(),
                                  [](const std::weak_ptr<KxMapCullObject>& existing) { return existing.expired(); }),
                   m_members->end());
  for (const auto& existing : *m_members) {
    if (existing.lock() == member) return;
  }
  m_members->push_back(member);
  KX_LOG(s_cullObjectTopic, LogLevel_Info) << "KxMapCullObject " << this << ": member count up: " << m_members->size()
                                           << ": " << member.get();
}

// Moves the other group's members to the end of this one's list. The other keeps an empty list, so
// EmptyGroup is true for it afterwards.
void KxMapCullObject::Consolidate(const std::shared_ptr<KxMapCullObject>& other) {
  assert(other && "other");
  if (!other || !other->m_members) return;
  assert(m_members && "m_members");
  if (!m_members) m_members = std::make_shared<MemberList>();
  m_members->insert(m_members->end(), other->m_members->begin(), other->m_members->end());
  other->m_members->clear();
}

// Also prunes: members that are gone, removed or not in play leave the list for good and count
// again only after being added again. A group needs two members to be worth showing, so of three
// members with one removed and one out of play a single one is left and the result is true.
bool KxMapCullObject::EmptyGroup(const InPlay& inPlay) {
  if (!m_members) return true;
  m_members->erase(std::remove_if(m_members->begin(), m_members->end(),
                                  [&inPlay](const std::weak_ptr<KxMapCullObject>& weak) {
                                    const auto member = weak.lock();
                                    return !member || member->IsRemoved() || !inPlay(member);
                                  }),
                   m_members->end());
  return m_members->size() < 2;
}

void KxMapCullObject::SetMembers(const std::vector<std::shared_ptr<KxMapCullObject> >& members) {
  if (!m_members) m_members = std::make_shared<MemberList>();
  // A moving fleet's groups change a member or two a frame: the places that
  // hold their member already are left as they are, with no count touched.
  MemberList& list = *m_members;
  // Surplus places are cut off, and new places start as empty weak pointers, which differ from any
  // living member and so get filled below.
  list.resize(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    // Neither side ordering before the other means both share one owner. This compares without
    // lock(), which would raise and lower the member's reference count.
    if (list[i].owner_before(members[i]) || members[i].owner_before(list[i])) list[i] = members[i];
  }
}

std::ostream& operator<<(std::ostream& os, const Kx::math::OrientedBoundingRect<float>& rect) {
  return os << "obr center: (" << rect.center[0] << ", " << rect.center[1] << ", " << rect.center[2] << ")";
}

// ---------------------------------------------------------------------------
// Kinds

namespace {

// Makes a fresh priority for each object, so a bias set on one object of the kinds below does not
// reach another.
std::shared_ptr<KxMapCullPriority> OwnPriority(float priority) {
  return std::make_shared<KxMapCullPriority>(priority);
}

Point3<double> VehiclePosition(const std::shared_ptr<IKxMapCulledVehicle>& vehicle) {
  // A null vehicle gives a default point, which lets the constructor initialise its base class
  // without a check of its own.
  return vehicle ? vehicle->GetPositionDM5().Raw() : Point3<double>();
}

// The vehicle model's frame: its forward (model y) along the map's y, its
// up (model z) turned to -z as the fixed annotations expect. Columns s, u, f.
const Matrix<float>& VehicleBasis() {
  // Built once, on first use. The cross products give s = (1, 0, 0) and u = (0, 0, -1) for f = (0,
  // 1, 0).
  static const Matrix<float> basis = [] {
    using Vec3f = Kx::math::Vec3<float>;
    const Vec3f f = Kx::math::normalize(Vec3f(0, 1, 0));
    const Vec3f s = Kx::math::normalize(Kx::math::cross(Vec3f(0, 0, -1), f));
    const Vec3f u = Kx::math::normalize(Kx::math::cross(f, s));
    return Matrix<float>(s[0], s[1], s[2], 0, u[0], u[1], u[2], 0, f[0], f[1], f[2], 0, 0, 0, 0, 1,
                         Kx::math::matrix_type::Linear);
  }();
  return basis;
}

}  // namespace

KxMapFlatPointCullObject::KxMapFlatPointCullObject(const Point3<double>& position, float priority,
                                                   const std::string& immunityGroupName)
    : KxMapCullObject(position, OwnPriority(priority), immunityGroupName, nullptr) {}

Matrix<float> KxMapFlatPointCullObject::ViewMatrix(const KxMapCamera& camera) const {
  return camera.GetFlatPointViewMatrix(GetPositionDM5());
}

// Returns a default matrix and ignores the camera's projection, so for this kind the camera acts
// through ViewMatrix alone.
Matrix<float> KxMapFlatPointCullObject::ProjectionMatrix(const KxMapCamera&) const { return Matrix<float>(); }

// The object sits at the tile's origin. The base is initialised before the assertion in the body
// runs, so the null test has to be in the initialiser as well.
KxMapTileCullObject::KxMapTileCullObject(const std::shared_ptr<KxMapTile>& tile, float priority,
                                         const std::string& immunityGroupName)
    : KxMapCullObject(tile ? tile->GetOrigin() : Point3<double>(), OwnPriority(priority), immunityGroupName,
                      nullptr) {
  assert(tile && "tile");
}

// Wrapped like every other kind: the labels of a tile across the 180th
// meridian lie beside the camera, on the tile as the view draws it.
Matrix<float> KxMapTileCullObject::ViewMatrix(const KxMapCamera& camera) const {
  return camera.GetWrappedViewMatrix(Kx::math::DM5Position(GetPositionDM5()));
}

KxMapSplattedAnnotationCullObject::KxMapSplattedAnnotationCullObject(const Point3<double>& position, float priority,
                                                                     const std::string& immunityGroupName,
                                                                     double rotation)
    : KxMapCullObject(position, OwnPriority(priority), immunityGroupName, nullptr), m_rotation(rotation) {}

Matrix<float> KxMapSplattedAnnotationCullObject::ViewMatrix(const KxMapCamera& camera) const {
  return camera.GetSplattedAnnotationViewMatrix(GetPositionDM5(), m_rotation);
}

KxMapFixedAnnotationCullObject::KxMapFixedAnnotationCullObject(const Point3<double>& position, float priority,
                                                               const std::string& immunityGroupName,
                                                               const Matrix<float>& rotation)
    : KxMapCullObject(position, OwnPriority(priority), immunityGroupName, nullptr), m_rotation(rotation) {}

Matrix<float> KxMapFixedAnnotationCullObject::ViewMatrix(const KxMapCamera& camera) const {
  return camera.GetFixedAnnotationViewMatrix(GetPositionDM5(), m_rotation);
}

KxMapBillboardAnnotationCullObject::KxMapBillboardAnnotationCullObject(const Point3<double>& position,
                                                                       float priority,
                                                                       const std::string& immunityGroupName)
    : KxMapCullObject(position, OwnPriority(priority), immunityGroupName, nullptr) {}

Matrix<float> KxMapBillboardAnnotationCullObject::ViewMatrix(const KxMapCamera& camera) const {
  return camera.GetBillboardAnnotationViewMatrix(GetPositionDM5());
}

KxMapBillboardLabelCullObject::KxMapBillboardLabelCullObject(const Point3<double>& position, float priority,
                                                             const std::string& immunityGroupName)
    : KxMapCullObject(position, OwnPriority(priority), immunityGroupName, nullptr) {}

Matrix<float> KxMapBillboardLabelCullObject::ViewMatrix(const KxMapCamera& camera) const {
  return camera.GetBillboardLabelViewMatrix(GetPositionDM5());
}

// Moves the label to the anchor chosen for the given vehicle position and reports whether it
// moved. Only x and y come from the anchor and the height is carried over. Without anchors, or
// when the chosen anchor is where the label already stands, nothing is written and the result is
// false.
bool KxMapBillboardLabelCullObject::StandFor(const std::optional<Point3<double> >& vehicle) {
  if (!m_anchors) return false;
  const Point3<double> at = m_anchors->At(vehicle);
  Point3<double> position = GetPositionDM5();
  if (position[0] == at[0] && position[1] == at[1]) return false;
  position[0] = at[0];
  position[1] = at[1];
  SetPositionDM5(Kx::math::DM5Position(position));
  return true;
}

KxMapSpriteAnnotationCullObject::KxMapSpriteAnnotationCullObject(const Point3<double>& position, float priority,
                                                                 const std::string& immunityGroupName)
    : KxMapCullObject(position, OwnPriority(priority), immunityGroupName, nullptr) {}

Matrix<float> KxMapSpriteAnnotationCullObject::ViewMatrix(const KxMapCamera& camera) const {
  return camera.GetSpriteAnnotationViewMatrix(GetPositionDM5());
}

// The vehicle is held weakly, so the cull object does not prolong its life. The position copied
// into the base here is what remains once the vehicle is gone.
KxMapVehicleBoundCullObject::KxMapVehicleBoundCullObject(const std::shared_ptr<IKxMapCulledVehicle>& vehicle,
                                                         float priority, const std::string& immunityGroupName)
    : KxMapCullObject(VehiclePosition(vehicle), OwnPriority(priority), immunityGroupName, nullptr),
      m_vehicle(vehicle) {}

void KxMapVehicleBoundCullObject::SetElevationDM5(double elevation) {
  // The base copy is updated even while the vehicle lives, so that GetPositionDM5 falls back to
  // the latest elevation afterwards.
  KxMapCullObject::SetElevationDM5(elevation);
  if (const auto vehicle = m_vehicle.lock()) vehicle->SetElevationDM5(elevation);
}

Point3<double> KxMapVehicleBoundCullObject::GetPositionDM5() const {
  const auto vehicle = m_vehicle.lock();
  // A living vehicle's position wins over the stored one, so the object follows the vehicle
  // without being told of each move.
  return vehicle ? VehiclePosition(vehicle) : KxMapCullObject::GetPositionDM5();
}

KxMapVehicleCullObject::KxMapVehicleCullObject(const std::shared_ptr<IKxMapCulledVehicle>& vehicle, float priority,
                                               const std::string& immunityGroupName)
    : KxMapVehicleBoundCullObject(vehicle, priority, immunityGroupName) {}

Matrix<float> KxMapVehicleCullObject::ViewMatrix(const KxMapCamera& camera) const {
  // One lock for the whole calculation keeps the vehicle alive while its heading, scale and
  // position are read.
  const auto vehicle = m_vehicle.lock();
  if (!vehicle) return Matrix<float>();
  // Converts degrees to radians with the sense of rotation reversed. Heading 90 gives -270
  // degrees, the same turn as +90, and heading 180 gives -360, which is no turn at all.
  const float angle = (-180.0f - vehicle->GetHeading()) * 0.017453292f;
  const float scale = vehicle->GetScale();
  return camera.GetFixedAnnotationViewMatrix(VehiclePosition(vehicle), VehicleBasis()) *
         Matrix<float>(Kx::math::RotateZRad<float>{angle}) * Matrix<float>(Kx::math::Scale<float>(scale, scale, scale));
}

KxMapVehicleAnnotationCullObject::KxMapVehicleAnnotationCullObject(const std::shared_ptr<IKxMapCulledVehicle>& vehicle,
                                                                   float priority,
                                                                   const std::string& immunityGroupName)
    : KxMapVehicleBoundCullObject(vehicle, priority, immunityGroupName) {}

Matrix<float> KxMapVehicleAnnotationCullObject::ViewMatrix(const KxMapCamera& camera) const {
  const auto vehicle = m_vehicle.lock();
  if (!vehicle) return Matrix<float>();
  // Uses the same camera matrix as a sprite annotation, but at the vehicle's current position.
  return camera.GetSpriteAnnotationViewMatrix(VehiclePosition(vehicle));
}

// ---------------------------------------------------------------------------
// Danger cone

KxMapDangerCone::KxMapDangerCone(const std::string& prefix, const std::shared_ptr<KxMapConf>& conf,
                                 const std::shared_ptr<KxMapCullImmunities>& immunities,
                                 const Point3<double>& position, double heading)
    : m_position(position), m_heading(heading) {
  const KxMapViewConfReader reader(conf, s_dangerConeTopic);
  // Angle and radius are kept as live settings and read with Get() on each call of Inside, while
  // the list of groups is read once, here.
  m_angleDegrees = reader.Live<double>(prefix + ".angle_degrees");
  m_radiusMeters = reader.Live<double>(prefix + ".radius_meters");

  assert(immunities && "immunities");
  // Looking up an id registers a name that is new, so the cone's groups can have ids before any
  // cull object carries them.
  const std::vector<std::string> names = KxMapCullImmunities::ConfigNames(conf, prefix + ".operates_on");
  for (const std::string& name : names)
    if (immunities) m_operatesOn.insert(immunities->GetGroupId(name, conf));

  // The level is tested first so that the text is not put together when nobody logs it.
  if (s_dangerConeTopic.IsEnabled(LogLevel_Info)) {
    std::string text;
    for (const std::string& name : names) text += name + " ";
    KX_LOG(s_dangerConeTopic, LogLevel_Info) << "Danger cone operates on:" << text;
  }
}

void KxMapDangerCone::Update(const Kx::math::DM5Position& position, double heading) {
  m_position = position;
  // Folds headings above 180 into the signed range that Inside uses: 270 becomes -90.
  m_heading = heading > 180.0 ? heading - 360.0 : heading;
}

// True when the point is within the radius and its direction from the vehicle is at most half the
// cone's angle away from the heading. Both limits are inclusive. The distance uses all three
// components of the delta, the direction only x and y.
bool KxMapDangerCone::Inside(const Point3<double>& point) const {
  // From the point to the vehicle, the short way round the world.
  const Kx::math::Vec<3, double> d = Kx::math::globalShortDelta(point, m_position.Raw());
  const double distance = Kx::math::magnitude(d);
  const double radius = m_radiusMeters.Get();
  if (distance > radius) {
    KX_LOG(s_dangerConeTopic, LogLevel_Verbose) << "Point not inside cone. distance:" << distance
                                                << " cone radius:" << radius;
    return false;
  }
  const double atanInDegrees = std::atan2(d[1], d[0]) * 57.2957795;
  // Turns the angle of the point-to-vehicle delta into the heading from the vehicle to the point.
  // A delta along -y has -90 degrees and gives heading 0. A delta along -x has 180 degrees, gives
  // -270, and is wrapped to 90 below.
  double atanAsHeading = -(atanInDegrees + 90.0);
  if (atanAsHeading > 180.0) atanAsHeading -= 360.0;
  if (atanAsHeading < -180.0) atanAsHeading += 360.0;
  double between = std::fabs(atanAsHeading - m_heading);
  // Takes the short way round at the seam. A direction of 175 and a heading of -170 differ by 345,
  // which becomes -15, so a cone of 40 degrees with a half angle of 20 contains the point. The
  // sign no longer matters, as the test below uses the absolute value.
  if (between > 180.0) between -= 360.0;
  KX_LOG(s_dangerConeTopic, LogLevel_Verbose) << "atanInDegrees:" << atanInDegrees
                                              << " atanAsHeading:" << atanAsHeading
                                              << " realAngleBetweenPoints:" << between;
  const double angle = m_angleDegrees.Get();
  if (std::fabs(between) <= angle * 0.5) return true;
  KX_LOG(s_dangerConeTopic, LogLevel_Verbose) << "Point not inside cone. coneAngleDegrees:" << angle;
  return false;
}
