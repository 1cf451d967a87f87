// The map's icons and sign boards, RGBA on transparent ground: each a plain
// shape whose centre shows one known colour, with a white rim so it stands
// out on any map colour.
// - "poi.png" 32 x 32: a red disc (208, 48, 48), the default point of
//   interest;
// - "dot.png" 16 x 16: a dark disc (40, 40, 40), a city or town;
// - "exit.png" and "DEFSIGN.png" 64 x 32: the boards behind exit numbers
//   (green, 0, 120, 70) and road names (blue, 32, 64, 160), white text on
//   them;
// - the traffic incidents, 32 x 32: accident, a red triangle (220, 30, 30);
//   construction, an orange diamond (240, 140, 0); congestion, a dark red
//   disc (170, 0, 0); police, a blue disc (20, 60, 200); camera, a dark
//   grey square (70, 70, 70); any other incident, "traffic1.png" to
//   "traffic3.png" by severity, a yellow (240, 200, 0), orange
//   (240, 120, 0) or dark red (160, 0, 0) triangle;
// - the speed boards "speed_icon_billboard_<colour>[_kph|_mph].png" 32 x 32
//   under black text: a light fill in the colour (grey 220, 220, 220; red
//   255, 170, 170; yellow 255, 240, 150) inside a border of it; the unit
//   variants add a bar of the border colour along the bottom;
// - the point-of-interest categories "poi_<code>.png" 32 x 32: a disc like
//   "poi.png" in a colour of the category's own (PoiCategoryColour);
// - the highway shields 40 x 40, one picture per class whatever the number
//   of digits: "USA_<n>.png" a dark blue board (30, 60, 140) under white
//   numbers, "USB_<n>.png" a white board (250, 250, 250) and "USC_<n>.png" a
//   yellow one (250, 210, 40), each with a dark rim (40, 40, 40), under black
//   numbers.
#include <algorithm>
#include <cmath>

#include "Textures.h"

namespace {

const TexColour kWhite{1, 1, 1, 1};
const TexColour kClear{1, 1, 1, 0};

TexColour Rgb(int r, int g, int b) { return TexColour{r / 255.0, g / 255.0, b / 255.0, 1}; }

// A rounded board with a rim of its own colour.
TexImage Shield(const TexColour& fill, const TexColour& rim) {
  const int size = 40;
  const double radius = 6, edge = size / 2.0 - 0.5 - radius;
  TexImage image(size, size, 4);
  image.Paint([=](double x, double y) {
    const double qx = std::fabs(x - size / 2.0) - edge, qy = std::fabs(y - size / 2.0) - edge;
    const double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
    if (d > 0) return kClear;
    return d > -3 ? rim : fill;
  });
  return image;
}

// A shape by its distance function: negative inside, in texels from the
// edge; the outer `rim` texels are white.
template <class Distance>
TexImage PaintShape(int width, int height, const TexColour& fill, double rim, const Distance& distance) {
  TexImage image(width, height, 4);
  image.Paint([&](double x, double y) {
    const double d = distance(x, y);
    if (d > 0) return kClear;
    return d > -rim ? kWhite : fill;
  });
  return image;
}

TexImage Disc(int size, const TexColour& fill, double rim) {
  const double c = size / 2.0;
  return PaintShape(size, size, fill, rim, [=](double x, double y) { return std::hypot(x - c, y - c) - (c - 0.5); });
}

// A rectangle with rounded corners of the radius, inset half a texel.
TexImage Board(int width, int height, const TexColour& fill, double rim, double radius) {
  return PaintShape(width, height, fill, rim, [=](double x, double y) {
    const double qx = std::fabs(x - width / 2.0) - (width / 2.0 - 0.5 - radius);
    const double qy = std::fabs(y - height / 2.0) - (height / 2.0 - 0.5 - radius);
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
  });
}

TexImage SpeedBoard(const TexColour& fill, const TexColour& border, bool unitBar) {
  const int size = 32;
  TexImage image(size, size, 4);
  image.Paint([=](double x, double y) {
    const double qx = std::fabs(x - size / 2.0) - (size / 2.0 - 0.5);
    const double qy = std::fabs(y - size / 2.0) - (size / 2.0 - 0.5);
    const double d = std::max(qx, qy);
    if (d > 0) return kClear;
    if (d > -3 || (unitBar && y > size - 8)) return border;
    return fill;
  });
  return image;
}

// Apex at the top, base along the bottom.
TexImage Triangle(const TexColour& fill) {
  const double size = 32;
  return PaintShape(32, 32, fill, 2.5, [=](double x, double y) {
    const double halfWidth = (y - 1.0) * 0.55;
    return std::max({std::fabs(x - size / 2) - halfWidth, 1.0 - y, y - (size - 1.0)});
  });
}

}  // namespace

TexImage PaintPoi() { return Disc(32, Rgb(208, 48, 48), 3); }
TexImage PaintDot() { return Disc(16, Rgb(40, 40, 40), 2); }
TexImage PaintExitSign() { return Board(64, 32, Rgb(0, 120, 70), 2, 5); }
TexImage PaintDefaultSign() { return Board(64, 32, Rgb(32, 64, 160), 2, 5); }
TexImage PaintTrafficAccident() { return Triangle(Rgb(220, 30, 30)); }
TexImage PaintTrafficMinor() { return Triangle(Rgb(240, 200, 0)); }
TexImage PaintTrafficMajor() { return Triangle(Rgb(240, 120, 0)); }
TexImage PaintTrafficCritical() { return Triangle(Rgb(160, 0, 0)); }
TexImage PaintTrafficConstruction() {
  return PaintShape(32, 32, Rgb(240, 140, 0), 2.5,
                    [](double x, double y) { return (std::fabs(x - 16) + std::fabs(y - 16)) - 15.5; });
}
TexImage PaintTrafficCongestion() { return Disc(32, Rgb(170, 0, 0), 3); }
TexImage PaintTrafficPolice() { return Disc(32, Rgb(20, 60, 200), 3); }
TexImage PaintTrafficCamera() { return Board(32, 32, Rgb(70, 70, 70), 2.5, 3); }

TexImage PaintSpeedGrey() { return SpeedBoard(Rgb(220, 220, 220), Rgb(128, 128, 128), false); }
TexImage PaintSpeedGreyUnit() { return SpeedBoard(Rgb(220, 220, 220), Rgb(128, 128, 128), true); }
TexImage PaintSpeedRed() { return SpeedBoard(Rgb(255, 170, 170), Rgb(220, 0, 0), false); }
TexImage PaintSpeedRedUnit() { return SpeedBoard(Rgb(255, 170, 170), Rgb(220, 0, 0), true); }
TexImage PaintSpeedYellow() { return SpeedBoard(Rgb(255, 240, 150), Rgb(240, 200, 0), false); }
TexImage PaintSpeedYellowUnit() { return SpeedBoard(Rgb(255, 240, 150), Rgb(240, 200, 0), true); }

static TexColour PoiCategoryColour(int code) {
  // Hues spread by the golden angle; strong enough to read on the map.
  const double hue = std::fmod(code * 137.508, 360.0) / 60.0;
  const double x = 1 - std::fabs(std::fmod(hue, 2.0) - 1);
  const double c = 0.7, m = 0.1;
  const double rgb[6][3] = {{c, c * x, 0}, {c * x, c, 0}, {0, c, c * x}, {0, c * x, c}, {c * x, 0, c}, {c, 0, c * x}};
  const double* p = rgb[int(hue) % 6];
  return TexColour{p[0] + m, p[1] + m, p[2] + m, 1};
}

TexImage PaintPoiCategory(int code) { return Disc(32, PoiCategoryColour(code), 3); }

TexImage PaintShieldA() { return Shield(Rgb(30, 60, 140), Rgb(40, 40, 40)); }
TexImage PaintShieldB() { return Shield(Rgb(250, 250, 250), Rgb(40, 40, 40)); }
TexImage PaintShieldC() { return Shield(Rgb(250, 210, 40), Rgb(40, 40, 40)); }
