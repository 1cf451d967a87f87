#pragma once
// A node of a route quad tree: one tile of the global grid and the pieces of
// one route inside it. The root holds the route whole; a node's children
// are cut from its pieces at the tile's two centre lines the first time a
// request descends through it, so the tree grows only along the tiles
// requested. All nodes of a tree share one point list, into which cutting
// inserts the crossing points.
//
// Not locked: a tree is built and walked on one thread at a time.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>

#include "RenderEngine/Proxy/KxMapRouteEdges.h"
#include "RenderEngine/Proxy/KxMapRouteSegmentData.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/QuadCoord.h"

class KxMapRouteQuadNode;
using KxMapRouteQuadTree = std::shared_ptr<KxMapRouteQuadNode>;

class KxMapRouteQuadNode {
 public:
  using PointList = KxMapRouteSegmentData::PointList;
  using SegmentDataDeq = std::deque<KxMapRouteSegmentData>;

  // The root, over copies of the points of the edges that have two points or
  // more. tolerance is in pixels at a tile's own zoom, threshold a ratio of
  // point counts (KxMapRouteSegmentData::BuildSmoothEdges).
  KxMapRouteQuadNode(const KxMapRouteEdgesPtr& edges, double tolerance, double threshold, uint32_t baseTileSize);
  // A child over its parent's point list; both pointers must be given.
  KxMapRouteQuadNode(const Kx::math::QuadCoord& quadCoord, double tolerance, double threshold, uint32_t baseTileSize,
                     const std::shared_ptr<PointList>& points, const std::shared_ptr<SegmentDataDeq>& segmentDataDeq);

  // The child of quadrant 1 to 4, built with its siblings on first use;
  // empty when no piece reaches that quadrant.
  KxMapRouteQuadTree GetBranch(Kx::math::eQuadrant quadrant);
  void BuildChildren();
  // The node's route edges for its tile, one per piece, relative to the
  // tile's corner and smoothed for its zoom.
  KxMapRouteEdgesPtr GetEdges();

  const Kx::math::QuadCoord& GetQuadCoord() const { return m_quadCoord; }
  const std::shared_ptr<SegmentDataDeq>& GetSegmentData() const { return m_segmentDataDeq; }

 private:
  Kx::math::QuadCoord m_quadCoord;
  std::array<KxMapRouteQuadTree, 4> m_branches;  // quadrants 1 to 4
  std::shared_ptr<PointList> m_points;
  std::shared_ptr<SegmentDataDeq> m_segmentDataDeq;
  bool m_childrenBuilt = false;
  KxMapTileId m_tileId;
  double m_tolerance;  // pixels
  double m_threshold;
};
