#pragma once
// A view's quad tree of the tiles it has considered: one node per tile
// square, children made only where the frame walk descends, each carrying the
// marks that walk sets. The tiles themselves live in the tile cache. Only
// the rendering thread touches a view's tree, so there is no lock.
#include <array>
#include <functional>
#include <memory>

#include "foundation/Math/QuadCoord.h"

class KxMapTileQuadNode;
// A (sub)tree is reached through its root node.
using KxMapTileQuadTree = std::shared_ptr<KxMapTileQuadNode>;

class KxMapTileQuadNode {
 public:
  enum eVisibility {
    eVisibility_NotVisible = 0,
    eVisibility_Visible = 1,
    eVisibility_VisibleButTooFar = 2,  // visible, but deeper than the walk wants
  };
  enum eLoading {
    eLoading_None = 0,
    eLoading_Loading = 1,  // the tile was created and requested
    eLoading_Cancelled = 2,
  };
  // Which camera saw the tile.
  enum eCameraVisibility {
    eCameraVisibility_None = 0,
    eCameraVisibility_Master = 1,
    eCameraVisibility_Slave = 2,
  };

  // The root: the whole world.
  KxMapTileQuadNode() = default;
  explicit KxMapTileQuadNode(const Kx::math::QuadCoord& coordinate) : m_coordinate(coordinate) {}
  KxMapTileQuadNode(const KxMapTileQuadNode&) = delete;
  KxMapTileQuadNode& operator=(const KxMapTileQuadNode&) = delete;
  ~KxMapTileQuadNode();

  const Kx::math::QuadCoord& GetQuadCoord() const { return m_coordinate; }

  void MarkVisible(eCameraVisibility camera);
  // The first such mark hides the existing children (not their children).
  void MarkVisibleButTooFar(eCameraVisibility camera);
  void MarkNotVisible();
  eVisibility IsMarkedVisible() const { return m_visibility; }
  eCameraVisibility InCameraView() const { return m_camera; }
  void MarkLoading() { m_loading = eLoading_Loading; }
  void MarkCancelled() { m_loading = eLoading_Cancelled; }
  eLoading IsLoading() const { return m_loading; }
  // Forgets the camera and the loading mark; the visibility mark stays.
  void ResetTile();

  // Quadrants are 1 to 4 (Kx::math::eQuadrant).
  const KxMapTileQuadTree& GetBranch(Kx::math::eQuadrant quadrant) const;
  // Makes the child when it is missing; an existing one is kept as it is.
  const KxMapTileQuadTree& CreateBranch(Kx::math::eQuadrant quadrant);
  // Drops the child's subtree; a missing child or another value is ignored.
  void RemoveBranch(Kx::math::eQuadrant quadrant);

  // The node of coordinate below root (whose level is depth), or an empty
  // pointer when the path to it is not built.
  static KxMapTileQuadTree FindNode(const KxMapTileQuadTree& root, const Kx::math::QuadCoord& coordinate,
                                    uint32_t depth);

 private:
  Kx::math::QuadCoord m_coordinate;
  eVisibility m_visibility = eVisibility_NotVisible;
  eLoading m_loading = eLoading_None;
  std::array<KxMapTileQuadTree, 4> m_branches;
  eCameraVisibility m_camera = eCameraVisibility_None;
};

// Calls f on every node of the subtree, parents first, children in quadrant
// order 1 to 4; nothing for an empty pointer.
void KxMapMapNodes(const std::function<void(KxMapTileQuadTree)>& f, const KxMapTileQuadTree& node);
