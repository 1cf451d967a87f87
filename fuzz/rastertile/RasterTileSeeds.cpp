// Seeds: small images of what each raster service sends, each after the
// byte choosing what the view shows: a JPEG photo for aerial imagery, an
// RGBA PNG for raster roads, a 16-bit grey PNG for terrain over imagery and
// an 8-bit grey PNG, which no heightmap may be, drawn as a raster.
#include <png.h>

#include "FuzzSeeds.h"
#include "support/ImageFixtures.h"

namespace {

using Kx::Test::Bytes;

Bytes Ramp(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 37);
  return bytes;
}

Bytes Png(uint32_t side, int colorType, int bitDepth, int samples) {
  Kx::Test::PngImageSpec spec;
  spec.width = spec.height = side;
  spec.colorType = colorType;
  spec.bitDepth = bitDepth;
  spec.rows = Ramp((size_t(side) * samples * bitDepth + 7) / 8 * side);
  return Kx::Test::MakePng(spec);
}

Bytes Chosen(uint8_t view, const Bytes& image) {
  Bytes seed{view};
  seed.insert(seed.end(), image.begin(), image.end());
  return seed;
}

std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  return {
      {"aerial-jpeg", Chosen(0, Kx::Test::MakeJpeg(16, 16, 3, Ramp(16 * 16 * 3), 75))},
      {"raster-road-png-rgba", Chosen(1, Png(8, PNG_COLOR_TYPE_RGB_ALPHA, 8, 4))},
      {"terrain-png-grey16", Chosen(2, Png(8, PNG_COLOR_TYPE_GRAY, 16, 1))},
      {"heightmap-as-raster-png-grey8", Chosen(3, Png(8, PNG_COLOR_TYPE_GRAY, 8, 1))},
  };
}

}  // namespace

VELMARA_FUZZ_SEEDS(rastertile, MakeSeeds);
