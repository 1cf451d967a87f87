/*
 * Decides, frame by frame, which map tiles a view needs and at which level. InitForFrame drives
 * it: it clears the last frame's marks, walks a quadtree from the root against the master and then
 * the slave camera, requests tiles, and builds or keeps one render set per criterion. The walk is
 * either automatic, where distance picks the level for each part of the view, or fixed to one
 * level. Both leave their result as marks on the nodes, and a node with a child marked too far is
 * a leaf. They also log each mark in a journal among the frame's inputs.
 */
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/ViewBehaviorConfig.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Config/KxMapViewConfReader.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Matrix.h"
#include "foundation/Math/Saturate.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::Foundation::Topic;
using Kx::math::Matrixd;
using Kx::math::Point3d;
using Kx::math::QuadCoord;
using Kx::math::Vec3d;

KX_LOG_INIT();
namespace {

Topic s_topic("KxMapViewingAlgorithm");
Topic s_wrapTopic("KxMapCameraWrapping");
// Registered here for the canvas, the cull system and cache pruning, so the
// host can list and set them before those run.
Topic s_canvasTopic("KxMapCanvas");
Topic s_canvasViewTopic("KxMapViewingAlgorithmXKxMapCanvas");
Topic s_cullListTopic("CullObjectVisibityList");
Topic s_debugVisibleTopic("KxMapViewingAlgorithmDebugVisibleXKxMapCanvas");
Topic s_pruningTopic("CachePruning");

// The levels last logged, shared by every view and both cameras so that the
// line appears only when the choice changes.
std::atomic<uint32_t> s_loggedIdeal{0};
std::atomic<uint32_t> s_loggedBiased{0};

bool NeverSkip(uint32_t) { return false; }
// With this rule zoom 4 is passed over and zoom 5 may hold leaves.
bool SkipEvenZoom(uint32_t zoom) { return zoom % 2 == 0; }

// The ideal distance of a level: the level-0 one halved per level.
double LevelDistance(double idealDistance, uint32_t level) {
  // An ideal distance of 800 at level 0 gives 100 at level 3.
  return std::ldexp(idealDistance, -static_cast<int>(level));
}

// Takes one of the nodes the walk may open; false when none is left.
bool OpenNode(const KxMapViewingAlgorithm::Walk& walk) {
  // The walk is shared as const through the recursion, yet it counts down here. The bounded flag
  // tells the caller afterwards that some part was cut short.
  if (walk.nodesLeft == 0) {
    walk.bounded = true;
    return false;
  }
  --walk.nodesLeft;
  return true;
}

// The camera's matrices work relative to its origin, so global coordinates are moved there first.
Matrixd ToOrigin(const KxMapCamera& camera) {
  const Point3d& origin = camera.GetOrigin().Raw();
  return Matrixd::buildTranslate(Vec3d(-origin[0], -origin[1], -origin[2]));
}

// The product applies from right to left: global to origin, to eye, to clip space. It is taken in
// double, since float would lose the small offsets of fine tiles in large global coordinates.
Kx::math::FrustumVisibilityTest<double> TileFrustum(const KxMapCamera& camera) {
  return Kx::math::FrustumVisibilityTest<double>(Kx::math::toDouble(*camera.GetTileProjectionMatrixPtr()) *
                                                 Kx::math::toDouble(camera.GetCameraMatrix()) * ToOrigin(camera));
}

// Eye space to global grid space.
Matrixd EyeToGlobal(const KxMapCamera& camera) {
  // The inverse of the product above without its projection, so the two factors stand in the
  // opposite order.
  return invert<double>(ToOrigin(camera)) * Kx::math::toDouble(camera.GetInverseCameraMatrix());
}

}  // namespace

// Every walk takes the children in this order, so an equal view appends equal marks in the same
// sequence, and the same nodes are opened first when the walk's allowance runs short.
const Kx::math::eQuadrant KxMapViewingAlgorithm::kQuadrants[4] = {Kx::math::SouthWest, Kx::math::SouthEast,
                                                                  Kx::math::NorthWest, Kx::math::NorthEast};

// A negative maximum becomes 0, which leaves the root as the only level.
uint32_t KxMapViewingAlgorithm::MaxZoom(uint32_t baseTileSize) {
  const int maxZoom = KxMapTileId::GetMaxZoom(baseTileSize);
  return maxZoom > 0 ? static_cast<uint32_t>(maxZoom) : 0u;
}

KxMapViewingAlgorithm::CameraView::CameraView(const KxMapCamera& camera, uint32_t baseTileSize)
    : frustumTest(TileFrustum(camera)), idealDistance(camera.GetIdealDistance(baseTileSize)) {
  // The eye is a point and takes the translation; the view direction, down the negative z axis, is
  // a vector and does not. It is normalized because IsTooFar reads its dot product as a distance
  // in global units.
  const Matrixd eyeToGlobal = EyeToGlobal(camera);
  eye = Kx::math::transform(eyeToGlobal, Point3d(0.0, 0.0, 0.0));
  direction = Kx::math::normalize(Kx::math::transform(eyeToGlobal, Vec3d(0.0, 0.0, -1.0)));
}

std::shared_ptr<KxMapViewingAlgorithm> KxMapViewingAlgorithm::Create(const std::shared_ptr<KxMapTileCache>& tileCache,
                                                                     const std::shared_ptr<KxMapConf>& viewConf,
                                                                     uint32_t baseTileSize) {
  auto algorithm = std::make_shared<KxMapViewingAlgorithm>(tileCache, viewConf, baseTileSize);
  // The views of one cache keep each other's tiles. The tree is read
  // without its lock: pruning runs on the rendering thread, the only one
  // that changes a tree, and holds the pruning view's lock already.
  std::weak_ptr<const KxMapViewingAlgorithm> viewer = algorithm;
  if (tileCache) tileCache->AddViewer(algorithm, [viewer](const QuadCoord& qc) {
    const std::shared_ptr<const KxMapViewingAlgorithm> wanting = viewer.lock();
    return wanting && (IsMarkedVisible(wanting->FindNode(qc)) || wanting->m_eyeGround == qc);
  });
  return algorithm;
}

KxMapViewingAlgorithm::KxMapViewingAlgorithm(const std::shared_ptr<KxMapTileCache>& tileCache,
                                             const std::shared_ptr<KxMapConf>& viewConf, uint32_t baseTileSize)
    : m_baseTileSize(baseTileSize),
      m_root(std::make_shared<KxMapTileQuadNode>()),
      m_labelZoom(-FLT_MAX),
      m_tileCache(tileCache) {
  // The root made above stays for the life of the view, so walks and lookups always have a start.
  const KxMapViewConfReader read(viewConf, s_topic);
  m_pruningSpeed = read.Live<double>("view.cache.pruning_speed");
  m_capacityBytes = read.Live<double>("view.cache.capacity_bytes");
  m_capacityTiles = read.Live<double>("view.cache.capacity_tiles");
  m_timeout = read.Live<double>("view.cache.timeout");
  m_minFrames = read.Live<double>("view.cache.min_frames");
  // The rule is picked once here; only the automatic walk uses it, the fixed one goes through
  // every level.
  m_skipLevel = read.Once<bool>("view.odd_zoom_levels_only") ? SkipEvenZoom : NeverSkip;
}

KxMapViewingAlgorithm::~KxMapViewingAlgorithm() { WithdrawFlatLabelClaims({}); }

void KxMapViewingAlgorithm::InitForFrame(const std::shared_ptr<KxMapCameraManager>& cameras,
                                         const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                         eKxMapLoadedCriteria loaded,
                                         const std::vector<eKxMapLoadedCriteria>& renderCriteria,
                                         ViewShowConfigMask showMask, const ViewBehaviorConfig& behaviour,
                                         uint64_t frame, double dt) {
  m_frame = frame;
  // Time going back or not a number counts as none.
  if (!(dt > 0.0) || !std::isfinite(dt)) dt = 0.0;
  {
    // The held label set outlives the frame; every other set is rebuilt.
    std::lock_guard<std::mutex> lock(m_mutex);
    // The index operator creates the entry when it is absent, so after this block the key exists
    // even if its set is null. Whoever looks it up has to check the pointer too.
    std::shared_ptr<KxMapRenderSet> held = m_renderSets[eKxMapLoadedCriteria_VectorData];
    m_renderSets.clear();
    m_renderSets[eKxMapLoadedCriteria_VectorData] = std::move(held);
  }
  // Called outside the block above because it takes the same mutex, which is not recursive.
  Reset();

  m_secondsSinceAnimating = cameras->IsAnimating() ? 0.0 : m_secondsSinceAnimating + dt;
  const float zoom = cameras->GetMasterCamera().GetZoom();
  // Compared exactly, so the smallest change counts as zooming. This has to be settled before
  // MarkVisible, which picks the fixed walk by it.
  m_zooming = zoom != m_lastZoom;
  m_lastZoom = zoom;
  m_secondsSinceZoomChange = m_zooming ? 0.0 : m_secondsSinceZoomChange + dt;

  const bool terrain = (loaded & eKxMapLoadedCriteria_Terrain) != 0;
  // Runs after the reset, or nodes that have left the view would keep the last frame's marks.
  const uint32_t count = MarkVisible(cameras, terrain, behaviour);
  KX_LOG(s_wrapTopic, LogLevel_Info) << "Camera visible node count: " << count;

  RequestTiles(styles, showMask, loaded, behaviour.m_preloadParentTiles.Get());
  // A still frame keeps the sets of the last one rather than build the same
  // again. Nothing is drawable before some tile exists.
  const bool unchanged = InputsUnchanged(*cameras, renderCriteria, terrain, behaviour.m_preloadParentTiles.Get());
  m_nextKeptSets.clear();
  if (m_tileCache->TilesTotal() > 0) {
    for (eKxMapLoadedCriteria criterion : renderCriteria) {
      const Strategy strategy = StrategyFor(criterion, behaviour, terrain);
      // The strategy has to match as well: the same criterion under a changed behaviour or terrain
      // setting may call for a different set.
      const auto kept = std::find_if(m_keptSets.begin(), m_keptSets.end(), [criterion, strategy](const KeptSet& k) {
        return k.criterion == criterion && k.strategy == strategy;
      });
      if (unchanged && kept != m_keptSets.end()) {
        KeepRenderSet(criterion, kept->set);
      } else {
        AddToRenderSet(*m_tileCache, cameras, criterion, behaviour, terrain);
      }
      // Looked up with find so that a criterion without a set gets no empty entry; it is noted as
      // null instead.
      const auto built = m_renderSets.find(criterion);
      m_nextKeptSets.push_back({criterion, strategy, built == m_renderSets.end() ? nullptr : built->second});
    }
  }
  // The lists trade places and keep their storage. Criteria no longer asked for drop out here, and
  // with no tile in the cache the list ends up empty, so the next frame builds its sets anew.
  m_keptSets.swap(m_nextKeptSets);
  // The first criterion alone steers the held label set, so the order of the caller's list
  // matters.
  if (!renderCriteria.empty()) UpdateHeldLabelSet(renderCriteria.front(), behaviour);
  else m_heldSetFollows = true;
  UpdateLabelZoom(cameras->GetMasterCamera(), behaviour, dt);
}

// Settings count frames, the view counts seconds. At 60 setting frames a second, 0.5 s satisfies a
// setting of 30. The tolerance is a millionth of a frame, and a setting that is not a number is
// never reached.
bool KxMapViewingAlgorithm::Waited(double seconds, double settingFrames) {
  // Frames of 1/60 s added up in floating point fall short by a rounding.
  return seconds * kSettingFramesPerSecond + 1e-6 >= settingFrames;
}

// Clears the journal once, then lets both cameras append to it. A steady 2D follow uses one level
// for the whole view, but as soon as the zoom changes the automatic walk takes over, unless
// automatic selection is disabled.
uint32_t KxMapViewingAlgorithm::MarkVisible(const std::shared_ptr<KxMapCameraManager>& cameras, bool terrain,
                                            const ViewBehaviorConfig& behaviour) {
  m_inputs.marks.clear();
  const bool steady2DFollow = !m_zooming && cameras->RenderingMode2D() &&
                              cameras->GetInteractionMode() == IKxMapEngine::eInteractionMode_FollowVehicle;
  const bool fixedLevel = steady2DFollow || behaviour.m_disableAutoTileLevelSelection.Get();
  const uint32_t master =
      MarkVisible(cameras, KxMapTileQuadNode::eCameraVisibility_Master, terrain, fixedLevel, behaviour);
  return master + MarkVisible(cameras, KxMapTileQuadNode::eCameraVisibility_Slave, terrain, fixedLevel, behaviour);
}

// Runs one camera's walk and returns its count of nodes. The count differs by walk: the automatic
// one adds up opened nodes, the fixed one gives 1 if the camera sees anything and 0 if not.
uint32_t KxMapViewingAlgorithm::MarkVisible(const std::shared_ptr<KxMapCameraManager>& cameras,
                                            eCameraVisibility camera, bool terrain, bool fixedLevel,
                                            const ViewBehaviorConfig& behaviour) {
  assert(camera != KxMapTileQuadNode::eCameraVisibility_None);
  const KxMapCamera& used = GetUsedCamera(cameras, camera);
  const CameraView view(used, m_baseTileSize);
  const Levels levels = ChooseLevels(used, view.idealDistance, m_baseTileSize, behaviour);

  // Without automatic selection the fixed walk goes straight by the zoom.
  const bool raw = fixedLevel && behaviour.m_disableAutoTileLevelSelection.Get();
  // A fixed walk for a steady follow still uses the biased level; only disabled selection uses the
  // raw one.
  const uint32_t level = raw ? levels.raw : levels.biased;
  Walk walk{camera, view, level, m_baseTileSize, terrain, *m_tileCache};
  walk.marks = &m_inputs.marks;
  uint32_t result = 0;
  if (fixedLevel) {
    m_fixedLevel = level;
    // A negative or non-numeric budget from a host document marks nothing,
    // as 0 does.
    const uint32_t budget = KxMapStyleParamsUtil::TruncateToUnsigned(behaviour.m_levelsPastIdealParam.Get());
    result = MarkVisibleToLevel(walk, m_root, budget) ? 1 : 0;
  } else {
    result = MarkVisible(walk, m_root, m_skipLevel).second;
    m_fixedLevel.reset();
  }
  // Both cameras write these, and the slave's walk runs second, so its level is the one that stays
  // for GetZoomLevel.
  m_level = level;
  m_levelChosen = true;
  // The flag keeps a view that stays this wide from logging the same warning every frame.
  if (walk.bounded && !m_nodeBoundLogged) {
    m_nodeBoundLogged = true;
    KX_LOG(s_topic, LogLevel_Warning) << "The camera sees more than " << kMaxNodesPerWalk
                                      << " tile nodes to open in one walk; the rest is drawn from coarser tiles";
  }
  return result;
}

// Computes three candidates: by the ideal distance, by that distance after the bias, and by the
// zoom alone. A bias of 1 halves the ideal distance, a bias of 0 makes the first two equal.
KxMapViewingAlgorithm::Levels KxMapViewingAlgorithm::ChooseLevels(const KxMapCamera& camera, double idealDistance,
                                                                  uint32_t baseTileSize,
                                                                  const ViewBehaviorConfig& behaviour) {
  const float zoom = camera.GetBiasedZoom();
  const float distance = camera.GetDistance();
  Levels levels;
  levels.ideal = CalcLevel(zoom, distance, baseTileSize, idealDistance);
  levels.biased =
      CalcLevel(zoom, distance, baseTileSize, idealDistance / std::pow(2.0, behaviour.m_lodBiasParam.Get()));
  levels.raw = RawLevel(zoom, baseTileSize);

  // The stored levels change only while the topic is enabled, so switching it on later still logs
  // the current choice if it differs from the last one logged.
  if (s_topic.IsEnabled(LogLevel_Info) &&
      (levels.ideal != s_loggedIdeal.load() || levels.biased != s_loggedBiased.load())) {
    s_loggedIdeal = levels.ideal;
    s_loggedBiased = levels.biased;
    KX_LOG(s_topic, LogLevel_Info) << "ideal zoom level: " << levels.ideal << "\t biased: " << levels.biased
                                   << "\t raw: " << levels.raw;
  }
  return levels;
}

// Levels count up from the root, zooms from the finest tiles, so the result is flipped at the end.
// With a maximum of 17, z = 5 gives level 12, and z = 17 or more gives the root. The ideal
// distance is first scaled to the zoom: at zoom 15 it is divided by 4.
uint32_t KxMapViewingAlgorithm::CalcLevel(float zoom, float distance, uint32_t baseTileSize, double idealDistance) {
  const uint32_t maxZoom = MaxZoom(baseTileSize);
  const float v = static_cast<float>(idealDistance / std::pow(2.0, static_cast<double>(maxZoom) - zoom));
  // Truncated towards zero; a negative or non-numeric value gives 0.
  const uint32_t z = Kx::math::saturatingIntegerPart<uint32_t>(Kx::math::realToZoomSpace(v, distance, baseTileSize));
  return z < maxZoom ? maxZoom - z : 0u;
}

// Rounds to the nearest level, with halves going down to the coarser one. With a maximum of 17,
// zoom 4.3 gives 12.7 + 0.4999, so level 13, while zoom 4.5 gives 12.9999, so level 12. A zoom
// beyond the maximum gives 0.
uint32_t KxMapViewingAlgorithm::RawLevel(float zoom, uint32_t baseTileSize) {
  const float difference = static_cast<float>(MaxZoom(baseTileSize)) - zoom;
  return Kx::math::saturatingIntegerPart<uint32_t>(static_cast<double>(difference) + 0.4999);
}

// Measures depth along the view direction, not the straight distance, so tiles side by side at one
// depth are judged alike. The length of the box's size is added so that a large tile is not
// dropped by its centre alone: with length 3 and threshold 10 it is too far from 13 on.
bool KxMapViewingAlgorithm::IsTooFar(Kx::math::BoundingBox<double> box, const Point3d& eye, const Vec3d& direction,
                                     double threshold) {
  const double along = std::abs(Kx::math::dot(direction, eye - box.center));
  return along >= Kx::math::magnitude(box.size) + threshold;
}

// Without terrain, or while no ancestor knows its heights, the box is flat. The heights matter to
// the frustum test: a summit can be in view while the ground plane below it is not.
Kx::math::BoundingBox<double> KxMapViewingAlgorithm::GetTileBoundingBox(const KxMapTileCache& cache,
                                                                        const KxMapTileQuadTree& node,
                                                                        uint32_t baseTileSize, bool terrain) {
  const KxMapTileId id(node->GetQuadCoord(), baseTileSize);
  const Kx::math::BoundingBox<double> flat = id.GetBounds();
  if (!terrain) return flat;
  const std::optional<std::pair<float, float>> heights = HeightsAbove(cache, node->GetQuadCoord());
  if (!heights) return flat;
  // Drawn in global units at the tile's latitude, as the terrain draws them.
  const float scale = Kx::math::metersToGlobalAtLat(1.0f, Kx::math::globalToLat(flat.center));
  return id.GetVolumetricBounds(heights->first * scale, heights->second * scale);
}

// Starts at the parent, so the tile's own heights are not read, and the nearest ancestor with a
// range wins. A tile at level 5 asks levels 4 down to 0; the root has no ancestor and gets
// nothing.
std::optional<std::pair<float, float>> KxMapViewingAlgorithm::HeightsAbove(const KxMapTileCache& cache,
                                                                           QuadCoord q) {
  while (q.level > 0) {
    q = QuadCoord::getParent(q);
    if (const std::shared_ptr<KxMapTile>& tile = cache.Get(q)) {
      if (std::optional<std::pair<float, float>> heights = tile->ElevationRange()) return heights;
    }
  }
  return std::nullopt;
}

// The automatic walk, which opens a node while it is near enough for its level. It returns whether
// the camera sees the node and how many nodes below and including it were opened with something
// seen beneath them; leaves add nothing to that count.
std::pair<bool, uint32_t> KxMapViewingAlgorithm::MarkVisible(const Walk& walk, const KxMapTileQuadTree& node,
                                                             SkipLevel skipLevel) {
  if (!node) return {false, 0u};
  const Kx::math::BoundingBox<double> box = GetTileBoundingBox(walk.cache, node, walk.baseTileSize, walk.terrain);
  if (!walk.view.frustumTest(box)) return {false, 0u};

  const uint32_t level = node->GetQuadCoord().level;
  const uint32_t maxZoom = MaxZoom(walk.baseTileSize);
  const std::optional<uint32_t> zoom = KxMapTileId::LevelToZoom(level, walk.baseTileSize);
  // Each level's distance is half the one above, so fine tiles pass only near the eye. A node at
  // the target level that passes is still opened; its children then fail the level test and make
  // it a leaf.
  const bool inRange = zoom && level <= walk.targetLevel &&
                       !IsTooFar(box, walk.view.eye, walk.view.direction, LevelDistance(walk.view.idealDistance, level));
  bool markIt = true;
  bool leaf = level == maxZoom;
  if (!inRange) {
    // With skipped zooms, a node out of range goes on to the next zoom that
    // is not skipped. The root is never too far to show: however far out
    // the view, the world is drawn from its one tile.
    const bool skipped = zoom && skipLevel(*zoom);
    // The zoom plus one is the parent's. With even zooms skipped, a node out of range at zoom 4 is
    // opened all the same, and its children at zoom 3 become the leaves. Without skipping, only
    // the root is opened when out of range.
    markIt = zoom && (skipped || skipLevel(*zoom + 1) || level == 0);
    leaf = leaf || !skipped;
  }
  // The order matters: a node that is not to be opened takes nothing from the allowance. Once that
  // is spent, nodes are marked too far, so their parents are drawn as leaves instead.
  if (!markIt || !OpenNode(walk)) {
    Mark(walk, node, KxMapTileQuadNode::eVisibility_VisibleButTooFar);
    return {true, 0u};
  }

  Mark(walk, node, KxMapTileQuadNode::eVisibility_Visible);
  if (leaf) {
    // These children are marked without a frustum test, since the marks serve to make this node a
    // leaf for IsLeaf.
    for (Kx::math::eQuadrant quadrant : kQuadrants) {
      Mark(walk, Branch(walk, node, quadrant), KxMapTileQuadNode::eVisibility_VisibleButTooFar);
    }
    return {true, 0u};
  }
  bool visible = false;
  uint32_t count = 0;
  for (Kx::math::eQuadrant quadrant : kQuadrants) {
    const std::pair<bool, uint32_t> child = MarkVisible(walk, Branch(walk, node, quadrant), skipLevel);
    visible = visible || child.first;
    count += child.second;
  }
  // If no child lies in the frustum the node reports itself unseen, though its own mark stays.
  // SeesNothingBelow finds such nodes.
  return {visible, count + (visible ? 1u : 0u)};
}

// The fixed walk, down to one target level. The budget is how many nodes beyond their ideal
// distance may be opened on one path from the root; near nodes cost nothing. With a budget of 2,
// what lies below the second far node is dropped, unless it is already past the target level.
bool KxMapViewingAlgorithm::MarkVisibleToLevel(const Walk& walk, const KxMapTileQuadTree& node, uint32_t budget) {
  if (!node) return false;
  const Kx::math::BoundingBox<double> box = GetTileBoundingBox(walk.cache, node, walk.baseTileSize, walk.terrain);
  if (!walk.view.frustumTest(box)) return false;

  const uint32_t level = node->GetQuadCoord().level;
  // Tested before the budget, so a far tile at the target level that used up the last of it still
  // gets its too-far children and counts as seen.
  if (level > walk.targetLevel || level > MaxZoom(walk.baseTileSize)) {
    Mark(walk, node, KxMapTileQuadNode::eVisibility_VisibleButTooFar);
    return true;
  }
  // A part cut off here gets no mark at all, so it does not turn its parent into a leaf.
  if (budget == 0) return false;
  if (!OpenNode(walk)) {
    Mark(walk, node, KxMapTileQuadNode::eVisibility_VisibleButTooFar);
    return true;
  }

  const bool closeEnough =
      KxMapTileId::LevelToZoom(level, walk.baseTileSize) &&
      !IsTooFar(box, walk.view.eye, walk.view.direction, LevelDistance(walk.view.idealDistance, level));
  const uint32_t childBudget = closeEnough ? budget : budget - 1;
  bool seen = false;
  for (Kx::math::eQuadrant quadrant : kQuadrants) {
    // Every child is walked, so each marks its own part.
    seen = MarkVisibleToLevel(walk, Branch(walk, node, quadrant), childBudget) || seen;
  }
  // Marked only after the children, because a node none of whose children is seen must stay
  // unmarked. A marked node thus has marked ancestors, which ResetVisible relies on.
  if (seen) Mark(walk, node, KxMapTileQuadNode::eVisibility_Visible);
  return seen;
}

void KxMapViewingAlgorithm::Mark(const Walk& walk, const KxMapTileQuadTree& node,
                                 KxMapTileQuadNode::eVisibility mark) {
  if (mark == KxMapTileQuadNode::eVisibility_Visible) {
    node->MarkVisible(walk.camera);
  } else {
    node->MarkVisibleButTooFar(walk.camera);
  }
  // The camera sits two bits above the mark: mark 1 from camera value 2 is noted as 9. The plain
  // pointer identifies the node and does not keep it alive.
  if (walk.marks) walk.marks->push_back({node.get(), uint32_t(mark) | uint32_t(walk.camera) << 2});
}

// Notes a missing child under its parent before creating it, so a walk that grows the tree leaves
// a different journal from one that finds the nodes in place.
const KxMapTileQuadTree& KxMapViewingAlgorithm::Branch(const Walk& walk, const KxMapTileQuadTree& node,
                                                       Kx::math::eQuadrant quadrant) {
  if (walk.marks && !node->GetBranch(quadrant)) walk.marks->push_back({node.get(), MarkRecord::kCreated});
  return node->CreateBranch(quadrant);
}

void KxMapViewingAlgorithm::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ResetVisible(m_root);
}

// Stops at the first unmarked node, which spares the unused parts of a tree that keeps its nodes
// between frames. This works only while no marked node lies below an unmarked one; both walks keep
// to that.
void KxMapViewingAlgorithm::ResetVisible(const KxMapTileQuadTree& node) {
  if (!node || node->IsMarkedVisible() == KxMapTileQuadNode::eVisibility_NotVisible) return;
  node->MarkNotVisible();
  for (Kx::math::eQuadrant quadrant : kQuadrants) ResetVisible(node->GetBranch(quadrant));
}

// Either mark counts here, too far included, while IsMarkedVisible accepts only the full one. A
// node not in the tree is not visible.
bool KxMapViewingAlgorithm::IsVisible(const QuadCoord& q) const {
  const KxMapTileQuadTree node = FindNode(q);
  return node && node->IsMarkedVisible() != KxMapTileQuadNode::eVisibility_NotVisible;
}

KxMapTileQuadTree KxMapViewingAlgorithm::FindNode(const QuadCoord& q) const {
  return KxMapTileQuadNode::FindNode(m_root, q, 0);
}

bool KxMapViewingAlgorithm::IsMarkedVisible(const KxMapTileQuadTree& node) {
  return node && node->IsMarkedVisible() == KxMapTileQuadNode::eVisibility_Visible;
}

bool KxMapViewingAlgorithm::IsMarkedTooFar(const KxMapTileQuadTree& node) {
  return node && node->IsMarkedVisible() == KxMapTileQuadNode::eVisibility_VisibleButTooFar;
}

// One child marked too far is enough, since the fixed walk marks only the children inside the
// frustum. Branches never created count as unmarked.
bool KxMapViewingAlgorithm::IsLeaf(const KxMapTileQuadTree& node) {
  if (!node) return false;
  for (Kx::math::eQuadrant quadrant : kQuadrants) {
    if (IsMarkedTooFar(node->GetBranch(quadrant))) return true;
  }
  return false;
}

// True for a node that was opened but whose children all fell outside the frustum, also when that
// happens several levels further down. A single leaf below makes it false, as does a node that is
// itself a leaf.
bool KxMapViewingAlgorithm::SeesNothingBelow(const KxMapTileQuadTree& node) {
  if (!IsMarkedVisible(node) || IsLeaf(node)) return false;
  for (Kx::math::eQuadrant quadrant : kQuadrants) {
    const KxMapTileQuadTree& branch = node->GetBranch(quadrant);
    if (IsMarkedVisible(branch) && !SeesNothingBelow(branch)) return false;
  }
  return true;
}

// Turns the level of the last walk back into a zoom: level 12 of 17 is zoom 5. The raw level can
// exceed the maximum for a negative zoom, and then 0 is returned rather than a wrapped number.
uint32_t KxMapViewingAlgorithm::GetZoomLevel() const {
  const uint32_t level = m_level.load(std::memory_order_relaxed);
  const uint32_t maxZoom = MaxZoom(m_baseTileSize);
  return level <= maxZoom ? maxZoom - level : 0u;
}

// Joins the coverage of two parts. Full needs both parts full, and partial stays partial whatever
// is added. None is neutral beside too far only, but full plus none is partial, so a sum over full
// parts must start from the first part and not from none.
KxMapViewingAlgorithm::eCoverage operator+(KxMapViewingAlgorithm::eCoverage a, KxMapViewingAlgorithm::eCoverage b) {
  using C = KxMapViewingAlgorithm;
  // Rows and columns follow the enum's values in the order none, partial, too far only, full;
  // reordering the enum means reordering the table.
  static const C::eCoverage kSum[4][4] = {
      {C::eCoverage_None, C::eCoverage_Partial, C::eCoverage_TooFarOnly, C::eCoverage_Partial},
      {C::eCoverage_Partial, C::eCoverage_Partial, C::eCoverage_Partial, C::eCoverage_Partial},
      {C::eCoverage_TooFarOnly, C::eCoverage_Partial, C::eCoverage_TooFarOnly, C::eCoverage_Partial},
      {C::eCoverage_Partial, C::eCoverage_Partial, C::eCoverage_Partial, C::eCoverage_Full},
  };
  assert(a >= C::eCoverage_None && a <= C::eCoverage_Full && b >= C::eCoverage_None && b <= C::eCoverage_Full);
  return kSum[a][b];
}
