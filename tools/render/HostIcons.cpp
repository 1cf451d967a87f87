/*
 * Paints two square icons pixel by pixel into a buffer of size * size * 4 bytes, which is empty
 * for size 0.
 */
#include "render/HostIcons.h"

#include <cmath>

namespace Kx {
namespace Tools {

std::vector<unsigned char> PinIcon(unsigned size) {
  std::vector<unsigned char> pixels;
  const double c = (size - 1) / 2.0;
  for (unsigned y = 0; y < size; ++y) {
    for (unsigned x = 0; x < size; ++x) {
      // Distance from the centre in half-widths. At size 32 the centre is 15.5, red ends at 11.2
      // pixels and white at 15.2.
      const double r = std::hypot(x - c, y - c) / (size / 2.0);
      const unsigned char rgba[4][4] = {{0xd0, 0x20, 0x30, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}};
      const unsigned char* colour = r < 0.7 ? rgba[0] : r < 0.95 ? rgba[1] : rgba[2];
      pixels.insert(pixels.end(), colour, colour + 4);
    }
  }
  return pixels;
}

std::vector<unsigned char> BadgeIcon(unsigned size) {
  std::vector<unsigned char> pixels;
  for (unsigned y = 0; y < size; ++y) {
    for (unsigned x = 0; x < size; ++x) {
      // Adding 3 avoids the wrap that size - 3 would have below 3. At size 24 the border is 0 to 2
      // and 21 to 23.
      const bool border = x < 3 || y < 3 || x + 3 >= size || y + 3 >= size;
      const unsigned char colour[4] = {static_cast<unsigned char>(border ? 255 : 0x20),
                                       static_cast<unsigned char>(border ? 255 : 0x50), 255, 255};
      pixels.insert(pixels.end(), colour, colour + 4);
    }
  }
  return pixels;
}

}  // namespace Tools
}  // namespace Kx
