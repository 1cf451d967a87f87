// The sky atlas: 256 x 256 pixels, 5 x 5 cells of 51.2 pixels, cell f in
// reading order (row f / 5 from the top, column f mod 5), so that texture v
// from 0.2·(4 - f/5) upward addresses it. Each phase disc is tinted by its
// cell number (hue 15° per cell; lit part pale, dark part deep) so that a
// render can tell which cell it shows.
#include <cmath>

#include "Textures.h"

namespace {

const double kPi = 3.14159265358979323846;
const int kSize = 256;
const double kCell = kSize / 5.0;
// The disc keeps clear of the cell's edges, so filtering never reaches a
// neighbouring cell.
const double kRadius = 0.42 * kCell;
const int kSunCell = 24;

TexColour Hsv(double hueDegrees, double saturation, double value, double alpha) {
  const double h = std::fmod(hueDegrees, 360.0) / 60.0;
  const double c = value * saturation, x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1)), m = value - c;
  double r = 0, g = 0, b = 0;
  if (h < 1) r = c, g = x;
  else if (h < 2) r = x, g = c;
  else if (h < 3) g = c, b = x;
  else if (h < 4) g = x, b = c;
  else if (h < 5) r = x, b = c;
  else r = c, b = x;
  return {r + m, g + m, b + m, alpha};
}

// Phase f: the sun lies f/24 of a turn east of the moon, so cells 1 to 11
// wane (lit on the left) and 13 to 23 wax (lit on the right). (x, y) is on
// the unit disc, y up.
bool Lit(int cell, double x, double y) {
  const double turn = cell * 2 * kPi / 24;
  const double side = cell <= 12 ? -1 : 1;
  return side * x > std::sqrt(std::max(0.0, 1 - y * y)) * std::cos(turn);
}

TexColour Cell(int cell, double x, double y) {
  const double r = std::sqrt(x * x + y * y);
  if (cell == kSunCell) return {1, 1, 1, 1 - SmoothStep(0.5, 1.0, r)};
  if (r > 1) return {0, 0, 0, 0};
  const double hue = cell * 15.0;
  return Lit(cell, x, y) ? Hsv(hue, 0.35, 1.0, 1) : Hsv(hue, 0.6, 0.3, 1);
}

}  // namespace

TexImage PaintMoonAtlas() {
  TexImage image(kSize, kSize, 4);
  image.Paint([](double px, double py) {
    const int column = static_cast<int>(px / kCell), row = static_cast<int>(py / kCell);
    const double x = (px - (column + 0.5) * kCell) / kRadius;
    const double y = ((row + 0.5) * kCell - py) / kRadius;
    return Cell(row * 5 + column, x, y);
  });
  return image;
}
