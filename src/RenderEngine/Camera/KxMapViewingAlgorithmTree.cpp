// Upkeep of the viewing algorithm's tree and tiles: the label zoom and the
// flat-label rebuilds that follow it, pruning of the tree and the tile cache,
// the reset, the counters, and the walks that apply a function to every
// tile or node.
#include <cfloat>
#include <cmath>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Camera/ViewBehaviorConfig.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "foundation/Math/Saturate.h"

// ---- Labels ----

void KxMapViewingAlgorithm::UpdateLabelZoom(const KxMapCamera& master, const ViewBehaviorConfig& behaviour,
                                            double dt) {
  const float zoom = master.GetZoom();
  // Frames of 1/60 s (Waited).
  const double delay = behaviour.m_flatLabelRebuildFrameDelay.Get();
  const bool settled = Waited(m_secondsSinceZoomChange, delay);
  if (m_labelZoom == -FLT_MAX) m_labelZoom = zoom;
  if (!m_zooming) {
    if (std::floor(m_labelZoom) != std::floor(zoom)) {
      // A new whole zoom changes the label sizes at once.
      m_labelZoom = zoom;
      m_labelZoomSeconds = 0.0;
    } else if (std::fabs(m_labelZoom - zoom) > behaviour.m_flatLabelRebuildZoomTolerance.Get()) {
      // Reaching rather than equalling the delay: a delay of 0 or with a
      // fraction still lets the labels catch up.
      m_labelZoomSeconds += dt;
      if (Waited(m_labelZoomSeconds, delay)) m_labelZoom = zoom;
    } else {
      m_labelZoomSeconds = 0.0;
      // Within the tolerance the labels are not rebuilt while the zoom
      // moves, but once it has stood still they are built for it: the names
      // at rest are those a view that came straight to this zoom shows.
      if (settled) m_labelZoom = zoom;
    }
  }
  m_labelZoomFollows = !m_zooming && m_labelZoom == zoom;
  // Tilted views draw the flat labels too, those built for a zoom near
  // theirs: built for the label zoom in every view, they are what a view
  // that came straight there shows, not what a straight-down frame or a
  // reload on the way left.
  CheckFlatLabelData(settled);
}

void KxMapViewingAlgorithm::CheckFlatLabelData(bool otherZoom) {
  const auto setOf = [this](eKxMapLoadedCriteria criterion) {
    const auto found = m_renderSets.find(criterion);
    return found == m_renderSets.end() ? nullptr : found->second;
  };
  FlatLabelClaims asked;
  const auto check = [this, otherZoom, &asked](const std::shared_ptr<KxMapTile>& tile) {
    if (!tile || !asked.emplace(tile.get(), tile).second) return;
    CheckFlatLabelData(tile, otherZoom);
  };
  if (const std::shared_ptr<KxMapRenderSet> held = setOf(eKxMapLoadedCriteria_VectorData)) {
    for (const auto& entry : *held) check(entry.second.first);
  }
  if (const std::shared_ptr<KxMapRenderSet> vector =
          setOf(eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions))) {
    for (const auto& entry : *vector) check(entry.second.first);
  }
  WithdrawFlatLabelClaims(std::move(asked));
}

void KxMapViewingAlgorithm::CheckFlatLabelData(const std::shared_ptr<KxMapTile>& tile, bool otherZoom) {
  const float zoom = tile->ClaimFlatLabelZoom(this, m_labelZoom);
  if (!tile->FlatLabelTextNeedsBuild(zoom, otherZoom)) return;
  tile->MarkRequestedTextZoomLevel(zoom);
  m_tileCache->TileFactory().RequestTextBuild(tile, true, false, false);
}

void KxMapViewingAlgorithm::WithdrawFlatLabelClaims(FlatLabelClaims kept) {
  for (const auto& claimed : m_flatLabelClaims) {
    if (kept.count(claimed.first)) continue;
    if (const std::shared_ptr<KxMapTile> tile = claimed.second.lock()) tile->WithdrawFlatLabelClaim(this);
  }
  m_flatLabelClaims = std::move(kept);
}

void KxMapViewingAlgorithm::ClearLabelData() {
  // The cache, not the tree: tiles the view has left keep their glyphs too.
  mapTiles([](const std::shared_ptr<KxMapTile>& tile) { tile->ClearLabelData(); });
}

void KxMapViewingAlgorithm::BuildText() { m_tileCache->TileFactory().BuildText(); }

// ---- Pruning and reset ----

void KxMapViewingAlgorithm::PruneTree() {
  std::lock_guard<std::mutex> lock(m_mutex);
  PruneNonVisible(m_root);
  // Negative and non-numeric settings from a host document count as 0 and
  // huge ones as the largest value; the byte capacity may exceed 4 GiB.
  const auto u32 = [](const KxMapConfHandle<double>& setting) {
    return KxMapStyleParamsUtil::TruncateToUnsigned(setting.Get());
  };
  const auto u64 = [](const KxMapConfHandle<double>& setting) {
    return Kx::math::saturatingIntegerPart<uint64_t>(setting.Get());
  };
  m_tileCache->PruneTiles(u32(m_capacityTiles), u64(m_capacityBytes), m_frame, u64(m_minFrames), u64(m_timeout),
                          m_root, u32(m_pruningSpeed));
}

void KxMapViewingAlgorithm::PruneNonVisible(const KxMapTileQuadTree& node) {
  if (!node) return;
  if (node->IsMarkedVisible() == KxMapTileQuadNode::eVisibility_NotVisible && !m_tileCache->Get(node->GetQuadCoord()) &&
      !ChildrenRenderable(node)) {
    for (Kx::math::eQuadrant quadrant : kQuadrants) {
      if (!node->GetBranch(quadrant)) continue;
      node->RemoveBranch(quadrant);
      ++m_treeGeneration;
    }
    return;
  }
  for (Kx::math::eQuadrant quadrant : kQuadrants) PruneNonVisible(node->GetBranch(quadrant));
}

bool KxMapViewingAlgorithm::ChildrenRenderable(const KxMapTileQuadTree& node) const {
  for (Kx::math::eQuadrant quadrant : kQuadrants) {
    const KxMapTileQuadTree& branch = node->GetBranch(quadrant);
    if (!branch) continue;
    const std::shared_ptr<KxMapTile>& tile = m_tileCache->Get(branch->GetQuadCoord());
    if (tile && tile->SizeInBytes() != 0) return true;
  }
  return false;
}

void KxMapViewingAlgorithm::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_tileCache->BuryTiles();
  m_root = std::make_shared<KxMapTileQuadNode>();
  ++m_treeGeneration;
  m_keptSets.clear();
}

// ---- Counters and mapping ----

uint32_t KxMapViewingAlgorithm::NodeCount() const {
  uint32_t count = 0;
  mapQuadTree([&count](const KxMapTileQuadTree&) { ++count; });
  return count;
}

uint32_t KxMapViewingAlgorithm::TilesTotal() const { return m_tileCache->TilesTotal(); }

uint32_t KxMapViewingAlgorithm::BytesTotal() const { return m_tileCache->BytesTotal(); }

void KxMapViewingAlgorithm::mapTiles(const std::function<void(std::shared_ptr<KxMapTile>)>& f) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& entry : m_tileCache->Tiles()) f(entry.second);
}

void KxMapViewingAlgorithm::mapQuadTree(const std::function<void(KxMapTileQuadTree)>& f) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  KxMapMapNodes(f, m_root);
}
