#include "RenderEngine/Proxy/KxMapLabel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "support/PatternGlyphProxy.h"

using Kx::math::Point3d;

namespace {

using Codes = std::basic_string<unsigned int>;

// A glyph server over the pattern source whose atlas has cellsPerRow²
// cells of 32 texels.
std::shared_ptr<KxMapGlyphServer> Server(int cellsPerRow = 16,
                                         std::shared_ptr<Kx::Test::PatternGlyphProxy> source = nullptr) {
  auto conf = std::make_shared<KxMapConf>(configs_default_engine_json);
  conf->SetParam<double>("hardcodes.text.glyph_bucket_size", 32.0 * cellsPerRow);
  conf->SetParam<double>("hardcodes.text.glyph_bucket_glyphs_per_row", cellsPerRow);
  if (!source) source = std::make_shared<Kx::Test::PatternGlyphProxy>();
  return std::make_shared<KxMapGlyphServer>(source, nullptr, conf);
}

TEST(KxMapLabel, ConstructorsKeepKeyPointsAndCodePoints) {
  // a, e acute (two bytes) and a face outside the Basic Multilingual Plane.
  KxMapLabel fromUtf8("labels.road", "a\xC3\xA9\xF0\x9F\x98\x80", {Point3d(1, 2, 3), Point3d(4, 5, 6)});
  EXPECT_EQ("labels.road", fromUtf8.StyleKey());
  EXPECT_EQ((Codes{0x61, 0xE9, 0x1F600}), fromUtf8.UnicodeString());
  ASSERT_EQ(2u, fromUtf8.Points().size());
  EXPECT_EQ(Point3d(4, 5, 6), fromUtf8.Points()[1]);
  EXPECT_EQ(Point3d(1, 2, 3), fromUtf8.Position());
  EXPECT_FALSE(fromUtf8.GlyphString());

  KxMapLabel onePoint("labels.sign", "A1", Point3d(7, 8, 9));
  EXPECT_EQ((Codes{'A', '1'}), onePoint.UnicodeString());
  EXPECT_EQ(Point3d(7, 8, 9), onePoint.Position());

  KxMapLabel fromCodes("labels.sign", Codes{0x1F600}, Point3d(7, 8, 9));
  EXPECT_EQ(Codes{0x1F600}, fromCodes.UnicodeString());
  EXPECT_EQ(1u, fromCodes.Points().size());
}

TEST(KxMapLabel, KeepsItsGlyphStringUntilCleared) {
  auto server = Server();
  KxMapLabel label("labels.road", "Hi", Point3d());
  label.BuildGlyphString(server, "Arial", eKxMapFontStyle_Regular, 20, 2);
  const KxMapGlyphString first = label.GlyphString();
  ASSERT_TRUE(first);
  ASSERT_EQ(2u, first->size());
  EXPECT_EQ(20u, first->front()->GetFontSize());

  label.BuildGlyphString(server, "Arial", eKxMapFontStyle_Bold, 30, 2);
  EXPECT_EQ(first, label.GlyphString());

  label.ClearGlyphString();
  EXPECT_FALSE(label.GlyphString());
  label.BuildGlyphString(server, "Arial", eKxMapFontStyle_Bold, 30, 2);
  ASSERT_TRUE(label.GlyphString());
  EXPECT_EQ(30u, label.GlyphString()->front()->GetFontSize());
  EXPECT_EQ(eKxMapFontStyle_Bold, label.GlyphString()->front()->GetFaceStyle());
}

TEST(KxMapLabel, AsksAgainAfterAnEmptyAnswer) {
  // Four cells, one held elsewhere: a text of four characters finds no room.
  // Rendered cells wait for upload, which keeps their glyphs; the held glyph
  // fails to render, so once let go its cell is free again.
  auto source = std::make_shared<Kx::Test::PatternGlyphProxy>();
  source->FailCode('z');
  auto server = Server(2, source);
  ASSERT_EQ(4, server->UnusedSlots());
  std::shared_ptr<KxMapGlyph> held = server->GetGlyph('z', "Arial", eKxMapFontStyle_Regular, 20, 2);
  ASSERT_TRUE(held);
  KxMapLabel label("labels.road", "abcd", Point3d());
  label.BuildGlyphString(server, "Arial", eKxMapFontStyle_Regular, 20, 2);
  EXPECT_FALSE(label.GlyphString());

  held.reset();
  label.BuildGlyphString(server, "Arial", eKxMapFontStyle_Regular, 20, 2);
  ASSERT_TRUE(label.GlyphString());
  EXPECT_EQ(4u, label.GlyphString()->size());
}

}  // namespace
