/*
 * Runs kernel generation, sub-images, convolution and the halo filter on images small enough to
 * work out the expected bytes by hand. A single white pixel from Dot makes the output show the
 * filter's own shape and weights, and solid white images drive the sums into saturation.
 * KxSubImage and KxConvolve answer a refused request with a status and an empty bitmap, while
 * KxGenerateKernel has no status and returns a null pointer. The halo filter takes its weights
 * from rows that are computed once and then shared, so the last test calls it from several
 * threads.
 */
#include "RenderEngine/Gpu/KxImageFilters.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Kx::Graphics;

namespace {

using Bytes = std::vector<uint8_t>;

// Nothing here compares the byte count with width x height x components, which lets tests build
// images that don't fit their format. Callers pass temporaries, so the bitmap needs its own copy
// of the bytes.
std::shared_ptr<KxBitmap> Image(uint32_t width, uint32_t height, eColorFormat format, const Bytes& bytes) {
  return std::make_shared<KxBitmap>(bytes.data(), uint32_t(bytes.size()), width, height, format,
                                    std::vector<uint32_t>{0});
}

Bytes PixelsOf(const KxBitmap& bitmap) {
  return Bytes(bitmap.GetPixels().get(), bitmap.GetPixels().get() + bitmap.GetSize());
}

// A grey image with one white pixel at (x, y).
std::shared_ptr<KxBitmap> Dot(uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
  Bytes bytes(size_t(width) * height, 0);
  bytes[size_t(y) * width + x] = 255;
  return Image(width, height, eColorFormat_Alpha8, bytes);
}

}  // namespace

TEST(KxGenerateKernel, RadialFalloff) {
  const std::shared_ptr<KxBitmap> small = KxGenerateKernel(3, 3, eColorFormat_Alpha8);
  ASSERT_TRUE(small);
  // Values fall from 255 at the centre to 0 at distance 1, measured in half-widths. In a 3 x 3
  // kernel the direct neighbours already lie at distance 1, so only the centre is left.
  EXPECT_EQ((Bytes{0, 0, 0, 0, 255, 0, 0, 0, 0}), PixelsOf(*small));
  EXPECT_EQ(std::vector<uint32_t>{0}, small->GetLevelOffsets());

  EXPECT_EQ((Bytes{255, 255, 255, 255}), PixelsOf(*KxGenerateKernel(1, 1, eColorFormat_RGBA)));

  // 5 x 5: the neighbours of the centre lie at distance 0.5 and 0.707.
  const Bytes five = PixelsOf(*KxGenerateKernel(5, 5, eColorFormat_LuminanceAlpha));
  // The index is (row x 5 + column) x 2 plus the channel. Distance 0.5 gives 127.5, cut to 127,
  // and the diagonal gives 0.293 x 255 = 74.7, cut to 74. The corner lies past distance 1 and is
  // held at 0.
  EXPECT_EQ(255, five[(2 * 5 + 2) * 2]);
  EXPECT_EQ(127, five[(2 * 5 + 3) * 2]);
  EXPECT_EQ(74, five[(3 * 5 + 3) * 2 + 1]);
  EXPECT_EQ(0, five[0]);

  EXPECT_FALSE(KxGenerateKernel(3, 3, eColorFormat_Invalid));
  // 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits.
  EXPECT_FALSE(KxGenerateKernel(65536, 65536, eColorFormat_Alpha8));  // too large to hold
}

TEST(KxSubImage, RegionWithZeroBorder) {
  const auto src = Image(2, 2, eColorFormat_Alpha8, {1, 2, 3, 4});
  // The region starts one pixel outside the source on both axes, so source pixel (0, 0) lands at
  // (1, 1), which is byte 5 of the result.
  const KxImageResult result = KxSubImage(src, -1, -1, 4, 4);
  ASSERT_EQ(eKxImageStatus_Success, result.first);
  EXPECT_EQ(4u, result.second->GetWidth());
  EXPECT_EQ((Bytes{0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0}), PixelsOf(*result.second));

  const KxImageResult corner = KxSubImage(src, 1, 1, 2, 1);
  EXPECT_EQ((Bytes{4, 0}), PixelsOf(*corner.second));
}

TEST(KxSubImage, InvalidRequests) {
  const auto src = Image(2, 2, eColorFormat_Alpha8, {1, 2, 3, 4});
  // One byte fewer than a 2 x 2 grey image needs, so the size has to be checked before any pixel
  // is copied.
  uint8_t three[3] = {};
  const std::pair<const char*, KxImageResult> cases[] = {
      {"negative width", KxSubImage(src, 0, 0, -1, 2)},
      {"negative height", KxSubImage(src, 0, 0, 2, -1)},
      {"no pixels", KxSubImage(std::make_shared<KxBitmap>(), 0, 0, 1, 1)},
      {"no source", KxSubImage(nullptr, 0, 0, 1, 1)},
      {"no components", KxSubImage(Image(1, 1, eColorFormat_Invalid, {1}), 0, 0, 1, 1)},
      {"array short of its pixels",
       KxSubImage(std::make_shared<KxBitmap>(three, 3, 2, 2, eColorFormat_Alpha8, std::vector<uint32_t>{0}), 0, 0,
                  2, 2)},
      {"too large to hold", KxSubImage(src, 0, 0, 70000, 70000)},
  };
  for (const auto& [name, result] : cases) {
    EXPECT_EQ(eKxImageStatus_InvalidInput, result.first) << name;
    // The bitmap must exist even after a refusal, and the lines below read it, so a null pointer
    // has to stop the test here.
    ASSERT_TRUE(result.second) << name;
    EXPECT_EQ(0u, result.second->GetWidth()) << name;
    EXPECT_EQ(0u, result.second->GetHeight()) << name;
  }
}

TEST(KxConvolve, UnitKernelRoundsEachByte) {
  Bytes bytes(256);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = uint8_t(i);
  }
  const auto src = Image(128, 1, eColorFormat_LuminanceAlpha, bytes);
  // The products are divided by 256, not 255, so a kernel value of 255 isn't quite the identity.
  // 127 gives 32512 / 256 = 127, but 128 gives 32767 / 256, also 127, and 255 comes out as 254.
  const KxImageResult result = KxConvolve(src, Image(1, 1, eColorFormat_LuminanceAlpha, {255, 255}));
  ASSERT_EQ(eKxImageStatus_Success, result.first);
  const Bytes out = PixelsOf(*result.second);
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ((b * 255 + 127) / 256, out[b]) << b;
    EXPECT_EQ(b <= 127 ? b : b - 1, out[b]) << b;
  }
}

TEST(KxConvolve, KernelSpreadsAPixelOverADisc) {
  const KxImageResult result = KxConvolve(Dot(5, 5, 2, 2), KxGenerateKernel(3, 3, eColorFormat_Alpha8));
  ASSERT_EQ(eKxImageStatus_Success, result.first);
  Bytes expected(25, 0);
  // The 3 x 3 kernel is 0 outside its centre, so the dot stays one pixel at index 2 x 5 + 2 and
  // only drops from 255 to 254.
  expected[12] = 254;
  EXPECT_EQ(expected, PixelsOf(*result.second));

  // A corner pixel under a 5 x 5 kernel: the kernel is mirrored into place.
  const auto kernel = KxGenerateKernel(5, 5, eColorFormat_Alpha8);
  const KxImageResult corner = KxConvolve(Dot(3, 3, 0, 0), kernel);
  ASSERT_EQ(eKxImageStatus_Success, corner.first);
  const Bytes k = PixelsOf(*kernel);
  const Bytes out = PixelsOf(*corner.second);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Seen from output pixel (r, c), the dot lies r rows up and c columns left, so it meets the
      // kernel entry that far from the centre (2, 2). For r = 1, c = 0 the entry is 127 and the
      // result (255 x 127 + 127) / 256 = 127.
      EXPECT_EQ((255 * k[(2 - r) * 5 + (2 - c)] + 127) / 256, out[r * 3 + c]) << r << "," << c;
    }
  }
}

TEST(KxConvolve, SaturatesOnManyTaps) {
  // A white image under a 31 x 31 kernel of 255: far past 255 and past 2^16 per pixel.
  const auto white = Image(8, 8, eColorFormat_Alpha8, Bytes(64, 255));
  // The kernel reaches 15 pixels each way, so every output pixel sums all 64 source pixels: 64 x
  // 255 x 255 / 256 is about 16256, which must be held at 255 and not cut to its low byte.
  const KxImageResult result = KxConvolve(white, Image(31, 31, eColorFormat_Alpha8, Bytes(31 * 31, 255)));
  ASSERT_EQ(eKxImageStatus_Success, result.first);
  EXPECT_EQ(Bytes(64, 255), PixelsOf(*result.second));
}

TEST(KxConvolve, UnsupportedKernels) {
  const auto src = Image(2, 2, eColorFormat_LuminanceAlpha, Bytes(8, 9));
  // Even sides have no centre pixel to place the kernel by. A missing kernel counts as Unsupported
  // here, while KxSubImage calls a missing source InvalidInput.
  const std::pair<const char*, KxImageResult> cases[] = {
      {"even width", KxConvolve(src, Image(2, 3, eColorFormat_LuminanceAlpha, Bytes(12, 1)))},
      {"even height", KxConvolve(src, Image(3, 2, eColorFormat_LuminanceAlpha, Bytes(12, 1)))},
      {"other format", KxConvolve(src, Image(1, 1, eColorFormat_Alpha8, {255}))},
      {"source without components", KxConvolve(Image(1, 1, eColorFormat_Invalid, {1}),
                                                Image(1, 1, eColorFormat_Invalid, {1}))},
      {"no kernel", KxConvolve(src, nullptr)},
  };
  for (const auto& [name, result] : cases) {
    EXPECT_EQ(eKxImageStatus_Unsupported, result.first) << name;
    ASSERT_TRUE(result.second) << name;
    EXPECT_EQ(0u, result.second->GetSize()) << name;
  }
}

TEST(KxGenerateHaloBackground, WeightRows) {
  EXPECT_EQ((Bytes{255, 255, 255}), KxHaloWeights(3));
  EXPECT_EQ((Bytes{127, 255, 255, 255, 127}), KxHaloWeights(5));
  // The weights climb in steps of 255 / radius from the edge and stop at 255, so the middle three
  // are full. For 9 the radius is 4 and the steps 63.75, 127.5 and 191.25 lose their fractions.
  EXPECT_EQ((Bytes{63, 127, 191, 255, 255, 255, 191, 127, 63}), KxHaloWeights(9));
  EXPECT_EQ(255u, KxHaloWeights(255).size());
  EXPECT_EQ(2, KxHaloWeights(255).front());  // 1 / 127 x 255
  EXPECT_EQ(&KxHaloWeights(9), &KxHaloWeights(9));  // computed once
}

TEST(KxGenerateHaloBackground, SingleWhitePixel) {
  const KxImageResult result = KxGenerateHaloBackground(*Dot(5, 5, 2, 2), 3);
  ASSERT_EQ(eKxImageStatus_Success, result.first);
  const Bytes out = PixelsOf(*result.second);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      const bool near = std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1;
      // The pixel is weighted once across and once down, and divided only at the end: 255 x 255 x
      // 255 / 65536 = 253.
      EXPECT_EQ(near ? 253 : 0, out[y * 5 + x]) << x << "," << y;
    }
  }
  EXPECT_EQ(std::vector<uint32_t>{0}, result.second->GetLevelOffsets());
}

TEST(KxGenerateHaloBackground, WindowIsOddAndAtMost255) {
  const auto dot = Dot(9, 9, 4, 4);
  // Sizes 0 and 1 copy the source.
  for (uint32_t size : {0u, 1u}) {
    // Copying skips the weighting, so white stays 255 and doesn't drop to 253. The copy has its
    // own array, so changing it leaves the source alone.
    const KxImageResult copy = KxGenerateHaloBackground(*dot, size);
    ASSERT_EQ(eKxImageStatus_Success, copy.first);
    EXPECT_EQ(PixelsOf(*dot), PixelsOf(*copy.second));
    EXPECT_NE(dot->GetPixels().get(), copy.second->GetPixels().get());
  }
  // Size 4 uses the window 5: the dot reaches 2 pixels out, weighted 127 there.
  const Bytes four = PixelsOf(*KxGenerateHaloBackground(*dot, 4).second);
  EXPECT_EQ(PixelsOf(*KxGenerateHaloBackground(*dot, 5).second), four);
  EXPECT_EQ(0, four[4 * 9 + 1]);
  EXPECT_EQ(255u * 127u * 255u / 65536u, four[4 * 9 + 2]);
  // Diagonal pixels take the edge weight on both axes and come to 62, against 126 straight beside
  // the dot.
  EXPECT_EQ(255u * 127u * 127u / 65536u, four[2 * 9 + 2]);
  // Size 300 uses 255, as does 255 itself.
  const auto wide = Dot(300, 1, 0, 0);
  EXPECT_EQ(PixelsOf(*KxGenerateHaloBackground(*wide, 255).second),
            PixelsOf(*KxGenerateHaloBackground(*wide, 300).second));
}

TEST(KxGenerateHaloBackground, LargeWindowsOverSolidAreasSaturate) {
  // Vertical sums of a solid area pass 2^32 from window 31 on; wrapped in 32
  // bits, some of them fall below 2^24 and would come out dark.
  for (uint32_t window : {33u, 101u, 255u}) {
    // Eight more than the window leaves nine positions on each axis that see all of it. The others
    // have it cut off by the image's edge and must saturate as well.
    const uint32_t side = window + 8;
    const Bytes white(size_t(side) * side, 255);
    const KxImageResult result = KxGenerateHaloBackground(*Image(side, side, eColorFormat_Alpha8, white), window);
    ASSERT_EQ(eKxImageStatus_Success, result.first);
    EXPECT_EQ(white, PixelsOf(*result.second)) << window;
  }
}

TEST(KxGenerateHaloBackground, ChannelsAreFilteredSeparately) {
  // Luminance-alpha: a white luminance everywhere, alpha only at the centre.
  Bytes bytes(5 * 5 * 2, 0);
  for (size_t i = 0; i < 25; ++i) {
    bytes[2 * i] = 255;
  }
  bytes[2 * 12 + 1] = 255;
  const KxImageResult result = KxGenerateHaloBackground(*Image(5, 5, eColorFormat_LuminanceAlpha, bytes), 3);
  ASSERT_EQ(eKxImageStatus_Success, result.first);
  const Bytes out = PixelsOf(*result.second);
  EXPECT_EQ(253, out[2 * 12 + 1]);
  // The corner's window misses the centre pixel, so any alpha here would have leaked from the
  // white luminance beside it.
  EXPECT_EQ(0, out[1]);
  EXPECT_EQ(255, out[2 * 12]);  // 3 x 3 of 255 under weights 255: past 2^24, saturated
  EXPECT_EQ(255, out[0]);       // a corner sees 2 x 2 of them: 4 x 253, still saturated
}

TEST(KxGenerateHaloBackground, RefusesSourcesWithoutComponentsOrPixels) {
  EXPECT_EQ(eKxImageStatus_Unsupported, KxGenerateHaloBackground(KxBitmap(), 3).first);
  // Two bytes can't hold 2 x 2 grey pixels. The format is fine, so this is InvalidInput, while the
  // default bitmap above is Unsupported.
  uint8_t two[2] = {};
  EXPECT_EQ(eKxImageStatus_InvalidInput,
            KxGenerateHaloBackground(KxBitmap(two, 2, 2, 2, eColorFormat_Alpha8, {0}), 3).first);
}

TEST(KxGenerateHaloBackground, ConcurrentCallersShareTheWeightCache) {
  const auto dot = Dot(40, 40, 20, 20);
  std::vector<Bytes> expected;
  for (uint32_t size = 0; size < 32; ++size) {
    expected.push_back(PixelsOf(*KxGenerateHaloBackground(*dot, 2 * size + 41).second));
  }
  std::vector<std::thread> threads;
  // Each thread counts in its own slot, so the counters need no lock.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (uint32_t size = 0; size < 32; ++size) {
        // 7 and 32 share no factor, so each thread visits all 32 sizes once. The t x 5 shift
        // starts the threads at sizes 0, 5, 10 and 15, so they ask for different rows at the same
        // time.
        const uint32_t pick = (size * 7 + t * 5) % 32;
        if (PixelsOf(*KxGenerateHaloBackground(*dot, 2 * pick + 41).second) != expected[pick]) {
          ++mismatches[t];
        }
      }
    });
  }
  // All threads must end before the counts are read and before the locals they hold by reference
  // go away.
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(std::vector<int>(4, 0), mismatches);
}
