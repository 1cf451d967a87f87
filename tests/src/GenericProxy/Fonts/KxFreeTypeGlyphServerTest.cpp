// Text from Debian's fonts through the glyph server into the atlas on the
// real driver: the FreeType source, the atlas request and its glyph slot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "GenericProxy/Fonts/KxFreeTypeGlyphProxy.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphInfo.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "support/FontFolder.h"
#include "support/FontProxy.h"
#include "support/FreshProcess.h"
#include "support/LogCapture.h"
#include "support/ShaderFixture.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"

namespace {

// Gives the tests a glyph server over real fonts. Tests that use Open need no change of working
// directory, because the font proxy is made from the server's own folder.
class KxFreeTypeGlyphServerTest : public Kx::Test::ShaderFixture {
 protected:
  // A glyph server on the default engine document with the fonts of a
  // folder of its own, its atlas loaded.
  struct Server {
    // Members are destroyed in reverse order, so the glyph server goes first and the font folder
    // last.
    Kx::Test::TempDir dir;
    std::shared_ptr<KxMapConf> conf = std::make_shared<KxMapConf>(configs_default_engine_json);
    std::shared_ptr<KxMapTextureLoader> loader;
    std::unique_ptr<KxMapGlyphServer> glyphs;
  };
  ::testing::AssertionResult Open(Server& server) {
    // On failure the loader and the glyph server stay null, so a caller must assert the result
    // before it uses them.
    std::string error;
    const auto proxy = Kx::Test::MakeFontProxy(server.dir, error);
    if (!proxy) return ::testing::AssertionFailure() << error;
    server.loader = std::make_shared<KxMapTextureLoader>(m_device, std::make_shared<NullProxyFactory>(), server.conf);
    server.glyphs = std::make_unique<KxMapGlyphServer>(proxy, server.loader, server.conf);
    // The pump comes after the glyph server is built, so that the atlas the server wants is loaded
    // before any text is asked for.
    server.loader->Pump();
    return ::testing::AssertionSuccess();
  }
};

// The default-made proxy finds fonts relative to the working directory, which the test changes,
// hence the process of its own. With one load a frame, two glyphs need two ProcessQueue calls: the
// string is still incomplete after the first and complete after the second.
TEST_F(KxFreeTypeGlyphServerTest, TextLoadsIntoTheAtlasOneGlyphAFrame) {
  EXPECT_IN_FRESH_PROCESS({
    Kx::Test::TempDir dir;
    ASSERT_TRUE(Kx::Tools::MakeFontFolder(dir.Path()));
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);

    // Four cells of 32 x 32.
    auto conf = std::make_shared<KxMapConf>(configs_default_engine_json);
    ASSERT_TRUE(conf->SetParam<double>("hardcodes.text.glyph_bucket_size", 64));
    ASSERT_TRUE(conf->SetParam<double>("hardcodes.text.glyph_bucket_glyphs_per_row", 2));
    ASSERT_TRUE(conf->SetParam<double>("hardcodes.text.glyph_loads_per_frame", 1));
    auto loader = std::make_shared<KxMapTextureLoader>(m_device, std::make_shared<NullProxyFactory>(), conf);
    KxMapGlyphServer server(std::make_shared<KxFreeTypeGlyphProxy>(), loader, conf);
    loader->Pump();
    ASSERT_TRUE(server.GetTexture()->IsLoaded());

    const KxMapGlyphString text =
        server.GetGlyphString({'A', 'g'}, "Arial", eKxMapFontStyle_Regular, 24, 2);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->size(), 2u);
    server.ProcessQueue();
    EXPECT_FALSE(KxMapGlyphStringIsLoaded(text));
    server.ProcessQueue();
    ASSERT_TRUE(KxMapGlyphStringIsLoaded(text));
    EXPECT_GT(KxMapGlyphStringGetWidth(text, 24, 0), 0.0);

    for (const auto& glyph : *text) {
      // A glyph in column 1, row 0 has its cell at x = 32, y = 0.
      const std::vector<uint8_t> cell =
          ReadTexels(server.GetTexture(), 32 * glyph->GetColumn(), 32 * glyph->GetRow(), 32, 32);
      // Texels are four bytes, and coverage is in the last, alpha. The source stores full
      // luminance even where there is no ink, so the other bytes would prove nothing. More than 20
      // of the 1024 texels must be covered.
      int covered = 0;
      for (size_t i = 3; i < cell.size(); i += 4) covered += cell[i] > 0;
      EXPECT_GT(covered, 20) << char(glyph->GetCode());
    }
  });
}

// The font folder has no italic Arial: its text is there at once, with no
// ink and no width, instead of holding back every label of that style.
TEST_F(KxFreeTypeGlyphServerTest, AStyleWithoutAFontGivesTextWithNoInkAndOneWarning) {
  Server opened;
  ASSERT_TRUE(Open(opened));
  KxMapGlyphServer& server = *opened.glyphs;
  // Set up after Open, so that the log holds only what the text requests cause.
  Kx::Test::TopicLevelScope warnings("KxFreeTypeGlyphProxy", Kx::Foundation::LogLevel_Warning);
  Kx::Test::LogCapture log;
  Kx::Test::StderrCapture standardError;

  const KxMapGlyphString italic = server.GetGlyphString({'A', 'b'}, "Arial", eKxMapFontStyle_Italic, 24, 2);
  // A second string with another letter: the single warning counted below must cover the whole
  // face, not each glyph or string.
  const KxMapGlyphString more = server.GetGlyphString({'c'}, "Arial", eKxMapFontStyle_Italic, 24, 2);
  const KxMapGlyphString regular = server.GetGlyphString({'A', 'b'}, "Arial", eKxMapFontStyle_Regular, 24, 2);
  ASSERT_TRUE(italic && more && regular);
  // Checked before any ProcessQueue call, since missing glyphs must not wait for a frame.
  EXPECT_TRUE(KxMapGlyphStringIsLoaded(italic));
  EXPECT_TRUE(KxMapGlyphStringIsLoaded(more));
  for (const auto& glyph : *italic) EXPECT_FALSE(glyph->HasInk()) << char(glyph->GetCode());
  EXPECT_EQ(0.0, KxMapGlyphStringGetWidth(italic, 24, 0));
  // This one call has to load both regular glyphs, so the test needs a limit of at least two loads
  // a frame from the default document.
  server.ProcessQueue();
  EXPECT_TRUE(KxMapGlyphStringIsLoaded(regular));
  for (const auto& glyph : *regular) EXPECT_TRUE(glyph->HasInk()) << char(glyph->GetCode());

  EXPECT_EQ(1u, log.Count("KxFreeTypeGlyphProxy::RequestGlyph(\"Arial-Italic\"): not found"));
  EXPECT_EQ(standardError.Lines(), std::vector<std::string>());
}

// A style asking a size far beyond the cell gets its text, rendered at the
// cell's size and laid out at the asked one.
TEST_F(KxFreeTypeGlyphServerTest, TextOfAHugeSizeLoadsAndMeasuresAtThatSize) {
  Server opened;
  ASSERT_TRUE(Open(opened));
  KxMapGlyphServer& server = *opened.glyphs;

  const KxMapGlyphString huge = server.GetGlyphString({'W', 'a', 'y'}, "Arial", eKxMapFontStyle_Regular, 20000, 2);
  // The same letters at the cell's own size are the yardstick for the huge text's width.
  const KxMapGlyphString cell = server.GetGlyphString({'W', 'a', 'y'}, "Arial", eKxMapFontStyle_Regular, 32, 2);
  ASSERT_TRUE(huge && cell);
  // Two strings of three letters are up to six glyphs, so three calls suffice at two loads each.
  for (int frame = 0; frame < 3; ++frame) server.ProcessQueue();
  ASSERT_TRUE(KxMapGlyphStringIsLoaded(huge));
  ASSERT_TRUE(KxMapGlyphStringIsLoaded(cell));
  for (const auto& glyph : *huge) {
    EXPECT_TRUE(glyph->HasInk()) << char(glyph->GetCode());
    EXPECT_EQ(glyph->GetInfo()->fontSize, 32u) << char(glyph->GetCode());
  }
  // The scale is 20000 / 32 = 625, so a width of 50 here would have to become 31250. The tolerance
  // of 1 is then 1/625 of a pixel at size 32, which leaves no room for rounding advances before
  // scaling.
  const double width = KxMapGlyphStringGetWidth(cell, 32, 0);
  // Without this lower bound, two widths of zero would pass the comparison below.
  EXPECT_GT(width, 40.0);
  EXPECT_NEAR(KxMapGlyphStringGetWidth(huge, 20000, 0), width * 20000 / 32, 1.0);
}

}  // namespace
