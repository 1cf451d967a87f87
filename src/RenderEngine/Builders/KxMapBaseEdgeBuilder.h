#pragma once
// The common part of the road and route edge builders: render packages that
// turn a tile's line features into strips, with the edge types and the draw
// ranges of edge strips, kept per draw group. A builder never keeps its tile
// or render interface alive.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Proxy/KxMapEdgeTemplate.h"
#include "foundation/Math/KxMapCRC.h"
#include "foundation/Math/Point.h"

class KxMapStyleParamsFactory;
class KxMapTile;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

// The edges of one tile, points relative to its origin.
using KxMapEdgesPtr = std::shared_ptr<std::deque<KxMapEdgeTemplate<Kx::math::Point<3, double> > > >;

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

  // The ranges of each draw group.
  using SegmentMap = std::map<KxMapCRC, std::shared_ptr<std::deque<Segment> > >;

  const std::weak_ptr<KxMapTile>& Tile() const { return m_tile; }
  eDestination Destination() const { return m_destination; }
  const std::shared_ptr<KxMapStyleParamsFactory>& Styles() const { return m_styles; }
  bool ScrollingTraffic() const { return m_scrollingTraffic; }

 protected:
  KxMapBaseEdgeBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                       const std::shared_ptr<KxMapTile>& tile, eDestination destination,
                       const std::shared_ptr<KxMapStyleParamsFactory>& styles, bool scrollingTraffic)
      : m_renderInterface(renderInterface),
        m_tile(tile),
        m_destination(destination),
        m_styles(styles),
        m_scrollingTraffic(scrollingTraffic) {}

 private:
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::weak_ptr<KxMapTile> m_tile;
  eDestination m_destination;
  std::shared_ptr<KxMapStyleParamsFactory> m_styles;
  bool m_scrollingTraffic;
};
