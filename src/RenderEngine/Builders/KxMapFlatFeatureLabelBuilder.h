#pragma once
// The common part of the line and point label builders: render packages that
// build a tile's labels lying in the map plane from the tile's parked label
// build data, and the draw range of one placed label with its colours and
// cull object. A builder never keeps its tile, render interface or glyph
// server alive.
#include <cstdint>
#include <deque>
#include <memory>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"
#include "foundation/Math/Vertex.h"

class KxMapCullObject;
struct KxMapFlatLabelBuildData;
class KxMapGlyph;
class KxMapGlyphServer;
class KxMapStyleParamsFactory;
class KxMapTile;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapFlatFeatureLabelBuilder : public KxMapRenderPackage {
 public:
  struct Segment {
    std::shared_ptr<std::deque<std::shared_ptr<KxMapGlyph> > > glyphs;
    KxMapColor textColor;
    KxMapColor outlineColor;
    uint32_t first = 0;
    uint32_t count = 0;  // six per glyph
    std::shared_ptr<KxMapCullObject> cullObject;
  };

  using Segments = std::deque<std::shared_ptr<Segment> >;
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;

  // Nothing is built yet, so there is nothing to hand over.
  bool Deliver() override { return true; }
  uint32_t Count() override { return 0; }

  const std::weak_ptr<KxMapTile>& Tile() const { return m_tile; }
  const std::shared_ptr<KxMapFlatLabelBuildData>& BuildData() const { return m_buildData; }

 protected:
  KxMapFlatFeatureLabelBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                               const std::shared_ptr<KxMapTile>& tile,
                               const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                               const std::shared_ptr<KxMapFlatLabelBuildData>& buildData,
                               const BoundingBoxDisplayConfig& boundingBoxConfig,
                               const std::shared_ptr<KxMapStyleParamsFactory>& styles)
      : m_glyphServer(glyphServer),
        m_renderInterface(renderInterface),
        m_tile(tile),
        m_buildData(buildData),
        m_boundingBoxConfig(boundingBoxConfig),
        m_styles(styles) {}

 private:
  std::weak_ptr<KxMapGlyphServer> m_glyphServer;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::weak_ptr<KxMapTile> m_tile;
  std::shared_ptr<KxMapFlatLabelBuildData> m_buildData;
  BoundingBoxDisplayConfig m_boundingBoxConfig;
  std::shared_ptr<KxMapStyleParamsFactory> m_styles;
};
