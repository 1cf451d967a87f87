#pragma once
// The builder of a tile's arrows and label lines, coloured triangle lists.
// It never keeps its tile or render interface alive.
#include <cstdint>
#include <deque>
#include <memory>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Proxy/KxMapBaseVectorDataImpl.h"
#include "foundation/Math/Vertex.h"

class KxMapTile;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapArrowBuilder : public KxMapRenderPackage {
 public:
  using Arrows = std::deque<KxMapBaseVectorDataImpl::LLHArrow>;

  struct ArrowSegment {
    uint32_t first = 0;
    uint32_t count = 0;
  };
  struct LabelLineSegment {
    uint32_t first = 0;
    uint32_t count = 0;
  };

  struct Segments {
    std::shared_ptr<std::deque<ArrowSegment> > arrows;
    std::shared_ptr<std::deque<LabelLineSegment> > labelLines;
  };

  using VertexType = Kx::math::Vertex<4, Kx::math::TexCoord<2, short>, 0, 3, false, false>;

  // Widths in map units of the tile's zoom; the arrows are shared, not copied.
  KxMapArrowBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                    const std::shared_ptr<KxMapTile>& tile, double arrowWidth, const KxMapColor& arrowColor,
                    double lineWidth, const KxMapColor& lineColor, const std::shared_ptr<Arrows>& arrows)
      : m_renderInterface(renderInterface),
        m_tile(tile),
        m_arrowWidth(arrowWidth),
        m_arrowColor(arrowColor),
        m_lineWidth(lineWidth),
        m_lineColor(lineColor),
        m_arrows(arrows) {}

  // Nothing is built yet, so there is nothing to hand over.
  bool Deliver() override { return true; }
  uint32_t Count() override { return 0; }

  const std::weak_ptr<KxMapTile>& Tile() const { return m_tile; }
  double ArrowWidth() const { return m_arrowWidth; }
  const KxMapColor& ArrowColor() const { return m_arrowColor; }
  double LineWidth() const { return m_lineWidth; }
  const KxMapColor& LineColor() const { return m_lineColor; }
  const std::shared_ptr<Arrows>& GetArrows() const { return m_arrows; }

 private:
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::weak_ptr<KxMapTile> m_tile;
  double m_arrowWidth;
  KxMapColor m_arrowColor;
  double m_lineWidth;
  KxMapColor m_lineColor;
  std::shared_ptr<Arrows> m_arrows;
};
