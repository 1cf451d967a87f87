#pragma once
// The shape-model document of the host's shape-model calls:
//   {"shapes": [{"type": 0 polygon, else polyline,
//                "path": [{"lat", "lon", "alt"}, ...],
//                "attribute": {"scretchFactor", "textureResourceHeight",
//                              "textureResourceWidth", "textureResourceName"
//                              (optional), "lineWidth", "color" (0xRRGGBB)}}]}
// Keys match without regard to letter case; the first of two matching
// members counts.
#include <memory>

struct cJSON;

namespace Kx {
namespace openGLMap {

class Model;

// The model the document describes, with its shapes in document order. A
// missing document, a missing required key, a member of the wrong kind or a
// texture name that is not a string refuses the whole document: an error
// line names the key and the result is empty.
std::shared_ptr<Model> modelFromJson(cJSON* document);

}  // namespace openGLMap
}  // namespace Kx
