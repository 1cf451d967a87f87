#pragma once
// A glyph source for fuzz targets: every code renders at once, on the
// caller's thread, as an opaque box of fixed metrics, so the engine's atlas
// uploads it with the next frame and labels of any text get built.
#include <memory>

#include "RenderEngine/Proxy/IKxMapGlyphProxy.h"

namespace Kx {
namespace Fuzz {

class BoxGlyphSource : public IKxMapGlyphProxy {
 public:
  static constexpr unsigned kWidth = 10;
  static constexpr unsigned kHeight = 12;

  void RequestGlyph(const std::shared_ptr<KxMapGlyphData>& request) override;
  void CancelRequest(const std::shared_ptr<KxMapGlyphData>&) override {}
};

}  // namespace Fuzz
}  // namespace Kx
