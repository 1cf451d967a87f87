#pragma once
// The builder of a tile's road edges and traffic bands. It delivers four
// kinds of render data: plain and patterned edges, plain and patterned
// traffic; the last three are named by tag types that are never made.
#include <deque>
#include <map>
#include <memory>

#include "RenderEngine/Builders/KxMapBaseEdgeBuilder.h"
#include "RenderEngine/Proxy/TrafficSegment.h"
#include "foundation/Math/Vertex.h"

// Traffic ranges of the tile's traffic vertex list, under the "traffic" key.
using KxMapTrafficSegmentMap = std::map<KxMapCRC, std::shared_ptr<std::deque<TrafficSegment> > >;

class KxMapOffsetEdgeBuilder : public KxMapBaseEdgeBuilder {
 public:
  using Segments = SegmentMap;
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 2, true, false>;
};

struct KxMapOffsetPatternedEdgeBuilder {
  using Segments = KxMapBaseEdgeBuilder::SegmentMap;
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, float>, 0, 2, true, false>;
};

struct KxMapOffsetEdgeTrafficBuilder {
  using Segments = KxMapTrafficSegmentMap;
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 2, true, true>;
};

struct KxMapOffsetPatternedEdgeTrafficBuilder {
  using Segments = KxMapTrafficSegmentMap;
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, float>, 0, 2, true, true>;
};
