#include "RenderEngine/Proxy/KxMapRouteQuadNode.h"

#include <cassert>
#include <optional>

#include "foundation/Math/GlobalGrid.h"

namespace {
using Piece = KxMapRouteSegmentData::Piece;
using Points = KxMapRouteSegmentData::Points;
namespace edge_cutter = Kx::math::edge_cutter;

// p at x.
KxMapRoutePoint AtX(KxMapRoutePoint p, double x) {
  p[0] = x;
  return p;
}

size_t Size(const Piece& piece) { return (piece.head ? 1 : 0) + (piece.end - piece.begin) + (piece.tail ? 1 : 0); }

// The edge's pieces inside the grid: a step that goes the short way across
// the 180th meridian ends a piece at the grid's edge on its side and starts
// the next at the other edge, both at the point where it crosses, so the
// line is drawn across the meridian rather than back across the whole world.
void PiecesInsideTheGrid(const Points& points, KxMapRouteSegmentData& data) {
  const double size = Kx::math::grid::Size;
  Piece piece;
  piece.end = 1;
  for (uint32_t i = 1; i < points.size(); ++i) {
    const KxMapRoutePoint from = piece.end > piece.begin ? points[piece.end - 1] : *piece.head;
    const KxMapRoutePoint& to = points[i];
    // Compared with the plain difference, not by adding it back: from + dx
    // may miss to by a rounding near x 0 where no meridian is crossed.
    const double dx = Kx::math::globalShortDeltaX(from[0], to[0]);
    if (dx != to[0] - from[0]) {
      // Going west the step leaves the grid at x 0 and comes back at its
      // east edge; going east the other way round.
      const double leave = dx < 0 ? 0.0 : size;
      const double enter = size - leave;
      const KxMapRoutePoint beyond = AtX(to, from[0] + dx);
      if (from[0] != leave) {
        const std::optional<KxMapRoutePoint> crossing = edge_cutter::cutSegment<0>(from, beyond, leave);
        piece.tail = crossing ? AtX(*crossing, leave) : AtX(beyond, leave);
      }
      const KxMapRoutePoint left = piece.tail ? *piece.tail : from;
      if (Size(piece) >= 2) data.PushSegment(piece);
      piece = Piece();
      piece.head = AtX(left, enter);
      // A step that ends on the edge it entered at ends at the new head.
      piece.begin = piece.end = to[0] == enter ? i + 1 : i;
      if (to[0] == enter) continue;
    }
    piece.end = i + 1;
  }
  if (Size(piece) >= 2) data.PushSegment(piece);
}

}  // namespace

KxMapRouteQuadNode::KxMapRouteQuadNode(const KxMapRouteEdgesPtr& edges, double tolerance, double threshold,
                                       uint32_t baseTileSize)
    : m_quadCoord(),
      m_segmentDataDeq(std::make_shared<SegmentDataDeq>()),
      m_tileId(m_quadCoord, baseTileSize),
      m_tolerance(tolerance),
      m_threshold(threshold) {
  assert(edges && "edges");
  if (!edges) return;
  for (const KxMapRouteEdge& edge : *edges) {
    if (!edge.points || edge.points->size() < 2) continue;
    m_segmentDataDeq->emplace_back(edge.style, edge.points);
    PiecesInsideTheGrid(*edge.points, m_segmentDataDeq->back());
  }
}

KxMapRouteQuadNode::KxMapRouteQuadNode(const Kx::math::QuadCoord& quadCoord, double tolerance, double threshold,
                                       uint32_t baseTileSize, const std::shared_ptr<SegmentDataDeq>& segmentDataDeq)
    : m_quadCoord(quadCoord),
      m_segmentDataDeq(segmentDataDeq),
      m_tileId(quadCoord, baseTileSize),
      m_tolerance(tolerance),
      m_threshold(threshold) {
  assert(m_segmentDataDeq && "m_segmentDataDeq");
  if (!m_segmentDataDeq) m_segmentDataDeq = std::make_shared<SegmentDataDeq>();
}

KxMapRouteQuadTree KxMapRouteQuadNode::GetBranch(Kx::math::eQuadrant quadrant) {
  if (quadrant < Kx::math::SouthWest || quadrant > Kx::math::NorthEast) {
    assert(false);
    return nullptr;
  }
  BuildChildren();
  return m_branches[quadrant - 1];
}

void KxMapRouteQuadNode::BuildChildren() {
  if (m_childrenBuilt) return;
  m_childrenBuilt = true;

  const Kx::math::Point<3, double> centre = m_tileId.GetBounds().center;
  std::array<std::shared_ptr<SegmentDataDeq>, 4> quadrants;
  for (auto& deq : quadrants) deq = std::make_shared<SegmentDataDeq>();

  for (const KxMapRouteSegmentData& data : *m_segmentDataDeq) {
    const Points& points = *data.GetPoints();
    const edge_cutter::PiecePair<KxMapRoutePoint> westEast =
        edge_cutter::cutEdge<0, KxMapRoutePoint>(points, *data.GetSegments(), centre[0]);
    edge_cutter::PiecePair<KxMapRoutePoint> southNorth[2] = {
        edge_cutter::cutEdge<1, KxMapRoutePoint>(points, westEast.first, centre[1]),
        edge_cutter::cutEdge<1, KxMapRoutePoint>(points, westEast.second, centre[1])};
    // In quadrant order: south-west, south-east, north-west, north-east.
    KxMapRouteSegmentData::Pieces* parts[4] = {&southNorth[0].first, &southNorth[1].first, &southNorth[0].second,
                                               &southNorth[1].second};
    for (int q = 0; q < 4; ++q) {
      if (parts[q]->empty()) continue;
      quadrants[q]->emplace_back(data.GetStylePath(), data.GetPoints());
      quadrants[q]->back().SetSegments(std::make_shared<KxMapRouteSegmentData::Pieces>(std::move(*parts[q])));
    }
  }

  for (int q = 0; q < 4; ++q) {
    if (quadrants[q]->empty()) continue;
    const Kx::math::QuadCoord child(m_quadCoord, static_cast<Kx::math::eQuadrant>(q + 1));
    m_branches[q] =
        std::make_shared<KxMapRouteQuadNode>(child, m_tolerance, m_threshold, m_tileId.BaseTileSize(), quadrants[q]);
  }
}

Kx::math::Vec3<double> KxMapRouteQuadNode::Origin() const {
  return Kx::math::Vec3<double>(static_cast<double>(m_tileId.GlobalX()), static_cast<double>(m_tileId.GlobalY()), 0.0);
}

double KxMapRouteQuadNode::GlobalTolerance() const {
  return m_tolerance * m_tileId.TileSize() / m_tileId.BaseTileSize();
}

KxMapRouteEdgesPtr KxMapRouteQuadNode::GetEdges() {
  const Kx::math::Vec3<double> origin = Origin();
  const double tolerance = GlobalTolerance();
  auto edges = std::make_shared<KxMapRouteEdges>();
  for (KxMapRouteSegmentData& data : *m_segmentDataDeq) data.HarvestPoints(*edges, origin, tolerance, m_threshold);
  return edges;
}

size_t KxMapRouteQuadNode::PointCount() const {
  size_t count = 0;
  for (const KxMapRouteSegmentData& data : *m_segmentDataDeq) count += data.PointCount();
  return count;
}

bool KxMapRouteQuadNode::Prepare(size_t maxPoints, const std::function<bool()>& stop) {
  if (PointCount() <= maxPoints) return true;
  if (stop && stop()) return false;
  const Kx::math::Vec3<double> origin = Origin();
  const double tolerance = GlobalTolerance();
  for (KxMapRouteSegmentData& data : *m_segmentDataDeq) data.BuildSmoothEdges(origin, tolerance, m_threshold);
  // Tiles deeper than the deepest zoom are never asked for.
  if (static_cast<int>(m_quadCoord.level) >= KxMapTileId::GetMaxZoom(m_tileId.BaseTileSize())) return true;
  BuildChildren();
  for (const KxMapRouteQuadTree& branch : m_branches) {
    if (branch && !branch->Prepare(maxPoints, stop)) return false;
  }
  return true;
}
