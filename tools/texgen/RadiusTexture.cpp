// 128 x 128 RGBA: the vehicle's accuracy circle on transparent ground. The
// square is drawn at twice the accuracy radius, so the circle touches its
// edges: a faint blue disc inside a stronger rim.
#include <cmath>

#include "Textures.h"

TexImage PaintRadiusTexture() {
  const int size = 128;
  const double rim = 3.0;  // texels
  TexImage image(size, size, 4);
  image.Paint([=](double px, double py) {
    const double r = std::hypot(px - size / 2.0, py - size / 2.0);
    const double edge = size / 2.0 - 0.5;
    if (r > edge) return TexColour{0.26, 0.52, 0.96, 0.0};
    return TexColour{0.26, 0.52, 0.96, r > edge - rim ? 0.7 : 0.18};
  });
  return image;
}
