/*
 * Turns a route's edge points, a manoeuvre and a style into one vertex buffer per zoom level,
 * holding the strips and head quads of a turn arrow. The constructor fixes the anchor, from which
 * the route is later walked in both directions. A request through GetRenderData for a level not
 * yet kept runs BuildArrow, which scales the widths, cuts the route to the arrow's reach, parts
 * the lanes of a reversal and appends four vertex ranges. All geometry is worked out in doubles
 * relative to the origin and narrowed to floats only when a vertex is written.
 */
#include "RenderEngine/Overlays/KxMapArrow.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "foundation/Log.h"
#include "foundation/Math/EdgeTriStrips.h"
#include "foundation/Math/GlobalGrid.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::math::Point3;
using Vec3 = Kx::math::Vec<3, double>;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapArrow");

namespace {

// Beyond this the level's scale (1 shifted left by the level) leaves 32 bits.
constexpr uint32_t kMaxLevel = 30;

using Piece = std::deque<Point3<double>>;

double Distance(const Point3<double>& a, const Point3<double>& b) { return Kx::math::magnitude(b - a); }

// The point at distance reach along the straight line between the two, where d is their full
// distance. d must not be zero, so callers skip repeated points first.
Point3<double> Towards(const Point3<double>& from, const Point3<double>& to, double reach, double d) {
  return from + (to - from) * (reach / d);
}

// Null for an edge without points or with fewer than two, since such an edge has no segment to
// walk. The raw pointer stays valid only as long as the edge list keeps the points.
const KxMapRouteEdge::Points* PointsOf(const KxMapRouteEdges& edges, size_t e) {
  const auto& points = edges[e].points;
  return points && points->size() >= 2 ? points.get() : nullptr;
}

// Maps 0..1 onto 0..32767, the positive range of a short; a t above 1 would not fit.
short TexCoord(double t) { return static_cast<short>(t * 32767); }

void Append(KxMapArrow::Vertices& vertices, const Point3<double>& p, double u, double v) {
  KxMapArrow::VertexType vertex;
  vertex.SetTexCoord(0, TexCoord(u));
  vertex.SetTexCoord(1, TexCoord(v));
  for (int i = 0; i < 3; ++i) vertex.SetCoord(i, static_cast<float>(p[i]));
  vertices.push_back(vertex);
}

bool IsZero(const Vec3& v) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

}  // namespace

KxMapArrow::KxMapArrow(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                       const KxMapArrowParams& params, const KxMapRouteEdgesPtr& edges,
                       const Point3<double>& origin, uint32_t firstEdge, uint32_t nextFirstEdge)
    : m_params(params),
      m_edges(edges),
      m_origin(origin),
      m_firstEdge(firstEdge),
      m_nextFirstEdge(nextFirstEdge),
      m_anchor(origin),
      m_renderInterface(renderInterface) {
  // The manoeuvre: where the segment's first edge begins, or failing that
  // where the edge before it ends.
  const size_t edgeCount = m_edges ? m_edges->size() : 0;
  // An index past the last edge is allowed here: the second branch then anchors the arrow at the
  // end of the route. With neither edge usable, the anchor stays at the origin.
  if (firstEdge < edgeCount && (*m_edges)[firstEdge].points && !(*m_edges)[firstEdge].points->empty()) {
    m_anchor = (*m_edges)[firstEdge].points->front();
  } else if (firstEdge > 0 && firstEdge - 1 < edgeCount && (*m_edges)[firstEdge - 1].points &&
             !(*m_edges)[firstEdge - 1].points->empty()) {
    m_anchor = (*m_edges)[firstEdge - 1].points->back();
  }
  // The geometry goes to 32-bit floats relative to the origin: beside it,
  // not a world away, for a manoeuvre across the 180th meridian from it.
  m_anchor[0] = Kx::math::globalNearestX(m_anchor[0], m_origin[0]);
}

KxMapArrow::RenderData KxMapArrow::GetRenderData(uint32_t zoomLevel) {
  auto found = m_renderData.find(zoomLevel);
  // The level is stored even when BuildArrow rejects it, so a bad level is not retried on every
  // request. Calling BuildArrow directly neither reads nor fills this map.
  if (found == m_renderData.end()) found = m_renderData.emplace(zoomLevel, BuildArrow(zoomLevel)).first;
  return found->second;
}

KxMapArrow::RenderData KxMapArrow::BuildArrow(uint32_t zoomLevel) {
  RenderData data;
  const std::vector<double>& outer = m_params.OuterWidths();
  const std::vector<double>& inner = m_params.InnerWidths();
  // The width lists come from a host document and may be long.
  if (zoomLevel >= outer.size() || zoomLevel >= inner.size() || zoomLevel > kMaxLevel) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapArrow::BuildArrow(" << zoomLevel << "): invalid parameters";
    return data;
  }
  data.m_outerColor = KxMapColor(m_params.GetOuterColorRed(), m_params.GetOuterColorGreen(),
                                 m_params.GetOuterColorBlue(), m_params.GetOuterColorAlpha());
  data.m_innerColor = KxMapColor(m_params.GetInnerColorRed(), m_params.GetInnerColorGreen(),
                                 m_params.GetInnerColorBlue(), m_params.GetInnerColorAlpha());

  // A listed width of 3 at level 4 becomes 3 * 16 = 48 global units. The reaches are multiples of
  // the scaled outer width, so a forward length of 5 then gives 240 and the arrow keeps its
  // proportions across levels.
  const float scale = static_cast<float>(1u << zoomLevel);
  const float outerW = static_cast<float>(outer[zoomLevel]) * scale;
  const float innerW = static_cast<float>(inner[zoomLevel]) * scale;
  const float forward = static_cast<float>(m_params.LengthForward()) * outerW;
  const float backward = static_cast<float>(m_params.LengthBackward()) * outerW;
  data.m_overlapsNext = OverlapsNext(zoomLevel, forward + backward);

  // The lanes are parted by the outer width, and both layers use this one graph, so border and
  // fill share a centre line.
  const GraphPtr graph = handleUTurns(buildSegmentEdges(backward, forward), outerW);
  auto vertices = std::make_shared<Vertices>();
  data.m_shaftOuter = BuildShaftGeom(*vertices, graph, outerW);
  data.m_shaftInner = BuildShaftGeom(*vertices, graph, innerW);
  // An attached outer head has the inner head's size but is pushed forward by half the border:
  // with widths 10 and 6 it moves 2 units. A detached one is instead larger, sized by the outer
  // width, and centred on the same end point.
  data.m_headOuter = m_params.DetachedHead() ? BuildHeadGeom(*vertices, graph, outerW, 0)
                                             : BuildHeadGeom(*vertices, graph, innerW, 0.5f * (outerW - innerW));
  data.m_headInner = BuildHeadGeom(*vertices, graph, innerW, 0);
  // The buffer is created last, once all four ranges have been appended, because each range is an
  // index and count into this one list.
  data.m_vbo = std::make_shared<KxMapVBO<VertexType>>(m_renderInterface, vertices);
  return data;
}

KxMapArrow::GraphPtr KxMapArrow::buildSegmentEdges(double backward, double forward) const {
  std::deque<Piece> pieces;
  const size_t edgeCount = m_edges ? m_edges->size() : 0;
  // Each point follows the one before it the short way round the world, so
  // an arrow across the 180th meridian is one band beside its anchor.
  const auto near = [](const Point3<double>& p, const Point3<double>& before) {
    return Point3<double>(before[0] + Kx::math::globalShortDeltaX(before[0], p[0]), p[1], p[2]);
  };
  // The way in is walked backwards from the anchor, edge by edge, and pushed to the front so that
  // the pieces end up in route order. Segment 0 has nothing before it.
  if (m_firstEdge != 0 && m_firstEdge < edgeCount) {
    double remaining = backward;
    for (size_t e = m_firstEdge; e-- > 0 && remaining > 0;) {
      const KxMapRouteEdge::Points* q = PointsOf(*m_edges, e);
      if (!q) continue;
      Point3<double> prev = near(q->back(), pieces.empty() ? m_anchor : pieces.front().front());
      pieces.emplace_front();
      Piece& piece = pieces.front();
      piece.push_back(prev);
      for (size_t k = q->size() - 1; k-- > 0 && remaining > 0;) {
        const Point3<double> qk = near((*q)[k], prev);
        const double d = Distance(prev, qk);
        if (d == 0) continue;  // a repeated point
        // The last step is cut to length: with 30 remaining and a step of 50, the point lies 30/50
        // of the way along. Remaining then drops to -20, which ends both loops.
        piece.push_front(d <= remaining ? qk : Towards(prev, qk, remaining, d));
        remaining -= d;
        prev = qk;
      }
      // An edge whose points all coincide leaves a single point, which has no direction and would
      // make an empty band.
      if (piece.size() < 2) pieces.pop_front();
    }
  }
  double remaining = forward;
  for (size_t e = m_firstEdge; e < edgeCount && remaining > 0; ++e) {
    const KxMapRouteEdge::Points* q = PointsOf(*m_edges, e);
    if (!q) continue;
    // The first edge is placed beside the anchor; later ones follow the last point already placed,
    // so an unwrapped x carries on from edge to edge.
    Point3<double> prev = near(q->front(), pieces.empty() || e == m_firstEdge ? m_anchor : pieces.back().back());
    pieces.emplace_back();
    Piece& piece = pieces.back();
    piece.push_back(prev);
    for (size_t k = 1; k < q->size() && remaining > 0; ++k) {
      const Point3<double> qk = near((*q)[k], prev);
      const double d = Distance(prev, qk);
      if (d == 0) continue;  // a repeated point
      piece.push_back(d <= remaining ? qk : Towards(prev, qk, remaining, d));
      remaining -= d;
      prev = qk;
    }
    if (piece.size() < 2) pieces.pop_back();
  }

  auto graph = std::make_shared<Kx::math::Graph<double>>();
  if (pieces.empty()) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapArrow::BuildArrow: "
                                    << "empty geometry (did you forget to call KxMapRouteData::NewEdge?)";
    return graph;
  }
  for (const Piece& piece : pieces) {
    graph->NewEdge();
    // The origin is subtracted while the values are still doubles; narrowing large global
    // coordinates first would lose the fine detail.
    for (const Point3<double>& p : piece) graph->AddPoint(Point3<double>(p[0] - m_origin[0], p[1] - m_origin[1],
                                                                         p[2] - m_origin[2]));
  }
  return graph;
}

// The first pass finds the turn and the second writes a new graph, leaving the input as it was.
// The incoming direction carries over from edge to edge, so a reversal at a joint between two
// edges counts too. Each later reversal overwrites the earlier one, and m_uTurn ends up describing
// this call alone.
KxMapArrow::GraphPtr KxMapArrow::handleUTurns(const GraphPtr& graph, double halfWidth) {
  m_uTurn = false;
  Vec3 offset(0, 0, 0);
  // The turn point by edge and position in it.
  size_t turnEdge = 0, turnPoint = 0;
  Vec3 dirIn(0, 0, 0);
  bool hasPrevious = false;
  const auto& edges = graph->edges();
  for (size_t e = 0; e < edges.size(); ++e) {
    const auto& points = edges[e].points();
    for (size_t k = 0; k + 1 < points.size(); ++k) {
      const Vec3 dirOut = points[k + 1] - points[k];
      // A step of zero length has no direction: the way in stays the one
      // before it, so a reversal after a repeated point is still seen.
      if (IsZero(dirOut)) continue;
      if (hasPrevious) {
        const double cosine =
            std::max(-1.0, std::min(1.0, Kx::math::dot(Kx::math::normalize(dirOut), Kx::math::normalize(dirIn))));
        const double angle = std::acos(cosine) * 57.29577951308232;
        if (angle > 160) {
          m_uTurn = true;
          turnEdge = e;
          turnPoint = k;
          const Vec3 w = Kx::math::normalize(dirOut - dirIn);
          const Vec3 c = Kx::math::cross(dirIn, dirOut);
          const Vec3 left(-w[1], w[0], 0), right(w[1], -w[0], 0);
          // The side is where the way in goes, chosen by the sense of the turn so the lanes do not
          // cross. Coming in along (1, 0) and leaving along (-1, 0.1), the cross product is 0.1, a
          // left turn: w is nearly (-1, 0), so left is nearly (0, -1), and the way out lies
          // opposite, at positive y.
          Vec3 side = c[2] > 0 ? left : right;
          if (std::fabs(angle - 180) < 2.220446049250313e-16) {
            side = m_params.StretchRight() ? right : left;
            KX_LOG(s_topic, LogLevel_Info) << "Arrow turns back on itself.\n";
          }
          // With a half-width of 10 each lane moves 7 units from the route, leaving 14 between
          // their centre lines.
          offset = side * (0.7 * halfWidth);
        }
      }
      dirIn = dirOut;
      hasPrevious = true;
    }
  }

  auto result = std::make_shared<Kx::math::Graph<double>>();
  for (size_t e = 0; e < edges.size(); ++e) {
    result->NewEdge();
    const auto& points = edges[e].points();
    for (size_t k = 0; k < points.size(); ++k) {
      if (!m_uTurn) {
        result->AddPoint(points[k]);
        continue;
      }
      const bool before = e < turnEdge || (e == turnEdge && k < turnPoint);
      if (e == turnEdge && k == turnPoint) {
        // Both copies of the turn point go into the same edge, so the short segment between them
        // joins the two lanes into one continuous band.
        result->AddPoint(points[k] + offset);
        result->AddPoint(points[k] - offset);
      } else {
        result->AddPoint(before ? points[k] + offset : points[k] - offset);
      }
    }
  }
  return result;
}

bool KxMapArrow::OverlapsNext(uint32_t, float length) const {
  const size_t edgeCount = m_edges ? m_edges->size() : 0;
  // The last segment's next edge is the first segment's, so it is not greater than its own and the
  // answer is false.
  if (m_nextFirstEdge <= m_firstEdge || m_nextFirstEdge >= edgeCount || m_firstEdge >= edgeCount) return false;
  float remaining = length;
  for (size_t i = m_firstEdge; i < edgeCount && remaining > 0 && i < m_nextFirstEdge; ++i) {
    const KxMapRouteEdge::Points* q = PointsOf(*m_edges, i);
    if (!q) continue;
    for (size_t k = 1; k < q->size() && remaining > 0; ++k) {
      const double d = Distance((*q)[k - 1], (*q)[k]);
      // The length passed in is the sum of both reaches, measured forward from this manoeuvre.
      // With reaches of 240 and 100, a next manoeuvre 300 units on counts as overlapping, while
      // one 400 units on does not.
      if (d > remaining) return false;
      remaining = static_cast<float>(remaining - d);
    }
  }
  return true;
}

Point3<double> KxMapArrow::GetEndPoint(const GraphPtr& graph) {
  // An empty graph gives the zero point, which is the route's origin in these relative
  // coordinates.
  if (!graph || graph->edges().empty() || graph->edges().back().size() == 0) return Point3<double>(0, 0, 0);
  return graph->edges().back().points().back();
}

Vec3 KxMapArrow::GetEndDir(const GraphPtr& graph) {
  if (!graph) return Vec3(0, 0, 0);
  const auto& edges = graph->edges();
  // Two equal points at the front end give no direction; the segment before
  // them does.
  for (size_t e = edges.size(); e-- > 0;) {
    const auto& points = edges[e].points();
    for (size_t k = points.size(); k-- > 1;) {
      const Vec3 d = points[k] - points[k - 1];
      if (!IsZero(d)) return Kx::math::normalize(d);
    }
  }
  return Vec3(0, 0, 0);
}

// Each edge gets its own strip, all appended to one range. A null or empty graph gives a range of
// count 0.
KxMapArrow::Range KxMapArrow::BuildShaftGeom(Vertices& vertices, const GraphPtr& graph, float halfWidth) {
  const uint32_t first = static_cast<uint32_t>(vertices.size());
  if (graph) {
    for (const auto& edge : graph->edges()) {
      const auto strip = Kx::triangulator::edgeToTriStrip(edge.points(), halfWidth, 45.0);
      for (const auto& vertex : *strip) Append(vertices, vertex.first, vertex.second[0], vertex.second[1]);
    }
  }
  return {first, static_cast<uint32_t>(vertices.size()) - first};
}

KxMapArrow::Range KxMapArrow::BuildHeadGeom(Vertices& vertices, const GraphPtr& graph, float halfWidth,
                                            float offset) {
  const uint32_t first = static_cast<uint32_t>(vertices.size());
  const Vec3 dir = GetEndDir(graph);
  const Vec3 s = dir * (double(halfWidth) * 1.7);
  // The direction turned a quarter to the right: for a head pointing along (1, 0), p points along
  // (0, -1). Texture u therefore runs from right to left and v from back to front.
  const Vec3 p(s[1], -s[0], s[2]);
  const Point3<double> base = GetEndPoint(graph) + dir * double(offset);
  const Point3<double> p1 = base + p - s, p2 = base - p - s, p3 = base + p + s, p4 = base - p + s;
  // The first and last corners are written twice. The repeats form triangles of no area, so the
  // quad takes six vertices instead of four. Without an end direction all six fall on one point
  // and the head covers nothing.
  Append(vertices, p1, 0, 0);
  Append(vertices, p1, 0, 0);
  Append(vertices, p2, 1, 0);
  Append(vertices, p3, 0, 1);
  Append(vertices, p4, 1, 1);
  Append(vertices, p4, 1, 1);
  return {first, 6};
}
