#pragma once
// The builder of a tile's areas. Its plain and patterned render data are
// named by tag types that are never made.
#include <deque>
#include <memory>

#include "RenderEngine/Builders/KxMapBasePolygonBuilder.h"
#include "RenderEngine/Proxy/KxMapBaseVectorDataImpl.h"
#include "foundation/Math/Vertex.h"

class KxMapConf;
class KxMapStyleParamsFactory;

class KxMapPolygonBuilder : public KxMapBasePolygonBuilder {
 public:
  using Polygons = std::deque<KxMapBaseVectorDataImpl::Polygon>;

  // The polygons are shared, not copied; an empty pointer builds nothing.
  KxMapPolygonBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                      const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<KxMapConf>& conf,
                      const std::shared_ptr<Polygons>& polygons, const std::shared_ptr<KxMapStyleParamsFactory>& styles)
      : KxMapBasePolygonBuilder(renderInterface, tile), m_conf(conf), m_polygons(polygons), m_styles(styles) {}

  // Nothing is built yet, so there is nothing to hand over.
  bool Deliver() override { return true; }
  uint32_t Count() override { return 0; }

  const std::shared_ptr<KxMapConf>& Conf() const { return m_conf; }
  const std::shared_ptr<Polygons>& GetPolygons() const { return m_polygons; }
  const std::shared_ptr<KxMapStyleParamsFactory>& Styles() const { return m_styles; }

 private:
  std::shared_ptr<KxMapConf> m_conf;
  std::shared_ptr<Polygons> m_polygons;
  std::shared_ptr<KxMapStyleParamsFactory> m_styles;
};

struct KxMapPlainPolygonBuilder {
  using Segments = KxMapBasePolygonBuilder::SegmentGroups;
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<0, short>, 0, 3, false, false>;
};

struct KxMapPatternedPolygonBuilder {
  using Segments = KxMapBasePolygonBuilder::SegmentGroups;
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, float>, 0, 3, false, false>;
};
