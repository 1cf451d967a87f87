#pragma once
// The shape-model document of the host's shape-model calls:
//   {"shapes": [{"type": 0 polygon, else polyline,
//                "path": [{"lat", "lon", "alt"}, ...],
//                "attribute": {"scretchFactor", "textureResourceHeight",
//                              "textureResourceWidth", "textureResourceName"
//                              (optional), "lineWidth", "color" (0xRRGGBB)}}]}
// Keys match without regard to letter case; the first of two matching
// members counts. The host hands the document over as text, and is answered
// with a result document naming the model and its placement on a view,
//   {"modelId": <int>, "canvasId": <int>},
// which it hands back to take the model away.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct cJSON;

namespace Kx {
namespace openGLMap {

class Model;

// The model the document describes, with its shapes in document order. A
// missing document, a missing required key, a member of the wrong kind or a
// texture name that is not a string refuses the whole document: an error
// line names the key and the result is empty.
std::shared_ptr<Model> modelFromJson(cJSON* document);

// The model of a document's text as the host hands it over: the text up to
// its first NUL is parsed and read as modelFromJson reads it. Empty when the
// text is not JSON or describes no model; `reason`, when given, then says
// which.
std::shared_ptr<Model> modelFromJsonText(const std::string& text, std::string* reason = nullptr);

// The result document, in the JSON printer's formatted layout.
std::string shapeModelResultJson(int32_t modelId, int32_t canvasId);
struct ShapeModelResult {
  int modelId;
  int canvasId;
};
// The two ids of a result document's text (numbers clamped to the int
// range); empty when it is not JSON or lacks either number.
std::optional<ShapeModelResult> shapeModelResultFromJson(const std::string& text);

}  // namespace openGLMap
}  // namespace Kx
