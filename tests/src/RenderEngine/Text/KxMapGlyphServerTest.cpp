/*
 * Exercises the glyph server from its settings to the texels in the atlas. The first tests pass no
 * texture loader and check configuration, glyph identity and requests to the proxy. The fixture
 * tests run on a real device: asking for a text makes the pattern proxy render each new glyph, the
 * rendered cell waits in a queue, and ProcessQueue uploads it and marks the glyph loaded. Reading
 * the cell back then shows whose pattern it holds. A glyph keeps its cell while a string holds it,
 * so the tests steer reuse of cells by keeping or dropping strings.
 */
#include "RenderEngine/Text/KxMapGlyphServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphBucket.h"
#include "RenderEngine/Text/KxMapGlyphInfo.h"
#include "foundation/Topic.h"
#include "support/LogCapture.h"
#include "support/PatternGlyphProxy.h"
#include "support/ShaderFixture.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::Topic;
using Kx::Test::LogCapture;
using Kx::Test::PatternGlyphProxy;

namespace {

using Codes = std::basic_string<unsigned int>;
using Bytes = std::vector<uint8_t>;

// Builds a fresh configuration per call, so a value one case overrides does not carry over into
// the next.
std::shared_ptr<KxMapConf> EngineConf() { return std::make_shared<KxMapConf>(configs_default_engine_json); }

// The assertion sits in a helper, so a refused key ends only this function; the calling test
// records the failure and runs on.
void SetText(KxMapConf& conf, const std::string& key, double value) {
  ASSERT_TRUE(conf.SetParam<double>("hardcodes.text." + key, value)) << key;
}

// The two settings stand or fall together: 256 with 12 a row yields 512 and 16, not 256 and 16.
// Fractions are cut off before the check (512.9 becomes 512), and a number too large for an int is
// held at the int maximum, as the 1e300 row's warning shows. The smallest cell accepted here is
// 4096 / 512 = 8 texels.
TEST(KxMapGlyphServer, AtlasSettingsOutsideTheirBoundsFallBackTo512And16) {
  struct Case {
    double size, perRow;
    unsigned expectedSize, expectedPerRow;
    const char* warning;  // null when the values stand
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {512, 16, 512, 16, nullptr},
      {64, 2, 64, 2, nullptr},
      {4096, 512, 4096, 512, nullptr},
      {512.9, 16.5, 512, 16, nullptr},
      // NaN reads as the default.
      {nan, 16, 512, 16, nullptr},
      {500, 16, 512, 16, "glyph_bucket_size: 500\t glyph_bucket_glyphs_per_row: 16"},
      {512, 0, 512, 16, "glyph_bucket_size: 512\t glyph_bucket_glyphs_per_row: 0"},
      {256, 12, 512, 16, "glyph_bucket_size: 256\t glyph_bucket_glyphs_per_row: 12"},
      {-512, 16, 512, 16, "glyph_bucket_size: -512\t"},
      {8192, 16, 512, 16, "glyph_bucket_size: 8192\t"},
      {65536, 65536, 512, 16, "glyph_bucket_size: 65536\t glyph_bucket_glyphs_per_row: 65536"},
      {1e300, 16, 512, 16, "glyph_bucket_size: 2147483647\t"},
      // Cells of 4 texels.
      {256, 64, 512, 16, "glyph_bucket_size: 256\t glyph_bucket_glyphs_per_row: 64"},
      {64, 128, 512, 16, "glyph_bucket_glyphs_per_row: 128"},
  };
  Topic("KxMapGlyphServer").SetLevel(Kx::Foundation::LogLevel_Warning);
  for (const Case& c : cases) {
    auto conf = EngineConf();
    SetText(*conf, "glyph_bucket_size", c.size);
    SetText(*conf, "glyph_bucket_glyphs_per_row", c.perRow);
    // The capture has to exist before the server, because the warning is logged while the server
    // is constructed.
    LogCapture capture;
    KxMapGlyphServer server(std::make_shared<PatternGlyphProxy>(), nullptr, conf);
    const auto& bucket = server.GetBucket();
    ASSERT_TRUE(bucket);
    EXPECT_EQ(bucket->GetWidth(), c.expectedSize) << c.size << " " << c.perRow;
    EXPECT_EQ(bucket->GetHeight(), c.expectedSize);
    EXPECT_EQ(bucket->GetColumnCount(), c.expectedPerRow);
    EXPECT_EQ(bucket->GetRowCount(), c.expectedPerRow);
    if (c.warning) {
      EXPECT_TRUE(capture.Contains("KxMapGlyphServer: bad parameters: glyph_bucket_size: "))
          << c.size << " " << c.perRow;
      EXPECT_TRUE(capture.Contains(c.warning)) << c.size << " " << c.perRow;
    } else {
      // Good settings must stay silent, including those that were cut to a whole number or read
      // from NaN.
      EXPECT_EQ(capture.Count("bad parameters"), 0u) << c.size << " " << c.perRow;
    }
  }
  // With the engine's own configuration a cell is 512 / 16 = 32 texels a side.
  KxMapGlyphServer defaults(std::make_shared<PatternGlyphProxy>(), nullptr, EngineConf());
  EXPECT_EQ(defaults.GetBucket()->GetGlyphWidth(), 32u);
  EXPECT_EQ(defaults.GetBucket()->GetGlyphHeight(), 32u);
  EXPECT_EQ(defaults.GetBucket()->GetColumnCount(), 16u);
  EXPECT_EQ(defaults.GetGlyphLoadsPerFrame(), 3);
  EXPECT_TRUE(defaults.FastHalo());
}

// At least one load a frame is kept so that the upload queue can drain: 0 and -4 become 1. A
// fraction is cut off, 2.9 to 2, and 1e300 stops at the largest int.
TEST(KxMapGlyphServer, LoadsPerFrameCountAtLeastOneAndMissingKeysUseTheirDefaults) {
  const std::pair<double, int> loads[] = {{0, 1}, {-4, 1}, {2.9, 2}, {1e300, std::numeric_limits<int>::max()}};
  for (const auto& c : loads) {
    auto conf = EngineConf();
    SetText(*conf, "glyph_loads_per_frame", c.first);
    // Neither proxy nor loader is needed here, since the settings are read even when the server
    // has no atlas.
    EXPECT_EQ(KxMapGlyphServer(nullptr, nullptr, conf).GetGlyphLoadsPerFrame(), c.second) << c.first;
  }
  auto conf = EngineConf();
  ASSERT_TRUE(conf->SetParam<bool>("hardcodes.text.enable_fast_halo", false));
  EXPECT_FALSE(KxMapGlyphServer(nullptr, nullptr, conf).FastHalo());

  // An empty configuration has none of the keys, so these values come from the server's own
  // defaults, which agree with the engine configuration.
  KxMapGlyphServer bare(std::make_shared<PatternGlyphProxy>(), nullptr, std::make_shared<KxMapConf>("{}"));
  EXPECT_EQ(bare.GetBucket()->GetWidth(), 512u);
  EXPECT_EQ(bare.GetBucket()->GetColumnCount(), 16u);
  EXPECT_EQ(bare.GetGlyphLoadsPerFrame(), 3);
  EXPECT_TRUE(bare.FastHalo());
}

// With no source of glyphs the server makes no bucket and no textures, and callers get null
// pointers and a count of zero instead of a crash.
TEST(KxMapGlyphServer, WithoutAGlyphProxyEveryAnswerIsEmpty) {
  KxMapGlyphServer server(nullptr, nullptr, EngineConf());
  EXPECT_FALSE(server.GetBucket());
  EXPECT_FALSE(server.GetGlyph('a', "Face", eKxMapFontStyle_Regular, 16, 2));
  EXPECT_FALSE(server.GetGlyphString(Codes{'a', 'b'}, "Face", eKxMapFontStyle_Regular, 16, 2));
  EXPECT_FALSE(server.GetTexture());
  EXPECT_FALSE(server.GetHaloTexture());
  EXPECT_EQ(server.UnusedSlots(), 0);
  // Nothing is expected of this call but that it returns with no atlas and an empty queue.
  server.ProcessQueue();
}

// A glyph's identity is its code, face, style and size. The halo size is left out, so asking with
// halo 2 and then 4 gives the same object and a single request to the proxy.
TEST(KxMapGlyphServer, AGlyphIsCreatedAndRequestedOnceWhateverTheHaloSize) {
  Topic("KxMapGlyphServer").SetLevel(LogLevel_Info);
  auto proxy = std::make_shared<PatternGlyphProxy>();
  KxMapGlyphServer server(proxy, nullptr, EngineConf());
  LogCapture capture;
  auto first = server.GetGlyph('a', "Face", eKxMapFontStyle_Bold, 16, 2);
  auto second = server.GetGlyph('a', "Face", eKxMapFontStyle_Bold, 16, 4);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(proxy->Requests(), std::vector<unsigned>{'a'});
  EXPECT_EQ(capture.Count("NewGlyph: "), 1u);
  EXPECT_TRUE(capture.Contains("NewGlyph: code: 97\t 'a'\t face: Face\t size: 16"));
  // Another style or size is another glyph.
  EXPECT_NE(server.GetGlyph('a', "Face", eKxMapFontStyle_Regular, 16, 2), first);
  EXPECT_NE(server.GetGlyph('a', "Face", eKxMapFontStyle_Bold, 17, 2), first);
  EXPECT_EQ(proxy->Requests().size(), 3u);

  // The rendered cell is queued, and the glyph waits for its upload.
  EXPECT_FALSE(first->IsLoaded());
  // The metrics arrive with the rendering, ahead of the upload, so a text can be measured before
  // its glyphs are loaded.
  ASSERT_TRUE(first->GetInfo());
  EXPECT_EQ(first->GetInfo()->fontSize, 16u);

  // An empty text gives an empty string, not a null one; null is kept for a text the server could
  // not provide.
  auto empty = server.GetGlyphString(Codes(), "Face", eKxMapFontStyle_Regular, 16, 2);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// The glyph server on the real driver, with a small atlas: 64 texels, two
// cells a row, four cells of 32 x 32.
class KxMapGlyphServerAtlasTest : public Kx::Test::ShaderFixture {
 protected:
  // A fatal failure in the base set-up returns only from that function, so it is checked here
  // before m_device is used.
  void SetUp() override {
    ShaderFixture::SetUp();
    if (HasFatalFailure()) return;
    m_conf = EngineConf();
    SetText(*m_conf, "glyph_bucket_size", 64);
    SetText(*m_conf, "glyph_bucket_glyphs_per_row", 2);
    m_loader = std::make_shared<KxMapTextureLoader>(m_device, std::make_shared<NullProxyFactory>(), m_conf);
    m_proxy = std::make_shared<PatternGlyphProxy>();
  }
  // The server goes first, then the loader it was given, and both before the base class takes down
  // the device they work on.
  void TearDown() override {
    m_server.reset();
    m_loader.reset();
    ShaderFixture::TearDown();
  }
  // Kept apart from SetUp so that a test can still change m_conf, which the server reads when it
  // is constructed. The pump lets the loader finish both atlas textures; uploads and readbacks
  // need them loaded.
  void MakeServer() {
    m_server = std::make_unique<KxMapGlyphServer>(m_proxy, m_loader, m_conf);
    m_loader->Pump();
    ASSERT_TRUE(m_server->GetTexture()->IsLoaded());
    ASSERT_TRUE(m_server->GetHaloTexture()->IsLoaded());
  }
  // Face, style and size are fixed, so within these tests a character code alone identifies a
  // glyph.
  KxMapGlyphString Text(const Codes& codes) {
    return m_server->GetGlyphString(codes, "Face", eKxMapFontStyle_Regular, 16, 2);
  }
  // The cell at (column, row) of the glyph texture as read back.
  Bytes ReadCell(unsigned column, unsigned row) {
    // Cell (1, 0) starts at texel (32, 0).
    return ReadTexels(m_server->GetTexture(), 32 * column, 32 * row, 32, 32);
  }
  // A pattern glyph's cell as the readback shows it.
  static Bytes CellAsRead(unsigned code) { return LuminanceAlphaAsRead(PatternGlyphProxy::Cell(code, 32, 32)); }

  std::shared_ptr<KxMapConf> m_conf;
  std::shared_ptr<KxMapTextureLoader> m_loader;
  std::shared_ptr<PatternGlyphProxy> m_proxy;
  std::unique_ptr<KxMapGlyphServer> m_server;
};

// Also shows the order of uploads: glyphs load in the order they were asked for, so after the
// second frame 'a' and 'b' are loaded and 'c' still waits.
TEST_F(KxMapGlyphServerAtlasTest, GlyphLoadsOfZeroUploadOneCellAFrame) {
  SetText(*m_conf, "glyph_loads_per_frame", 0);
  MakeServer();
  auto text = Text(Codes{'a', 'b', 'c'});
  ASSERT_TRUE(text);
  for (size_t frame = 1; frame <= 3; ++frame) {
    m_server->ProcessQueue();
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ((*text)[i]->IsLoaded(), i < frame) << frame;
  }
  EXPECT_TRUE(KxMapGlyphStringIsLoaded(text));
  EXPECT_EQ(ReadCell(0, 0), CellAsRead('a'));
}

// Cells are numbered along the rows, so in this atlas cell 1 is column 1, row 0. A cell can be
// reused only when no string holds its glyph any longer.
TEST_F(KxMapGlyphServerAtlasTest, AFullAtlasReclaimsTheLowestCellNoStringHolds) {
  Topic("KxMapGlyphServer").SetLevel(Kx::Foundation::LogLevel_Error);
  MakeServer();
  std::vector<KxMapGlyphString> held;
  // One string per letter, so that each glyph can be let go on its own.
  for (unsigned code : {'a', 'b', 'c', 'd'}) held.push_back(Text(Codes{code}));
  // Two frames are needed: at the default of three loads a frame, the first uploads 'a' to 'c' and
  // the second 'd'.
  m_server->ProcessQueue();
  m_server->ProcessQueue();
  for (const auto& text : held) ASSERT_TRUE(KxMapGlyphStringIsLoaded(text));
  EXPECT_EQ(ReadCell(1, 0), CellAsRead('b'));
  EXPECT_EQ(m_server->UnusedSlots(), 0);

  {
    LogCapture capture;
    EXPECT_FALSE(Text(Codes{'e'}));
    EXPECT_TRUE(capture.Contains(
        "KxMapGlyphServer: failed to allocate new glyphs for a text of 1 characters: 1 new, 0 cells free"));
  }

  // Strings "b" and "d" go: the next new glyph takes cell 1, and its upload
  // overwrites what "b" left there.
  held[3].reset();
  // "d" is dropped before "b", yet cell 1 is the one taken below: the choice goes by cell number,
  // not by which was freed first.
  held[1].reset();
  EXPECT_EQ(m_server->UnusedSlots(), 2);
  auto f = Text(Codes{'f'});
  ASSERT_TRUE(f);
  EXPECT_EQ((*f)[0]->GetColumn(), 1u);
  EXPECT_EQ((*f)[0]->GetRow(), 0u);
  EXPECT_FALSE(KxMapGlyphStringIsLoaded(f));
  // The new glyph owns the cell already, but the texture still shows the old one until the next
  // upload. Drawing it before it is loaded would show a 'b'.
  EXPECT_EQ(ReadCell(1, 0), CellAsRead('b'));
  m_server->ProcessQueue();
  EXPECT_TRUE(KxMapGlyphStringIsLoaded(f));
  EXPECT_EQ(ReadCell(1, 0), CellAsRead('f'));
  EXPECT_EQ(ReadCell(0, 0), CellAsRead('a'));

  // One cell left: a three-letter text gets no string and makes no glyph,
  // so nothing renders into the cell for it and nothing holds it; a text
  // of letters in the atlas and one new letter still fits.
  const size_t requests = m_proxy->Requests().size();
  EXPECT_FALSE(Text(Codes{'x', 'y', 'z'}));
  EXPECT_EQ(m_server->UnusedSlots(), 1);
  EXPECT_EQ(m_proxy->Requests().size(), requests);
  EXPECT_FALSE(m_server->GetBucket()->FindGlyph('x', "Face", eKxMapFontStyle_Regular, 16));
  // Four characters, but only 'x' needs a cell, so the one left is enough.
  const auto fits = Text(Codes{'a', 'x', 'a', 'x'});
  ASSERT_TRUE(fits);
  EXPECT_EQ((*fits)[1], (*fits)[3]) << "one glyph for both";
  EXPECT_EQ(m_server->UnusedSlots(), 0);
}

// A failed glyph still gets a cell and counts as loaded, or a text containing it would wait for
// good.
TEST_F(KxMapGlyphServerAtlasTest, AGlyphThatFailsToRenderIsPresentWithNoInk) {
  MakeServer();
  m_proxy->FailCode('z');
  // With the second argument true, 'y' fails but still brings its metrics; 'z' fails without any.
  m_proxy->FailCode('y', true);
  auto text = Text(Codes{'z', 'y', 'a'});
  ASSERT_TRUE(text);
  // Loaded at once, before any upload, so the text does not wait for them.
  for (size_t i : {0, 1}) {
    EXPECT_TRUE((*text)[i]->IsLoaded()) << i;
    EXPECT_FALSE((*text)[i]->HasInk()) << i;
    EXPECT_EQ(0u, (*text)[i]->GetInkWidth());
    EXPECT_EQ(0u, (*text)[i]->GetInkHeight());
    EXPECT_FALSE((*text)[i]->GetCellBitmap()) << i;
  }
  m_server->ProcessQueue();
  EXPECT_TRUE((*text)[2]->HasInk());
  EXPECT_EQ(32u, (*text)[2]->GetInkWidth());
  EXPECT_TRUE(KxMapGlyphStringIsLoaded(text));
  // The pen moves by the metrics a failed glyph came with, else not at all.
  EXPECT_EQ(0.0f, (*text)[0]->GetHorizontalAdvance(16));
  EXPECT_EQ(float(PatternGlyphProxy::kWidth), (*text)[1]->GetHorizontalAdvance(16));
  // 'z' adds 0, 'y' and 'a' add kWidth each, and the spacing is 0.
  EXPECT_EQ(2.0 * PatternGlyphProxy::kWidth, KxMapGlyphStringGetWidth(text, 16, 0));
  // Asked again, it is found rather than rendered again.
  EXPECT_EQ(m_server->GetGlyph('z', "Face", eKxMapFontStyle_Regular, 16, 2), (*text)[0]);
  // Still three requests: the failed 'z' stayed in the atlas, so the renderer is not asked again.
  EXPECT_EQ(m_proxy->Requests(), (std::vector<unsigned>{'z', 'y', 'a'}));
  // Their cells were never written: blank, white and transparent.
  Bytes blank;
  for (int i = 0; i < 32 * 32; ++i) blank.insert(blank.end(), {255, 0});
  EXPECT_EQ(ReadCell(0, 0), LuminanceAlphaAsRead(blank));
  EXPECT_EQ(ReadCell(1, 0), LuminanceAlphaAsRead(blank));
  // 'a' sits in the third cell because the two failed glyphs occupy the first two.
  EXPECT_EQ(ReadCell(0, 1), CellAsRead('a'));
}

}  // namespace
