/*
 * Turns edges into triangle strips, then writes the strips into vertex lists with draw ranges kept
 * by draw group. BuildEdge parks each strip in m_edgeData, and BuildGeometry later writes them out
 * in key order, so that strips of one draw group lie next to one another and their ranges can
 * merge. An outline is a second range over the fill's vertices, under its own draw group. Deliver
 * wraps the lists in render data and hands them to the tile.
 */
#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"

#include <cassert>
#include <cmath>

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Config/KxMapEdgeParams.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "foundation/Math/EdgeTriStrips.h"

namespace {

// Level -1 reads a style value at the parameters' own level.
constexpr uint32_t kOwnLevel = static_cast<uint32_t>(-1);

// Appends the strip's vertices (x, y of the point, the offset's x, y) to a
// vertex list of one of the two edge layouts.
template <typename V>
void AppendStrip(std::vector<V>& vertices, const KxMapOffsetEdgeBuilder::Strip& strip) {
  // The point's third coordinate is dropped, as the position written has only x and y.
  for (const auto& vertex : strip) {
    addVertex(vertices, Kx::math::Point2<double>(vertex.point[0], vertex.point[1]), vertex.texCoord,
              Kx::math::Vec2<double>(vertex.offset[0], vertex.offset[1]));
  }
}

// Render data over a segment map and vertex list, or none when the map has
// no ranges.
template <typename B, typename Map, typename Geometry>
std::shared_ptr<KxMapRenderData<B> > RenderDataOrNone(const std::shared_ptr<Kx::Graphics::RenderInterface>& device,
                                                      const std::shared_ptr<Map>& segments,
                                                      const std::shared_ptr<Geometry>& vertices) {
  // Null pointers are an expected case: the patterned edge pair is made only when BuildGeometry
  // meets a textured strip.
  if (!segments || !vertices || segments->empty()) return nullptr;
  return std::make_shared<KxMapRenderData<B> >(device, segments, vertices);
}

}  // namespace

KxMapOffsetEdgeBuilder::KxMapOffsetEdgeBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                               const std::shared_ptr<KxMapTile>& tile, eDestination destination,
                                               const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                               const std::string& name, const KxMapEdgesPtr& edges,
                                               double maxSegmentAngle, bool scrollingTraffic)
    : KxMapBaseEdgeBuilder(renderInterface, tile, destination, styles, scrollingTraffic),
      m_name(name),
      m_maxSegmentAngle(maxSegmentAngle),
      m_geometryPtr(std::make_shared<std::vector<VertexType> >()),
      m_geometryPtrTraffic(std::make_shared<std::vector<TrafficVertexType> >()),
      m_geometryPtrPatternedTraffic(std::make_shared<std::vector<PatternedTrafficVertexType> >()) {
  // The edges are processed in this body because virtual calls made from the base constructor
  // would not reach this class's BuildEdge and BuildTraffic. BuildGeometry has to come second, as
  // it reads the strips parked in m_edgeData.
  ProcessEdges(edges, maxSegmentAngle, static_cast<double>(tile->GetZoomLevel()));
  BuildGeometry();
}

KxMapOffsetEdgeBuilder::~KxMapOffsetEdgeBuilder() = default;

// Makes the strip for one edge and parks it with its style key and draw groups. When the colours
// or widths tested leave nothing to draw, strip stays null and nothing is parked, so BuildGeometry
// needs no null test.
void KxMapOffsetEdgeBuilder::BuildEdge(eEdgeType type, uint32_t zoomLevel, KxMapCRC drawGroup,
                                       double maxSegmentAngle, const KxMapEdgeParams& params,
                                       const KxMapPointsPtr& points, KxMapCRC outlineDrawGroup) {
  std::shared_ptr<Strip> strip;
  switch (type) {
    case eTextured:
      // Only the first colour and width count here: if either is 0, the edge gets no strip, and so
      // no outline range either.
      if (params.Color1(kOwnLevel).a != 0 && params.Width1(kOwnLevel) > 0) {
        // The width at the tile's zoom sets only how fast the pattern repeats
        // along the edge; the offsets stay of unit length.
        const double width = params.Width1(kOwnLevel) * std::pow(2.0, zoomLevel);
        // For example, a Width1 of 0.5 at zoom 4 gives a width of 0.5 * 16 = 8.
        strip = Kx::triangulator::edgeToTriStripWithTextureAndVectorOffset(
            *points, width, maxSegmentAngle, params.TextureWidth(kOwnLevel), params.TextureHeight(kOwnLevel),
            params.TextureStretchFactor(kOwnLevel));
      }
      break;
    // Colours and widths are tested apart: a visible Color2 and a positive Width1 are enough, even
    // with Color1 transparent and Width2 at 0.
    case ePlain:
      // One strip serves both draw groups; the renderer scales the offsets
      // by width1 or width2.
      if ((params.Color1(kOwnLevel).a != 0 || params.Color2(kOwnLevel).a != 0) &&
          (params.Width1(kOwnLevel) > 0 || params.Width2(kOwnLevel) > 0)) {
        strip = Kx::triangulator::edgeToTriStripWithVectorOffset(*points, 1.0, maxSegmentAngle);
      }
      break;
    // These two types mark ranges, not strips to build; BuildGeometry itself gives eOutline to a
    // strip's second range. With asserts off the call returns and parks nothing.
    case eOutline:
    case eTraffic:
      assert(false && "an edge is built plain or textured");
      return;
  }
  if (strip) {
    // The multimap keeps every strip of a draw group, and equal keys stay in the order of
    // insertion, so the edges of one group are written in the order they were built.
    m_edgeData.emplace(drawGroup,
                       EdgeDatum{strip, params.GetStyleKey(), type, outlineDrawGroup, type == eTextured});
  }
}

void KxMapOffsetEdgeBuilder::BuildGeometry() {
  assert(m_geometryPtr && "m_geometryPtr");
  // The lists take every strip at once: sized once, not grown step by step.
  size_t plain = 0;
  // Patterned strips are left out of the sum because they go to a list of their own.
  for (const auto& entry : m_edgeData) {
    if (!entry.second.patterned) plain += entry.second.strip->size();
  }
  m_geometryPtr->reserve(m_geometryPtr->size() + plain);
  for (const auto& entry : m_edgeData) {
    const KxMapCRC& drawGroup = entry.first;
    const EdgeDatum& datum = entry.second;
    if (!datum.patterned) {
      // The range is the list's size before and after the append: a strip of 12 vertices added to
      // a list of 100 gets first 100 and end 112.
      const auto first = static_cast<uint32_t>(m_geometryPtr->size());
      AppendStrip(*m_geometryPtr, *datum.strip);
      const auto end = static_cast<uint32_t>(m_geometryPtr->size());
      AddSegment(drawGroup, first, end, datum.style, datum.type);
      // The outline reuses the range just written, so it costs a segment but no vertices.
      if (!KxMapCRC::null(datum.outlineDrawGroup)) AddSegment(datum.outlineDrawGroup, first, end, datum.style, eOutline);
    } else {
      // List and segment map are made together on the first textured strip. A tile without one
      // leaves both null, and Deliver then passes on no patterned edge data.
      if (!m_geometryPtrPatternedEdge) {
        m_geometryPtrPatternedEdge = std::make_shared<std::vector<PatternedVertexType> >();
        m_segmentsPtrPatterned = std::make_shared<SegmentMap>();
      }
      const auto first = static_cast<uint32_t>(m_geometryPtrPatternedEdge->size());
      AppendStrip(*m_geometryPtrPatternedEdge, *datum.strip);
      const auto end = static_cast<uint32_t>(m_geometryPtrPatternedEdge->size());
      AddPatternedSegment(drawGroup, first, end, datum.style, datum.type);
      if (!KxMapCRC::null(datum.outlineDrawGroup)) {
        AddPatternedSegment(datum.outlineDrawGroup, first, end, datum.style, eOutline);
      }
    }
  }
  // The strips are written out; only the vertex lists wait for delivery.
  m_edgeData.clear();
}

namespace {

// Joins a range to the group's last one where possible, to keep the number of segments down. After
// a segment with first 100 and count 12, the range [112, 120) of the same style and type raises
// the count to 20; a range starting at 130, or one with another style, gets its own segment. Only
// the last segment is compared, which is why BuildGeometry's writing order matters.
void AddOrExtend(std::deque<KxMapBaseEdgeBuilder::Segment>& segments, uint32_t first, uint32_t end,
                 const std::string& style, KxMapBaseEdgeBuilder::eEdgeType type) {
  if (!segments.empty()) {
    KxMapBaseEdgeBuilder::Segment& last = segments.back();
    if (last.first + last.count == first && last.style == style && last.type == type) {
      last.count += end - first;
      return;
    }
  }
  segments.push_back(KxMapBaseEdgeBuilder::Segment{first, end - first, style, type});
}

}  // namespace

void KxMapOffsetEdgeBuilder::AddSegment(KxMapCRC drawGroup, uint32_t first, uint32_t end, const std::string& style,
                                        eEdgeType type) {
  // An empty strip leaves before the lookup, so it adds no segment with a count of 0.
  if (first == end) return;
  AddOrExtend(FindSegmentDeq(drawGroup), first, end, style, type);
}

void KxMapOffsetEdgeBuilder::AddPatternedSegment(KxMapCRC drawGroup, uint32_t first, uint32_t end,
                                                 const std::string& style, eEdgeType type) {
  if (first == end) return;
  AddOrExtend(FindPatternedSegmentDeq(drawGroup), first, end, style, type);
}

bool KxMapOffsetEdgeBuilder::Deliver() {
  // Both locks are held to the end of the call, so neither object can go away between the setters
  // below. If one has already gone, true reports the package as finished.
  const std::shared_ptr<KxMapTile> tile = Tile().lock();
  const std::shared_ptr<Kx::Graphics::RenderInterface> device = RenderInterface().lock();
  if (!tile || !device) return true;
  // A builder made for a route must not be delivered this way; a debug build stops here.
  assert(Destination() != eRoute && "false");

  // Plain edges do not go through RenderDataOrNone: an empty segment map still gives render data,
  // as long as both pointers are set.
  std::shared_ptr<KxMapRenderData<KxMapOffsetEdgeBuilder> > plain;
  if (m_segmentsPtr && m_geometryPtr) {
    plain = std::make_shared<KxMapRenderData<KxMapOffsetEdgeBuilder> >(device, m_segmentsPtr, m_geometryPtr);
  }
  tile->SetOffsetEdgeRenderData(plain);
  // The setters run even when the result is null, so a kind these edges lack replaces what the
  // tile had from an earlier delivery.
  tile->SetOffsetPatternedEdgeRenderData(RenderDataOrNone<KxMapOffsetPatternedEdgeBuilder>(
      device, m_segmentsPtrPatterned, m_geometryPtrPatternedEdge));
  tile->SetOffsetTrafficRenderData(
      RenderDataOrNone<KxMapOffsetEdgeTrafficBuilder>(device, m_segmentsPtrTraffic, m_geometryPtrTraffic));
  tile->SetOffsetPatternedTrafficRenderData(RenderDataOrNone<KxMapOffsetPatternedEdgeTrafficBuilder>(
      device, m_segmentsPtrPatternedTraffic, m_geometryPtrPatternedTraffic));
  return true;
}

// A missing list counts as 0; 100 plain and 40 traffic vertices give 140.
uint32_t KxMapOffsetEdgeBuilder::Count() {
  const size_t plain = m_geometryPtr ? m_geometryPtr->size() : 0;
  const size_t traffic = m_geometryPtrTraffic ? m_geometryPtrTraffic->size() : 0;
  return static_cast<uint32_t>(plain + traffic);
}
