#pragma once
// The builder of a route's edges on one tile; each range keeps the whole
// vertex and route index lists alive for the route renderer.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapBaseEdgeBuilder.h"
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
};
