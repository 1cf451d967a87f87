// The scrolling overlays of animated traffic bands, 64 x 64 RGBA: stripes
// across the band that repeat along u (so a moving offset shows), in the
// level's colour on transparent ground, opaque across the band's middle
// and fading toward its sides.
// - "traffic_red.png": dark red stripes (congested and closed roads);
// - "traffic_yellow.png": amber stripes (slow traffic).
#include <algorithm>
#include <cmath>

#include "Textures.h"

namespace {

const int kSize = 64;

TexImage PaintStripes(double r, double g, double b) {
  TexImage image(kSize, kSize, 4);
  image.Paint([=](double px, double py) {
    const double across = std::fabs(py / kSize * 2 - 1);
    // Stripes slanted by a quarter period across the band.
    const double phase = std::fmod(px + py / 4.0, kSize / 2.0) / (kSize / 2.0);
    const double stripe = phase < 0.5 ? 1.0 : 0.0;
    const double side = std::clamp((0.9 - across) / 0.2, 0.0, 1.0);
    return TexColour{r, g, b, stripe * side};
  });
  return image;
}

}  // namespace

TexImage PaintTrafficRed() { return PaintStripes(0.55, 0.0, 0.0); }

TexImage PaintTrafficYellow() { return PaintStripes(1.0, 0.62, 0.0); }
