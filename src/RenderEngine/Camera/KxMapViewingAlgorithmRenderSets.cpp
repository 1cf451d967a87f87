// The render sets of a frame: the walks that pick, for each criterion, the
// tiles to draw from the marked quad tree and the tile cache, and the queries
// that read the sets.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <list>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Camera/KxMapWorldCopies.h"
#include "RenderEngine/Camera/ViewBehaviorConfig.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/GlobalGrid.h"

using Kx::math::QuadCoord;

namespace {

using VA = KxMapViewingAlgorithm;

// Frames of 1/60 s after a zoom change or an animation during which zooming
// coverage still fills gaps with coarser tiles.
constexpr double kZoomingCoverageFrames = 200;
// The zooms RenderableTileAtPoint tries, from the most detailed one.
constexpr uint32_t kCoarsestPointZoom = 15;

using Strategy = KxMapViewingAlgorithm::Strategy;

Strategy ByRenderBehaviour(ViewBehaviorConfig::eRenderBehavior behaviour, bool zoomedRecently) {
  switch (behaviour) {
    case ViewBehaviorConfig::eRenderBehavior_Coverage:
      return Strategy::Coverage;
    case ViewBehaviorConfig::eRenderBehavior_Ideal:
      return Strategy::Ideal;
    case ViewBehaviorConfig::eRenderBehavior_ZoomingCoverage:
      return zoomedRecently ? Strategy::Coverage : Strategy::Ideal;
    case ViewBehaviorConfig::eRenderBehavior_Overlay:
    case ViewBehaviorConfig::eRenderBehavior_Stencil:
      // The renderers tell the two apart.
      return Strategy::CoverageThenIdeal;
  }
  return Strategy::None;
}

// Adds the node's tile when it is drawable.
bool AddLoaded(const VA::SetWalk& walk, const KxMapTileQuadTree& node) {
  const std::shared_ptr<KxMapTile> tile = VA::IsLoaded(walk, node);
  if (!tile) return false;
  VA::AddSeenToRenderSet(walk, node, tile, false);
  return true;
}

// The coverages of the node's four branches, combined in quadrant order.
VA::eCoverage ChildCoverage(const VA::SetWalk& walk, const KxMapTileQuadTree& node) {
  VA::eCoverage sum = VA::GetCoverage(walk, node->GetBranch(Kx::math::SouthWest));
  sum = sum + VA::GetCoverage(walk, node->GetBranch(Kx::math::SouthEast));
  sum = sum + VA::GetCoverage(walk, node->GetBranch(Kx::math::NorthWest));
  return sum + VA::GetCoverage(walk, node->GetBranch(Kx::math::NorthEast));
}

}  // namespace

KxMapViewingAlgorithm::Strategy KxMapViewingAlgorithm::StrategyFor(eKxMapLoadedCriteria criterion,
                                                                   const ViewBehaviorConfig& behaviour,
                                                                   bool terrain) const {
  if (behaviour.m_disableAutoTileLevelSelection.Get()) return Strategy::OneLevel;
  if (criterion == eKxMapLoadedCriteria_Landmarks) return Strategy::CoverageThenIdeal;
  if (terrain && (criterion & eKxMapLoadedCriteria_Terrain) != 0) return Strategy::Ideal;
  if (!terrain && CriteriaIsRaster(criterion)) return Strategy::CoverageThenIdeal;
  const bool zoomedRecently = m_zooming || !Waited(m_secondsSinceZoomChange, kZoomingCoverageFrames) ||
                              !Waited(m_secondsSinceAnimating, kZoomingCoverageFrames);
  return ByRenderBehaviour(behaviour.RenderBehavior(), zoomedRecently);
}

void KxMapViewingAlgorithm::AddToRenderSet(const KxMapTileCache& cache,
                                           const std::shared_ptr<KxMapCameraManager>& cameras,
                                           eKxMapLoadedCriteria criterion, const ViewBehaviorConfig& behaviour,
                                           bool terrain) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Strategy strategy = StrategyFor(criterion, behaviour, terrain);

  // The master camera finds every place a tile shows: the slave camera's
  // view is the master's one world width away.
  const CameraView master(cameras->GetMasterCamera(), m_baseTileSize);
  const double cameraX = cameras->GetMasterCamera().GetOrigin().X();
  const KxMapWorldCopies copies(master.frustumTest, cameraX);
  const SetWalk walk{cache,
                     cameras,
                     criterion,
                     m_frame,
                     m_renderSets,
                     copies,
                     KxMapRenderOrder(cameraX),
                     m_baseTileSize,
                     terrain,
                     behaviour.m_preloadParentTiles.Get(),
                     {}};
  switch (strategy) {
    case Strategy::OneLevel:
      AddOneLevelToRenderSet(walk, m_root, m_baseTileSize);
      break;
    case Strategy::Coverage:
      AddToRenderSet(walk, m_root, m_fixedLevel.has_value());
      break;
    case Strategy::Ideal:
      AddIdealToRenderSet(walk, m_root);
      break;
    case Strategy::CoverageThenIdeal:
      AddToRenderSet(walk, m_root, m_fixedLevel.has_value());
      AddIdealToRenderSet(walk, m_root);
      break;
    case Strategy::None:
      break;
  }
}

bool KxMapViewingAlgorithm::AddToRenderSet(const SetWalk& walk, const KxMapTileQuadTree& node, bool fixedLevel) {
  if (!node) return false;
  switch (node->IsMarkedVisible()) {
    case KxMapTileQuadNode::eVisibility_Visible:
      break;
    case KxMapTileQuadNode::eVisibility_VisibleButTooFar:
      return AddLoaded(walk, node) || AddToRenderSetTooFar(walk, node);
    default:
      return false;
  }

  // Only a tile that happened to be cached could stand in there, and a view
  // that never had it would draw nothing: what shows follows the view. Over
  // terrain the quarters' boxes reach over the node's own heights, so their
  // misses say so there too.
  if (SeesNothingBelow(node)) return false;
  if (!HasChildrenForRender(walk, node)) return AddLoaded(walk, node) || AddToRenderSetTooFar(walk, node);
  switch (ChildCoverage(walk, node)) {
    case eCoverage_None:
      return false;
    case eCoverage_TooFarOnly:
      return AddToRenderSetTooFar(walk, node);
    case eCoverage_Partial:
      // The coarser tile stands in for children that are only partly
      // drawable, unless the frame keeps to one level.
      if (!fixedLevel && AddLoaded(walk, node)) return true;
      break;
    case eCoverage_Full:
      break;
  }
  bool added = false;
  for (Kx::math::eQuadrant quadrant : kQuadrants) {
    added = AddToRenderSet(walk, node->GetBranch(quadrant), fixedLevel) || added;
  }
  return added;
}

bool KxMapViewingAlgorithm::AddIdealToRenderSet(const SetWalk& walk, const KxMapTileQuadTree& node,
                                                const KxMapTileQuadTree& standIn) {
  if (!node) return false;
  const KxMapTileQuadNode::eVisibility mark = node->IsMarkedVisible();
  if (mark == KxMapTileQuadNode::eVisibility_NotVisible) return false;
  const bool leaf = mark == KxMapTileQuadNode::eVisibility_Visible && IsLeaf(node);
  if (mark == KxMapTileQuadNode::eVisibility_VisibleButTooFar || leaf) {
    if (const std::shared_ptr<KxMapTile> tile = IsLoaded(walk, node)) {
      AddSeenToRenderSet(walk, node, tile, true);
      return true;
    }
  }
  // A leaf that is not drawable gives way to its drawable too-far children;
  // their own children carry no marks, so the walk ends below them.
  const KxMapTileQuadTree& above =
      mark == KxMapTileQuadNode::eVisibility_Visible && IsLoaded(walk, node) ? node : standIn;
  bool added = false;
  for (Kx::math::eQuadrant quadrant : kQuadrants) {
    added = AddIdealToRenderSet(walk, node->GetBranch(quadrant), above) || added;
  }
  if (added || !leaf) return added;
  // Where the source has no data, and only there, the nearest drawable
  // ancestor stands in, scaled: nothing finer will come.
  const std::shared_ptr<KxMapTile>& tile = walk.cache.Get(node->GetQuadCoord());
  if (!tile || !GivesWay(*tile, walk.criterion, walk.standIns)) return false;
  if (above) {
    AddSeenToRenderSet(walk, above, IsLoaded(walk, above), true);
    return true;
  }
  // With none above yet, a raster tile draws what it has: terrain without
  // its heightmap lies flat rather than leave a hole.
  if (!CriteriaIsRaster(walk.criterion) || !tile->IsRenderable(walk.criterion)) return false;
  AddSeenToRenderSet(walk, node, tile, true);
  return true;
}

bool KxMapViewingAlgorithm::AddOneLevelToRenderSet(const SetWalk& walk, const KxMapTileQuadTree& node,
                                                   uint32_t baseTileSize) {
  if (!IsMarkedVisible(node)) return false;
  assert(node->InCameraView() != KxMapTileQuadNode::eCameraVisibility_None && "node.InCameraView()");
  const uint32_t level = node->GetQuadCoord().level;
  const std::shared_ptr<KxMapTile>& tile = walk.cache.Get(node->GetQuadCoord());
  const auto add = [&walk, &node, &tile] { AddSeenToRenderSet(walk, node, tile, false); };
  if (level == MaxZoom(baseTileSize) && tile) {
    add();
    return true;
  }
  // Each camera's own zoom names its level: the slave's world copy may lie
  // at another distance than the master's.
  const float zoom = GetUsedCamera(walk.cameras, node->InCameraView()).GetBiasedZoom();
  const uint32_t target = RawLevel(zoom, baseTileSize);
  if (target == level) {
    if (!tile) return false;
    add();
    return true;
  }
  if (target < level) return false;
  bool added = false;
  for (Kx::math::eQuadrant quadrant : kQuadrants) {
    added = AddOneLevelToRenderSet(walk, node->GetBranch(quadrant), baseTileSize) || added;
  }
  return added;
}

bool KxMapViewingAlgorithm::AddToRenderSetTooFar(const SetWalk& walk, const KxMapTileQuadTree& node) {
  if (!node) return false;
  const std::shared_ptr<KxMapTile>& tile = walk.cache.Get(node->GetQuadCoord());
  if (tile && Drawable(*tile, walk.criterion, walk.standIns)) {
    AddSeenToRenderSet(walk, node, tile, false);
    return true;
  }
  // Only what the view shows: the quarters of a visible node that the
  // cameras left unmarked lie outside it, and those of any other node,
  // which no walk tested, count where the frustum meets their boxes.
  const bool tested = IsMarkedVisible(node);
  bool added = false;
  for (Kx::math::eQuadrant quadrant : kQuadrants) {
    const KxMapTileQuadTree& branch = node->GetBranch(quadrant);
    if (!branch) continue;
    const bool seen = tested ? branch->IsMarkedVisible() != KxMapTileQuadNode::eVisibility_NotVisible
                             : walk.copies.Sees(GetTileBoundingBox(walk.cache, branch, walk.baseTileSize, walk.terrain));
    if (seen) added = AddToRenderSetTooFar(walk, branch) || added;
  }
  return added;
}

void KxMapViewingAlgorithm::AddInstructionToRenderSet(const std::shared_ptr<KxMapTile>& tile, uint64_t frame,
                                                      eKxMapLoadedCriteria criterion,
                                                      const RenderInstruction& instruction,
                                                      KxMapRenderSetMap& renderSets,
                                                      const KxMapRenderOrder& order) {
  std::shared_ptr<KxMapRenderSet>& set = renderSets[criterion];
  if (!set) set = std::make_shared<KxMapRenderSet>(order);
  KxMapRenderSet::mapped_type& entry = (*set)[tile->GetTileId().GetQuadCoord()];
  if (!entry.second) entry = {tile, std::make_shared<std::list<RenderInstruction>>()};
  // Drawing only a tile's route does not keep the tile in the cache.
  if (criterion != eKxMapLoadedCriteria_Route) tile->SetFrameRendered(frame);
  entry.second->push_back(instruction);
}

void KxMapViewingAlgorithm::AddSeenToRenderSet(const SetWalk& walk, const KxMapTileQuadTree& node,
                                              const std::shared_ptr<KxMapTile>& tile, bool overlay) {
  if (overlay) {
    const auto set = walk.renderSets.find(walk.criterion);
    if (set != walk.renderSets.end() && set->second && set->second->count(tile->GetTileId().GetQuadCoord()) != 0) {
      return;
    }
  }
  const Kx::math::BoundingBox<double> box = GetTileBoundingBox(walk.cache, node, walk.baseTileSize, walk.terrain);
  const auto [west, east] = walk.copies.Of(box);
  for (int worlds = west; worlds <= east; ++worlds) {
    Kx::math::Point3<double> origin = tile->GetOrigin();
    origin[0] += worlds * Kx::math::grid::Size;
    AddInstructionToRenderSet(tile, walk.frame, walk.criterion,
                              RenderInstruction(walk.cameras, KxMapTileQuadNode::eCameraVisibility_Master, origin),
                              walk.renderSets, walk.order);
  }
}

std::shared_ptr<KxMapTile> KxMapViewingAlgorithm::IsLoaded(const SetWalk& walk, const KxMapTileQuadTree& node) {
  if (!node) return nullptr;
  std::optional<std::shared_ptr<KxMapTile>>& loaded = walk.facts[node.get()].loaded;
  if (!loaded) {
    const std::shared_ptr<KxMapTile>& tile = walk.cache.Get(node->GetQuadCoord());
    loaded = tile && Drawable(*tile, walk.criterion, walk.standIns) ? tile : nullptr;
  }
  return *loaded;
}

bool KxMapViewingAlgorithm::Drawable(const KxMapTile& tile, eKxMapLoadedCriteria criterion, bool standIns) {
  return tile.IsRenderable(criterion) && !GivesWay(tile, criterion, standIns);
}

bool KxMapViewingAlgorithm::GivesWay(const KxMapTile& tile, eKxMapLoadedCriteria criterion, bool standIns) {
  return standIns && NoData(tile, criterion);
}

bool KxMapViewingAlgorithm::NoData(const KxMapTile& tile, eKxMapLoadedCriteria criterion) {
  const auto none = [&tile](eTileDataType kind) {
    return tile.GetTileDataState(kind) == KxMapTile::eState_NotFound;
  };
  switch (static_cast<uint32_t>(criterion)) {
    case eKxMapLoadedCriteria_Aerial:
      return none(eTileDataType_Aerial);
    case eKxMapLoadedCriteria_AerialWithLabels:
      return none(eTileDataType_AerialWithLabels);
    case eKxMapLoadedCriteria_RasterRoad:
      return none(eTileDataType_RasterRoad);
    case eKxMapLoadedCriteria_Terrain:
      // The imagery draped over it counts as much as its relief.
      return none(eTileDataType_Terrain) || none(eTileDataType_Aerial) || none(eTileDataType_RasterRoad);
    default:
      break;
  }
  // Only roads and areas come from the vector data; the route, landmarks
  // and traffic have sources of their own.
  const auto vector = static_cast<uint32_t>(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions);
  const auto bits = static_cast<uint32_t>(criterion);
  return bits != 0 && (bits & ~vector) == 0 && none(eTileDataType_Vector);
}

bool KxMapViewingAlgorithm::NoDataOfAKind(const KxMapTile& tile, eKxMapLoadedCriteria loaded) {
  if (NoData(tile, eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions))) return true;
  for (const eKxMapLoadedCriteria raster : {eKxMapLoadedCriteria_Aerial, eKxMapLoadedCriteria_AerialWithLabels,
                                            eKxMapLoadedCriteria_RasterRoad, eKxMapLoadedCriteria_Terrain}) {
    if ((loaded & raster) != 0 && NoData(tile, raster)) return true;
  }
  return false;
}

KxMapViewingAlgorithm::eCoverage KxMapViewingAlgorithm::GetCoverage(const SetWalk& walk,
                                                                    const KxMapTileQuadTree& node) {
  if (!node) return eCoverage_None;
  switch (node->IsMarkedVisible()) {
    case KxMapTileQuadNode::eVisibility_Visible:
      break;
    case KxMapTileQuadNode::eVisibility_VisibleButTooFar:
      return IsLoaded(walk, node) ? eCoverage_TooFarOnly : eCoverage_None;
    default:
      return eCoverage_Full;
  }
  // What shows nothing leaves nothing to cover, cached or not.
  if (IsLoaded(walk, node) || SeesNothingBelow(node)) return eCoverage_Full;
  std::optional<eCoverage>& coverage = walk.facts[node.get()].coverage;
  if (!coverage) coverage = ChildCoverage(walk, node);
  return *coverage;
}

bool KxMapViewingAlgorithm::HasChildrenForRender(const SetWalk& walk, const KxMapTileQuadTree& node) {
  if (!IsMarkedVisible(node)) return false;
  std::optional<bool>& known = walk.facts[node.get()].childrenForRender;
  if (!known) {
    known = false;
    for (Kx::math::eQuadrant quadrant : kQuadrants) {
      const KxMapTileQuadTree& branch = node->GetBranch(quadrant);
      // One that shows nothing neither renders nor wants a stand-in.
      if (SeesNothingBelow(branch)) continue;
      if ((IsMarkedVisible(branch) && IsLoaded(walk, branch)) || HasChildrenForRender(walk, branch)) {
        known = true;
        break;
      }
    }
  }
  return *known;
}

bool KxMapViewingAlgorithm::InputsUnchanged(const KxMapCameraManager& cameras,
                                            const std::vector<eKxMapLoadedCriteria>& renderCriteria, bool terrain,
                                            bool standIns) {
  std::vector<double>& numbers = m_inputs.cameras;
  numbers.clear();
  const auto append = [&numbers](const Kx::math::Matrix<float>& matrix) {
    numbers.insert(numbers.end(), matrix.data(), matrix.data() + 16);
  };
  for (const KxMapCamera* camera : {&cameras.GetMasterCamera(), &cameras.GetSlaveCamera()}) {
    append(camera->GetCameraMatrix());
    append(*camera->GetProjectionMatrixPtr());
    append(*camera->GetTileProjectionMatrixPtr());
    const Kx::math::Point3d& origin = camera->GetOrigin().Raw();
    numbers.insert(numbers.end(), {origin[0], origin[1], origin[2], double(camera->GetBiasedZoom())});
  }
  for (eKxMapLoadedCriteria criterion : renderCriteria) numbers.push_back(double(criterion));
  m_inputs.tiles.clear();
  // Terrain views build afresh anyway.
  for (const auto& [coord, tile] : m_tileCache->Tiles()) {
    if (terrain) break;
    uint64_t drawable = 0;
    for (size_t i = 0; i < renderCriteria.size() && i < 32; ++i) {
      drawable |= uint64_t(tile->IsRenderable(renderCriteria[i])) << i;
      // A tile whose source has no data gives way to a coarser one.
      drawable |= uint64_t(GivesWay(*tile, renderCriteria[i], standIns)) << (32 + i);
    }
    m_inputs.tiles.emplace_back(tile.get(), drawable);
  }
  m_inputs.treeGeneration = m_treeGeneration;
  m_inputs.fixedLevel = m_fixedLevel;
  // Bit for bit: a number that is not a number never compares equal.
  const auto sameNumbers = [](const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
  };
  const bool unchanged = !terrain && renderCriteria.size() <= 32 &&
                         sameNumbers(m_inputs.cameras, m_lastInputs.cameras) && m_inputs.marks == m_lastInputs.marks &&
                         m_inputs.tiles == m_lastInputs.tiles &&
                         m_inputs.treeGeneration == m_lastInputs.treeGeneration &&
                         m_inputs.fixedLevel == m_lastInputs.fixedLevel;
  std::swap(m_inputs, m_lastInputs);
  m_inputs.marks.clear();
  return unchanged;
}

void KxMapViewingAlgorithm::KeepRenderSet(eKxMapLoadedCriteria criterion, const std::shared_ptr<KxMapRenderSet>& set) {
  if (!set) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_renderSets[criterion] = set;
  // Drawing only a tile's route does not keep the tile in the cache.
  if (criterion == eKxMapLoadedCriteria_Route) return;
  for (const auto& entry : *set) entry.second.first->SetFrameRendered(m_frame);
}

void KxMapViewingAlgorithm::UpdateHeldLabelSet(eKxMapLoadedCriteria front, const ViewBehaviorConfig& behaviour) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const bool steady = !m_zooming && Waited(m_secondsSinceZoomChange, behaviour.m_flatLabelRebuildFrameDelay.Get());
  std::shared_ptr<KxMapRenderSet>& held = m_renderSets[eKxMapLoadedCriteria_VectorData];
  // While the zoom moves, labels stay on the tiles of the last steady frame.
  if (steady || !held) held = m_renderSets[front];
  m_heldSetFollows = steady;
}

KxMapRenderSetMap KxMapViewingAlgorithm::GetRenderSetMap() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_renderSets;
}

std::shared_ptr<KxMapTile> KxMapViewingAlgorithm::RenderableTileAtQC(eKxMapLoadedCriteria criterion,
                                                                     const QuadCoord& q) const {
  const auto set = m_renderSets.find(criterion);
  if (set == m_renderSets.end() || !set->second) return nullptr;
  const auto entry = set->second->find(q);
  return entry == set->second->end() ? nullptr : entry->second.first;
}

std::shared_ptr<KxMapTile> KxMapViewingAlgorithm::CoarserTileAtQC(eKxMapLoadedCriteria criterion,
                                                                  const QuadCoord& q) const {
  for (QuadCoord above = q; above.level > 0;) {
    above = QuadCoord::getParent(above);
    if (std::shared_ptr<KxMapTile> tile = RenderableTileAtQC(criterion, above)) return tile;
  }
  return nullptr;
}

namespace {

// The first tile `find` gives under the global point, from `zoom` up to the
// coarsest zoom points are looked up at; none for a point outside the grid
// (west or south of it, or not a number).
template <class Find>
std::shared_ptr<KxMapTile> FirstTileAtPoint(const Kx::math::Point3<double>& global, uint32_t zoom,
                                            uint32_t baseTileSize, const Find& find) {
  const double edge = Kx::math::MaxGlobalCoordinate();
  const double x = global[0];
  const double y = global[1];
  if (!(x >= 0.0 && x < edge && y >= 0.0 && y < edge)) return nullptr;
  for (; zoom <= kCoarsestPointZoom; ++zoom) {
    const QuadCoord q =
        KxMapTileId::globalToQuadCoord(static_cast<uint32_t>(x), static_cast<uint32_t>(y), zoom, baseTileSize);
    if (std::shared_ptr<KxMapTile> tile = find(q)) return tile;
  }
  return nullptr;
}

bool Counts(const std::shared_ptr<KxMapTile>& tile, KxMapViewingAlgorithm::Tiles tiles) {
  return tile && (tiles == KxMapViewingAlgorithm::Tiles::Any || tile->HasHeights());
}

}  // namespace

std::shared_ptr<KxMapTile> KxMapViewingAlgorithm::RenderableTileAtPoint(eKxMapLoadedCriteria criterion,
                                                                        const Kx::math::Point3<double>& global,
                                                                        Tiles tiles) const {
  const auto set = m_renderSets.find(criterion);
  if (set == m_renderSets.end() || !set->second) return nullptr;
  return FirstTileAtPoint(global, 0, m_baseTileSize, [&](const QuadCoord& q) -> std::shared_ptr<KxMapTile> {
    const auto entry = set->second->find(q);
    if (entry == set->second->end() || !Counts(entry->second.first, tiles)) return nullptr;
    return entry->second.first;
  });
}

std::optional<double> KxMapViewingAlgorithm::NearestDrawnGround(eKxMapLoadedCriteria criterion,
                                                                const Kx::math::Point3<double>& global) const {
  const auto set = m_renderSets.find(criterion);
  if (set == m_renderSets.end() || !set->second) return std::nullopt;
  std::optional<double> ground;
  double nearest = 0.0;
  for (const auto& entry : *set->second) {
    const std::shared_ptr<KxMapTile>& tile = entry.second.first;
    if (!tile || !tile->HasHeights()) continue;
    const Kx::math::BoundingBox<double> bounds = tile->GetTileId().GetBounds();
    // Across the 180th meridian the short way.
    Kx::math::Point3<double> at = global;
    at[0] = Kx::math::globalNearestX(global[0], bounds.center[0]);
    for (int axis = 0; axis < 2; ++axis) {
      at[axis] = std::clamp(at[axis], bounds.center[axis] - bounds.size[axis] * 0.5,
                            bounds.center[axis] + bounds.size[axis] * 0.5);
    }
    const double distance = std::hypot(Kx::math::globalShortDeltaX(global[0], at[0]), at[1] - global[1]);
    if (ground && !(distance < nearest)) continue;
    nearest = distance;
    ground = tile->ElevationAtPoint(at);
  }
  return ground;
}

std::shared_ptr<KxMapTile> KxMapViewingAlgorithm::DrawableTileAtPoint(eKxMapLoadedCriteria criterion,
                                                                      const Kx::math::Point3<double>& global,
                                                                      uint32_t zoom, Tiles tiles) const {
  std::shared_ptr<KxMapTile> tile =
      FirstTileAtPoint(global, zoom, m_baseTileSize, [&](const QuadCoord& q) -> std::shared_ptr<KxMapTile> {
        const std::shared_ptr<KxMapTile>& cached = m_tileCache->Get(q);
        return cached && cached->IsRenderable(criterion) ? cached : nullptr;
      });
  // A coarser tile held there is not drawn where the finer one draws none.
  return Counts(tile, tiles) ? tile : nullptr;
}

std::shared_ptr<KxMapTile> KxMapViewingAlgorithm::EyeGroundTile(const Kx::math::Point3<double>& place) const {
  if (!m_eyeGround) return nullptr;
  const std::shared_ptr<KxMapTile>& tile = m_tileCache->Get(*m_eyeGround);
  if (!tile || !tile->HasHeights()) return nullptr;
  const Kx::math::BoundingBox<double> bounds = tile->GetTileId().GetBounds();
  for (int axis = 0; axis < 2; ++axis) {
    if (!(std::fabs(place[axis] - bounds.center[axis]) <= bounds.size[axis] * 0.5)) return nullptr;
  }
  return tile;
}
