// The view's arrow textures, white on transparent ground (the renderers tint
// them), 64 x 64 grey-alpha:
// - "TurnArrowHead.png": the head of a route's turn arrow, a triangle with
//   its tip at the top edge (v = 1) and its base along the bottom edge;
// - "arrow.png": the cross-section of a tile arrow's shaft across u, the
//   same along v, with soft edges;
// - "DenoteLineTexture.png": the thinner cross-section of the line that
//   ties a label to its feature.
#include <algorithm>
#include <cmath>

#include "Textures.h"

namespace {

const int kSize = 64;

// A band across u, opaque within halfWidth texels of the middle and fading
// to nothing over one more texel.
TexImage PaintBand(double halfWidth) {
  TexImage image(kSize, kSize, 2);
  image.Paint([=](double x, double) {
    const double outside = std::fabs(x - kSize / 2.0) - halfWidth;
    return TexColour{1, 1, 1, std::clamp(1.0 - outside, 0.0, 1.0)};
  });
  return image;
}

}  // namespace

TexImage PaintTurnArrowHead() {
  TexImage image(kSize, kSize, 2);
  image.Paint([](double x, double y) {
    // Rows from the top: the tip at y = 0, the base at y = kSize.
    const double halfWidthAtRow = y / 2.0;
    return TexColour{1, 1, 1, std::fabs(x - kSize / 2.0) <= halfWidthAtRow ? 1.0 : 0.0};
  });
  return image;
}

TexImage PaintArrow() { return PaintBand(kSize * 0.375); }

TexImage PaintDenoteLine() { return PaintBand(kSize * 0.125); }
