#pragma once
// What the icon builders' tests share: a glyph server whose atlas uploads
// through a texture loader on the real device, over the pattern glyph source
// (each glyph advances 10 at its rasterised size, its 10 x 12 bitmap centred
// in a 32 x 32 cell), and readers of the icon vertex lists.
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Vertex.h"
#include "support/PatternGlyphProxy.h"

namespace Kx {
namespace Test {

class IconGlyphAtlas {
 public:
  using Vertex = math::Vertex<0, math::TexCoord<2, short>, 0, 3, false, false>;

  // The atlas textures are uploaded at once. Destroy it before the device.
  explicit IconGlyphAtlas(const std::shared_ptr<Graphics::RenderInterface>& device) {
    auto conf = std::make_shared<KxMapConf>(configs_default_engine_json);
    loader = std::make_shared<KxMapTextureLoader>(device, std::make_shared<NullProxyFactory>(), conf);
    server = std::make_shared<KxMapGlyphServer>(glyphs, loader, conf);
    loader->Pump();
  }

  // The glyphs of a text rasterised at `fontSize`, not yet uploaded.
  KxMapGlyphString Text(const std::string& text, unsigned fontSize) {
    return server->GetGlyphString(KxUTF8StringToUnicodeString(text), "Face", eKxMapFontStyle_Regular, fontSize, 2);
  }
  // Uploads every glyph requested so far, a few a frame as the engine does.
  void Load() {
    for (int frame = 0; frame < 64; ++frame) server->ProcessQueue();
  }

  static math::Point3f Position(const Vertex& v) { return math::Point3f(v.GetCoord(0), v.GetCoord(1), v.GetCoord(2)); }
  static math::Point2<int> TexCoord(const Vertex& v) { return math::Point2<int>(v.GetTexCoord(0), v.GetTexCoord(1)); }
  // The positions of count vertices from first.
  static std::vector<math::Point3f> Positions(const std::vector<Vertex>& vertices, uint32_t first, uint32_t count) {
    std::vector<math::Point3f> out;
    for (uint32_t i = first; i < first + count; ++i) out.push_back(Position(vertices.at(i)));
    return out;
  }

  std::shared_ptr<PatternGlyphProxy> glyphs = std::make_shared<PatternGlyphProxy>();
  std::shared_ptr<KxMapTextureLoader> loader;
  std::shared_ptr<KxMapGlyphServer> server;
};

}  // namespace Test
}  // namespace Kx
