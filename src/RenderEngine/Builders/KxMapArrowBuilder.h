#pragma once
// The builder of a tile's arrows and label lines: each becomes coloured,
// textured triangles in one vertex list, with draw ranges kept apart for
// arrows and for label lines, so each kind draws with its own texture. Only
// the first and last point of an arrow count. Everything is built when the
// builder is made, on the producing thread. It never keeps its tile or
// render interface alive.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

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

  // One arrow's triangle list.
  struct ArrowSegment {
    uint32_t first = 0;
    uint32_t count = 0;
  };
  // One label line's triangle list.
  struct LabelLineSegment {
    uint32_t first = 0;
    uint32_t count = 0;
  };

  struct Segments {
    std::shared_ptr<std::deque<ArrowSegment> > arrows;
    std::shared_ptr<std::deque<LabelLineSegment> > labelLines;
  };

  using VertexType = Kx::math::Vertex<4, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
  using Vertices = std::vector<VertexType>;

  // Widths in map units, multiplied by 2 to the tile's zoom; the arrows are
  // read and not kept, and an empty pointer builds nothing. An arrow with
  // fewer than two points, with its first and last point at one position, or
  // of an unknown style has no geometry to give and is skipped.
  KxMapArrowBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                    const std::shared_ptr<KxMapTile>& tile, double arrowWidth, const KxMapColor& arrowColor,
                    double lineWidth, const KxMapColor& lineColor, const std::shared_ptr<Arrows>& arrows);
  ~KxMapArrowBuilder() override;

  // Rendering thread: replaces the tile's arrow render data, with empty
  // ranges when there are no arrows. Nothing happens once the tile or the
  // device has gone. Always finished.
  bool Deliver() override;
  uint32_t Count() override { return static_cast<uint32_t>(m_vertices->size()); }
  KxMapTileOwner Owner() const override { return KxMapTileOwner(m_tile); }

  const std::shared_ptr<Segments>& GetSegments() const { return m_segments; }
  const std::shared_ptr<Vertices>& GetVertices() const { return m_vertices; }
  // What the builder was made from.
  double ArrowWidth() const { return m_arrowWidth; }
  const KxMapColor& ArrowColor() const { return m_arrowColor; }
  double LineWidth() const { return m_lineWidth; }
  const KxMapColor& LineColor() const { return m_lineColor; }

 private:
  void BuildArrow(const KxMapBaseVectorDataImpl::LLHArrow& arrow, const Kx::math::Point3<double>& origin, float scale);

  std::weak_ptr<KxMapTile> m_tile;
  std::shared_ptr<Segments> m_segments;
  std::shared_ptr<Vertices> m_vertices;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  double m_arrowWidth;
  KxMapColor m_arrowColor;
  double m_lineWidth;
  KxMapColor m_lineColor;
};
