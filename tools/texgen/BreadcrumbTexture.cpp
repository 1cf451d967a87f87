// 32 x 32 RGBA: one crumb of the vehicle's trail, a white-rimmed dark blue
// dot on transparent ground, readable over light and dark map areas.
#include <cmath>

#include "Textures.h"

TexImage PaintBreadcrumbTexture() {
  const int size = 32;
  TexImage image(size, size, 4);
  image.Paint([=](double px, double py) {
    const double r = std::hypot(px - size / 2.0, py - size / 2.0);
    const double edge = size / 2.0 - 1.0;
    if (r > edge) return TexColour{1.0, 1.0, 1.0, 0.0};
    if (r > edge - 3.0) return TexColour{1.0, 1.0, 1.0, 1.0};
    return TexColour{0.10, 0.25, 0.65, 1.0};
  });
  return image;
}
