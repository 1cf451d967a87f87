#pragma once
// One thing that takes part in decluttering (a label, an icon, a model, the
// vehicle): where it is, how important it is, its immunity group and layer,
// its bounds in its own model space, when it may show (projection style,
// on-screen angle range, camera distance range) and how it appears and
// disappears. Tiles and annotations own cull objects; the cull systems wrap
// each one in a per-view presentation every frame. An object never projects
// itself: each kind below only says which matrices place it in a view.
//
// Builders configure an object completely before they hand it over. From
// then on the rendering thread reads it, except that a host thread may
// switch an annotation on or off, hide it or move it while the rendering
// thread culls: those two flags are atomic and the position has its own
// lock.
#include <atomic>
#include <deque>
#include <functional>
#include <iosfwd>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/Proxy/KxMapRoadAnchors.h"
#include "foundation/Math/DM5Position.h"
#include "foundation/Math/KxMapCRC.h"
#include "foundation/Math/Matrix.h"
#include "foundation/Math/OrientedBoundingBox.h"
#include "foundation/Math/OrientedBoundingRect.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/QuadCoord.h"
#include "foundation/Math/Vec.h"
#include "foundation/Math/Vertex.h"

class IKxMapCulledVehicle;
class KxMapCamera;
class KxMapConf;
class KxMapCullImmunities;
class KxMapGroupIconParams;
class KxMapTexture;
class KxMapTile;
template <typename VERTEX>
class KxMapVBO;

// A priority several cull objects can share: a larger one wins a collision.
class KxMapCullPriority {
 public:
  explicit KxMapCullPriority(float value) : m_value(value) {}
  float Get() const { return m_value + m_bias; }
  float GetBias() const { return m_bias; }
  void SetBias(float bias) { m_bias = bias; }

 private:
  float m_value;
  float m_bias = 0;
};

class KxMapCullObject {
 public:
  using BoundingBoxVertex = Kx::math::Vertex<4, Kx::math::TexCoord<0, short>, 0, 3, false, false>;
  using BoundingBoxVBO = KxMapVBO<BoundingBoxVertex>;
  using MemberList = std::vector<std::weak_ptr<KxMapCullObject> >;
  // The key under which shown objects with one label text are counted.
  using CheckSumWithLayer = std::pair<KxMapCRC, eKxMapLayer>;

  // showFlag: a live configuration flag; when present and false the object
  // is not enabled.
  KxMapCullObject(const Kx::math::Point3<double>& position, const std::shared_ptr<KxMapCullPriority>& priority,
                  const std::string& immunityGroupName, const std::shared_ptr<const bool>& showFlag);
  virtual ~KxMapCullObject() = default;
  KxMapCullObject(const KxMapCullObject&) = delete;
  KxMapCullObject& operator=(const KxMapCullObject&) = delete;

  // The model-view matrix that places the object's bounds in the camera's
  // view.
  virtual Kx::math::Matrix<float> ViewMatrix(const KxMapCamera& camera) const = 0;
  // The camera's projection unless the kind draws in screen pixels.
  virtual Kx::math::Matrix<float> ProjectionMatrix(const KxMapCamera& camera) const;
  // The cull systems set the elevation every frame, from the terrain or 0.
  virtual void SetElevationDM5(double elevation);
  // Global x, global y, elevation.
  virtual Kx::math::Point3<double> GetPositionDM5() const;
  virtual void SetPositionDM5(const Kx::math::DM5Position& position);
  // Where no ground is drawn at all, the height it was placed at (made or
  // moved); empty for one that keeps to a height of its own (the vehicle's).
  virtual std::optional<double> PlacedElevation() const;
  // An object that stands where the vehicle puts it (a tile's label of a
  // road) moves to its place for the vehicle at `vehicle`, or for no
  // vehicle, its height kept; whether it moved. Any other stays.
  virtual bool StandFor(const std::optional<Kx::math::Point3<double> >& /*vehicle*/) { return false; }

  // Switched on and off by the owner, in an enabled immunity group, shown by
  // its flag, and with at least one bound.
  void SetEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_relaxed); }
  bool IsEnabled() const;
  // Written every frame by the cull systems.
  void SetImmunityEnabled(bool enabled) { m_immunityEnabled = enabled; }
  void SetDrawMe(bool drawMe) { m_drawMe.store(drawMe, std::memory_order_relaxed); }
  bool IsHidden() const { return !m_drawMe.load(std::memory_order_relaxed); }
  // Never loses a collision, and the danger cone never drops it.
  void SetAlwaysShow(bool alwaysShow) { m_alwaysShow = alwaysShow; }
  bool AlwaysShow() const { return m_alwaysShow; }
  void SetProjectionStyle(eKxMapProjectionStyle style) { m_projectionStyle = style; }
  eKxMapProjectionStyle GetProjectionStyle() const { return m_projectionStyle; }
  void SetAnnotationLayer(eKxMapLayer layer) { m_layer = layer; }
  eKxMapLayer GetAnnotationLayer() const { return m_layer; }
  // The text a view draws the object with, when it is a tile's or a group
  // icon: flat and point labels with its 2-D text, billboard labels, icons
  // with text and group icons with its 3-D text. While the view hides that
  // text the object takes no place.
  enum eText { eText_None, eText_2D, eText_3D };
  void SetDrawnWithText(eText text) { m_drawnWithText = text; }
  eText DrawnWithText() const { return m_drawnWithText; }
  // A host's model or billboard label, which a view draws while it shows
  // that kind; while it hides it the object takes no place. (A host's icon
  // is known by its handle, GetAnnotation.)
  enum eHostKind { eHost_None, eHost_Model, eHost_BillboardLabel };
  void SetHostKind(eHostKind kind) { m_hostKind = kind; }
  eHostKind HostKind() const { return m_hostKind; }
  // The base opacity each new presentation starts from.
  void SetAlpha(float alpha) { m_alpha = alpha; }
  float Alpha() const { return m_alpha; }

  // Degrees between the object's up direction on screen and the screen's
  // vertical in which it may show; first < second <= 90.
  void SetCullRanges(const std::pair<double, double>& ranges);
  const std::pair<double, double>& CullRanges() const { return m_cullRanges; }
  bool CullOnRange() const { return m_cullOnRange; }
  // The camera distance range in which it may show; (-1, -1) until set.
  void SetCullDistance(double distance) { m_cullDistanceRange = std::make_pair(0.0, distance); }
  void SetCullDistanceRange(const std::pair<double, double>& range) { m_cullDistanceRange = range; }
  const std::pair<double, double>& GetCullDistanceRange() const { return m_cullDistanceRange; }
  // The tile the object belongs to; set at most once.
  void SetTileSpecific(const Kx::math::QuadCoord& tile);
  const std::optional<Kx::math::QuadCoord>& IsTileSpecific() const { return m_idOpt; }
  // The object's place in its tile's lists (which list, then where in it;
  // builders fill them in the order of the tile's data); 0 until a tile
  // takes it.
  void SetTileOrder(uint32_t order) { m_tileOrder = order; }

  // Bounds in the object's model space.
  void AddBox(const Kx::math::OrientedBoundingBox<float>& box) { m_boxBounds.push_back(box); }
  void AddRect(const Kx::math::OrientedBoundingRect<float>& rect) { m_rectBounds.push_back(rect); }
  // Replaces the flat bounds (a group icon whose text was built anew).
  void SetRects(const std::vector<Kx::math::OrientedBoundingRect<float> >& rects) {
    m_rectBounds.assign(rects.begin(), rects.end());
  }
  const std::deque<Kx::math::OrientedBoundingBox<float> >& RawBoxBounds() const { return m_boxBounds; }
  const std::deque<Kx::math::OrientedBoundingRect<float> >& RawRectBounds() const { return m_rectBounds; }
  void SetUpVector(const Kx::math::Vec3<float>& up) { m_upVector = up; }
  const Kx::math::Vec3<float>& UpVector() const { return m_upVector; }

  // Seconds for a full appear or disappear; 0 or less is instant.
  void SetTransitionDuration(float seconds) { m_transitionDuration = seconds; }
  float GetTransitionDuration() const { return m_transitionDuration; }
  void SetTransitionType(eAnnotationTransitionType type) { m_transitionType = type; }
  eAnnotationTransitionType GetTransitionType() const { return m_transitionType; }

  // The shared priority (value + bias); a new bias changes every object
  // sharing it.
  float GetPriority() const;
  // Where a view walks the object among its others, so that placement meets
  // equal candidates in the same order whichever tile arrived first: tile
  // objects by tile (level, row, column), then by place in the tile's lists;
  // objects of no tile after all of them, in the order they were made (not
  // where the allocator put them). Fixed before a view takes the object.
  using WalkPlace = std::pair<uint64_t, uint64_t>;
  WalkPlace GetWalkPlace() const;
  // The count of objects made before it, process-wide.
  uint64_t MadeAs() const { return m_madeAs; }
  // A host's object made again for one taken out (the same pin put back)
  // stands where that one stood among the objects of no tile: it ranks and
  // is walked as it was. Before a view takes the object.
  void TakeWalkPlaceOf(const KxMapCullObject& earlier) { m_madeAs = earlier.m_madeAs; }
  float GetPriorityBias() const;
  void SetPriorityBias(float bias);

  // The identity of the label text, for duplicate and rejection tests.
  void SetCheckSum(const KxMapCRC& checkSum) { m_checkSum = checkSum; }
  KxMapCRC GetCheckSum() const { return m_checkSum; }
  CheckSumWithLayer GetCheckSumWithLayer() const { return CheckSumWithLayer(m_checkSum, m_layer); }
  const std::string& GetImmunityGroupName() const { return m_immunityGroupName; }

  // An empty pickable keeps the current one.
  void SetPickable(const std::shared_ptr<const IKxMapEngine::Pickable>& pickable);
  const std::shared_ptr<const IKxMapEngine::Pickable>& GetPickable() const { return m_pickable; }
  // The host's annotation handle and its icon, for picking; the icon is held
  // weakly, so a released texture counts as no icon.
  void SetAnnotationInfo(const IKxMapEngine::Annotation* annotation, const std::shared_ptr<KxMapTexture>& texture);
  const IKxMapEngine::Annotation* GetAnnotation() const { return m_annotation; }
  std::shared_ptr<KxMapTexture> GetTexture() const { return m_texture.lock(); }
  // The coloured outline of the bounds that the debug renderer draws.
  void SetStaticBoundingBoxVBO(const std::shared_ptr<BoundingBoxVBO>& vbo) { m_staticBoundingBoxVBO = vbo; }
  const std::shared_ptr<BoundingBoxVBO>& StaticBoundingBoxVBO() const { return m_staticBoundingBoxVBO; }
  // A readable name for logs; culling never reads it.
  void SetName(const std::string& name) { m_name = name; }
  const std::string& GetName() const { return m_name; }

  // Set by the owning tile when it drops the list holding the object, or
  // leaves for good; every cull system treats a removed object as gone.
  // Atomic: a tile cache no view uses any more may bury its tiles on a
  // host's thread.
  void SetRemoved(bool removed) { m_removed.store(removed, std::memory_order_relaxed); }
  bool IsRemoved() const { return m_removed.load(std::memory_order_relaxed); }

  // Super groups: objects of one super group that collide are replaced by a
  // group icon. An object is a member of a super group or a group icon of
  // one, never both; groups are told apart by the identity of their
  // parameters object.
  void SetSuperGroupParams(const std::shared_ptr<KxMapGroupIconParams>& params);
  const std::shared_ptr<KxMapGroupIconParams>& SuperGroupParams() const { return m_groupParams; }
  const std::shared_ptr<KxMapGroupIconParams>& GetSuperGroupParams() const { return m_groupParams; }
  void SetIsGroupOf(const std::shared_ptr<KxMapGroupIconParams>& params);
  const std::shared_ptr<KxMapGroupIconParams>& IsGroupOf() const { return m_thisIsAGroup; }
  // This is a group icon and `other` belongs to its super group.
  bool IsGroupOf(const KxMapCullObject& other) const;
  static bool SameSuperGroup(const KxMapCullObject& a, const KxMapCullObject& b);
  static bool SameIsGroupOf(const KxMapCullObject& a, const KxMapCullObject& b);

  // A group icon's members (of a group a placement keeps: its lead first,
  // then by rank; else in the order they joined); empty until the first
  // AddMember or SetMembers.
  const std::shared_ptr<MemberList>& Members() const { return m_members; }
  // Adds a member once, dropping members that no longer exist on the way.
  void AddMember(const std::shared_ptr<KxMapCullObject>& member);
  // Takes over every member of another group icon of the same super group.
  void Consolidate(const std::shared_ptr<KxMapCullObject>& other);
  // Drops members that are gone, removed from their tiles, or out of play
  // for the view that asks (`inPlay` false: its placement dropped them);
  // true when fewer than two remain. Views share a tile's objects, so what
  // another view holds keeps no member in this one's group.
  using InPlay = std::function<bool(const std::shared_ptr<KxMapCullObject>&)>;
  bool EmptyGroup(const InPlay& inPlay);
  // Replaces the members, in order (a group icon as its placement regroups).
  void SetMembers(const std::vector<std::shared_ptr<KxMapCullObject> >& members);

 private:
  std::atomic<bool> m_enabled{true};
  bool m_immunityEnabled = false;
  bool m_alwaysShow = false;
  std::atomic<bool> m_drawMe{true};
  bool m_cullOnRange = false;
  std::pair<double, double> m_cullRanges{0.0, 0.0};
  std::optional<Kx::math::QuadCoord> m_idOpt;
  uint32_t m_tileOrder = 0;
  uint64_t m_madeAs;  // the count of objects made before, process-wide
  std::shared_ptr<KxMapCullPriority> m_priorityPtr;
  std::string m_immunityGroupName;
  std::shared_ptr<const IKxMapEngine::Pickable> m_pickable;
  const IKxMapEngine::Annotation* m_annotation = nullptr;
  std::weak_ptr<KxMapTexture> m_texture;
  std::shared_ptr<MemberList> m_members;
  std::shared_ptr<KxMapGroupIconParams> m_groupParams;
  std::shared_ptr<KxMapGroupIconParams> m_thisIsAGroup;
  eKxMapProjectionStyle m_projectionStyle = eKxMapProjectionStyle_2DAnd3D;
  KxMapCRC m_checkSum;
  Kx::math::Vec3<float> m_upVector{0.0f, 1.0f, 0.0f};
  std::deque<Kx::math::OrientedBoundingBox<float> > m_boxBounds;
  std::deque<Kx::math::OrientedBoundingRect<float> > m_rectBounds;
  // Guards m_position: a host thread may move an annotation while the
  // rendering thread reads it and writes its elevation.
  mutable std::mutex m_positionMutex;
  Kx::math::Point3<double> m_position;
  double m_placedElevation;
  float m_transitionDuration = 1.0f;
  eAnnotationTransitionType m_transitionType = eAnnotationTransitionType_Resizing;
  std::pair<double, double> m_cullDistanceRange{-1.0, -1.0};
  std::string m_name;
  std::shared_ptr<const bool> m_showFlag;
  std::shared_ptr<BoundingBoxVBO> m_staticBoundingBoxVBO;
  eKxMapLayer m_layer = eKxMapLayer_NoLayer;
  eText m_drawnWithText = eText_None;
  eHostKind m_hostKind = eHost_None;
  float m_alpha = 1.0f;
  std::atomic<bool> m_removed{false};
};

// Writes "obr center: (x, y, z)".
std::ostream& operator<<(std::ostream& os, const Kx::math::OrientedBoundingRect<float>& rect);

// The kinds. Each takes its position source, a priority of its own and the
// immunity-group name; none has a show flag.

// A point label drawn in screen pixels at its anchor's projection.
class KxMapFlatPointCullObject : public KxMapCullObject {
 public:
  KxMapFlatPointCullObject(const Kx::math::Point3<double>& position, float priority,
                           const std::string& immunityGroupName);
  Kx::math::Matrix<float> ViewMatrix(const KxMapCamera& camera) const override;
  // The view matrix already ends in clip space.
  Kx::math::Matrix<float> ProjectionMatrix(const KxMapCamera& camera) const override;
};

// A line label lying on the ground of its tile; its bounds are relative to
// the tile's origin.
class KxMapTileCullObject : public KxMapCullObject {
 public:
  KxMapTileCullObject(const std::shared_ptr<KxMapTile>& tile, float priority, const std::string& immunityGroupName);
  Kx::math::Matrix<float> ViewMatrix(const KxMapCamera& camera) const override;
};

// Lies on the ground, turned by `rotation` degrees clockwise from north.
class KxMapSplattedAnnotationCullObject : public KxMapCullObject {
 public:
  KxMapSplattedAnnotationCullObject(const Kx::math::Point3<double>& position, float priority,
                                    const std::string& immunityGroupName, double rotation);
  Kx::math::Matrix<float> ViewMatrix(const KxMapCamera& camera) const override;

 private:
  double m_rotation;
};

// Keeps a given orientation in the map.
class KxMapFixedAnnotationCullObject : public KxMapCullObject {
 public:
  KxMapFixedAnnotationCullObject(const Kx::math::Point3<double>& position, float priority,
                                 const std::string& immunityGroupName, const Kx::math::Matrix<float>& rotation);
  Kx::math::Matrix<float> ViewMatrix(const KxMapCamera& camera) const override;

 private:
  Kx::math::Matrix<float> m_rotation;
};

// Upright, turned towards the eye about the vertical.
class KxMapBillboardAnnotationCullObject : public KxMapCullObject {
 public:
  KxMapBillboardAnnotationCullObject(const Kx::math::Point3<double>& position, float priority,
                                     const std::string& immunityGroupName);
  Kx::math::Matrix<float> ViewMatrix(const KxMapCamera& camera) const override;
};

// Facing the eye, sized by the billboard perspective.
class KxMapBillboardLabelCullObject : public KxMapCullObject {
 public:
  KxMapBillboardLabelCullObject(const Kx::math::Point3<double>& position, float priority,
                                const std::string& immunityGroupName);
  Kx::math::Matrix<float> ViewMatrix(const KxMapCamera& camera) const override;
  bool StandFor(const std::optional<Kx::math::Point3<double> >& vehicle) override;

  // A tile's label of a road stands where the road's anchors put it.
  void SetRoadAnchors(const KxMapRoadAnchors& anchors) { m_anchors = anchors; }

 private:
  std::optional<KxMapRoadAnchors> m_anchors;
};

// Facing the eye, sized by the annotation perspective.
class KxMapSpriteAnnotationCullObject : public KxMapCullObject {
 public:
  KxMapSpriteAnnotationCullObject(const Kx::math::Point3<double>& position, float priority,
                                  const std::string& immunityGroupName);
  Kx::math::Matrix<float> ViewMatrix(const KxMapCamera& camera) const override;
};

// What the two kinds that ride on the vehicle share. They hold the vehicle
// weakly: while it exists the object is where the vehicle is and pushes the
// elevation it is given to it; once it is gone the object keeps its last
// own position and the identity view matrix.
class KxMapVehicleBoundCullObject : public KxMapCullObject {
 public:
  void SetElevationDM5(double elevation) override;
  Kx::math::Point3<double> GetPositionDM5() const override;
  std::optional<double> PlacedElevation() const override { return std::nullopt; }

 protected:
  KxMapVehicleBoundCullObject(const std::shared_ptr<IKxMapCulledVehicle>& vehicle, float priority,
                              const std::string& immunityGroupName);
  std::weak_ptr<IKxMapCulledVehicle> m_vehicle;
};

// The vehicle model: placed at the vehicle, turned by its heading and sized
// by its model scale.
class KxMapVehicleCullObject : public KxMapVehicleBoundCullObject {
 public:
  KxMapVehicleCullObject(const std::shared_ptr<IKxMapCulledVehicle>& vehicle, float priority,
                         const std::string& immunityGroupName);
  Kx::math::Matrix<float> ViewMatrix(const KxMapCamera& camera) const override;
};

// A 3D annotation on the vehicle's layer, facing the eye.
class KxMapVehicleAnnotationCullObject : public KxMapVehicleBoundCullObject {
 public:
  KxMapVehicleAnnotationCullObject(const std::shared_ptr<IKxMapCulledVehicle>& vehicle, float priority,
                                   const std::string& immunityGroupName);
  Kx::math::Matrix<float> ViewMatrix(const KxMapCamera& camera) const override;
};

// The sector ahead of the vehicle in which the annotations of chosen
// immunity groups (by default the traffic annotations) may show. The angle
// and radius follow later changes of their settings; the groups are fixed
// at construction.
class KxMapDangerCone {
 public:
  // Reads `prefix`.angle_degrees, .radius_meters and .operates_on (an array
  // of immunity-group names) from the view configuration. A removed or
  // retyped angle or radius is logged and replaced by its built-in value.
  KxMapDangerCone(const std::string& prefix, const std::shared_ptr<KxMapConf>& conf,
                  const std::shared_ptr<KxMapCullImmunities>& immunities, const Kx::math::Point3<double>& position,
                  double heading);

  // Moves the apex; heading in degrees clockwise from north.
  void Update(const Kx::math::DM5Position& position, double heading);
  bool OperatesOn(int groupId) const { return m_operatesOn.count(groupId) != 0; }
  // Within the radius of the apex and within half the angle of the heading;
  // the border counts as inside.
  bool Inside(const Kx::math::Point3<double>& point) const;

  const Kx::math::DM5Position& GetPosition() const { return m_position; }
  // In (-180, 180].
  double GetHeading() const { return m_heading; }

 private:
  Kx::math::DM5Position m_position;
  double m_heading;
  KxMapConfHandle<double> m_angleDegrees;
  KxMapConfHandle<double> m_radiusMeters;
  std::set<int> m_operatesOn;
};
