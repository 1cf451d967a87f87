#include "RenderEngine/Proxy/KxMapRouteQuadNode.h"

#include <cassert>
#include <iterator>
#include <optional>

#include "foundation/Math/GlobalGrid.h"

namespace {
using Cutter = KxMapRouteSegmentData::Cutter;
using PointList = KxMapRouteQuadNode::PointList;
namespace edge_cutter = Kx::math::edge_cutter;

// p at x.
KxMapRoutePoint AtX(KxMapRoutePoint p, double x) {
  p[0] = x;
  return p;
}

// Appends the edge's points to the list as its pieces inside the grid: a
// step that goes the short way across the 180th meridian ends a piece at
// the grid's edge on its side and starts the next at the other edge, both
// at the point where it crosses, so the line is drawn across the meridian
// rather than back across the whole world.
void AppendInsideTheGrid(const KxMapRouteEdge::Points& points, PointList& list, KxMapRouteSegmentData& data) {
  const double size = Kx::math::grid::Size;
  PointList::iterator first = list.insert(list.end(), points.front());
  for (size_t i = 1; i < points.size(); ++i) {
    const KxMapRoutePoint& from = list.back();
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
        list.push_back(crossing ? AtX(*crossing, leave) : AtX(beyond, leave));
      }
      if (std::next(first) != list.end()) data.PushSegment(KxMapRouteSegmentData::Piece(first, std::prev(list.end())));
      first = list.insert(list.end(), AtX(list.back(), enter));
      if (to[0] == enter) continue;  // the step ends on the edge it entered at
    }
    list.push_back(to);
  }
  if (std::next(first) != list.end()) data.PushSegment(KxMapRouteSegmentData::Piece(first, std::prev(list.end())));
}

}  // namespace

KxMapRouteQuadNode::KxMapRouteQuadNode(const KxMapRouteEdgesPtr& edges, double tolerance, double threshold,
                                       uint32_t baseTileSize)
    : m_quadCoord(),
      m_points(std::make_shared<PointList>()),
      m_segmentDataDeq(std::make_shared<SegmentDataDeq>()),
      m_tileId(m_quadCoord, baseTileSize),
      m_tolerance(tolerance),
      m_threshold(threshold) {
  assert(edges && "edges");
  if (!edges) return;
  for (const KxMapRouteEdge& edge : *edges) {
    if (!edge.points || edge.points->size() < 2) continue;
    m_segmentDataDeq->emplace_back(edge.style);
    AppendInsideTheGrid(*edge.points, *m_points, m_segmentDataDeq->back());
  }
}

KxMapRouteQuadNode::KxMapRouteQuadNode(const Kx::math::QuadCoord& quadCoord, double tolerance, double threshold,
                                       uint32_t baseTileSize, const std::shared_ptr<PointList>& points,
                                       const std::shared_ptr<SegmentDataDeq>& segmentDataDeq)
    : m_quadCoord(quadCoord),
      m_points(points),
      m_segmentDataDeq(segmentDataDeq),
      m_tileId(quadCoord, baseTileSize),
      m_tolerance(tolerance),
      m_threshold(threshold) {
  assert(m_points && "m_points");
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
    // Each cut's pieces are taken back before the next cut inserts points.
    const Cutter::EdgePair westEast =
        edge_cutter::cutEdge<0>(KxMapRouteSegmentData::ToCutterEdge(m_points, *data.GetSegments()), centre[0]);
    const std::shared_ptr<KxMapRouteSegmentData::Pieces> halves[2] = {
        KxMapRouteSegmentData::FromCutterEdge(westEast.first), KxMapRouteSegmentData::FromCutterEdge(westEast.second)};
    std::shared_ptr<KxMapRouteSegmentData::Pieces> parts[4];  // in quadrant order
    for (int half = 0; half < 2; ++half) {
      const Cutter::EdgePair southNorth =
          edge_cutter::cutEdge<1>(KxMapRouteSegmentData::ToCutterEdge(m_points, *halves[half]), centre[1]);
      parts[half] = KxMapRouteSegmentData::FromCutterEdge(southNorth.first);
      parts[half + 2] = KxMapRouteSegmentData::FromCutterEdge(southNorth.second);
    }
    for (int q = 0; q < 4; ++q) {
      if (parts[q]->empty()) continue;
      quadrants[q]->emplace_back(data.GetStylePath());
      quadrants[q]->back().SetSegments(parts[q]);
    }
  }

  for (int q = 0; q < 4; ++q) {
    if (quadrants[q]->empty()) continue;
    const Kx::math::QuadCoord child(m_quadCoord, static_cast<Kx::math::eQuadrant>(q + 1));
    m_branches[q] = std::make_shared<KxMapRouteQuadNode>(child, m_tolerance, m_threshold, m_tileId.BaseTileSize(),
                                                         m_points, quadrants[q]);
  }
}

KxMapRouteEdgesPtr KxMapRouteQuadNode::GetEdges() {
  const Kx::math::Vec3<double> origin(static_cast<double>(m_tileId.GlobalX()), static_cast<double>(m_tileId.GlobalY()),
                                      0.0);
  const double tolerance = m_tolerance * m_tileId.TileSize() / m_tileId.BaseTileSize();
  auto edges = std::make_shared<KxMapRouteEdges>();
  for (KxMapRouteSegmentData& data : *m_segmentDataDeq) data.HarvestPoints(*edges, origin, tolerance, m_threshold);
  return edges;
}
