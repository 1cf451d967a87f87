#pragma once
// The render package of one route's edges on one tile: made by the tile's
// route request when it completes, delivered on the rendering thread into
// the tile's route render data under the route's name. Each draw range
// keeps the whole vertex and route index lists alive for the route
// renderer. The strips are not made yet: the render data it delivers hold
// no vertices.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapBaseEdgeBuilder.h"
#include "RenderEngine/Proxy/KxMapRouteEdges.h"
#include "foundation/Math/Vertex.h"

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

  // The tile must be given; edges are the tile's pieces of the route,
  // shared, points relative to the tile's corner.
  KxMapRouteEdgeBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                        const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                        const std::string& routeName, const KxMapRouteEdgesPtr& edges, double maxSegmentAngle);

  // Rendering thread: replaces the tile's render data of this route. Nothing
  // happens once the tile or the device has gone. Always finished.
  bool Deliver() override;
  uint32_t Count() override;

  // Road points never reach a route builder.
  void BuildEdge(eEdgeType, uint32_t, KxMapCRC, double, const KxMapEdgeParams&, const KxMapPointsPtr&,
                 KxMapCRC) override {}
  void BuildTraffic(uint32_t, double, const KxMapEdgeParams&, const KxMapPointsPtr&, const TrafficSegments&,
                    const TrafficSegments&) override {}

  const std::string& RouteName() const { return m_routeName; }
  const KxMapRouteEdgesPtr& Edges() const { return m_edges; }
  double MaxSegmentAngle() const { return m_maxSegmentAngle; }
  const std::shared_ptr<std::vector<VertexType> >& Geometry() const { return m_geometryPtr; }
  const std::shared_ptr<std::vector<float> >& RouteIndices() const { return m_routeIndices; }

 private:
  std::string m_routeName;
  KxMapRouteEdgesPtr m_edges;
  double m_maxSegmentAngle;  // degrees
  std::shared_ptr<Segments> m_routeSegments;
  std::shared_ptr<std::vector<VertexType> > m_geometryPtr;
  std::shared_ptr<std::vector<float> > m_routeIndices;  // one per vertex of m_geometryPtr
};
