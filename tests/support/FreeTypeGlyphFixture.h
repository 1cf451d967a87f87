#pragma once
// A glyph server with the engine's default atlas on the fixture's device,
// its glyphs rendered by FreeType from Debian's fonts ("Arial" is DejaVu
// Sans), for tests of text layout with real glyphs.
#include <memory>

#include "RenderEngine/Text/KxMapGlyphString.h"
#include "support/GlesDeviceFixture.h"
#include "support/TempDir.h"

class KxMapGlyphServer;
class KxMapTextureLoader;

namespace Kx {
namespace Test {

class FreeTypeGlyphFixture : public GlesDeviceFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the atlas's per-frame uploads until every glyph of the string is
  // loaded; false when a few frames more than it has glyphs do not load it.
  bool LoadGlyphs(const KxMapGlyphString& glyphs);

  std::shared_ptr<KxMapTextureLoader> m_loader;
  std::shared_ptr<KxMapGlyphServer> m_glyphServer;

 private:
  TempDir m_fontFolder;
};

}  // namespace Test
}  // namespace Kx
