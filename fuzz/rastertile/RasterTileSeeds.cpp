// Seeds: small images of what each raster service sends, each after the
// byte choosing what the view shows: a JPEG photo for aerial imagery, an
// RGBA PNG for raster roads, a 16-bit grey PNG for terrain over imagery and
// an 8-bit grey PNG, which no heightmap may be, drawn as a raster.
#include <png.h>

#include "FuzzSeeds.h"
#include "support/ImageFixtures.h"

namespace {

using Kx::Test::Bytes;

// A square PNG of one sample value, samples of the given bit depth.
Bytes FlatPng(uint32_t side, int colorType, int bitDepth, int samples) {
  Kx::Test::PngImageSpec spec;
  spec.width = spec.height = side;
  spec.colorType = colorType;
  spec.bitDepth = bitDepth;
  spec.rows.assign(size_t(side) * side * samples * bitDepth / 8, 0x5a);
  return Kx::Test::MakePng(spec);
}

Bytes Chosen(uint8_t view, const Bytes& image) {
  Bytes seed{view};
  seed.insert(seed.end(), image.begin(), image.end());
  return seed;
}

std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  return {
      {"aerial-jpeg", Chosen(0, Kx::Test::MakeJpeg(16, 16, 3, Bytes(16 * 16 * 3, 0x80), 75))},
      {"raster-road-png-rgba", Chosen(1, FlatPng(8, PNG_COLOR_TYPE_RGB_ALPHA, 8, 4))},
      {"terrain-png-grey16", Chosen(2, FlatPng(8, PNG_COLOR_TYPE_GRAY, 16, 1))},
      {"heightmap-as-raster-png-grey8", Chosen(3, FlatPng(8, PNG_COLOR_TYPE_GRAY, 8, 1))},
  };
}

}  // namespace

VELMARA_FUZZ_SEEDS(rastertile, MakeSeeds);
