#pragma once
// A node of a route quad tree: one tile of the global grid and the pieces of
// one route inside it. The root holds the route whole; a node's children
// are cut from its pieces at the tile's two centre lines the first time a
// request descends through it, so the tree grows only along the tiles
// requested. Pieces are runs of the route's own points, which the tree
// shares with the route and never copies.
//
// Not locked: a tree is built and walked on one thread at a time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "RenderEngine/Proxy/KxMapRouteEdges.h"
#include "RenderEngine/Proxy/KxMapRouteSegmentData.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/QuadCoord.h"

class KxMapRouteQuadNode;
using KxMapRouteQuadTree = std::shared_ptr<KxMapRouteQuadNode>;

class KxMapRouteQuadNode {
 public:
  using SegmentDataDeq = std::deque<KxMapRouteSegmentData>;

  // The root, over the points of the edges that have two points or more.
  // tolerance is in pixels at a tile's own zoom, threshold a ratio of point
  // counts (KxMapRouteSegmentData::BuildSmoothEdges).
  KxMapRouteQuadNode(const KxMapRouteEdgesPtr& edges, double tolerance, double threshold, uint32_t baseTileSize);
  // A child; the pieces must be given.
  KxMapRouteQuadNode(const Kx::math::QuadCoord& quadCoord, double tolerance, double threshold, uint32_t baseTileSize,
                     const std::shared_ptr<SegmentDataDeq>& segmentDataDeq);

  // The child of quadrant 1 to 4, built with its siblings on first use;
  // empty when no piece reaches that quadrant.
  KxMapRouteQuadTree GetBranch(Kx::math::eQuadrant quadrant);
  void BuildChildren();
  // The node's route edges for its tile, one per piece, relative to the
  // tile's corner and smoothed for its zoom.
  KxMapRouteEdgesPtr GetEdges();
  // Does ahead what requests of tiles holding more than `maxPoints` of the
  // route would do: such nodes decide their smoothing and are cut, down to
  // nodes of at most that many points (or to the deepest zoom), so that a
  // request later finds at most that many points to cut or smooth. `stop`,
  // looked at before each node's work, ends it early; false then.
  bool Prepare(size_t maxPoints, const std::function<bool()>& stop = nullptr);

  const Kx::math::QuadCoord& GetQuadCoord() const { return m_quadCoord; }
  bool ChildrenBuilt() const { return m_childrenBuilt; }
  const std::shared_ptr<SegmentDataDeq>& GetSegmentData() const { return m_segmentDataDeq; }
  // The points of all pieces.
  size_t PointCount() const;
  double Tolerance() const { return m_tolerance; }
  double Threshold() const { return m_threshold; }

 private:
  // The tile's corner and the smoothing tolerance in global units at its zoom.
  Kx::math::Vec3<double> Origin() const;
  double GlobalTolerance() const;

  Kx::math::QuadCoord m_quadCoord;
  std::array<KxMapRouteQuadTree, 4> m_branches;  // quadrants 1 to 4
  std::shared_ptr<SegmentDataDeq> m_segmentDataDeq;
  bool m_childrenBuilt = false;
  KxMapTileId m_tileId;
  double m_tolerance;  // pixels
  double m_threshold;
};
