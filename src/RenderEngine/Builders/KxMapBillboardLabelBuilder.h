#pragma once
// The builder of billboard labels: sign boards and the texts on them. As a
// render package it builds a tile's 3D labels; it never keeps its tile,
// render interface or glyph server alive.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "foundation/Math/Vertex.h"

class KxMapCullObjectPresentation;
class KxMapGlyphServer;
class KxMapLabel;
class KxMapStyleParamsFactory;
class KxMapTile;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapBillboardLabelBuilder : public KxMapRenderPackage {
 public:
  using LabelList = std::deque<std::shared_ptr<KxMapLabel> >;

  // One sign board's range.
  struct BillboardSegment {
    uint32_t first = 0;
    uint32_t count = 0;  // always 30
    std::string iconName;
  };
  struct TextSegment;

  struct Segments {
    std::shared_ptr<std::deque<BillboardSegment> > billboards;
    std::shared_ptr<std::deque<TextSegment> > texts;
  };

  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;

  // The builder of a tile's billboard labels.
  KxMapBillboardLabelBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                             const std::shared_ptr<KxMapTile>& tile,
                             const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                             const std::shared_ptr<LabelList>& labels,
                             const std::shared_ptr<KxMapStyleParamsFactory>& styles)
      : m_renderInterface(renderInterface),
        m_tile(tile),
        m_glyphServer(glyphServer),
        m_labels(labels),
        m_styles(styles) {}

  // Nothing is built yet, so there is nothing to hand over.
  bool Deliver() override { return true; }
  uint32_t Count() override { return 0; }

  const std::weak_ptr<KxMapTile>& Tile() const { return m_tile; }
  const std::shared_ptr<LabelList>& Labels() const { return m_labels; }
  // The presentation of a host billboard annotation's cull object; empty
  // for a tile's labels.
  const std::shared_ptr<KxMapCullObjectPresentation>& CullPresentation() const { return m_cullObjectPresentation; }

 private:
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::weak_ptr<KxMapTile> m_tile;
  std::weak_ptr<KxMapGlyphServer> m_glyphServer;
  std::shared_ptr<LabelList> m_labels;
  std::shared_ptr<KxMapStyleParamsFactory> m_styles;
  std::shared_ptr<KxMapCullObjectPresentation> m_cullObjectPresentation;
};
