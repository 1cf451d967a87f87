#pragma once
#include <array>
#include <string>
#include <vector>

namespace Kx {
namespace Test {

// Shape-model documents as the host writes them.

// The required attribute members: stretch 1, a 64 x 64 texture, line width 1,
// colour 0.
extern const char* const kShapeAttributeMembers;

using LatLonAltPoint = std::array<double, 3>;

// One element of "shapes": `type` and the attribute members as JSON text,
// the caller's `members` before the required ones (the first of two matching
// members counts).
std::string ShapeJson(const std::string& type, const std::vector<LatLonAltPoint>& path,
                      const std::string& members = "");
// {"shapes": [...]} of the given elements.
std::string ShapeModelJson(const std::vector<std::string>& shapes);

}  // namespace Test
}  // namespace Kx
