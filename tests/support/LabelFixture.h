#pragma once
// Label builders on the real device: a glyph server over the pattern glyph
// source whose atlas lives on the fixture's device and uploads every
// finished cell in one frame, and tiles of the built-in view document drawn
// with that device. Styles default to glyphs rasterised at their render
// size, so a glyph advances kWidth across and kHeight down.
#include <deque>
#include <memory>
#include <string>

#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapLabel.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/QuadCoord.h"
#include "support/GlesDeviceFixture.h"
#include "support/PatternGlyphProxy.h"
#include "support/TestTiles.h"

class IKxMapGlyphProxy;
class KxMapGlyphServer;
class KxMapTextureLoader;

namespace Kx {
namespace Test {

class LabelFixture : public GlesDeviceFixture {
 protected:
  using Points = std::deque<math::Point<3, double> >;

  void SetUp() override;
  void TearDown() override;

  // Replaces the glyph server by one over `proxy`, with an empty atlas.
  void MakeGlyphServer(const std::shared_ptr<IKxMapGlyphProxy>& proxy);
  // Merges a view document into the tiles' configuration.
  void Styles(const std::string& json);
  std::shared_ptr<KxMapTile> MakeTile(const math::QuadCoord& qc = math::QuadCoord(3u, 5u, 12u));
  // Uploads every glyph cell rendered so far.
  void UploadGlyphs();
  static std::shared_ptr<KxMapLabel> Label(const std::string& style, const std::string& text, const Points& points);

  std::shared_ptr<PatternGlyphProxy> m_proxy;
  std::shared_ptr<KxMapTextureLoader> m_loader;
  std::shared_ptr<KxMapGlyphServer> m_glyphServer;
  TestTiles m_tiles;
  std::weak_ptr<Graphics::RenderInterface> m_renderInterface;
};

}  // namespace Test
}  // namespace Kx
