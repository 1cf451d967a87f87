#pragma once
// The render package that builds the quads and count texts of the group icons
// a view's cull system created in one frame, and hands the geometry back to
// the view when it is delivered.
#include <cstdint>
#include <deque>
#include <memory>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "foundation/Math/Vertex.h"

class KxMapCanvas;
class KxMapGroupIcon;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapGroupIconBuilder : public KxMapRenderPackage {
 public:
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
  // One icon's or one text's vertex range.
  struct Segment {
    uint32_t first = 0;
    uint32_t count = 0;
  };
  using Segments = std::deque<Segment>;

  KxMapGroupIconBuilder(const std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                        const std::shared_ptr<KxMapCanvas>& canvas,
                        const std::shared_ptr<std::deque<KxMapGroupIcon>>& icons);

  // Hands the view the icons' render data.
  bool Deliver() override;
  uint32_t Count() override { return 0; }

 private:
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::weak_ptr<KxMapCanvas> m_canvas;
  std::shared_ptr<std::deque<KxMapGroupIcon>> m_icons;
};
