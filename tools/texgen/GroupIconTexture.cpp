// 64 x 64 RGBA: the icon of a group of colliding icons, a purple disc with
// a white rim on transparent ground. The group's member count is written
// over it, so its middle is plain.
#include <cmath>

#include "Textures.h"

TexImage PaintGroupIcon() {
  const int size = 64;
  const double rim = 4.0;  // texels
  TexImage image(size, size, 4);
  image.Paint([=](double px, double py) {
    const double r = std::hypot(px - size / 2.0, py - size / 2.0);
    const double edge = size / 2.0 - 1.0;
    if (r > edge) return TexColour{1.0, 1.0, 1.0, 0.0};
    if (r > edge - rim) return TexColour{1.0, 1.0, 1.0, 1.0};
    return TexColour{0.45, 0.2, 0.7, 1.0};
  });
  return image;
}
