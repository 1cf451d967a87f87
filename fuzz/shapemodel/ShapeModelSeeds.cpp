// Seeds: shape models of the kinds the tests read, one cut at a NUL as a
// Java string never is, and a result document.
#include <string>

#include "FuzzSeeds.h"
#include "RenderEngine/Model/ModelFromJson.h"
#include "support/ShapeModelJson.h"

namespace {

using Kx::Test::ShapeJson;
using Kx::Test::ShapeModelJson;

// Copies by the string's length, not up to a NUL, which keeps the bytes that the "nul" seed has
// after its NUL.
Kx::Fuzz::Seed Seed(const std::string& name, const std::string& text) {
  return {name, std::vector<uint8_t>(text.begin(), text.end())};
}

// Each entry aims at one edge of the reader. In "mixed", longitude 190 is the same meridian as
// -170, so the last point at -169.9 is only 0.1 degrees away, and its first two points are equal.
// "poles" goes to latitude -90 and past the pole to 95, with an ordinary shape between. "nul" has
// a whole document before its NUL and a stray tail after it; the NUL is added as a counted string,
// since a plain literal would end at it.
std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  // Bare members without braces, as ShapeJson takes them for its last argument.
  const std::string textured = R"("textureResourceName": "tree.png", "scretchFactor": 0.5, "color": 16711680)";
  return {
      Seed("empty", ShapeModelJson({})),
      Seed("polyline", ShapeModelJson({ShapeJson(
                           "1", {{47.1, 8.5, 400}, {47.1, 8.501, 400}, {47.101, 8.501, 420}, {47.101, 8.501, 450}},
                           textured)})),
      Seed("polygon", ShapeModelJson({ShapeJson("0", {{0, 0, 0}, {0, 0.001, 0}, {0.001, 0.001, 5}, {0.001, 0, 5}},
                                                R"("lineWidth": 2.9, "COLOR": 256)")})),
      Seed("mixed", ShapeModelJson({ShapeJson("0", {}),
                                    ShapeJson("-1", {{10, 190, 1e300}, {10, 190, 1e300}, {10, -169.9, 0}},
                                              R"("scretchFactor": true, "textureResourceHeight": "x", )"
                                              R"("textureResourceWidth": -5, "lineWidth": 1e300, "color": 1e20, )"
                                              R"("textureResourceName": "../up.png")")})),
      Seed("poles", ShapeModelJson({ShapeJson("1", {{-90, 0, 0}, {-80, 0, 0}}),
                                    ShapeJson("0", {{52.5, 13.4, 0}, {52.5, 13.5, 0}, {52.6, 13.4, 0}}),
                                    ShapeJson("1", {{80, 0, 0}, {95, 0, 0}})})),
      Seed("nul", ShapeModelJson({ShapeJson("0", {{0, 0, 0}, {0, 0.001, 0}, {0.001, 0.001, 0}})}) +
                      std::string(1, '\0') + "]}"),
      Seed("result", Kx::openGLMap::shapeModelResultJson(3, -7)),
  };
}

}  // namespace

VELMARA_FUZZ_SEEDS(shapemodel, MakeSeeds);
