// "PolygonTexture.png": 64 x 64 luminance-alpha, the pattern of textured
// areas: opaque white crossed by light grey diagonal hatching, repeating at
// the picture's edges, so the area's colour shows through it.
#include <cmath>

#include "Textures.h"

TexImage PaintPolygonTexture() {
  const int size = 64;
  TexImage image(size, size, 2);
  image.Paint([size](double px, double py) {
    const double phase = std::fmod(px + py, size / 4.0) / (size / 4.0);
    const double grey = phase < 0.25 ? 0.7 : 1.0;
    return TexColour{grey, grey, grey, 1.0};
  });
  return image;
}
