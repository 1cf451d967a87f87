// The copy of FreeType's coverage into the atlas bitmap, fed hand-made
// bitmaps in buffers of exactly their size, so that a read past a row shows
// under AddressSanitizer.
#include "GenericProxy/Fonts/KxFreeTypeGlyphProxyImpl.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A bitmap of `rows` rows of `pitch` bytes given top row first; a negative
// pitch stores them bottom row first, as FreeType's up-flowing bitmaps do.
struct HandMadeBitmap {
  HandMadeBitmap(unsigned char mode, unsigned width, const std::vector<Bytes>& topDown, int pitch) {
    const size_t rowBytes = size_t(pitch < 0 ? -pitch : pitch);
    buffer.reset(new unsigned char[rowBytes * topDown.size()]);
    for (size_t r = 0; r < topDown.size(); ++r) {
      const size_t stored = pitch < 0 ? topDown.size() - 1 - r : r;
      std::copy(topDown[r].begin(), topDown[r].end(), buffer.get() + stored * rowBytes);
    }
    bitmap.rows = unsigned(topDown.size());
    bitmap.width = width;
    bitmap.pitch = pitch;
    bitmap.buffer = buffer.get();
    bitmap.pixel_mode = mode;
    bitmap.num_grays = mode == FT_PIXEL_MODE_GRAY ? 256 : 2;
  }
  std::unique_ptr<unsigned char[]> buffer;
  FT_Bitmap bitmap{};
};

// Luminance-alpha texels of the given alphas, listed bottom row first.
Bytes Texels(const std::vector<Bytes>& bottomUp) {
  Bytes texels;
  for (const Bytes& row : bottomUp)
    for (uint8_t alpha : row) texels.insert(texels.end(), {255, alpha});
  return texels;
}

Bytes Pixels(const KxBitmap& bitmap) {
  return Bytes(bitmap.GetPixels().get(), bitmap.GetPixels().get() + bitmap.GetSize());
}

TEST(KxFreeTypeGlyphProxyImpl, GreyCoverageIsCopiedBottomRowFirstAndCutToTheCell) {
  const std::vector<Bytes> rows = {{1, 2, 3}, {4, 5, 6}};
  struct Case {
    int pitch;
    uint32_t maxWidth, maxHeight;
    std::vector<Bytes> expected;  // bottom row first
  };
  const Case cases[] = {
      {3, 8, 8, {{4, 5, 6}, {1, 2, 3}}},
      // Rows padded to 4 bytes; the padding is not copied.
      {4, 8, 8, {{4, 5, 6}, {1, 2, 3}}},
      {-3, 8, 8, {{4, 5, 6}, {1, 2, 3}}},
      {-4, 8, 8, {{4, 5, 6}, {1, 2, 3}}},
      // Columns from the left and rows from the top are kept.
      {3, 2, 8, {{4, 5}, {1, 2}}},
      {-3, 8, 1, {{1, 2, 3}}},
      {-4, 1, 1, {{1}}},
  };
  for (const Case& c : cases) {
    std::vector<Bytes> padded = rows;
    for (Bytes& row : padded) row.resize(size_t(c.pitch < 0 ? -c.pitch : c.pitch), 0xEE);
    HandMadeBitmap source(FT_PIXEL_MODE_GRAY, 3, padded, c.pitch);
    const std::optional<KxBitmap> copy = KxFreeTypeGlyphProxyImpl::CopyCoverage(source.bitmap, c.maxWidth, c.maxHeight);
    ASSERT_TRUE(copy) << c.pitch;
    EXPECT_EQ(copy->GetFormat(), Kx::Graphics::eColorFormat_LuminanceAlpha);
    EXPECT_EQ(copy->GetWidth(), uint32_t(c.expected[0].size())) << c.pitch;
    EXPECT_EQ(copy->GetHeight(), uint32_t(c.expected.size())) << c.pitch;
    EXPECT_EQ(Pixels(*copy), Texels(c.expected)) << c.pitch << " " << c.maxWidth << "x" << c.maxHeight;
  }
}

TEST(KxFreeTypeGlyphProxyImpl, MonoCoverageExpandsToNoneOrFull) {
  // 10 columns take two bytes a row; the last six bits of each second byte
  // are padding and must not show.
  const std::vector<Bytes> rows = {{0b10110000, 0b01111111}, {0b00000001, 0b10000000}};
  const std::vector<Bytes> expected = {
      {0, 0, 0, 0, 0, 0, 0, 255, 255, 0},
      {255, 0, 255, 255, 0, 0, 0, 0, 0, 255},
  };
  for (int pitch : {2, -2}) {
    HandMadeBitmap source(FT_PIXEL_MODE_MONO, 10, rows, pitch);
    const std::optional<KxBitmap> copy = KxFreeTypeGlyphProxyImpl::CopyCoverage(source.bitmap, 32, 32);
    ASSERT_TRUE(copy) << pitch;
    EXPECT_EQ(copy->GetWidth(), 10u);
    EXPECT_EQ(copy->GetHeight(), 2u);
    EXPECT_EQ(Pixels(*copy), Texels(expected)) << pitch;
  }
  // Cut to 9 columns and the top row.
  HandMadeBitmap source(FT_PIXEL_MODE_MONO, 10, rows, 2);
  const std::optional<KxBitmap> cut = KxFreeTypeGlyphProxyImpl::CopyCoverage(source.bitmap, 9, 1);
  ASSERT_TRUE(cut);
  EXPECT_EQ(Pixels(*cut), Texels({{255, 0, 255, 255, 0, 0, 0, 0, 0}}));
}

TEST(KxFreeTypeGlyphProxyImpl, OtherPixelModesAreRefusedUnlessNothingIsCopied) {
  for (unsigned char mode : {FT_PIXEL_MODE_NONE, FT_PIXEL_MODE_GRAY2, FT_PIXEL_MODE_GRAY4, FT_PIXEL_MODE_LCD,
                             FT_PIXEL_MODE_LCD_V, FT_PIXEL_MODE_BGRA}) {
    HandMadeBitmap source(mode, 2, {Bytes(8, 7), Bytes(8, 7)}, 8);
    EXPECT_FALSE(KxFreeTypeGlyphProxyImpl::CopyCoverage(source.bitmap, 32, 32)) << int(mode);
    // An empty glyph, such as a space, reads no pixel whatever its mode.
    const std::optional<KxBitmap> empty = KxFreeTypeGlyphProxyImpl::CopyCoverage(source.bitmap, 0, 32);
    ASSERT_TRUE(empty) << int(mode);
    EXPECT_EQ(empty->GetWidth(), 0u);
    EXPECT_EQ(empty->GetSize(), 0u);
  }
  FT_Bitmap none{};
  const std::optional<KxBitmap> empty = KxFreeTypeGlyphProxyImpl::CopyCoverage(none, 32, 32);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetFormat(), Kx::Graphics::eColorFormat_LuminanceAlpha);
  EXPECT_EQ(empty->GetHeight(), 0u);
}

}  // namespace
