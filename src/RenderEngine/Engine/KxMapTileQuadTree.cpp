#include "RenderEngine/Engine/KxMapTileQuadTree.h"

#include <cassert>

#include "foundation/NeverDestroyed.h"

namespace {

bool ValidQuadrant(Kx::math::eQuadrant quadrant) {
  return quadrant >= Kx::math::SouthWest && quadrant <= Kx::math::NorthEast;
}

const KxMapTileQuadTree& NoBranch() {
  // Never destroyed: the frame may walk the tree while the process exits.
  static const Kx::Foundation::NeverDestroyed<KxMapTileQuadTree> none;
  return none.Get();
}

}  // namespace

KxMapTileQuadNode::~KxMapTileQuadNode() {
  // Children go from the last quadrant to the first.
  for (auto it = m_branches.rbegin(); it != m_branches.rend(); ++it) it->reset();
}

void KxMapTileQuadNode::MarkVisible(eCameraVisibility camera) {
  m_visibility = eVisibility_Visible;
  m_camera = camera;
}

void KxMapTileQuadNode::MarkVisibleButTooFar(eCameraVisibility camera) {
  if (m_visibility != eVisibility_VisibleButTooFar) {
    m_visibility = eVisibility_VisibleButTooFar;
    for (const KxMapTileQuadTree& branch : m_branches)
      if (branch) branch->MarkNotVisible();
  }
  m_camera = camera;
}

void KxMapTileQuadNode::MarkNotVisible() {
  m_visibility = eVisibility_NotVisible;
  m_camera = eCameraVisibility_None;
}

void KxMapTileQuadNode::ResetTile() {
  m_camera = eCameraVisibility_None;
  m_loading = eLoading_None;
}

const KxMapTileQuadTree& KxMapTileQuadNode::GetBranch(Kx::math::eQuadrant quadrant) const {
  if (!ValidQuadrant(quadrant)) {
    assert(false);
    return NoBranch();
  }
  return m_branches[quadrant - 1];
}

const KxMapTileQuadTree& KxMapTileQuadNode::CreateBranch(Kx::math::eQuadrant quadrant) {
  if (!ValidQuadrant(quadrant)) {
    assert(false);
    return NoBranch();
  }
  KxMapTileQuadTree& branch = m_branches[quadrant - 1];
  if (!branch) branch = std::make_shared<KxMapTileQuadNode>(Kx::math::QuadCoord(m_coordinate, quadrant));
  return branch;
}

void KxMapTileQuadNode::RemoveBranch(Kx::math::eQuadrant quadrant) {
  if (ValidQuadrant(quadrant)) m_branches[quadrant - 1].reset();
}

KxMapTileQuadTree KxMapTileQuadNode::FindNode(const KxMapTileQuadTree& root, const Kx::math::QuadCoord& coordinate,
                                              uint32_t depth) {
  // A loop, not recursion: levels run to 31, and a missing branch ends it.
  // It walks the branch pointers in place and copies only the one found, so
  // the per-frame pruning of every cached tile touches no reference counts.
  const KxMapTileQuadTree* node = &root;
  for (; *node && depth < coordinate.level; ++depth) {
    const uint32_t shift = coordinate.level - depth - 1;
    const uint32_t bit = shift < 32 ? (1u << shift) : 0u;
    const int quadrant = 1 + ((coordinate.x & bit) ? 1 : 0) + ((coordinate.y & bit) ? 2 : 0);
    node = &(*node)->m_branches[quadrant - 1];
  }
  return *node;
}

void KxMapMapNodes(const std::function<void(KxMapTileQuadTree)>& f, const KxMapTileQuadTree& node) {
  if (!node) return;
  f(node);
  for (auto quadrant : {Kx::math::SouthWest, Kx::math::SouthEast, Kx::math::NorthWest, Kx::math::NorthEast})
    KxMapMapNodes(f, node->GetBranch(quadrant));
}
