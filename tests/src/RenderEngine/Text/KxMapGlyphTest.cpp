/*
 * Tests a single glyph and the functions that measure strings of glyphs, with no server or device.
 * SetData copies a rendered bitmap into the middle of a fixed-size cell and shifts the origin and
 * centre by the same offset; the metric getters then scale by the requested size over the size in
 * the info. Bitmaps here carry a distinct alpha per texel, so a misplaced row or column shows.
 * SetLoaded, called by hand, stands for the upload.
 */
#include "RenderEngine/Text/KxMapGlyph.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "RenderEngine/Text/KxMapGlyphInfo.h"
#include "RenderEngine/Text/KxMapGlyphString.h"
#include "foundation/Topic.h"
#include "support/LogCapture.h"

using Kx::Graphics::eColorFormat;
using Kx::Graphics::eColorFormat_Alpha8;
using Kx::Graphics::eColorFormat_LuminanceAlpha;

namespace {

// The 32 here is the glyph's own font size; scaling goes by the size in the info instead, as the
// size 0 case below shows.
std::shared_ptr<KxMapGlyph> Glyph(unsigned int code = 'a', unsigned int cell = 32) {
  return std::make_shared<KxMapGlyph>(code, "Face", 32, 1, 2, cell, cell, eKxMapFontStyle_Regular);
}

// Origin (2, 3) and centre (5, 7) are fixed, so the shift SetData applies can be read off the
// results.
std::shared_ptr<KxMapGlyphInfo> Info(unsigned int size, float advanceX, float advanceY = 0,
                                     unsigned int glyphIndex = 0) {
  auto info = std::make_shared<KxMapGlyphInfo>();
  info->fontSize = size;
  info->advanceX = advanceX;
  info->advanceY = advanceY;
  info->glyphIndex = glyphIndex;
  info->originX = 2;
  info->originY = 3;
  info->centerX = 5;
  info->centerY = 7;
  return info;
}

// A w x h bitmap whose alpha at (c, r) is 1 + c + 16 r.
KxBitmap Pattern(uint32_t w, uint32_t h, eColorFormat format = eColorFormat_LuminanceAlpha) {
  // Luminance-alpha takes two bytes a texel, alpha alone takes one.
  const uint32_t bytes = format == eColorFormat_LuminanceAlpha ? 2 : 1;
  std::vector<uint8_t> pixels;
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t c = 0; c < w; ++c) {
      // A luminance other than 255, to show that the cell does not take it over from the bitmap.
      if (bytes == 2) pixels.push_back(9);
      pixels.push_back(uint8_t(1 + c + 16 * r));
    }
  return KxBitmap(pixels.data(), uint32_t(pixels.size()), w, h, format, {0});
}

// Luminance and alpha of one cell texel.
std::pair<int, int> Texel(const KxMapGlyph& glyph, uint32_t c, uint32_t r) {
  // Cell rows follow each other without padding, two bytes a texel. The glyph must have a cell
  // bitmap, so callers need a successful SetData first.
  const uint8_t* texel = glyph.GetCellBitmap().get() + 2 * (r * glyph.GetWidth() + c);
  return {texel[0], texel[1]};
}

// A 10 x 12 bitmap in a 32 x 32 cell lands at ((32 - 10) / 2, (32 - 12) / 2) = (11, 10). Both
// formats must give the same cell: white throughout, with alpha 0 outside the bitmap.
TEST(KxMapGlyph, DataLandsCentredInTheCellAndMovesTheMetricsWithIt) {
  for (eColorFormat format : {eColorFormat_LuminanceAlpha, eColorFormat_Alpha8}) {
    auto glyph = Glyph();
    auto info = Info(32, 10);
    EXPECT_TRUE(glyph->SetData(info, Pattern(10, 12, format)));
    EXPECT_FALSE(glyph->IsLoaded());
    ASSERT_TRUE(glyph->GetCellBitmap());
    for (uint32_t r = 0; r < 32; ++r)
      for (uint32_t c = 0; c < 32; ++c) {
        const bool inside = c >= 11 && c < 21 && r >= 10 && r < 22;
        const int alpha = inside ? int(1 + (c - 11) + 16 * (r - 10)) : 0;
        ASSERT_EQ(Texel(*glyph, c, r), std::make_pair(255, alpha)) << c << "," << r << " format " << format;
      }
    EXPECT_EQ(glyph->GetInfo(), info);
    // Origin (2, 3) and centre (5, 7), each moved by (11, 10).
    EXPECT_EQ(glyph->GetOrigin(32), Kx::math::Point2f(13, 13));
    EXPECT_EQ(glyph->GetCenter(32), Kx::math::Point2f(16, 17));
  }
}

TEST(KxMapGlyph, ABitmapLargerThanTheCellIsCroppedAroundItsCentre) {
  // 11 columns into 8: offset -2 (rounded down), so columns 2..9 show.
  auto glyph = Glyph('a', 8);
  EXPECT_TRUE(glyph->SetData(Info(32, 10), Pattern(11, 3)));
  for (uint32_t c = 0; c < 8; ++c) {
    // Vertically the bitmap fits: 3 rows into 8 give offset 2, so cell row 2 shows the bitmap's
    // row 0 and cell row 0 stays empty.
    EXPECT_EQ(Texel(*glyph, c, 2).second, int(1 + (c + 2))) << c;
    EXPECT_EQ(Texel(*glyph, c, 0).second, 0) << c;
  }
  // The offset (-2, 2) moves the origin from (2, 3) to (0, 5).
  EXPECT_EQ(glyph->GetOrigin(32), Kx::math::Point2f(0, 5));
}

TEST(KxMapGlyph, PixelsShortOfTheBitmapSizeAreRefusedAndLeaveTheCellEmpty) {
  Kx::Foundation::Topic("KxMapGlyph").SetLevel(Kx::Foundation::LogLevel_Error);
  Kx::Test::LogCapture capture;
  auto glyph = Glyph();
  // Good data goes in first, so that the refusal below is seen to clear the old cell and not
  // merely to leave an unset one.
  ASSERT_TRUE(glyph->SetData(Info(32, 10), Pattern(4, 4)));
  // 10 x 12 luminance-alpha needs 240 bytes.
  std::vector<uint8_t> pixels(239, 7);
  KxBitmap shortBitmap(pixels.data(), uint32_t(pixels.size()), 10, 12, eColorFormat_LuminanceAlpha, {0});
  EXPECT_FALSE(glyph->SetData(Info(32, 10), shortBitmap));
  EXPECT_FALSE(glyph->GetCellBitmap());
  EXPECT_TRUE(capture.Contains("239 bytes for a 10x12 bitmap that needs 240"));

  // No pixels at all for a non-empty size; an empty bitmap (a space) is fine.
  KxBitmap none;
  none.SetWidth(3);
  none.SetHeight(3);
  EXPECT_FALSE(glyph->SetData(Info(32, 10), none));
  // Accepted even after two refusals, and it yields a real cell that is fully transparent, not a
  // null one.
  EXPECT_TRUE(glyph->SetData(Info(32, 10), KxBitmap()));
  ASSERT_TRUE(glyph->GetCellBitmap());
  EXPECT_EQ(Texel(*glyph, 16, 16), std::make_pair(255, 0));
}

// The factor is 16 / 32 = 0.5. It applies after the centring shift: the origin is (13, 13) in the
// cell, hence (6.5, 6.5).
TEST(KxMapGlyph, MetricsScaleWithTheRenderSize) {
  auto glyph = Glyph();
  auto info = Info(32, 10, 14);
  glyph->SetData(info, Pattern(10, 12));
  EXPECT_FLOAT_EQ(glyph->GetScaleAdjust(16), 0.5f);
  EXPECT_FLOAT_EQ(glyph->GetHorizontalAdvance(16), 5);
  EXPECT_FLOAT_EQ(glyph->GetVerticalAdvance(16), 7);
  EXPECT_EQ(glyph->GetOrigin(16), Kx::math::Point2f(6.5f, 6.5f));
  EXPECT_EQ(glyph->GetCenter(16), Kx::math::Point2f(8, 8.5f));

  // Rasterised at size 0: no scale rather than an infinite one.
  auto zero = Glyph();
  zero->SetData(Info(0, 10), Pattern(1, 1));
  EXPECT_EQ(zero->GetScaleAdjust(16), 0);
  EXPECT_EQ(zero->GetHorizontalAdvance(16), 0);
  EXPECT_EQ(zero->GetOrigin(16), Kx::math::Point2f(0, 0));
}

// Entries may be null, which stands for a missing glyph.
KxMapGlyphString String(const std::vector<std::shared_ptr<KxMapGlyph>>& glyphs) {
  return std::make_shared<std::deque<std::shared_ptr<KxMapGlyph>>>(glyphs.begin(), glyphs.end());
}

TEST(KxMapGlyph, GlyphStringsMeasureAdvancesSpacingAndKerning) {
  auto first = Glyph('A');
  auto second = Glyph('V');
  auto firstInfo = Info(32, 10, 20, 36);
  // Kerning is looked up by the next glyph's index, 57 here, not by its character code.
  firstInfo->kerning.emplace(57, Kx::math::Vec2<int>(-2, 0));
  first->SetData(firstInfo, Pattern(4, 4));
  second->SetData(Info(32, 12, 22, 57), Pattern(4, 4));
  KxMapGlyphString text = String({first, second});

  // Spacing counts once per glyph and kerning is included: 10 + 12 + 2 * 1 - 2 = 22. The height is
  // 20 + 22 + 2 * 1 = 44, as the vertical kerning is 0.
  EXPECT_DOUBLE_EQ(KxMapGlyphStringGetWidth(text, 32, 1), 22);
  EXPECT_DOUBLE_EQ(KxMapGlyphStringGetHeight(text, 32, 1), 44);
  EXPECT_EQ(KxMapGlyphStringGetKernings(text, 32), std::vector<float>{-2});
  EXPECT_FLOAT_EQ(KxMapGlyphStringGetTotalKerning(text, 32), -2);
  // At half the rasterised size every term halves.
  EXPECT_DOUBLE_EQ(KxMapGlyphStringGetWidth(text, 16, 1), 11);
  EXPECT_EQ(KxMapGlyphStringGetKernings(text, 16), std::vector<float>{-1});

  // The other order has no kerning entry; a glyph before a missing one
  // kerns 0, and the missing one adds nothing.
  EXPECT_EQ(KxMapGlyphStringGetKernings(String({second, first}), 32), std::vector<float>{0});
  KxMapGlyphString gap = String({first, nullptr, second});
  // The missing glyph breaks the pair, so the -2 between first and second is not applied across
  // it.
  EXPECT_EQ(KxMapGlyphStringGetKernings(gap, 32), (std::vector<float>{0}));
  EXPECT_DOUBLE_EQ(KxMapGlyphStringGetWidth(gap, 32, 0), 22);
}

// A null string counts as loaded and measures 0, and so do the missing entries inside a string, so
// neither can hold up a text.
TEST(KxMapGlyph, GlyphStringsAreLoadedOnceEveryGlyphPresentIs) {
  const KxMapGlyphString none;
  EXPECT_TRUE(KxMapGlyphStringIsLoaded(none));
  EXPECT_EQ(KxMapGlyphStringGetWidth(none, 16, 1), 0);
  EXPECT_EQ(KxMapGlyphStringGetHeight(none, 16, 1), 0);
  EXPECT_TRUE(KxMapGlyphStringGetKernings(none, 16).empty());
  EXPECT_EQ(KxMapGlyphStringGetTotalKerning(none, 16), 0);

  auto first = Glyph();
  auto second = Glyph();
  KxMapGlyphString text = String({first, nullptr, second});
  EXPECT_FALSE(KxMapGlyphStringIsLoaded(text));
  first->SetLoaded();
  EXPECT_FALSE(KxMapGlyphStringIsLoaded(text));
  second->SetLoaded();
  EXPECT_TRUE(KxMapGlyphStringIsLoaded(text));
  EXPECT_TRUE(KxMapGlyphStringIsLoaded(String({})));
}

}  // namespace
