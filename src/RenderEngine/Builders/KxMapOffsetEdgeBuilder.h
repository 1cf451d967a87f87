#pragma once
// The builder of a tile's road edges and traffic bands. It delivers four
// kinds of render data: plain and patterned edges, plain and patterned
// traffic; the last three are named by tag types that are never made.
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "RenderEngine/Builders/KxMapBaseEdgeBuilder.h"
#include "RenderEngine/Proxy/TrafficSegment.h"
#include "foundation/Math/Vertex.h"

// Traffic ranges of the tile's traffic vertex list, under the "traffic" key.
using KxMapTrafficSegmentMap = std::map<KxMapCRC, std::shared_ptr<std::deque<TrafficSegment> > >;

class KxMapOffsetEdgeBuilder : public KxMapBaseEdgeBuilder {
 public:
  using Segments = SegmentMap;
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 2, true, false>;

  // The edges are shared, not copied. Bends sharper than maxSegmentAngle
  // (degrees) are split.
  KxMapOffsetEdgeBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                         const std::shared_ptr<KxMapTile>& tile, eDestination destination,
                         const std::shared_ptr<KxMapStyleParamsFactory>& styles, const std::string& name,
                         const KxMapEdgesPtr& edges, double maxSegmentAngle, bool scrollingTraffic)
      : KxMapBaseEdgeBuilder(renderInterface, tile, destination, styles, scrollingTraffic),
        m_name(name),
        m_edges(edges),
        m_maxSegmentAngle(maxSegmentAngle) {}

  // Nothing is built yet, so there is nothing to hand over.
  bool Deliver() override { return true; }
  uint32_t Count() override { return 0; }

  const std::string& Name() const { return m_name; }
  const KxMapEdgesPtr& Edges() const { return m_edges; }
  double MaxSegmentAngle() const { return m_maxSegmentAngle; }

 private:
  std::string m_name;
  KxMapEdgesPtr m_edges;
  double m_maxSegmentAngle;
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
