#pragma once
// The declutter of one view: every frame it decides which labels, icons and
// models are shown, and hands the survivors to the renderers as render
// instructions. Two strategies derive from it: the time-sliced iterative one
// and the spatial-index one. The base keeps what both share: every cull
// object the view knows with its presentation, the visible-object list, the
// immunity groups and enabled layers, the rejected label texts, the danger
// cone and the group icons; and the tests both use: harvesting, on screen,
// in the scene, still visible, and the per-frame matrix update.
// Rendering thread only; no lock.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "RenderEngine/Camera/RenderInstruction.h"
#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Overlays/KxMapAnnotationLayers.h"
#include "RenderEngine/Culling/KxMapCullBasedRenderInstructions.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Culling/KxMapCullRank.h"
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"
#include "RenderEngine/Culling/KxMapVisibleObjectList.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/Spatial/CellSortedIndex.h"
#include "foundation/Math/KxMapCRC.h"

class IKxMapCulledVehicle;
class KxMapAnnotationUtils;
class KxMapCamera;
class KxMapCameraManager;
class KxMapConf;
class KxMapCullImmunities;
class KxMapCullObjectPresentation;
class KxMapCullRenderInstructions;
class KxMapGlyphServer;
class KxMapGroupIcon;
class KxMapGroupIconBuilder;
class KxMapViewingAlgorithm;
class ViewShowConfig;
template <typename B>
class KxMapRenderData;

class KxMapBaseCullSystem {
 public:
  using GroupIconRenderData = KxMapRenderData<KxMapGroupIconBuilder>;
  using GroupIconRenderDataList = std::list<std::shared_ptr<GroupIconRenderData>>;
  // Every object the view culls, with its presentation; each object at most
  // once, in the order of object identity.
  using SystemObjects = KxMapCullPresentationMap;
  using CullObjectList = std::list<std::shared_ptr<KxMapCullObject>>;
  using CullObjectLists = std::list<std::shared_ptr<CullObjectList>>;

  // Orders picking results by hit distance.
  struct AnnotationSearchResult_less {
    bool operator()(const IKxMapEngine::AnnotationSearchResult& a,
                    const IKxMapEngine::AnnotationSearchResult& b) const {
      return a.m_distance < b.m_distance;
    }
  };

  // A setting the view document took away (or retyped) is logged once and
  // read as its built-in value.
  KxMapBaseCullSystem(const std::shared_ptr<KxMapConf>& conf, const std::shared_ptr<KxMapCameraManager>& cameraManager,
                      const std::shared_ptr<IKxMapCulledVehicle>& vehicle,
                      const std::shared_ptr<KxMapGlyphServer>& glyphServer);
  virtual ~KxMapBaseCullSystem();
  KxMapBaseCullSystem(const KxMapBaseCullSystem&) = delete;
  KxMapBaseCullSystem& operator=(const KxMapBaseCullSystem&) = delete;

  // Starts culling afresh with the host's annotations of the three layer maps.
  virtual void Reset(const KxMapAnnotation3DLayers& annotations3D, const KxMapAnnotationModelLayers& models,
                     const KxMapAnnotationBillboardLabelLayers& billboardLabels);
  // The picking results of the objects drawn now (placed and faded in, see
  // Placed) within radius pixels of the pixel (x, y) (y from the top) as the
  // camera shows them, nearest first: never one removed, switched off,
  // hidden, culled or not drawn, whatever the re-test rate.
  virtual std::vector<IKxMapEngine::AnnotationSearchResult> GetNearest(const KxMapCamera& camera, uint32_t x,
                                                                       uint32_t y, float radius) const;
  // Whether the scene, and its traffic objects, have settled.
  virtual bool IsSceneComplete() const { return false; }
  virtual bool IsTrafficComplete() const { return false; }

  // How far back the decisions the placement rests on reach, in the
  // declutter's frames (one per Update, the first is 1): the current frame,
  // the oldest frame in which a candidate not shown was last tested, and the
  // oldest in which a listed object was last re-tested. A shown object, or
  // one still fading out, is no candidate: its re-test or its fade decides.
  // Each is the current frame when nothing waits for a test.
  struct Progress {
    uint64_t frame = 0;
    uint64_t candidatesTestedIn = 0;
    uint64_t shownRetestedIn = 0;
    // The oldest frame of any test the placement rests on.
    uint64_t TestedIn() const { return std::min(candidatesTestedIn, shownRetestedIn); }
  };
  virtual Progress GetProgress() const;
  // Makes now, for real, every test the placement waits for, beyond the
  // budgets: a view at rest takes the placement those tests lead to in one
  // frame, not one object after another as the budgets come round. A
  // strategy that waits for no test has nothing to make. Whether the tests
  // changed what the declutter shows (GetPlacement).
  virtual bool SettleNow() { return false; }
  // The tests the placement owes, made at once (SettleNow): the oldest frame
  // of the tests the placement then rests on when they changed nothing (a
  // still picture is known final at once, however many objects it shows),
  // or 0 when they changed it: what they change is drawn from the next
  // frame on.
  uint64_t MakeOwedTests();
  // What the declutter shows: a signature of the objects in play and which
  // of them show, how many show, and whether any fades in or out.
  struct Placement {
    uint64_t signature = 0;
    size_t shown = 0;
    bool fading = false;
    // A drawn object got another height this frame: its matrix, made from
    // the height of the frame before, shows it only from the next frame.
    bool heightsMoved = false;
  };
  virtual Placement GetPlacement() const;
  // One declutter step over the frame's render sets (roads and regions,
  // vector data, traffic incidents; each may be empty) and the host's
  // annotations; the instructions the renderers draw this frame.
  virtual std::shared_ptr<KxMapCullRenderInstructions> Update(
      const ViewShowConfig& show, const std::shared_ptr<KxMapRenderSet>& roadSet,
      const std::shared_ptr<KxMapRenderSet>& vectorSet, const std::shared_ptr<KxMapRenderSet>& incidentSet,
      const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm, float dt, bool sceneSettled,
      bool trafficSettled, const KxMapAnnotationModelLayers& models,
      const KxMapAnnotationBillboardLabelLayers& billboardLabels, eKxMapLoadedCriteria rasterCriteria);
  // Removes a 3D, model or billboard-label annotation: releases its handle,
  // takes it out of its container and its object out of culling. False
  // when the handle names none of the three kinds.
  virtual bool RemoveAnnotation(const IKxMapEngine::Annotation* annotation,
                                const std::shared_ptr<KxMapAnnotationUtils>& annotationUtils,
                                KxMapAnnotation3DLayers& annotations3D, KxMapAnnotationModelLayers& models,
                                KxMapAnnotationBillboardLabelLayers& billboardLabels);

  // Culls and empties the visible list and the object map, and renews the
  // immunity groups (all enabled again). Layers, rejections and group icons
  // stay.
  void Reset();

  // Moves the objects in play that stand where the vehicle puts them (a
  // tile's road label) to their place for the vehicle at `vehicle`, or for
  // none; whether any moved. Views of one configuration share the objects:
  // a vehicle place other than the last one asked for counts as a move,
  // whichever view moved them first.
  bool StandFor(const std::optional<Kx::math::Point3<double> >& vehicle);

  // Switches a layer's objects in or out of culling; a layer never switched
  // is in.
  void EnableLayer(eKxMapLayer layer, bool enabled) { m_enabledLayers[layer] = enabled; }
  bool IsLayerEnabled(eKxMapLayer layer) const;
  // Switches an immunity group; reaches its objects at the next update.
  void EnableAnnotationByGroup(const std::string& name, bool enabled);

  // Label texts that never survive culling, replacing the earlier list.
  void SetRejectionStrings(const std::vector<std::string>& strings);
  const std::vector<std::string>& GetRejectionStrings() const { return m_rejectionStrings; }
  bool IsRejected(const KxMapCRC& checkSum) const { return m_rejectedChecksums.count(checkSum) != 0; }

  // Hands over the group icons created since the last call (empty when none).
  std::shared_ptr<std::deque<KxMapGroupIcon>> GetAndClearGroupIconsBuildData();
  const std::shared_ptr<GroupIconRenderDataList>& GetGroupIconRenderData() const { return m_groupIconRenderData; }
  // Takes in a delivered build: each group's text in place of the one it
  // showed, and the group's icon into the placement at its first delivery.
  // The text of a group that has gone, or of a count since changed, is
  // dropped.
  void AddGroupIconRenderData(const std::shared_ptr<GroupIconRenderData>& renderData);
  // Retires every group icon and drops its render data, releasing the
  // glyphs of its text (when the glyph atlas runs short, or with a lost GL
  // context): the groups' members are placed on their own at once, and
  // groups form afresh, asking for their text anew.
  void ReleaseGroupIcons();

  // Takes an object into culling under its presentation, replacing an earlier
  // presentation of the same object. A host's object made under the
  // pickable id (and of the kind and layer) of one taken out in this frame or
  // the last is that one put back: it takes its place, shown, grouped or
  // kept out as that one was, its fade where that one's stood, with no test
  // and no fade of its own.
  void AddCullObjectPresentation(const std::shared_ptr<KxMapCullObjectPresentation>& presentation);
  const SystemObjects& SystemObjectMap() const { return m_systemObjects; }
  std::shared_ptr<KxMapVisibleObjectList> GetVisibleObjectList() const { return m_visibleObjectList; }
  const std::shared_ptr<KxMapCullImmunities>& Immunities() const { return m_immunities; }

  // The frame's projection style: 3D from the switch declination on.
  eKxMapProjectionStyle FrameStyle() const;
  // The order of the frame's contests (set from the camera each Update).
  const KxMapCullRank& Rank() const { return m_rank; }
  // How many pairs of members the grouping has tested for overlap (for
  // diagnostics and tests).
  uint64_t GroupingMeetings() const { return m_groupingMeetings; }

 protected:
  using VisibleIterator = KxMapVisibleObjectList::iterator;

  // Erases one entry; the strategies move their own iterators off it first.
  virtual SystemObjects::iterator EraseCullObject(SystemObjects::iterator it);
  // Called once the object map was emptied.
  virtual void ObjectMapCleared() {}
  // Begins the next frame: forgets the host's objects taken out before the
  // last frame, which no object made now puts back.
  void BeginFrame();
  // Takes a host's object out of culling (RemoveAnnotation): culls its
  // presentation and erases its entry, remembering where it stood for one
  // made again under its id.
  void TakeOut(const std::shared_ptr<KxMapCullObject>& object);
  // The progress of the current frame when no decision waits for a test.
  Progress NothingWaits() const { return Progress{m_frame, m_frame, m_frame}; }

  // What a test rests on of the object's own: where it stands, its
  // switches, whether its texture is in and how many bounds it has. Equal
  // states give equal answers in one scene.
  static uint64_t StateOf(const KxMapCullObject& object);
  // Notes the frame's scene: what every test rests on beyond its object
  // (the camera, the frame's style, what the view draws, its layers,
  // rejections and immunity groups, the tile sets, the vehicle and the
  // settings the tests read). A change makes every test made before it
  // stale.
  void NoteScene();
  // Takes the visible list's changes, as made in `frame`, into the places
  // and texts touched since the scene changed (fewer than kMostTouched; with
  // more, the scene counts as changed).
  // Answers how many it took.
  size_t TakeListChanges(uint64_t frame);
  // Whether the last test or re-test of the presentation (made in frame
  // DecidedIn on its object as it stood then) still decides it without
  // being made again: made since the scene last changed, on an object in
  // the state it had then, with nothing shown come, gone or moved where it
  // stands, nor any copy of its text, since. A group's icon, or a member of
  // a super group, whose place the grouping decides every frame, always
  // needs its test.
  bool StillDecided(const KxMapCullObjectPresentation& presentation) const;
  // Forgets the places and texts touched before the oldest decision that
  // still stands.
  void ForgetTouchedBefore(uint64_t frame);
  // Files the places touched for StillDecided; those touched later are
  // looked at one by one until filed.
  void FileTouched();
  size_t TouchedUnfiled() const { return m_touched.size() - m_touchedFiled; }
  // Makes every decision made before `frame` stale.
  void SceneChanged(uint64_t frame);
  // The frame the scene last changed in.
  uint64_t SceneChangedIn() const { return m_sceneChangedIn; }

  // New presentations for the list's objects of the frame style not yet
  // known.
  void HarvestCullObjects(const std::shared_ptr<CullObjectList>& list, eKxMapProjectionStyle style);
  // Harvests the road set's tiles; answers the flat-label lists built for a
  // zoom too far from `zoom`.
  CullObjectLists HarvestTileCullObjects(const std::shared_ptr<KxMapRenderSet>& roadSet,
                                         const std::shared_ptr<KxMapRenderSet>& vectorSet,
                                         eKxMapProjectionStyle style, float zoom);
  void HarvestCanvasCullObjects(const KxMapAnnotation3DLayers& annotations3D, const KxMapAnnotationModelLayers& models,
                                const KxMapAnnotationBillboardLabelLayers& billboardLabels);

  bool OnScreen(const std::shared_ptr<KxMapCullObjectPresentation>& presentation) const;
  // The object culls on range and the presentation's angle on screen leaves
  // the range: while settling (m_settling), without the hysteresis that
  // keeps a turning view's labels from flickering.
  bool OutsideCullRange(const KxMapCullObjectPresentation& presentation) const;
  // Whether a listed presentation holds its place in this frame: not culled,
  // the presentation its object is in play under, the object not removed,
  // switched on (itself, its group and its layer), not hidden, drawn
  // (Undrawn) and its tile, if any, in the frame's scene. A presentation
  // that fails draws nothing and hides nothing: it leaves the list at the
  // next update, and no tap finds it before.
  bool Placed(const KxMapCullObjectPresentation& presentation) const {
    return Placed(presentation, m_roadSet, m_vectorSet, m_viewingAlgorithm, m_enabledLayers);
  }
  // The same in the scene of these sets and layers.
  bool Placed(const KxMapCullObjectPresentation& presentation, const std::shared_ptr<KxMapRenderSet>& roadSet,
              const std::shared_ptr<KxMapRenderSet>& vectorSet,
              const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm,
              const std::map<eKxMapLayer, bool>& layers) const;
  // The object, its immunity group or its layer is switched off, or the
  // host hides it.
  bool SwitchedOff(const KxMapCullObject& object, const std::map<eKxMapLayer, bool>& layers) const;
  // Whether the object is a host's icon, of a kind the view shows, whose
  // texture is still (or again) loading.
  bool AwaitsItsTexture(const KxMapCullObject& object) const;
  // Whether the object's own point (where an icon standing for it stands)
  // is in the view, in front of the camera.
  bool SpotOnScreen(const KxMapCullObject& object) const;
  // Whether the frame draws nothing of the object wherever it stands: an
  // icon traffic brings where the tile's incidents are not drawn, a tile's
  // label of a text the view hides, a host's icon, model or billboard label
  // of a kind the view hides, or a host's icon whose texture is not (yet)
  // loaded.
  bool Undrawn(const KxMapCullObject& object) const;
  // Dropped by its tile, or its tile is in no render set of the frame: the
  // object has left the scene, where an object switched off has not.
  bool LeftTheScene(const KxMapCullObject& object, const std::shared_ptr<KxMapRenderSet>& roadSet,
                    const std::shared_ptr<KxMapRenderSet>& vectorSet,
                    const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm) const;
  // Not dropped by its tile, its layer and itself enabled, not hidden,
  // drawn, and its tile (if any) in the scene.
  bool InThisScene(const std::shared_ptr<KxMapCullObject>& object, const std::shared_ptr<KxMapRenderSet>& roadSet,
                   const std::shared_ptr<KxMapRenderSet>& vectorSet,
                   const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm,
                   const std::map<eKxMapLayer, bool>& layers) const;
  // The re-test of a shown object, on its own: placed (Placed), in the
  // scene, on screen (the vehicle layer always is), within its cull ranges,
  // its text not rejected and the camera within its distance range.
  bool HoldsItsPlace(const std::shared_ptr<KxMapCullObjectPresentation>& presentation, eKxMapProjectionStyle style,
                     const std::shared_ptr<KxMapRenderSet>& roadSet, const std::shared_ptr<KxMapRenderSet>& vectorSet,
                     const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm,
                     const std::map<eKxMapLayer, bool>& layers) const;
  // Whether a listed presentation, not culled, holds its place
  // (HoldsItsPlace); culls it when not.
  bool StillVisible(VisibleIterator position, eKxMapProjectionStyle style,
                    const std::shared_ptr<KxMapRenderSet>& roadSet, const std::shared_ptr<KxMapRenderSet>& vectorSet,
                    const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm,
                    const std::map<eKxMapLayer, bool>& layers);
  // Switches the object on or off with its immunity group.
  void FollowImmunityGroup(const KxMapCullObjectPresentation& presentation);
  // Rebuilds what can be seen, sets elevations and immunity flags and steps
  // every transition.
  void UpdateCullObjectMatrices(float dt, eKxMapLoadedCriteria criteria, bool showTerrain,
                                const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm);
  using Members = std::vector<std::shared_ptr<KxMapCullObject>>;
  using Presentations = std::vector<std::shared_ptr<KxMapCullObjectPresentation>>;
  // A group in play: its icon's presentation (made when the group formed,
  // placed once its geometry is delivered), its members (the lead first,
  // then by rank), the member count of the text last queued for building
  // and of the text delivered (0 before the first).
  struct Group {
    std::shared_ptr<KxMapCullObjectPresentation> icon;
    Members members;
    size_t queued = 0;
    size_t delivered = 0;
    // The view configuration's document revision the queued text was made
    // in: a document merged since may give the icon another look.
    uint64_t revision = 0;
  };
  // Groups the members of each super group afresh from where they stand in
  // this frame and how they rank, keeps each group's icon from frame to
  // frame on its lead with its count, takes the members of an icon shown
  // out of the placement and gives back those of one that is not. Answers
  // what must be placed at once: icons just built, and members just let
  // go or come into play, so that none waits for its turn undrawn, with
  // or without a road tile in the frame.
  Presentations Regroup();
  // Drops the geometry of group icons that have left play once they have
  // faded out, and takes them out of the placement.
  void PruneGroupIcons();
  // Whether the object is the icon of a group in play.
  bool GroupInPlay(const KxMapCullObject& object) const;
  // The cull object of a new group's icon, on its lead: the group-icon
  // builder's.
  virtual std::shared_ptr<KxMapCullObject> MakeGroupObject(const std::shared_ptr<KxMapGroupIconParams>& params,
                                                           const KxMapCullObject& lead) const;
  // A group icon and an object of its super group, or two icons of one,
  // never contest a place: the grouping decided where each stands.
  static bool OfOneGroup(const KxMapCullObject& a, const KxMapCullObject& b);
  // Two objects that show side by side without a contest: of one group
  // (OfOneGroup), or members of one super group the grouping has placed
  // (in groups, or alone where they meet no lead), so that none is hidden
  // by another while a group's icon is being built or is not drawn.
  bool StandTogether(const KxMapCullObject& a, const KxMapCullObject& b) const;
  // Whether a group icon holds the member: in this view's placement, not
  // removed, switched off, hidden or undrawn. One that is not leaves its
  // group at the next update, and no tap on the icon finds it before.
  bool MemberInPlay(const std::shared_ptr<KxMapCullObject>& member) const;

 private:
  // The members of one super group that take part in grouping: in the
  // scene, on screen, within their ranges, not shown on their own for good
  // (always shown) nor under an object that always shows; each with how it
  // stands in this frame, unfaded.
  struct Groupable {
    std::shared_ptr<KxMapCullObject> object;
    std::shared_ptr<KxMapCullObjectPresentation> probe;
    int immunityGroup = -1;
    KxMapCullRank::Standing standing;
  };
  // Shown objects that always show.
  using Always = std::vector<const KxMapCullObjectPresentation*>;
  // Fills m_groupable with the members of each super group.
  void GroupableMembers(const Always& always);
  // The groups of the members, by rank: the first-ranked member not yet
  // grouped whose point is on screen, and whose icon nothing that always
  // shows would cover, leads, and each member not yet grouped that it
  // overlaps joins; groups of one, and groups whose icon the view would not
  // draw on their lead, are left out.
  // Members that lead no group and join none, their point on screen, show
  // alone: they are added to `alone`.
  std::vector<Members> GroupsOf(std::vector<Groupable>& members, const Always& always, Members& alone) const;
  // Whether the object as placed meets what always shows (and contests
  // it), and whether an icon of the super group on the lead would.
  bool Covered(const KxMapCullObjectPresentation& presentation, const Always& always) const;
  bool IconCovered(const std::shared_ptr<KxMapGroupIconParams>& params, const KxMapCullObject& lead,
                   const Always& always) const;
  // Whether the view draws the super group's icon on the lead: it shows
  // its 3-D text, the style is complete, its text not rejected, and the
  // danger cone lets the lead's place show.
  bool IconMayShow(const KxMapGroupIconParams& params, const KxMapCullObject& lead) const;
  // Gives each group formed in this frame the icon of the group in play it
  // continues (the one on the same lead, else the one sharing most of its
  // members), or a new one; the groups left over retire.
  void KeepIcons(const std::shared_ptr<KxMapGroupIconParams>& params, const std::vector<Members>& formed);
  // The group's icon on its lead, holding its members, its text queued
  // anew when its count changed.
  void Follow(Group& group, const Members& members);
  // Queues the text of the group's count for building.
  void QueueText(Group& group);
  // Takes the group's icon out of play: it fades out where it stands.
  void Retire(Group& group);
  // Retires every group (the object map was emptied).
  void ForgetGroups();
  // Indexes the groups in play by their icons' objects (m_groupAt); called
  // whenever m_groups changes.
  void IndexGroups();
  // Where the group whose icon the object is stands in m_groups; kNoGroup
  // when none is in play.
  static constexpr size_t kNoGroup = SIZE_MAX;
  size_t GroupAt(const KxMapCullObject* icon) const;
  // Orders the group icons' render data so that of two icons that overlap
  // the one that ranks first is drawn last, on top, whatever order they
  // were built in.
  void SortGroupIcons();

 protected:
  // The frame's render instructions from the visible presentations.
  std::shared_ptr<KxMapCullRenderInstructions> GenerateCullObjectRenderInstructions(
      const ViewShowConfig& show, const std::shared_ptr<KxMapRenderSet>& roadSet,
      const std::shared_ptr<KxMapRenderSet>& vectorSet, const std::shared_ptr<KxMapRenderSet>& incidentSet,
      const KxMapAnnotationModelLayers& models, const KxMapAnnotationBillboardLabelLayers& billboardLabels) const;
  // The camera of the frame.
  const KxMapCamera& MasterCamera() const;
  // Ranks the frame's contests around the master camera.
  void RankAroundCamera();
  // The host rejected the object's text (SetRejectionStrings) and the object
  // does not always show.
  bool RejectedText(const KxMapCullObject& object) const;
  // The object has a distance range (its maximum above 0) and its distance
  // from the master camera's origin lies outside it.
  bool OutsideDistanceRange(const KxMapCullObject& object) const;

  std::shared_ptr<KxMapConf> m_conf;
  std::shared_ptr<KxMapCameraManager> m_cameraManager;
  std::shared_ptr<IKxMapCulledVehicle> m_vehicle;
  std::shared_ptr<KxMapGlyphServer> m_glyphServer;
  std::shared_ptr<KxMapCullImmunities> m_immunities;
  KxMapConfHandle<double> m_text3dCutoffParam;
  KxMapConfHandle<double> m_visibilityFractionParam;
  KxMapConfHandle<bool> m_dangerConeEnabled;
  KxMapConfHandle<double> m_flatLabelPersistenceRange;
  std::unique_ptr<KxMapDangerCone> m_dangerCone;
  KxMapConfHandle<bool> m_cullByNear;
  // Set while the placement settles at rest (SettleNow).
  bool m_settling = false;
  SystemObjects m_systemObjects;
  std::shared_ptr<KxMapVisibleObjectList> m_visibleObjectList;
  std::set<KxMapCRC> m_rejectedChecksums;
  std::vector<std::string> m_rejectionStrings;
  // How often the rejections were set.
  uint64_t m_rejectionsMade = 0;
  std::shared_ptr<std::deque<KxMapGroupIcon>> m_groupIcons;
  std::shared_ptr<GroupIconRenderDataList> m_groupIconRenderData;
  std::vector<Group> m_groups;
  // Where each group in play stands in m_groups, by its icon's object.
  // Sorted by object, made afresh as the groups change every frame: no
  // node per group.
  std::vector<std::pair<const KxMapCullObject*, size_t>> m_groupAt;
  // Objects by address, sorted: sets the grouping makes afresh every frame
  // without a node per member.
  using ObjectSet = std::vector<const KxMapCullObject*>;
  using PlacedSet = std::vector<std::pair<const KxMapCullObject*, const KxMapGroupIconParams*>>;
  static bool In(const ObjectSet& set, const KxMapCullObject* object) {
    return std::binary_search(set.begin(), set.end(), object);
  }
  // The super group the grouping placed the object with; null when none.
  static const KxMapGroupIconParams* PlacedWith(const PlacedSet& set, const KxMapCullObject* object);
  // The members the grouping placed in this frame, in groups or alone, each
  // with its super group, and those of the frame before.
  PlacedSet m_placed;
  PlacedSet m_placedBefore;
  // The members that took part in this frame's grouping and the last's:
  // one that comes into play (made, drawable, on screen) is placed at once.
  ObjectSet m_grouping;
  ObjectSet m_groupingBefore;
  // The members of each super group that take part in this frame's
  // grouping, kept from frame to frame for their room.
  std::map<std::shared_ptr<KxMapGroupIconParams>, std::vector<Groupable>> m_groupable;
  // Each fading member as it will stand, made once and rebuilt each frame
  // it fades: the frame it last stood for.
  struct Probe {
    std::shared_ptr<KxMapCullObjectPresentation> presentation;
    uint64_t frame = 0;
  };
  std::unordered_map<const KxMapCullObject*, Probe> m_probes;
  // Where the members of the super group being grouped stand on screen,
  // in cells of an eighth of the screen's half-width.
  mutable CellSortedIndex m_memberCells{0.125};
  mutable uint64_t m_groupingMeetings = 0;
  std::map<eKxMapLayer, bool> m_enabledLayers;
  // What the frame draws: the tiles whose traffic incidents show, whether
  // 2-D and 3-D text (with the group icons) show, and the host's icons,
  // models and billboard labels. The icons traffic brings, the labels of a
  // text and the host's annotations take part in placing only where and
  // while they are drawn: switched off they hide nothing (Undrawn).
  std::shared_ptr<KxMapRenderSet> m_incidentSet;
  // The frame's scene: the road and vector sets and the viewing algorithm
  // the tiles of listed objects must be in (Placed).
  std::shared_ptr<KxMapRenderSet> m_roadSet;
  std::shared_ptr<KxMapRenderSet> m_vectorSet;
  std::shared_ptr<KxMapViewingAlgorithm> m_viewingAlgorithm;
  bool m_text2DShown = true;
  bool m_text3DShown = true;
  // Whether the frame draws the host's icons, models and billboard labels,
  // and the vehicle with the icons and models on its layer.
  bool m_annotations3DShown = true;
  bool m_modelsShown = true;
  bool m_billboardLabelsShown = true;
  bool m_carShown = true;
  // The current frame; each strategy's Update begins the next.
  uint64_t m_frame = 0;
  // The scene every test rests on (see NoteScene) and the frame it last
  // changed in; and the places and texts the visible list changed since,
  // each with its frame, the places filed for the tests that ask.
  uint64_t m_sceneSignature = 0;
  uint64_t m_sceneChangedIn = 0;
  static constexpr size_t kMostTouched = 4096;
  std::vector<std::pair<Kx::math::BoundingBox<double>, uint64_t>> m_touched;
  std::map<KxMapCullObject::CheckSumWithLayer, uint64_t> m_touchedTexts;
  CellSortedIndex m_touchedCells{0.125};
  size_t m_touchedFiled = 0;
  // The changes last taken from the visible list, kept for their room.
  std::vector<KxMapVisibleObjectList::Change> m_listChanges;
  // The last frame anything in m_touched or m_touchedTexts was touched in.
  uint64_t m_latestTouch = 0;
  // Whether a drawn object's height changed in the last matrix update.
  bool m_heightsMoved = false;
  KxMapCullRank m_rank;
  // The vehicle place the last StandFor was asked for; unset before one.
  std::optional<std::optional<Kx::math::Point3<double> > > m_stoodFor;
  // A host's object taken out, as it stood then, by its kind, layer and
  // pickable id (Put back by AddCullObjectPresentation), and the frame it
  // was taken out in.
  struct Departed {
    std::shared_ptr<KxMapCullObjectPresentation> presentation;
    bool culled = true;
    float transition = 0.0f;
    uint64_t frame = 0;
  };
  using DepartedKey = std::tuple<int, int, unsigned long long>;
  static std::optional<DepartedKey> DepartedKeyOf(const KxMapCullObject& object);
  // Puts the object of the presentation, just made, where the departed one
  // of its key stood; false when none did.
  bool PutBack(const std::shared_ptr<KxMapCullObjectPresentation>& presentation);
  // Puts `now` in the place of `earlier` among the members of every group
  // icon and in the grouping; whether an icon held it.
  bool ReplaceMember(const std::shared_ptr<KxMapCullObject>& earlier, const std::shared_ptr<KxMapCullObject>& now);
  std::map<DepartedKey, Departed> m_departed;
  // The counts this view logged last: only changes are logged.
  size_t m_loggedObjects = SIZE_MAX;
  size_t m_loggedVisible = SIZE_MAX;
  size_t m_loggedGroupIcons = SIZE_MAX;
};

// Mixes one value into a placement signature.
uint64_t KxMapMixSignature(uint64_t signature, uint64_t value);
