#pragma once
// The pieces of one route edge inside one node's tile of a route quad tree,
// in route order: the edge may enter and leave the tile several times. A
// piece is a range of the tree's shared point list, held by its first and
// its last point: cutting the neighbouring piece inserts crossing points
// right after this piece's last point, and those must stay out of it. The
// first harvest decides once whether the pieces are drawn simplified for the
// tile's zoom or with all their points.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "RenderEngine/Proxy/KxMapRouteEdges.h"
#include "foundation/Math/Vec.h"
#include "foundation/Math/edgeCutter.h"

class KxMapRouteSegmentData {
 public:
  using Cutter = Kx::math::edge_cutter::EdgeCutterType<KxMapRoutePoint>;
  using PointList = Cutter::Point3dList;
  // The first and the last point of a piece, both included.
  using Piece = std::pair<PointList::iterator, PointList::iterator>;
  using Pieces = std::deque<Piece>;

  enum eSmoothState : uint32_t {
    eSmoothState_Undecided = 0,
    eSmoothState_Kept = 1,        // the simplified points are used
    eSmoothState_NotWorthIt = 2,  // the pieces' own points are used
  };

  explicit KxMapRouteSegmentData(const std::string& stylePath);

  const std::string& GetStylePath() const { return m_stylePath; }
  const std::shared_ptr<Pieces>& GetSegments() const { return m_segments; }
  void SetSegments(const std::shared_ptr<Pieces>& pieces) { m_segments = pieces; }
  void PushSegment(const Piece& piece) { m_segments->push_back(piece); }
  // The pieces as the edge cutter takes and gives them: ranges that end
  // after their last point. Convert at once: a later insertion after a
  // piece's last point would extend such a range.
  static Cutter::Edge ToCutterEdge(const std::shared_ptr<PointList>& points, const Pieces& pieces);
  static std::shared_ptr<Pieces> FromCutterEdge(const Cutter::Edge& edge);
  uint32_t GetSmoothState() const { return m_smoothState; }

  // Decides the smoothing, the first time only: the simplified pieces are
  // kept when they hold fewer than threshold times the points. origin is the
  // tile's corner, tolerance in global units.
  void BuildSmoothEdges(const Kx::math::Vec3<double>& origin, double tolerance, double threshold);
  // Appends one edge per piece, its points relative to origin.
  void HarvestPoints(KxMapRouteEdges& edges, const Kx::math::Vec3<double>& origin, double tolerance, double threshold);

 private:
  std::shared_ptr<Pieces> m_segments;
  std::string m_stylePath;
  uint32_t m_smoothState = eSmoothState_Undecided;
  std::deque<Cutter::Point3dDeqPtr> m_pointsDeque;  // the simplified pieces
};
