// Seeds: a small valid image of every decoder's main variants.
#include <png.h>

#include "FuzzSeeds.h"
#include "support/ImageFixtures.h"

namespace {

using Kx::Test::Bytes;

// Byte i is i * 37 modulo 256, so byte 7 is 259 - 256 = 3. As 37 is odd, no value repeats within
// 256 bytes, and the same length gives the same bytes on every run.
Bytes Ramp(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 37);
  return bytes;
}

Bytes Png(uint32_t side, int colorType, int bitDepth, int samples, bool interlaced = false) {
  Kx::Test::PngImageSpec spec;
  spec.width = spec.height = side;
  spec.colorType = colorType;
  spec.bitDepth = bitDepth;
  // Each row is rounded up to whole bytes before multiplying by the number of rows: 9 pixels of
  // four 16-bit samples are 576 bits, 72 bytes a row and 648 in all.
  spec.rows = Ramp((size_t(side) * samples * bitDepth + 7) / 8 * side);
  spec.interlaced = interlaced;
  return Kx::Test::MakePng(spec);
}

Bytes PalettePng() {
  Kx::Test::PngImageSpec spec;
  spec.width = spec.height = 4;
  spec.colorType = PNG_COLOR_TYPE_PALETTE;
  // The indexes stay within 0 to 3 because the palette's 12 bytes make four RGB entries.
  // Transparency covers the first three; PNG takes an entry without one as opaque.
  spec.rows = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1, 2, 2, 3, 3};
  spec.palette = Ramp(12);
  spec.transparency = {255, 128, 0};
  return Kx::Test::MakePng(spec);
}

std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  using namespace Kx::Test;
  // The DDS sizes add up 4 x 4 blocks over the mip levels. DXT1 at 8 x 8 has four 8-byte blocks,
  // then one block for each of the three smaller levels: 32 + 24 = 56 bytes.
  return {
      {"bmp", MakeBmp(3, 2, Ramp(24))},
      {"bmp-bitfields", MakeBmp(2, 2, Ramp(16), 32, 3)},
      {"dds-dxt1", MakeDds("DXT1", 8, 8, 4, 8 * 4 + 8 * 3)},
      {"dds-dxt3", MakeDds("DXT3", 4, 4, 1, 16)},
      {"dds-dxt5", MakeDds("DXT5", 8, 4, 2, 16 * 2 + 16)},
      {"pvr-2bpp", MakePvr(8, 8, 24, 32 * 4, 0, 32 * 4)},
      {"pvr-4bpp-alpha", MakePvr(8, 8, 25, 32 * 4, 1, 32 * 4)},
      {"png-grey1", Png(8, PNG_COLOR_TYPE_GRAY, 1, 1)},
      {"png-grey8", Png(5, PNG_COLOR_TYPE_GRAY, 8, 1)},
      {"png-grey16", Png(4, PNG_COLOR_TYPE_GRAY, 16, 1)},
      {"png-grey-alpha", Png(4, PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2)},
      {"png-rgb", Png(3, PNG_COLOR_TYPE_RGB, 8, 3)},
      {"png-rgba16-interlaced", Png(9, PNG_COLOR_TYPE_RGB_ALPHA, 16, 4, true)},
      {"png-palette-trns", PalettePng()},
      {"jpeg-grey", MakeJpeg(8, 8, 1, Ramp(64))},
      {"jpeg-rgb", MakeJpeg(17, 9, 3, Ramp(17 * 9 * 3), 75)},
      {"jpeg-cmyk", MakeJpeg(8, 8, 4, Ramp(256))},
      {"jpeg-progressive", MakeJpeg(16, 8, 3, Ramp(16 * 8 * 3), 90, true)},
  };
}

}  // namespace

VELMARA_FUZZ_SEEDS(image, MakeSeeds);
