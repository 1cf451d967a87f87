#pragma once
// The render package of one route's edges on one tile: made by the tile's
// route request when it completes, delivered on the rendering thread into
// the tile's route render data under the route's name. Like the road
// builder's plain edges, each edge becomes a strip of unit offsets that the
// renderer widens; every vertex also keeps the route index of its point, in
// a parallel list, so the renderer can tell the driven part from the part
// ahead. Each draw range keeps both lists alive. Ranges are never merged,
// and a textured route style gives no geometry.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapBaseEdgeBuilder.h"
#include "RenderEngine/Proxy/KxMapRouteEdges.h"
#include "foundation/Math/Vertex.h"

namespace Kx {
namespace triangulator {
template <typename P>
struct VertexWithOffsetDatum;
struct StripEnd;
}  // namespace triangulator
}  // namespace Kx

class KxMapRouteEdgeBuilder : public KxMapBaseEdgeBuilder {
 public:
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 2, true, false>;

  struct Segment {
    uint32_t first = 0;
    uint32_t count = 0;
    std::string style;
    eEdgeType type = ePlain;
    std::shared_ptr<std::vector<VertexType> > vertices;
    std::shared_ptr<std::vector<float> > routeIndices;  // one per vertex
  };

  using Segments = std::map<KxMapCRC, std::shared_ptr<std::deque<Segment> > >;
  using Strip = std::deque<Kx::triangulator::VertexWithOffsetDatum<KxMapRoutePoint> >;

  // One strip waiting to be written into the vertex list.
  struct EdgeDatum {
    std::shared_ptr<Strip> strip;
    std::string style;
    eEdgeType type;
    KxMapCRC outlineDrawGroup;  // null: no outline
  };

  // The tile must be given; edges are the tile's pieces of the route,
  // shared, points relative to the tile's corner.
  KxMapRouteEdgeBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                        const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                        const std::string& routeName, const KxMapRouteEdgesPtr& edges, double maxSegmentAngle);
  ~KxMapRouteEdgeBuilder() override;

  // Rendering thread: replaces the tile's render data of this route. Nothing
  // happens once the tile or the device has gone. Always finished.
  bool Deliver() override;
  uint32_t Count() override;

  // Road points never reach a route builder.
  void BuildEdge(eEdgeType, uint32_t, KxMapCRC, double, const KxMapEdgeParams&, const KxMapPointsPtr&,
                 KxMapCRC) override {}
  void BuildTraffic(uint32_t, double, const KxMapEdgeParams&, const KxMapPointsPtr&, const TrafficSegments&,
                    const TrafficSegments&) override {}

  // The strip of one edge of route points, filed under its draw group; its
  // ends capped, or flush where the route runs on.
  void BuildEdge(eEdgeType type, uint32_t zoomLevel, KxMapCRC drawGroup, double maxSegmentAngle,
                 const KxMapEdgeParams& params, const KxMapRoutePointsPtr& points, KxMapCRC outlineDrawGroup,
                 const Kx::triangulator::StripEnd& first, const Kx::triangulator::StripEnd& last);

  const std::string& RouteName() const { return m_routeName; }
  const KxMapRouteEdgesPtr& Edges() const { return m_edges; }
  double MaxSegmentAngle() const { return m_maxSegmentAngle; }
  const std::shared_ptr<std::vector<VertexType> >& Geometry() const { return m_geometryPtr; }
  const std::shared_ptr<std::vector<float> >& RouteIndices() const { return m_routeIndices; }
  const std::shared_ptr<Segments>& RouteSegments() const { return m_routeSegments; }

 private:
  // Every edge of two or more points, in its style at the zoom level. An
  // edge's end is capped where the route starts, ends or breaks off, and
  // flush where it runs on: across the tile's edge into the next tile, or
  // into the next edge from the same point in the same style at a turn no
  // sharper than maxSegmentAngle; a cap there would show its rim and its
  // corners over the line that carries on.
  void ProcessEdges(const KxMapRouteEdgesPtr& edges, double maxSegmentAngle, double zoomLevel);
  // Writes the strips into the lists in draw-group order.
  void BuildGeometry();
  void AddSegment(KxMapCRC drawGroup, uint32_t first, uint32_t end, const std::string& style, eEdgeType type);
  std::deque<Segment>& FindSegmentDeq(KxMapCRC drawGroup);

  std::string m_routeName;
  KxMapRouteEdgesPtr m_edges;
  double m_maxSegmentAngle;  // degrees
  std::shared_ptr<Segments> m_routeSegments;
  std::shared_ptr<std::vector<VertexType> > m_geometryPtr;
  std::shared_ptr<std::vector<float> > m_routeIndices;  // one per vertex of m_geometryPtr
  std::multimap<KxMapCRC, EdgeDatum> m_edgeData;        // by draw group
};
