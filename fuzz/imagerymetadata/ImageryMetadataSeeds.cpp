// Seeds: the town's metadata document and variants the tests read.
#include <string>

#include "FuzzSeeds.h"
#include "support/TownImagery.h"

namespace {

// Copies the text's characters only, so no terminating null becomes part of the document.
Kx::Fuzz::Seed Seed(const std::string& name, const std::string& text) {
  return {name, std::vector<uint8_t>(text.begin(), text.end())};
}

// Wraps the members in one resource of one resource set. They come without outer braces, as both
// are added here.
std::string Resource(const std::string& members) {
  return R"({"resourceSets": [{"resources": [{)" + members + "}]}]}";
}

std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  // At zoom 21 the 512-pixel width of "reordered" makes a map 1073741824 pixels wide, which still
  // fits a signed 32-bit integer. "no-subdomains" leaves out both the list and its placeholder,
  // while "no-quadkey" has a template that cannot tell tiles apart. The height of -3 in
  // "too-large" is below the minimum of 1 that the fuzz target demands of an accepted document.
  return {
      Seed("town", Kx::Tools::TownImageryMetadata()),
      Seed("reordered", Resource(R"("imageUrl": "http://h/{culture}/{quadkey}/{subdomain}{token}", )"
                                 R"("imageUrlSubdomains": ["a", "b"], "imageWidth": 512, "imageHeight": 256, )"
                                 R"("zoomMin": 0, "zoomMax": 21)")),
      Seed("no-subdomains", Resource(R"("imageUrl": "http://h/a{quadkey}.jpeg", "imageWidth": 256, )"
                                     R"("imageHeight": 256, "zoomMin": 1, "zoomMax": 19)")),
      Seed("no-quadkey", Resource(R"("imageUrl": "http://{subdomain}.h/a.jpeg", "imageUrlSubdomains": ["s"], )"
                                  R"("imageWidth": 256, "imageHeight": 256, "zoomMin": 1, "zoomMax": 19)")),
      Seed("too-large", Resource(R"("imageUrl": "http://{subdomain}/{quadkey}", "imageUrlSubdomains": ["s"], )"
                                 R"("imageWidth": 1e12, "imageHeight": -3, "zoomMin": 5, "zoomMax": 40)")),
  };
}

}  // namespace

VELMARA_FUZZ_SEEDS(imagerymetadata, MakeSeeds);
