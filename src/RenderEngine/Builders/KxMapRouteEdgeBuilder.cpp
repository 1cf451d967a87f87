#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"

#include <cassert>

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Config/KxMapEdgeParams.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "foundation/Math/EdgeTriStrips.h"

namespace {

// Level -1 reads a style value at the parameters' own level.
constexpr uint32_t kOwnLevel = static_cast<uint32_t>(-1);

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
  for (const KxMapRouteEdge& edge : *edges) {
    if (!edge.points || edge.points->size() < 2) continue;
    const KxMapEdgeParams params = Styles()->GetEdgeParams(edge.style, level);
    const KxMapCRC outline = params.Outlined(kOwnLevel) ? KxMapCRC(params.DrawGroup2(kOwnLevel)) : KxMapCRC();
    const KxMapCRC group(params.DrawGroup1(kOwnLevel));
    BuildEdge(params.Textured(kOwnLevel) ? eTextured : ePlain, level, group, maxSegmentAngle, params, edge.points,
              outline);
  }
}

void KxMapRouteEdgeBuilder::BuildEdge(eEdgeType type, uint32_t, KxMapCRC drawGroup, double maxSegmentAngle,
                                      const KxMapEdgeParams& params, const KxMapRoutePointsPtr& points,
                                      KxMapCRC outlineDrawGroup) {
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
  std::shared_ptr<Strip> strip = Kx::triangulator::edgeToTriStripWithVectorOffset(*points, 1.0, maxSegmentAngle);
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
