#pragma once
// The common part of the road and route edge builders: render packages that
// turn a tile's line features into strips. The base walks the edges, reads
// each edge's style at the tile's zoom, decides how it is drawn (plain, with
// an outline, or textured) and in which draw groups, and calls the
// subclass's BuildEdge and BuildTraffic. It owns the draw ranges, kept per
// draw group. A builder never keeps its tile or render interface alive.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Proxy/KxMapEdgeTemplate.h"
#include "RenderEngine/Proxy/TrafficSegment.h"
#include "foundation/Math/KxMapCRC.h"
#include "foundation/Math/Point.h"

class KxMapEdgeParams;
class KxMapStyleParamsFactory;
class KxMapTile;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

// The edges of one tile, points relative to its origin.
using KxMapEdgesPtr = std::shared_ptr<std::deque<KxMapEdgeTemplate<Kx::math::Point<3, double> > > >;
// The points of one edge.
using KxMapPointsPtr = std::shared_ptr<std::deque<Kx::math::Point<3, double> > >;

class KxMapBaseEdgeBuilder : public KxMapRenderPackage {
 public:
  // How a range of strips is drawn.
  enum eEdgeType {
    ePlain = 0,     // the stroke of draw group 1
    eOutline = 1,   // the same strip in draw group 2
    eTextured = 2,  // a patterned stroke
    eTraffic = 3,   // a traffic strip
  };

  // Where the package delivers.
  enum eDestination {
    eTile = 0,   // the tile's road edges
    eRoute = 1,  // one route's edges on the tile
  };

  // One or more neighbouring triangle strips of one style.
  struct Segment {
    uint32_t first = 0;
    uint32_t count = 0;
    std::string style;
    eEdgeType type = ePlain;
  };

  using TrafficSegments = std::deque<TrafficSegment>;
  // The ranges of each draw group, ordered by the group name's CRC value.
  using SegmentMap = std::map<KxMapCRC, std::shared_ptr<std::deque<Segment> > >;
  // The traffic ranges, all under the one "traffic" key.
  using TrafficSegmentMap = std::map<KxMapCRC, std::shared_ptr<TrafficSegments> >;

  // Makes the strip of one edge and files it under its draw group (and
  // under the outline group, when that is not null).
  virtual void BuildEdge(eEdgeType type, uint32_t zoomLevel, KxMapCRC drawGroup, double maxSegmentAngle,
                         const KxMapEdgeParams& params, const KxMapPointsPtr& points, KxMapCRC outlineDrawGroup) = 0;
  // Makes the traffic strips of one untextured edge from its spans.
  virtual void BuildTraffic(uint32_t zoomLevel, double maxSegmentAngle, const KxMapEdgeParams& params,
                            const KxMapPointsPtr& points, const TrafficSegments& left,
                            const TrafficSegments& right) = 0;

  const std::weak_ptr<KxMapTile>& Tile() const { return m_tile; }
  KxMapTileOwner Owner() const override { return KxMapTileOwner(m_tile); }
  eDestination Destination() const { return m_destination; }
  const std::shared_ptr<KxMapStyleParamsFactory>& Styles() const { return m_styles; }
  bool ScrollingTraffic() const { return m_scrollingTraffic; }

  // The draw ranges; the patterned map is empty until a textured strip is
  // stored.
  const std::shared_ptr<SegmentMap>& SegmentsByGroup() const { return m_segmentsPtr; }
  const std::shared_ptr<SegmentMap>& PatternedSegmentsByGroup() const { return m_segmentsPtrPatterned; }
  const std::shared_ptr<TrafficSegmentMap>& TrafficSegmentsByKey() const { return m_segmentsPtrTraffic; }
  const std::shared_ptr<TrafficSegmentMap>& PatternedTrafficSegmentsByKey() const {
    return m_segmentsPtrPatternedTraffic;
  }

  // The key of every traffic range.
  static const KxMapCRC& TrafficKey();

 protected:
  KxMapBaseEdgeBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                       const std::shared_ptr<KxMapTile>& tile, eDestination destination,
                       const std::shared_ptr<KxMapStyleParamsFactory>& styles, bool scrollingTraffic);

  // Walks the edges in order; an edge of fewer than two points is skipped.
  // A textured style gets its stroke and no traffic; any other its plain
  // stroke and then its traffic.
  void ProcessEdges(const KxMapEdgesPtr& edges, double maxSegmentAngle, double zoomLevel);

  // The range list of a draw group, made empty on first use.
  std::deque<Segment>& FindSegmentDeq(KxMapCRC drawGroup);
  std::deque<Segment>& FindPatternedSegmentDeq(KxMapCRC drawGroup);
  TrafficSegments& FindTrafficSegmentDeq();
  TrafficSegments& FindPatternedTrafficSegmentDeq();

  const std::weak_ptr<Kx::Graphics::RenderInterface>& RenderInterface() const { return m_renderInterface; }

  std::shared_ptr<SegmentMap> m_segmentsPtr;
  std::shared_ptr<SegmentMap> m_segmentsPtrPatterned;  // made by the subclass with its first textured strip
  std::shared_ptr<TrafficSegmentMap> m_segmentsPtrTraffic;
  std::shared_ptr<TrafficSegmentMap> m_segmentsPtrPatternedTraffic;

 private:
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::weak_ptr<KxMapTile> m_tile;
  eDestination m_destination;
  std::shared_ptr<KxMapStyleParamsFactory> m_styles;
  bool m_scrollingTraffic;
};
