// 64 x 64 luminance-alpha: white, opaque inside a disc that fills the
// square. Strips take v across the road and u along it (0 to 0.5 over the
// start cap, 0.5 along the body, 0.5 to 1 over the end cap), so the body
// is a full-width band and the caps come out round.
#include <cmath>

#include "Textures.h"

TexImage PaintRoadTexture() {
  const int size = 64;
  TexImage image(size, size, 2);
  image.Paint([size](double px, double py) {
    const double x = px / size * 2 - 1, y = py / size * 2 - 1;
    return TexColour{1, 1, 1, x * x + y * y <= 1 ? 1.0 : 0.0};
  });
  return image;
}
