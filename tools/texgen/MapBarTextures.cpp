// The scale bar, 64 x 64 RGBA in white (the renderer tints it). The bar
// quad spans v from 1 at its top (1.5 bar heights above the anchor line) to
// 0 at its bottom, and the left half of u (0 to 0.5) is its left end cap,
// one bar height wide and centred on the bar's end at u = 0.25. So the line
// lies on v = 0.25 and the end tick rises from it at u = 0.25; the middle
// column u = 0.5 is the line alone; the right half mirrors the left.
#include <algorithm>
#include <cmath>

#include "Textures.h"

namespace {

const int kSize = 64;
// In texels: the line and the tick are 10 texels (about 3 screen pixels at
// the default bar height) thick.
const double kHalfThickness = 5;
const double kLineY = kSize * 0.75;     // v = 0.25, rows from the top
const double kTickX = kSize * 0.25;     // u = 0.25
const double kTickTop = kSize * 0.06;

// Distance in texels from (x, y) to the bar's shape, 0 inside.
double DistanceToBar(double x, double y) {
  x = std::min(x, kSize - x);  // the right half mirrors the left
  auto box = [x, y](double x0, double x1, double y0, double y1) {
    const double dx = std::max({x0 - x, 0.0, x - x1}), dy = std::max({y0 - y, 0.0, y - y1});
    return std::hypot(dx, dy);
  };
  const double line = box(kTickX - kHalfThickness, kSize, kLineY - kHalfThickness, kLineY + kHalfThickness);
  const double tick = box(kTickX - kHalfThickness, kTickX + kHalfThickness, kTickTop, kLineY);
  return std::min(line, tick);
}

}  // namespace

TexImage PaintMapBar() {
  TexImage image(kSize, kSize, 4);
  image.Paint([](double x, double y) { return TexColour{1, 1, 1, DistanceToBar(x, y) > 0 ? 0.0 : 1.0}; });
  return image;
}

TexImage PaintMapBarHalo() {
  TexImage image(kSize, kSize, 4);
  image.Paint([](double x, double y) {
    return TexColour{1, 1, 1, 1 - SmoothStep(2, 8, DistanceToBar(x, y))};
  });
  return image;
}
