// 64 x 64 luminance-alpha strip textures. Strips take v across the line and
// u along it: 0 to 0.5 over the start cap, 0.5 along the body, 0.5 to 1
// over the end cap.
// - "RoadTexture.png" and "TrafficTexture.png": white; the middle half of
//   u is opaque for every v, so a body shows exactly its colour across its
//   width at every mip level, and the outer quarters round the caps.
// - "RailRoadTexture.png": a pattern repeated along u: two dark rails near
//   the sides and a dark sleeper every half period, on white.
#include <algorithm>
#include <cmath>

#include "Textures.h"

namespace {

const int kSize = 64;

// x and y from -1 to 1 across the picture.
double Centred(double pixel) { return pixel / kSize * 2 - 1; }

}  // namespace

TexImage PaintRoadTexture() {
  TexImage image(kSize, kSize, 2);
  image.Paint([](double px, double py) {
    const double x = Centred(px), y = Centred(py);
    // A stadium: a straight body over |x| <= 0.25, half-ellipse caps beyond.
    const double capX = std::max(0.0, std::fabs(x) - 0.25) / 0.75;
    return TexColour{1, 1, 1, capX * capX + y * y <= 1 ? 1.0 : 0.0};
  });
  return image;
}

TexImage PaintTrafficTexture() { return PaintRoadTexture(); }

TexImage PaintRailRoadTexture() {
  TexImage image(kSize, kSize, 2);
  image.Paint([](double px, double py) {
    const double y = std::fabs(Centred(py));
    const bool rail = y > 0.55 && y < 0.75;
    const bool sleeper = std::fmod(px, kSize / 2.0) < kSize / 8.0 && y < 0.85;
    const double grey = rail || sleeper ? 0.35 : 1.0;
    return TexColour{grey, grey, grey, 1.0};
  });
  return image;
}
