#pragma once
// The pieces of one route edge inside one node's tile of a route quad tree,
// in route order: the edge may enter and leave the tile several times. A
// piece is a run of the edge's own points, held by their positions, with
// the points where cuts crossed the tiles' centre lines at its ends. The
// first harvest (or the tree's preparation) decides once whether the pieces
// are drawn simplified for the tile's zoom or with all their points.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Proxy/KxMapRouteEdges.h"
#include "foundation/Math/Vec.h"
#include "foundation/Math/edgeCutter.h"

class KxMapRouteSegmentData {
 public:
  using Points = KxMapRouteEdge::Points;
  using Piece = Kx::math::edge_cutter::Piece<KxMapRoutePoint>;
  using Pieces = Kx::math::edge_cutter::Pieces<KxMapRoutePoint>;

  enum eSmoothState : uint32_t {
    eSmoothState_Undecided = 0,
    eSmoothState_Kept = 1,        // the simplified points are used
    eSmoothState_NotWorthIt = 2,  // the pieces' own points are used
  };

  // Pieces of the route edge whose points are given; the points must not
  // change while pieces refer to them.
  KxMapRouteSegmentData(const std::string& stylePath, const std::shared_ptr<const Points>& points);

  const std::string& GetStylePath() const { return m_stylePath; }
  const std::shared_ptr<const Points>& GetPoints() const { return m_points; }
  const std::shared_ptr<Pieces>& GetSegments() const { return m_segments; }
  void SetSegments(const std::shared_ptr<Pieces>& pieces) { m_segments = pieces; }
  void PushSegment(const Piece& piece) { m_segments->push_back(piece); }
  // The points of all pieces.
  size_t PointCount() const;
  uint32_t GetSmoothState() const { return m_smoothState; }

  // Decides the smoothing, the first time only: the simplified pieces are
  // kept when they hold fewer than threshold times the points. origin is the
  // tile's corner, tolerance in global units.
  void BuildSmoothEdges(const Kx::math::Vec3<double>& origin, double tolerance, double threshold);
  // Appends one edge per piece, its points relative to origin.
  void HarvestPoints(KxMapRouteEdges& edges, const Kx::math::Vec3<double>& origin, double tolerance, double threshold);

 private:
  std::shared_ptr<Pieces> m_segments;
  std::shared_ptr<const Points> m_points;
  std::string m_stylePath;
  uint32_t m_smoothState = eSmoothState_Undecided;
  std::deque<std::shared_ptr<std::deque<KxMapRoutePoint>>> m_pointsDeque;  // the simplified pieces
};
