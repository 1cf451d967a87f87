/*
 * Puts the fakes into the factory's slots, so test and engine share the same objects.
 */
#include "support/FakeTileProxies.h"

namespace Kx {
namespace Test {

FakeTileProxies::FakeTileProxies() {
  factory->vectorData = vector;
  factory->traffic = traffic;
  factory->annotation = annotation;
  factory->landmark = landmark;
  factory->rasterTile = raster;
}

}  // namespace Test
}  // namespace Kx
