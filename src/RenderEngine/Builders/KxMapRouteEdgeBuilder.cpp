#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"

#include <cassert>
#include <cmath>
#include <optional>

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Config/KxMapEdgeParams.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "foundation/Math/EdgeTriStrips.h"
#include "foundation/Math/GlobalGrid.h"

namespace {

using Kx::triangulator::StripEnd;
using Vec3 = Kx::math::Vec3<double>;

// Level -1 reads a style value at the parameters' own level.
constexpr uint32_t kOwnLevel = static_cast<uint32_t>(-1);

// How near a tile's edge, in global units, a piece's end counts as cut
// there: the crossing points the cutting inserts carry rounding.
constexpr double kOnTileEdge = 1e-6;

// The unit direction of the line at one end of the points: of the first
// step that moves, from the front or from the back; zero if none does.
Vec3 EndDirection(const KxMapRouteEdge::Points& points, bool atFront) {
  const size_t n = points.size();
  for (size_t k = 1; k < n; ++k) {
    const KxMapRoutePoint& a = atFront ? points[k - 1] : points[n - k - 1];
    const KxMapRoutePoint& b = atFront ? points[k] : points[n - k];
    const Vec3 d = b - a;
    const double length = Kx::math::magnitude(d);
    if (length > 0) return d / length;
  }
  return Vec3();
}

Vec3 SideOf(const Vec3& d) { return Vec3(d[1], -d[0], 0); }

bool SamePlace(const KxMapRoutePoint& a, const KxMapRoutePoint& b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The tile's edge that an end point lies on (points relative to the tile's
// corner, `size` its side), as a direction along it; at a corner the edge
// the line d crosses the more squarely. Empty off the edges.
std::optional<Vec3> TileEdgeAt(const KxMapRoutePoint& p, double size, const Vec3& d) {
  const bool onWestOrEast = std::fabs(p[0]) <= kOnTileEdge || std::fabs(p[0] - size) <= kOnTileEdge;
  const bool onSouthOrNorth = std::fabs(p[1]) <= kOnTileEdge || std::fabs(p[1] - size) <= kOnTileEdge;
  if (onWestOrEast && (!onSouthOrNorth || std::fabs(d[0]) >= std::fabs(d[1]))) return Vec3(0, 1, 0);
  if (onSouthOrNorth) return Vec3(1, 0, 0);
  return std::nullopt;
}

}  // namespace

KxMapRouteEdgeBuilder::KxMapRouteEdgeBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                             const std::shared_ptr<KxMapTile>& tile,
                                             const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                             const std::string& routeName, const KxMapRouteEdgesPtr& edges,
                                             double maxSegmentAngle)
    : KxMapBaseEdgeBuilder(renderInterface, tile, eRoute, styles, false),
      m_routeName(routeName),
      m_edges(edges),
      m_maxSegmentAngle(maxSegmentAngle),
      m_routeSegments(std::make_shared<Segments>()),
      m_geometryPtr(std::make_shared<std::vector<VertexType> >()),
      m_routeIndices(std::make_shared<std::vector<float> >()) {
  ProcessEdges(edges, maxSegmentAngle, static_cast<double>(tile->GetZoomLevel()));
  BuildGeometry();
}

KxMapRouteEdgeBuilder::~KxMapRouteEdgeBuilder() = default;

void KxMapRouteEdgeBuilder::ProcessEdges(const KxMapRouteEdgesPtr& edges, double maxSegmentAngle,
                                         double zoomLevel) {
  assert(edges && "edges");
  if (!edges) return;
  const uint32_t level = static_cast<uint32_t>(zoomLevel);
  const std::shared_ptr<KxMapTile> tile = Tile().lock();
  const double tileSize = tile ? static_cast<double>(tile->GetTileId().TileSize()) : 0.0;
  const double joinCosine = std::cos(maxSegmentAngle * Kx::math::grid::DegToRad);
  const auto drawn = [&edges](size_t i) { return (*edges)[i].points && (*edges)[i].points->size() >= 2; };
  // The route runs on from `from`'s last point into `to`: the same point, the
  // same style, a gentle turn. Then both end on the line between their sides.
  const auto joint = [joinCosine](const KxMapRouteEdge& from, const KxMapRouteEdge& to) -> std::optional<Vec3> {
    if (from.style != to.style || !SamePlace(from.points->back(), to.points->front())) return std::nullopt;
    const Vec3 in = EndDirection(*from.points, false), out = EndDirection(*to.points, true);
    if (Kx::math::dot(in, out) < joinCosine) return std::nullopt;
    return SideOf(in) + SideOf(out);
  };
  // A piece cut at the tile's edge runs on in the next tile, unless the
  // route starts there (route index 0).
  const auto cutAt = [tileSize](const KxMapRoutePoint& p, const Vec3& d, bool start) -> std::optional<Vec3> {
    if (tileSize <= 0 || (start && p.index == 0.0f)) return std::nullopt;
    return TileEdgeAt(p, tileSize, d);
  };
  for (size_t i = 0; i < edges->size(); ++i) {
    if (!drawn(i)) continue;
    const KxMapRouteEdge& edge = (*edges)[i];
    std::optional<Vec3> first = cutAt(edge.points->front(), EndDirection(*edge.points, true), true);
    if (!first && i > 0 && drawn(i - 1)) first = joint((*edges)[i - 1], edge);
    std::optional<Vec3> last = cutAt(edge.points->back(), EndDirection(*edge.points, false), false);
    if (!last && i + 1 < edges->size() && drawn(i + 1)) last = joint(edge, (*edges)[i + 1]);
    const KxMapEdgeParams params = Styles()->GetEdgeParams(edge.style, level);
    const KxMapCRC outline = params.Outlined(kOwnLevel) ? KxMapCRC(params.DrawGroup2(kOwnLevel)) : KxMapCRC();
    const KxMapCRC group(params.DrawGroup1(kOwnLevel));
    BuildEdge(params.Textured(kOwnLevel) ? eTextured : ePlain, level, group, maxSegmentAngle, params, edge.points,
              outline, first ? StripEnd::Flush(*first) : StripEnd::Capped(),
              last ? StripEnd::Flush(*last) : StripEnd::Capped());
  }
}

void KxMapRouteEdgeBuilder::BuildEdge(eEdgeType type, uint32_t, KxMapCRC drawGroup, double maxSegmentAngle,
                                      const KxMapEdgeParams& params, const KxMapRoutePointsPtr& points,
                                      KxMapCRC outlineDrawGroup, const StripEnd& first, const StripEnd& last) {
  switch (type) {
    case ePlain:
      break;
    case eTextured:  // route lines are never patterned
    case eTraffic:
      return;
    case eOutline:
      assert(false && "false");
      return;
  }
  if ((params.Color1(kOwnLevel).a == 0 && params.Color2(kOwnLevel).a == 0) ||
      (params.Width1(kOwnLevel) <= 0 && params.Width2(kOwnLevel) <= 0)) {
    return;
  }
  // Cap and body vertices carry their route point, and so its route index.
  std::shared_ptr<Strip> strip =
      Kx::triangulator::edgeToTriStripWithVectorOffset(*points, 1.0, maxSegmentAngle, first, last);
  m_edgeData.emplace(drawGroup, EdgeDatum{strip, params.GetStyleKey(), type, outlineDrawGroup});
}

void KxMapRouteEdgeBuilder::BuildGeometry() {
  assert(m_geometryPtr && "m_geometryPtr");
  for (const auto& entry : m_edgeData) {
    const EdgeDatum& datum = entry.second;
    const auto first = static_cast<uint32_t>(m_geometryPtr->size());
    for (const auto& vertex : *datum.strip) {
      addVertex(*m_geometryPtr, Kx::math::Point2<double>(vertex.point[0], vertex.point[1]), vertex.texCoord,
                Kx::math::Vec2<double>(vertex.offset[0], vertex.offset[1]));
      m_routeIndices->push_back(vertex.point.index);
    }
    const auto end = static_cast<uint32_t>(m_geometryPtr->size());
    AddSegment(entry.first, first, end, datum.style, datum.type);
    if (!KxMapCRC::null(datum.outlineDrawGroup)) AddSegment(datum.outlineDrawGroup, first, end, datum.style, eOutline);
  }
  // The strips are written out; only the lists wait for delivery.
  m_edgeData.clear();
}

void KxMapRouteEdgeBuilder::AddSegment(KxMapCRC drawGroup, uint32_t first, uint32_t end, const std::string& style,
                                       eEdgeType type) {
  if (first == end) return;
  FindSegmentDeq(drawGroup).push_back(Segment{first, end - first, style, type, m_geometryPtr, m_routeIndices});
}

std::deque<KxMapRouteEdgeBuilder::Segment>& KxMapRouteEdgeBuilder::FindSegmentDeq(KxMapCRC drawGroup) {
  assert(m_routeSegments && "m_routeSegments");
  auto found = m_routeSegments->find(drawGroup);
  if (found == m_routeSegments->end()) {
    const auto inserted = m_routeSegments->emplace(drawGroup, std::make_shared<std::deque<Segment> >());
    assert(inserted.second && "inserted.second");
    found = inserted.first;
  }
  return *found->second;
}

bool KxMapRouteEdgeBuilder::Deliver() {
  const std::shared_ptr<KxMapTile> tile = Tile().lock();
  const std::shared_ptr<Kx::Graphics::RenderInterface> device = RenderInterface().lock();
  if (!tile || !device) return true;
  tile->SetOffsetRouteRenderData(KxMapCRC(m_routeName), std::make_shared<KxMapRenderData<KxMapRouteEdgeBuilder> >(
                                                            device, m_routeSegments, m_geometryPtr));
  return true;
}

uint32_t KxMapRouteEdgeBuilder::Count() { return static_cast<uint32_t>(m_geometryPtr->size()); }
