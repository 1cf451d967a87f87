#pragma once
// A view's tile selection. It keeps a quad tree of tile squares rooted at the
// whole world, and every frame marks in it the nodes that the view's master
// and slave cameras see, choosing the level of the frame: nodes close enough
// for their level are marked visible, and below the deepest of them their
// children are marked too far. The tiles of the marked nodes are then
// requested from the view's tile cache and gathered into the render sets that
// the renderers and the cull system read.
//
// Threads. Everything runs on the frame thread. The marking, the queries on
// the tree and the render sets, and the label checks take no lock; m_mutex
// (not re-entrant) guards the render-set map and the walks that request,
// draw, prune, count or map tiles. GetZoomLevel may be read from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "RenderEngine/Camera/KxMapRequested.h"
#include "RenderEngine/Camera/RenderInstruction.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Config/KxTileDataType.h"
#include "RenderEngine/Engine/KxMapDataWait.h"
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"
#include "RenderEngine/Engine/KxMapTileQuadTree.h"
#include "foundation/Math/BoundingBox.h"
#include "foundation/Math/FrustumVisibilityTest.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/QuadCoord.h"
#include "foundation/Math/Vec.h"

class KxMapAnnotationParams;
class KxMapCamera;
class KxMapCameraManager;
class KxMapConf;
class KxMapStyleParamsFactory;
class KxMapTile;
class KxMapTileCache;
class KxMapWorldCopies;
class ViewBehaviorConfig;

class KxMapViewingAlgorithm : public std::enable_shared_from_this<KxMapViewingAlgorithm> {
 public:
  using eCameraVisibility = KxMapTileQuadNode::eCameraVisibility;

  // How completely a subtree can be drawn, at its own or deeper levels, for
  // one criterion.
  enum eCoverage {
    eCoverage_None = 0,
    eCoverage_Partial = 1,
    eCoverage_TooFarOnly = 2,  // only tiles of nodes marked too far
    eCoverage_Full = 3,
  };

  // Whether leaves at a zoom are avoided.
  using SkipLevel = bool (*)(uint32_t zoom);

  // What one camera's walks test nodes against, in global grid coordinates
  // and double precision: built once per camera per frame.
  struct CameraView {
    CameraView(const KxMapCamera& camera, uint32_t baseTileSize);

    Kx::math::FrustumVisibilityTest<double> frustumTest;
    Kx::math::Point3d eye;
    Kx::math::Vec3d direction;  // unit length
    // The eye distance at which the level-0 tile shows at its natural size.
    double idealDistance;
  };

  // The most nodes one walk opens (goes on into their four children),
  // whatever the camera: a camera whose frustum takes in the world at the
  // finest level would otherwise create nodes without limit. A walk thus
  // marks at most four times as many nodes.
  static constexpr uint32_t kMaxNodesPerWalk = 4096;

  // One mark a walk set, or one node it created, in walk order. From the
  // same tree the same records leave the same marks.
  struct MarkRecord {
    static constexpr uint32_t kCreated = 0xFFFFFFFFu;
    const KxMapTileQuadNode* node;
    uint32_t what;  // the mark and the camera that set it, or kCreated
    bool operator==(const MarkRecord& other) const { return node == other.node && what == other.what; }
  };

  // What stays fixed during one walk of the tree, and the nodes it may still
  // open. Once they are spent, every further node the walk reaches is marked
  // too far, so the rest of the view is drawn from coarser tiles.
  struct Walk {
    eCameraVisibility camera;
    const CameraView& view;
    uint32_t targetLevel;
    uint32_t baseTileSize;
    bool terrain;  // boxes reach over the cached tiles' elevations
    const KxMapTileCache& cache;
    mutable uint32_t nodesLeft = kMaxNodesPerWalk;
    mutable bool bounded = false;  // a node was marked too far for want of nodes
    std::vector<MarkRecord>* marks = nullptr;  // where the walk records what it does, if anywhere
  };

  // The construction keys ("view.cache.*" and "view.odd_zoom_levels_only")
  // read their built-in values, with a warning, when the configuration lacks
  // them. The skip test is fixed here: later changes of its key do not apply.
  static std::shared_ptr<KxMapViewingAlgorithm> Create(const std::shared_ptr<KxMapTileCache>& tileCache,
                                                       const std::shared_ptr<KxMapConf>& viewConf,
                                                       uint32_t baseTileSize);
  KxMapViewingAlgorithm(const std::shared_ptr<KxMapTileCache>& tileCache, const std::shared_ptr<KxMapConf>& viewConf,
                        uint32_t baseTileSize);
  // Withdraws its claims on the tiles' flat labels, which the other views
  // of the cache then build for their own zoom.
  ~KxMapViewingAlgorithm();
  KxMapViewingAlgorithm(const KxMapViewingAlgorithm&) = delete;
  KxMapViewingAlgorithm& operator=(const KxMapViewingAlgorithm&) = delete;

  // The frame step, after the camera manager's update: clears the last
  // frame's marks and render sets (keeping the held label set), notes
  // animation and zoom changes, and marks what the cameras see. dt is the
  // host's time since the last frame, in seconds: the waits after a zoom
  // change or an animation count it, not frames.
  void InitForFrame(const std::shared_ptr<KxMapCameraManager>& cameras,
                    const std::shared_ptr<KxMapStyleParamsFactory>& styles, eKxMapLoadedCriteria loaded,
                    const std::vector<eKxMapLoadedCriteria>& renderCriteria, ViewShowConfigMask showMask,
                    const ViewBehaviorConfig& behaviour, uint64_t frame, double dt);

  // Settings that count frames ("text.flat_label_rebuild_frame_delay")
  // count frames of 1/60 s: a wait of that many frames at 60 frames a
  // second lasts as long at any rate. Whether `seconds` has reached them.
  static constexpr double kSettingFramesPerSecond = 60.0;
  static bool Waited(double seconds, double settingFrames);

  // Marking for both cameras, master first, with the walk of the frame: the
  // fixed-level walk in a 2D follow-vehicle view at a steady zoom or when
  // automatic level selection is off, else the automatic walk. The sum of
  // the two cameras' results.
  uint32_t MarkVisible(const std::shared_ptr<KxMapCameraManager>& cameras, bool terrain,
                       const ViewBehaviorConfig& behaviour);
  // Marking for the master (1) or slave (2) camera: the automatic walk's
  // visible-node count, or 1 when the fixed walk marked something. Sets the
  // frame's level.
  uint32_t MarkVisible(const std::shared_ptr<KxMapCameraManager>& cameras, eCameraVisibility camera, bool terrain,
                       bool fixedLevel, const ViewBehaviorConfig& behaviour);

  // The automatic walk: descends while nodes are in range (down to the
  // target level and not too far for their level); whether the node was
  // seen, and the count of visible inner nodes.
  static std::pair<bool, uint32_t> MarkVisible(const Walk& walk, const KxMapTileQuadTree& node, SkipLevel skipLevel);
  // The fixed-level walk: descends to the target level everywhere, each path
  // crossing at most `budget` levels whose nodes are too far; whether the
  // node was seen.
  static bool MarkVisibleToLevel(const Walk& walk, const KxMapTileQuadTree& node, uint32_t budget);

  // The level at which tiles of a zoom show at their natural size at this
  // eye-distance factor and ideal distance, from 0 to the maximum zoom.
  static uint32_t CalcLevel(float zoom, float distance, uint32_t baseTileSize, double idealDistance);
  // The maximum zoom minus the zoom, to the nearest level with halves going
  // down; 0 where that would be negative (or the zoom is not a number). It
  // exceeds the maximum zoom for a negative zoom.
  static uint32_t RawLevel(float zoom, uint32_t baseTileSize);
  // Whether the box lies at least its diagonal plus threshold beyond the eye
  // along the view direction (a unit vector).
  static bool IsTooFar(Kx::math::BoundingBox<double> box, const Kx::math::Point3d& eye,
                       const Kx::math::Vec3d& direction, double threshold);
  // The node's flat box, or with terrain the box over the heights its
  // parent's heightmap spans (HeightsAbove), in global units at the node's
  // latitude as the terrain is drawn; flat while none is known. The walks
  // decide by it, so what they mark follows from the camera and the data
  // set: every visible node's heightmap is asked for (RequestTiles), and
  // the frame that has them all decides as any other that has them.
  static Kx::math::BoundingBox<double> GetTileBoundingBox(const KxMapTileCache& cache, const KxMapTileQuadTree& node,
                                                          uint32_t baseTileSize, bool terrain);
  // The lowest and highest heights, in metres, of the nearest tile above q
  // whose heightmap has loaded; a parent's span the heights of its quarters
  // as well as a heightmap of its level can. Empty when none is known.
  static std::optional<std::pair<float, float>> HeightsAbove(const KxMapTileCache& cache, Kx::math::QuadCoord q);

  // Clears every mark of the tree.
  void Reset();
  // Clears the marks from node down, stopping at unmarked nodes: every marked
  // node's parent is marked.
  static void ResetVisible(const KxMapTileQuadTree& node);

  // The node of q is marked, visible or too far.
  bool IsVisible(const Kx::math::QuadCoord& q) const;
  // The node of q, or an empty pointer when the tree does not reach it.
  KxMapTileQuadTree FindNode(const Kx::math::QuadCoord& q) const;
  static bool IsMarkedVisible(const KxMapTileQuadTree& node);
  static bool IsMarkedTooFar(const KxMapTileQuadTree& node);
  // A node with a child marked too far: a deepest visible node of the tree.
  static bool IsLeaf(const KxMapTileQuadTree& node);
  // A node marked visible none of whose quarters the camera sees, or whose
  // seen quarters see nothing below them in turn: its box passed the
  // frustum test, which errs towards seen near the frustum's corners, but
  // nothing of it shows.
  static bool SeesNothingBelow(const KxMapTileQuadTree& node);
  // The zoom of the level the last frame chose; 0 while that level lies
  // beyond the maximum zoom.
  uint32_t GetZoomLevel() const;
  // Where the eye stands, in global units, or none without terrain: the
  // frame's requests ask for the heightmap of the tile under it at the
  // view's level, which the view then wants as it wants its visible tiles.
  // Frame thread, before the frame step.
  void SetEyePlace(const std::optional<Kx::math::Point3<double>>& place) { m_eyePlace = place; }
  // The tile under the eye that the view asks for, once its heightmap has
  // loaded; none while it has not, or where place lies outside it. The
  // ground the eye keeps clear of is read there, so that at rest it follows
  // from the camera and the data set, never from what the cache held.
  std::shared_ptr<KxMapTile> EyeGroundTile(const Kx::math::Point3<double>& place) const;
  // Whether a frame has chosen that level yet: not before a view's first
  // walk. Frame thread.
  bool ZoomLevelChosen() const { return m_levelChosen; }

  // ---- Render sets ----

  // The walks that fill one criterion's render set.
  enum class Strategy { None, Coverage, Ideal, CoverageThenIdeal, OneLevel };

  // What the walks of one criterion learnt about a node.
  struct NodeFacts {
    std::optional<std::shared_ptr<KxMapTile>> loaded;  // IsLoaded, empty until asked
    std::optional<eCoverage> coverage;
    std::optional<bool> childrenForRender;
  };

  // What stays fixed while one criterion's render set is built, and what
  // its walks learnt: the walks ask about a node once per level above it, so
  // they remember the answers rather than search the tile cache each time.
  struct SetWalk {
    const KxMapTileCache& cache;
    const std::shared_ptr<KxMapCameraManager>& cameras;
    eKxMapLoadedCriteria criterion;
    uint64_t frame;  // stamped on the tiles drawn
    KxMapRenderSetMap& renderSets;
    const KxMapWorldCopies& copies;  // where the master camera sees a tile
    KxMapRenderOrder order;          // the master camera's
    uint32_t baseTileSize;
    bool terrain;
    bool standIns;  // "view.preload_parent_tiles": coarser tiles stand in where a source has no data
    mutable std::unordered_map<const KxMapTileQuadNode*, NodeFacts> facts;
  };

  // Builds the render set of one criterion with the tile-filling strategy
  // of the frame: which walks run depends on the criterion, terrain, the
  // render behaviour and, for zooming coverage, how long ago the zoom last
  // changed or the camera last animated.
  void AddToRenderSet(const KxMapTileCache& cache, const std::shared_ptr<KxMapCameraManager>& cameras,
                      eKxMapLoadedCriteria criterion, const ViewBehaviorConfig& behaviour, bool terrain);
  // The coverage walk: a visible node whose children are only partly
  // drawable draws its own tile in their place (unless fixedLevel), and a
  // node with nothing drawable below falls back to the too-far search.
  // Whether it added a tile.
  static bool AddToRenderSet(const SetWalk& walk, const KxMapTileQuadTree& node, bool fixedLevel);
  // The ideal walk: the drawable tiles of the visible tree's leaves, or of
  // their too-far children in place of a leaf that is not drawable. A
  // coarser tile only with stand-ins, and only for a leaf whose source has
  // no data there: its nearest drawable ancestor (`standIn` for the nodes
  // below `node`), never one that stands in for a leaf still loading.
  // Whether it added a tile.
  static bool AddIdealToRenderSet(const SetWalk& walk, const KxMapTileQuadTree& node,
                                  const KxMapTileQuadTree& standIn = nullptr);
  // The one-level walk: the cached tiles (drawable or not) of the level each
  // camera's biased zoom names, or of the maximum zoom.
  static bool AddOneLevelToRenderSet(const SetWalk& walk, const KxMapTileQuadTree& node, uint32_t baseTileSize);
  // The too-far search: the coarsest drawable cached tiles at or below
  // node that the view shows, each drawn for the master camera.
  static bool AddToRenderSetTooFar(const SetWalk& walk, const KxMapTileQuadTree& node);
  // Appends the instruction to the tile's entry of the criterion's set,
  // creating set (in `order`) and entry as needed, and stamps the tile as
  // drawn in frame (route tiles keep their stamp).
  static void AddInstructionToRenderSet(const std::shared_ptr<KxMapTile>& tile, uint64_t frame,
                                        eKxMapLoadedCriteria criterion, const RenderInstruction& instruction,
                                        KxMapRenderSetMap& renderSets, const KxMapRenderOrder& order);
  // Adds the node's tile with one instruction for each place the view sees
  // it: the master camera's view matrix of the tile at its own place or at
  // a copy of it whole world widths away (KxMapWorldCopies), so a tile both
  // cameras see shows beside each, and a view wider than the world shows it
  // once per copy on screen. With `overlay` a tile the set already holds
  // keeps its entry unchanged.
  static void AddSeenToRenderSet(const SetWalk& walk, const KxMapTileQuadTree& node,
                                 const std::shared_ptr<KxMapTile>& tile, bool overlay);
  // The node's cached tile when it is drawable for the criterion (Drawable).
  static std::shared_ptr<KxMapTile> IsLoaded(const SetWalk& walk, const KxMapTileQuadTree& node);
  // Whether the walks draw the tile for the criterion: it is renderable,
  // and with stand-ins its sources had the data the criterion draws. A tile
  // its sources have none for gives way to a coarser one, which the
  // tile-filling strategies draw in its place as they draw a parent in
  // place of a tile not loaded yet.
  static bool Drawable(const KxMapTile& tile, eKxMapLoadedCriteria criterion, bool standIns);
  // With stand-ins, the tile's sources have none of the data the criterion
  // draws (NoData).
  static bool GivesWay(const KxMapTile& tile, eKxMapLoadedCriteria criterion, bool standIns);
  // The tile's sources answered that they have no data for it of what the
  // criterion draws: vector data for roads and areas, the imagery for a
  // raster kind, and for terrain its heightmap or the imagery draped over
  // it (a coarser tile with both stands in for both). Other criteria have
  // no stand-ins.
  static bool NoData(const KxMapTile& tile, eKxMapLoadedCriteria criterion);
  // NoData for some kind of the view's loaded criteria that has stand-ins:
  // its parent is asked for in turn.
  static bool NoDataOfAKind(const KxMapTile& tile, eKxMapLoadedCriteria loaded);
  // How completely the subtree can be drawn; unmarked nodes (outside the
  // view) count as full, since nothing is needed there.
  static eCoverage GetCoverage(const SetWalk& walk, const KxMapTileQuadTree& node);
  // Some visible descendant of a visible node has a drawable tile.
  static bool HasChildrenForRender(const SetWalk& walk, const KxMapTileQuadTree& node);

  // A copy of the frame's render sets by criterion; the sets are shared.
  KxMapRenderSetMap GetRenderSetMap() const;
  // The tile of q in the criterion's render set; empty when none. Frame
  // thread.
  std::shared_ptr<KxMapTile> RenderableTileAtQC(eKxMapLoadedCriteria criterion, const Kx::math::QuadCoord& q) const;
  // The most detailed tile of the criterion's render set under the global
  // point, from zoom 0 up to zoom 15; empty when none, and for a point
  // outside the grid. With `ground`, only a tile that draws ground there
  // (KxMapTile::HasHeights). Frame thread.
  enum class Tiles { Any, Ground };
  std::shared_ptr<KxMapTile> RenderableTileAtPoint(eKxMapLoadedCriteria criterion,
                                                   const Kx::math::Point3<double>& global,
                                                   Tiles tiles = Tiles::Any) const;
  // The height, in global units, of the ground the criterion's render set
  // draws nearest to the global point (of any copy of the world): at the
  // point where a tile there draws ground, else at the nearest point of the
  // nearest tile that does; empty when none does. It follows from what the
  // view draws now, never from what an earlier frame drew. Frame thread.
  std::optional<double> NearestDrawnGround(eKxMapLoadedCriteria criterion,
                                           const Kx::math::Point3<double>& global) const;
  // The tile of the criterion's render set at the nearest level above q
  // whose tile covers q's square; empty when none. Frame thread.
  std::shared_ptr<KxMapTile> CoarserTileAtQC(eKxMapLoadedCriteria criterion, const Kx::math::QuadCoord& q) const;
  // The most detailed cached tile drawable for the criterion under the
  // global point, from `zoom` up to zoom 15: what a frame that shows the
  // point at that zoom draws there, drawn already or not; with `ground`,
  // empty when that tile draws no ground. Frame thread.
  std::shared_ptr<KxMapTile> DrawableTileAtPoint(eKxMapLoadedCriteria criterion, const Kx::math::Point3<double>& global,
                                                 uint32_t zoom, Tiles tiles = Tiles::Any) const;

  // ---- Tile requests ----

  // Requests the tiles of the visible tree's leaves, and with preloadParents
  // their parents after them, and the parents of those their sources have
  // no data for (NoDataOfAKind), up to one they have or the root; keeps the
  // pass's flags.
  void RequestTiles(const std::shared_ptr<KxMapStyleParamsFactory>& styles, ViewShowConfigMask mask,
                    eKxMapLoadedCriteria loaded, bool preloadParents);
  // The pass below node: whether node's parent is wanted with
  // preloadParents (node is a leaf, or a parent asked for whose sources
  // have no data for it, so that the next coarser tile stands in), and
  // what was requested. Over terrain every other visible node's heightmap
  // is asked for, below a leaf too (belowLeaf).
  std::pair<bool, KxMapRequested> RequestTiles(const KxMapTileQuadTree& node,
                                               const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                               eKxMapLoadedCriteria loaded, ViewShowConfigMask mask,
                                               bool preloadParents, bool belowLeaf = false);
  // What a request wants of a tile: everything the view loads, or only its
  // heightmap, which counts for neither optimal set.
  enum class Wanted { Tile, Heights };
  // Creates or refreshes the node's tile: a new tile is requested, a cached
  // one refurbished when it lacks data, requested afresh when it waited
  // longer than the timeout without being drawn, and, for a whole tile, its
  // label rebuilds queued.
  KxMapRequested RequestTile(const KxMapTileQuadTree& node, const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                             eKxMapLoadedCriteria loaded, ViewShowConfigMask mask, Wanted wanted = Wanted::Tile);
  // Every leaf tile of the last pass is drawable as vector data.
  bool HasOptimalTileSet() const { return m_optimalTileSet; }
  // Every leaf tile's traffic of the last pass is drawable.
  bool HasOptimalTrafficHighlightSet() const { return m_optimalTrafficHighlightSet; }
  // Every tile of the last pass has all the data it waits for, or its
  // source has none.
  bool HasSettledTileData() const { return m_tileDataSettled; }
  // Tiles of the last pass whose data failed and waits for a retry, and of
  // those the ones their server refused for good.
  uint32_t FailedTiles() const { return m_failedTiles; }
  uint32_t RefusedTiles() const { return m_refusedTiles; }
  // Tiles of the last pass with data still on its way (in flight, to be
  // asked for, or failed where a retry may mend it), refusals for good that
  // rest in their back-off not counted.
  uint32_t AwaitedTiles() const { return m_awaitedTiles; }
  // A tile of the last pass and what it waited for; one just created, or
  // one the cache could not give, awaits everything.
  struct RequestedTile {
    Kx::math::QuadCoord coord;
    KxMapDataWait wait;
  };
  // The tiles of the last pass, in the order they were requested.
  std::vector<RequestedTile> RequestedTiles() const;

  // ---- Reloads and annotation layers, on every cached tile ----

  // The kind becomes stale (its pending request cancelled), so the next
  // request pass asks for it again while the old content stays drawn.
  void ReloadTileData(eTileDataType type);
  // The kinds whose geometry the view configuration's styles shape (vector,
  // traffic, route, annotation and landmark data) go stale where loaded or
  // on their way, so that they are built again in the current documents.
  void ReloadStyledData();
  void ReloadTileRoute();
  // Clears the traffic icon layers 2, 3 and 4, and traffic goes stale; its
  // next request asks the service, whatever a cache holds.
  void ReloadTraffic();
  // Clears the layers, and makes stale the kinds that carry them: vector
  // data for -1 and 0 (with labels rebuilt), traffic for 2 to 4,
  // annotations from 32 up.
  void ReloadAnnotations(const std::set<eKxMapLayer>& layers);
  void EnableAnnotationLayer(eKxMapLayer layer);
  void DisableAnnotationLayer(eKxMapLayer layer);
  // Drops the layer's icons and their cull objects.
  void ClearAnnotationLayer(eKxMapLayer layer);
  // Gives the dynamic icon textures of the tiles in the tree their new
  // parameters, by annotation id.
  void UpdateTileTextureState(const std::map<unsigned long long, KxMapAnnotationParams>& params);

  // ---- Labels ----

  // Drops the label data of every cached tile, in view or not, releasing
  // their glyphs; their inputs stay, and each tile rebuilds its labels once
  // it is in view.
  void ClearLabelData();
  // Serves one pending rebuild of each label kind.
  void BuildText();
  // Queues a flat-label rebuild, at the label zoom, for each tile of the held
  // label set and then of the vector render set whose labels were built
  // for another zoom; otherZoom lets built labels be rebuilt too.
  void CheckFlatLabelData(bool otherZoom);
  // The zoom flat labels are built for; the lowest float before the first
  // frame.
  float GetLabelZoom() const { return m_labelZoom; }
  // In the last frame the labels followed the view: the held label set was
  // the front set and the label zoom had caught up with the camera's.
  bool LabelsFollowView() const { return m_heldSetFollows && m_labelZoomFollows; }

  // ---- Pruning, reset and counters ----

  // Drops the subtrees of unmarked nodes that hold no cached tile, then
  // prunes the tile cache by the "view.cache.*" settings.
  void PruneTree();
  // Buries every cached tile and starts a bare tree; the frame's render
  // sets stay.
  void Clear();
  uint32_t NodeCount() const;
  uint32_t TilesTotal() const;
  uint32_t BytesTotal() const;

  // Call f with every cached tile in coordinate order, or every node of the
  // tree parents first, under the lock: f must not call back into this
  // object.
  void mapTiles(const std::function<void(std::shared_ptr<KxMapTile>)>& f) const;
  void mapQuadTree(const std::function<void(KxMapTileQuadTree)>& f) const;

 private:
  // The levels one camera calls for in a frame.
  struct Levels {
    uint32_t ideal;
    uint32_t biased;  // ideal, made finer by the level-of-detail bias
    uint32_t raw;     // straight from the biased zoom, for the fixed walk
  };

  // The ideal, biased and raw levels of a camera; logs them when the ideal
  // or biased level differs from the last ones logged.
  static Levels ChooseLevels(const KxMapCamera& camera, double idealDistance, uint32_t baseTileSize,
                             const ViewBehaviorConfig& behaviour);
  static uint32_t MaxZoom(uint32_t baseTileSize);

  // Entry 0x400 takes the front criterion's set once the zoom has been
  // steady for the rebuild delay, or when it holds none.
  void UpdateHeldLabelSet(eKxMapLoadedCriteria front, const ViewBehaviorConfig& behaviour);
  // Moves the label zoom after the camera's, then checks the flat labels in
  // a view close enough to straight down.
  void UpdateLabelZoom(const KxMapCamera& master, const ViewBehaviorConfig& behaviour, double dt);
  // Claims the label zoom for the tile's flat labels (KxMapTile::
  // ClaimFlatLabelZoom) and, when they should be rebuilt for the zoom the
  // claims give, queues that rebuild.
  void CheckFlatLabelData(const std::shared_ptr<KxMapTile>& tile, bool otherZoom);
  // The tiles whose flat labels this view claims a zoom for.
  using FlatLabelClaims = std::map<const KxMapTile*, std::weak_ptr<KxMapTile>>;
  // Withdraws the claims on the tiles not kept, and keeps those.
  void WithdrawFlatLabelClaims(FlatLabelClaims kept);

  // One cached tile's part of the reloads above.
  void ReloadTileDataM(eTileDataType type, const std::shared_ptr<KxMapTile>& tile);
  void ReloadTileAnnotationsM(const std::set<eKxMapLayer>& layers, const std::shared_ptr<KxMapTile>& tile);
  // The kinds (bits, 1 << kind) whose answer a cache replaced with a newer
  // one are asked for again, as the host's reload of each asks.
  void ReloadReplacedM(uint32_t kinds, const std::shared_ptr<KxMapTile>& tile);
  void PruneNonVisible(const KxMapTileQuadTree& node);
  bool ChildrenRenderable(const KxMapTileQuadTree& node) const;

  // The children of a node, in the order every walk takes them.
  static const Kx::math::eQuadrant kQuadrants[4];

  // The walks of the frame for one criterion.
  Strategy StrategyFor(eKxMapLoadedCriteria criterion, const ViewBehaviorConfig& behaviour, bool terrain) const;

  // Marks the node and notes the mark in the walk's records.
  static void Mark(const Walk& walk, const KxMapTileQuadTree& node, KxMapTileQuadNode::eVisibility mark);
  // The child, made (and noted) when it is missing.
  static const KxMapTileQuadTree& Branch(const Walk& walk, const KxMapTileQuadTree& node,
                                         Kx::math::eQuadrant quadrant);

  // A still frame keeps the render sets of the last one. Whether everything
  // they were built from is as it was then: the cameras, the criteria, the
  // marks and the tree they were set in, the level the frame keeps to, and
  // every cached tile with what it can draw and, with stand-ins, whether it
  // gives way. Terrain views always build afresh. Notes this frame's inputs
  // for the next.
  bool InputsUnchanged(const KxMapCameraManager& cameras, const std::vector<eKxMapLoadedCriteria>& renderCriteria,
                       bool terrain, bool standIns);
  // Takes the kept set of a criterion into the frame, its tiles stamped as
  // drawn in this frame as a build would (route tiles keep their stamp).
  void KeepRenderSet(eKxMapLoadedCriteria criterion, const std::shared_ptr<KxMapRenderSet>& set);

  // A render set of the last frame, with the strategy that built it.
  struct KeptSet {
    eKxMapLoadedCriteria criterion;
    Strategy strategy;
    std::shared_ptr<KxMapRenderSet> set;  // empty when the walks added no tile
  };
  // What a still frame compares, this frame's and the last one's: the
  // cameras' numbers and the criteria; each cached tile with one bit per
  // criterion it can draw, and bit 32 when it gives way to a coarser tile.
  struct SetInputs {
    std::vector<double> cameras;
    std::vector<MarkRecord> marks;
    std::vector<std::pair<const KxMapTile*, uint64_t>> tiles;
    uint64_t treeGeneration = 0;
    std::optional<uint32_t> fixedLevel;
  };

  KxMapRenderSetMap m_renderSets;
  uint64_t m_frame = 0;
  // Seconds since the master camera's zoom last changed, and for which the
  // label zoom has stood off the camera's by more than the tolerance.
  double m_secondsSinceZoomChange = 0.0;
  double m_labelZoomSeconds = 0.0;
  mutable std::mutex m_mutex;
  const uint32_t m_baseTileSize;
  KxMapTileQuadTree m_root;
  std::optional<uint32_t> m_fixedLevel;
  float m_lastZoom = 0.0f;
  float m_labelZoom;  // the zoom flat labels are built for; lowest float while unset
  bool m_zooming = false;
  double m_secondsSinceAnimating = 0.0;  // since the camera manager last animated
  // Atomic: host threads read the view's zoom level through it.
  std::atomic<uint32_t> m_level{0};
  bool m_levelChosen = false;
  bool m_nodeBoundLogged = false;  // the walk's bound is reported once
  KxMapConfHandle<double> m_pruningSpeed;
  KxMapConfHandle<double> m_capacityBytes;
  KxMapConfHandle<double> m_capacityTiles;
  KxMapConfHandle<double> m_timeout;
  KxMapConfHandle<double> m_minFrames;
  bool m_optimalTileSet = false;
  bool m_optimalTrafficHighlightSet = false;
  bool m_tileDataSettled = false;
  uint32_t m_failedTiles = 0;
  uint32_t m_refusedTiles = 0;
  uint32_t m_awaitedTiles = 0;
  std::vector<RequestedTile> m_requestedTiles;
  std::optional<Kx::math::Point3<double>> m_eyePlace;
  // The tile under m_eyePlace at the view's level that the last frame asked
  // for.
  std::optional<Kx::math::QuadCoord> m_eyeGround;
  bool m_heldSetFollows = false;
  bool m_labelZoomFollows = false;
  FlatLabelClaims m_flatLabelClaims;
  std::shared_ptr<KxMapTileCache> m_tileCache;
  SkipLevel m_skipLevel;
  // Changes whenever pruning or a reset drops nodes; the walks note the
  // nodes they make.
  uint64_t m_treeGeneration = 0;
  SetInputs m_inputs;
  SetInputs m_lastInputs;
  std::vector<KeptSet> m_keptSets;
  std::vector<KeptSet> m_nextKeptSets;
};

// Combines the coverages of sibling subtrees: full only with full, none only
// with none, too far only with none or too far only; partial otherwise.
KxMapViewingAlgorithm::eCoverage operator+(KxMapViewingAlgorithm::eCoverage a, KxMapViewingAlgorithm::eCoverage b);
