#pragma once
// The icons the scene's host draws for its own objects, RGBA.
#include <vector>

namespace Kx {
namespace Tools {

// The host's pin, drawn as a host draws its own icon: a round pin, red with
// a white rim, on a transparent square of `size` pixels a side (RGBA).
std::vector<unsigned char> PinIcon(unsigned size);

// The host's badge: a square, blue with a white border, of `size` pixels a
// side (RGBA).
std::vector<unsigned char> BadgeIcon(unsigned size);

}  // namespace Tools
}  // namespace Kx
