/*
 * Tests the bitmap container and its free helper functions on small images whose bytes count
 * upwards, so that an expected value can be worked out from a pixel's position. FillSub gets the
 * most cases: whole images with their levels, windows that overhang the image, and requests it
 * must refuse. The last tests cover the size arithmetic and limits, where 32-bit products could
 * wrap.
 */
#include "RenderEngine/Gpu/KxBitmap.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace Kx::Graphics;

namespace {

KxBitmap Counting(uint32_t width, uint32_t height, eColorFormat format) {
  std::vector<uint8_t> bytes(size_t(width) * height * KxComponentCount(format));
  // Byte i holds i + 1, so in these small images no source byte is 0 and padding can be told from
  // pixels.
  std::iota(bytes.begin(), bytes.end(), uint8_t(1));
  return KxBitmap(bytes.data(), uint32_t(bytes.size()), width, height, format, {0});
}

}  // namespace

TEST(KxBitmap, DefaultIsEmptyWithOneLevel) {
  const KxBitmap bitmap;
  EXPECT_FALSE(bitmap.GetPixels());
  EXPECT_EQ(0u, bitmap.GetSize());
  EXPECT_EQ(0u, bitmap.GetWidth());
  EXPECT_EQ(0u, bitmap.GetHeight());
  EXPECT_EQ(eColorFormat_Invalid, bitmap.GetFormat());
  EXPECT_EQ(std::vector<uint32_t>{0}, bitmap.GetLevelOffsets());
}

TEST(KxBitmap, PointerConstructorCopiesArrayConstructorShares) {
  uint8_t bytes[3] = {1, 2, 3};
  const KxBitmap copied(bytes, 3, 1, 1, eColorFormat_RGB, {0});
  bytes[0] = 9;
  EXPECT_EQ(1, copied.GetPixels()[0]);

  const KxBitmap shared(copied.GetPixels(), 3, 1, 1, eColorFormat_RGB, {0});
  EXPECT_EQ(copied.GetPixels().get(), shared.GetPixels().get());
}

TEST(KxBitmap, FormatFunctions) {
  // Entry f + 1 belongs to format value f, because the loop starts at -1.
  const uint32_t components[] = {0, 1, 4, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  for (int f = -1; f <= 12; ++f) {
    EXPECT_EQ(components[f + 1], KxComponentCount(eColorFormat(f))) << f;
    EXPECT_EQ(f > 4, IsCompressedFormat(eColorFormat(f))) << f;
  }
  const KxBitmap rgb = Counting(5, 4, eColorFormat_RGB);
  // Column 1 of row 2 in a 5-wide RGB image: 11 pixels of 3 bytes come before it, and channel 2
  // brings the index to 35.
  EXPECT_EQ(2u + 3u * (1u + 2u * 5u), KxBitmapIndex(rgb, 2, 1, 2));
}

TEST(KxBitmap, SetChannelWritesOneChannelOfEveryPixel) {
  KxBitmap la = Counting(3, 2, eColorFormat_LuminanceAlpha);
  KxSetChannel(la, 0, 255);
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(255, la.GetPixels()[2 * i]);
    EXPECT_EQ(2 * i + 2, la.GetPixels()[2 * i + 1]);
  }

  KxBitmap rgb = Counting(2, 2, eColorFormat_RGB);
  const std::vector<uint8_t> before(rgb.GetPixels().get(), rgb.GetPixels().get() + rgb.GetSize());
  // RGB has channels 0 to 2, so a write to channel 3 must change nothing rather than spill into
  // the next pixel.
  KxSetChannel(rgb, 3, 0);
  EXPECT_EQ(before, std::vector<uint8_t>(rgb.GetPixels().get(), rgb.GetPixels().get() + rgb.GetSize()));
}

TEST(KxBitmap, FillSubWholeImageGivesEveryLevel) {
  std::vector<uint8_t> bytes(8 + 8 + 8);
  std::iota(bytes.begin(), bytes.end(), uint8_t(0));
  // DXT1 stores 4 x 4 blocks of 8 bytes, so the 4 x 4, 2 x 2 and 1 x 1 levels take one block each.
  const KxBitmap dxt(bytes.data(), 24, 4, 4, eColorFormat_DXT1_RGB, {0, 8, 16});
  // Starts with stale content, which the call has to replace and not append to.
  std::vector<std::vector<uint8_t>> out = {{42}};
  // A width and height of 0 ask for the whole image with its levels.
  ASSERT_TRUE(dxt.FillSub(out, 0, 0, 0, 0));
  ASSERT_EQ(3u, out.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 16), out[1]);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 16, bytes.end()), out[2]);

  // A compressed bitmap has no sub-rectangles.
  EXPECT_FALSE(dxt.FillSub(out, 0, 0, 2, 2));
  EXPECT_TRUE(out.empty());

  // Offsets that step backwards or past the array are refused.
  const KxBitmap broken(bytes.data(), 24, 4, 4, eColorFormat_DXT1_RGB, {0, 30});
  EXPECT_FALSE(broken.FillSub(out, 0, 0, 0, 0));
  EXPECT_TRUE(out.empty());
}

TEST(KxBitmap, FillSubPadsIntoZeroCanvas) {
  const KxBitmap rgba = Counting(3, 2, eColorFormat_RGBA);
  std::vector<std::vector<uint8_t>> out;
  ASSERT_TRUE(rgba.FillSub(out, 0, 0, 4, 4));
  ASSERT_EQ(1u, out.size());
  ASSERT_EQ(64u, out[0].size());
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t col = 0; col < 4; ++col) {
      for (uint32_t ch = 0; ch < 4; ++ch) {
        const uint8_t got = out[0][(row * 4 + col) * 4 + ch];
        // The source row is 3 pixels wide and the canvas row 4: the pixel at row 1, column 2
        // starts with value 21 and lands at byte 24.
        const uint8_t want = row < 2 && col < 3 ? uint8_t(1 + (row * 3 + col) * 4 + ch) : 0;
        EXPECT_EQ(want, got) << row << "," << col << "," << ch;
      }
    }
  }
}

TEST(KxBitmap, FillSubWithOffsetsOnBothSides) {
  // A 2 x 2 window at (-1, 1) of a 3 x 3 grey image: only its right column
  // overlaps the image, at image column 0 rows 1 and 2.
  const KxBitmap grey = Counting(3, 3, eColorFormat_Alpha8);
  std::vector<std::vector<uint8_t>> out;
  ASSERT_TRUE(grey.FillSub(out, -1, 1, 2, 2));
  EXPECT_EQ((std::vector<uint8_t>{0, 4, 0, 7}), out[0]);

  ASSERT_TRUE(grey.FillSub(out, 5, 5, 2, 2));  // wholly outside: zeros
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), out[0]);
}

TEST(KxBitmap, FillSubRefusesCanvasesTooLargeToHold) {
  // 65536 x 65536 x 4 wraps to 0 in 32 bits.
  const KxBitmap rgba = Counting(2, 2, eColorFormat_RGBA);
  std::vector<std::vector<uint8_t>> out;
  EXPECT_FALSE(rgba.FillSub(out, 0, 0, 65536, 65536));
  EXPECT_TRUE(out.empty());
}

TEST(KxBitmap, PixelBytesIsRefusedPastThirtyTwoBits) {
  EXPECT_EQ(12u, KxPixelBytes(1, 3, 4).value());
  EXPECT_EQ(0xFFFFFFFFu, KxPixelBytes(0xFFFFFFFFu, 1, 1).value());
  // Here width times height still fits 32 bits and only the factor 4 overflows; in the next case
  // the area alone does.
  EXPECT_FALSE(KxPixelBytes(65500, 65500, 4));
  EXPECT_FALSE(KxPixelBytes(0x10000, 0x10000, 1));
  // The final product decides: a zero factor gives 0 although the area alone would not fit.
  EXPECT_EQ(0u, KxPixelBytes(0xFFFFFFFFu, 0xFFFFFFFFu, 0).value());
}

TEST(KxBitmap, ImageBoundsOnSidesAndBytes) {
  EXPECT_TRUE(KxImageWithinBounds(8192, 1, 8));
  EXPECT_TRUE(KxImageWithinBounds(4096, 4096, 4));  // exactly 64 MiB
  EXPECT_TRUE(KxImageWithinBounds(8192, 8192, 1));
  // Only a few bytes, so the side limit of 8192 refuses this by itself; 4096 x 4097 x 4 below has
  // legal sides but too many bytes.
  EXPECT_FALSE(KxImageWithinBounds(8193, 1, 1));
  EXPECT_FALSE(KxImageWithinBounds(1, 8193, 1));
  EXPECT_FALSE(KxImageWithinBounds(4096, 4097, 4));
  EXPECT_FALSE(KxImageWithinBounds(8192, 8192, 2));
  EXPECT_FALSE(KxImageWithinBounds(1, 1, uint64_t(1) << 40));
  EXPECT_FALSE(KxImageWithinBounds(UINT64_MAX, UINT64_MAX, UINT64_MAX));
}

TEST(KxBitmap, HoldsPixelsNeedsTheWholeArray) {
  EXPECT_TRUE(Counting(3, 2, eColorFormat_RGB).HoldsPixels());
  uint8_t bytes[5] = {};
  // Six one-byte pixels need 6 bytes and the array has 5.
  EXPECT_FALSE(KxBitmap(bytes, 5, 3, 2, eColorFormat_Alpha8, {0}).HoldsPixels());
  // Even a 1 x 1 DXT5 image occupies a whole 16-byte block.
  EXPECT_FALSE(KxBitmap(bytes, 5, 1, 1, eColorFormat_DXT5, {0}).HoldsPixels());
  EXPECT_FALSE(KxBitmap().HoldsPixels());
}
