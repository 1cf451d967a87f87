#pragma once
// The common part of the area builders: render packages that tessellate a
// tile's areas, with triangle-list draw ranges grouped by polygon style key.
// A builder never keeps its tile or render interface alive.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Proxy/KxMapBaseVectorDataImpl.h"

class KxMapStyleParamsFactory;
class KxMapTile;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapBasePolygonBuilder : public KxMapRenderPackage {
 public:
  struct Segment {
    uint32_t first = 0;
    uint32_t count = 0;  // a multiple of three
  };

  // Groups of ranges, each with its style key; a key may recur.
  using SegmentGroups = std::deque<std::pair<std::string, std::deque<Segment> > >;
  using Polygons = std::deque<KxMapBaseVectorDataImpl::Polygon>;

  // Appends the triangles of every polygon.
  virtual void BuildPolygons(const std::shared_ptr<Polygons>& polygons,
                             const std::shared_ptr<KxMapStyleParamsFactory>& styles) = 0;

  const std::weak_ptr<KxMapTile>& Tile() const { return m_tile; }
  KxMapTileOwner Owner() const override { return KxMapTileOwner(m_tile); }

 protected:
  KxMapBasePolygonBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                          const std::shared_ptr<KxMapTile>& tile);

  // The subclass constructors' entry to BuildPolygons.
  void ProcessPolygons(const std::shared_ptr<Polygons>& polygons,
                       const std::shared_ptr<KxMapStyleParamsFactory>& styles);

  const std::weak_ptr<Kx::Graphics::RenderInterface>& RenderInterface() const { return m_renderInterface; }

 private:
  std::weak_ptr<KxMapTile> m_tile;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
