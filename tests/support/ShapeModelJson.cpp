/*
 * Builds shape-model documents by joining text: ShapeJson writes one element and ShapeModelJson
 * puts such elements into a whole document. Nothing is escaped or checked, so the caller's pieces
 * must already be valid JSON.
 */
#include "support/ShapeModelJson.h"

#include <sstream>

namespace Kx {
namespace Test {

const char* const kShapeAttributeMembers =
    R"("scretchFactor": 1, "textureResourceHeight": 64, "textureResourceWidth": 64, "lineWidth": 1, "color": 0)";

std::string ShapeJson(const std::string& type, const std::vector<LatLonAltPoint>& path, const std::string& members) {
  std::ostringstream out;
  // Seventeen significant digits let every finite double read back as the same value.
  out.precision(17);
  out << R"({"type": )" << type << R"(, "path": [)";
  for (size_t i = 0; i < path.size(); ++i)
    out << (i ? ", " : "") << R"({"lat": )" << path[i][0] << R"(, "lon": )" << path[i][1] << R"(, "alt": )"
        << path[i][2] << "}";
  // The comma follows the caller's members only when there are some.
  out << R"(], "attribute": {)" << (members.empty() ? "" : members + ", ") << kShapeAttributeMembers << "}}";
  return out.str();
}

std::string ShapeModelJson(const std::vector<std::string>& shapes) {
  std::string out = R"({"shapes": [)";
  for (size_t i = 0; i < shapes.size(); ++i) out += (i ? ", " : "") + shapes[i];
  return out + "]}";
}

}  // namespace Test
}  // namespace Kx
