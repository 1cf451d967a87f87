#pragma once
// The builder of a tile's road, railway and border edges and the traffic
// bands along them. Vertices lie on the centre line and carry a unit offset
// vector that the renderer scales by the style's width, so one vertex list
// serves the fill and the outline and every zoom between two levels.
// Textured edges also get texture coordinates that repeat along the edge in
// proportion to the width at the tile's zoom.
//
// It delivers four kinds of render data: plain and patterned edges, plain
// and patterned traffic; the last three are named by tag types below that
// are never made.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapBaseEdgeBuilder.h"
#include "foundation/Math/Vertex.h"

namespace Kx {
namespace triangulator {
template <typename P>
struct VertexWithOffsetDatum;
}
}  // namespace Kx

class KxMapOffsetEdgeBuilder : public KxMapBaseEdgeBuilder {
 public:
  using Segments = SegmentMap;
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 2, true, false>;
  using PatternedVertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, float>, 0, 2, true, false>;
  using TrafficVertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 2, true, true>;
  using PatternedTrafficVertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, float>, 0, 2, true, true>;
  using Strip = std::deque<Kx::triangulator::VertexWithOffsetDatum<Kx::math::Point<3, double> > >;

  // The side of the edge a traffic span lies on, seen along the edge's
  // direction of digitisation.
  enum TRAFFIC_SIDE { LEFT = 0, RIGHT = 1 };

  // One strip waiting to be written into the vertex lists.
  struct EdgeDatum {
    std::shared_ptr<Strip> strip;
    std::string style;
    eEdgeType type;
    KxMapCRC outlineDrawGroup;  // null: no outline
    bool patterned;
  };

  // Builds everything here, on the producing thread; the tile must be
  // given. Bends sharper than maxSegmentAngle (degrees) start a new strip.
  // The edges are read and not kept: waiting in the render-package queue,
  // the builder holds only its lists. The name is kept and not read.
  KxMapOffsetEdgeBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                         const std::shared_ptr<KxMapTile>& tile, eDestination destination,
                         const std::shared_ptr<KxMapStyleParamsFactory>& styles, const std::string& name,
                         const KxMapEdgesPtr& edges, double maxSegmentAngle, bool scrollingTraffic);
  ~KxMapOffsetEdgeBuilder() override;

  // Rendering thread: replaces all four render data of the tile (the plain
  // edges always exist afterwards, the other kinds only when they have
  // ranges). Nothing happens once the tile or the device has gone. Always
  // finished.
  bool Deliver() override;
  // The plain edge and traffic vertices; the patterned lists are not counted.
  uint32_t Count() override;

  void BuildEdge(eEdgeType type, uint32_t zoomLevel, KxMapCRC drawGroup, double maxSegmentAngle,
                 const KxMapEdgeParams& params, const KxMapPointsPtr& points, KxMapCRC outlineDrawGroup) override;
  // The bands of the edge's left and right spans, unless the style has no
  // traffic width or shift at the tile's zoom: plain bands always (one
  // capped strip per span, or with "traffic_connected" one strip along the
  // whole edge with each span's vertex range in it), and animated bands too
  // with scrolling traffic and an animated style.
  void BuildTraffic(uint32_t zoomLevel, double maxSegmentAngle, const KxMapEdgeParams& params,
                    const KxMapPointsPtr& points, const TrafficSegments& left, const TrafficSegments& right) override;

  const std::string& Name() const { return m_name; }
  double MaxSegmentAngle() const { return m_maxSegmentAngle; }

  // The vertex lists; the patterned edge list is empty until a textured
  // strip is written.
  const std::shared_ptr<std::vector<VertexType> >& Geometry() const { return m_geometryPtr; }
  const std::shared_ptr<std::vector<PatternedVertexType> >& PatternedGeometry() const {
    return m_geometryPtrPatternedEdge;
  }
  const std::shared_ptr<std::vector<TrafficVertexType> >& TrafficGeometry() const { return m_geometryPtrTraffic; }
  const std::shared_ptr<std::vector<PatternedTrafficVertexType> >& PatternedTrafficGeometry() const {
    return m_geometryPtrPatternedTraffic;
  }

 private:
  // Records the vertex range [first, end) under the draw group, extending
  // the group's last range when it ends at first with the same style and type.
  void AddSegment(KxMapCRC drawGroup, uint32_t first, uint32_t end, const std::string& style, eEdgeType type);
  void AddPatternedSegment(KxMapCRC drawGroup, uint32_t first, uint32_t end, const std::string& style,
                           eEdgeType type);
  // Writes the strips into the vertex lists in draw-group order.
  void BuildGeometry();

  // The traffic bands; a span names the edge points first to first + count.
  // The left bands are shifted to the left of the edge, the right ones to
  // its right.
  void TrafficToEdgeSegments(const TrafficSegments& spans, const KxMapPointsPtr& points, double maxSegmentAngle,
                             const std::string& style, TRAFFIC_SIDE side);
  void TrafficToConnectedEdgeSegments(const TrafficSegments& spans, const KxMapPointsPtr& points,
                                      double maxSegmentAngle, const std::string& style, TRAFFIC_SIDE side);
  void TrafficToPatternedEdgeSegments(const TrafficSegments& spans, const KxMapPointsPtr& points,
                                      double maxSegmentAngle, const std::string& style, double width,
                                      double textureWidth, double textureHeight, double stretchFactor,
                                      TRAFFIC_SIDE side);
  // Records a span's vertex range under the traffic key; never merged.
  void AddTrafficSegment(const KxMapCRC& id, uint32_t first, uint32_t count, const std::string& style);
  void AddPatternedTrafficSegment(const KxMapCRC& id, uint32_t first, uint32_t count, const std::string& style);

  std::string m_name;
  double m_maxSegmentAngle;
  std::shared_ptr<std::vector<VertexType> > m_geometryPtr;
  std::shared_ptr<std::vector<PatternedVertexType> > m_geometryPtrPatternedEdge;
  std::shared_ptr<std::vector<TrafficVertexType> > m_geometryPtrTraffic;
  std::shared_ptr<std::vector<PatternedTrafficVertexType> > m_geometryPtrPatternedTraffic;
  std::multimap<KxMapCRC, EdgeDatum> m_edgeData;  // by draw group
};

// Appends the textured strip of an animated traffic band (flush ends, u
// growing along the points, shift vectors negated) to the vertex list.
void BuildPatternedTraffic(const std::deque<Kx::math::Point<3, double> >& points, double maxSegmentAngle, double width,
                           double textureWidth, double textureHeight, double stretchFactor,
                           std::shared_ptr<std::vector<KxMapOffsetEdgeBuilder::PatternedTrafficVertexType> >& vertices);

struct KxMapOffsetPatternedEdgeBuilder {
  using Segments = KxMapBaseEdgeBuilder::SegmentMap;
  using VertexType = KxMapOffsetEdgeBuilder::PatternedVertexType;
};

struct KxMapOffsetEdgeTrafficBuilder {
  using Segments = KxMapBaseEdgeBuilder::TrafficSegmentMap;
  using VertexType = KxMapOffsetEdgeBuilder::TrafficVertexType;
};

struct KxMapOffsetPatternedEdgeTrafficBuilder {
  using Segments = KxMapBaseEdgeBuilder::TrafficSegmentMap;
  using VertexType = KxMapOffsetEdgeBuilder::PatternedTrafficVertexType;
};
