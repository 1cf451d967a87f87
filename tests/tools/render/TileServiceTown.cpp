/*
 * Prepares options for a small town scene whose view document has its landmarks switched off, and
 * reads files as raw bytes. The rewritten document goes to a temporary folder, and its path feeds
 * the render options.
 */
#include "TileServiceTown.h"

#include <fstream>
#include <iterator>
#include <regex>

#include "TownScene.h"
#include "support/ProjectFolders.h"
#include "support/TempDir.h"

namespace Kx {
namespace Test {

std::string TownViewOfVectorAndTraffic() {
  // Static, so the folder object outlives the call and the returned path stays usable; later calls
  // return the same path.
  static const TempDir dir;
  std::ifstream view(SourceFolder() + "/tools/render/town-view.json");
  const std::string text((std::istreambuf_iterator<char>(view)), std::istreambuf_iterator<char>());
  static const std::string path = dir.WriteFile(
      "town-view.json", std::regex_replace(text, std::regex(R"("show_landmarks": true)"), R"("show_landmarks": false)"));
  return path;
}

Tools::RenderOptions SmallTownCentre() {
  Tools::RenderOptions options = TownOptions(TownViewOfVectorAndTraffic());
  options.width = 400;
  options.height = 240;
  options.hostObjects = false;
  return options;
}

std::string ReadFile(const std::string& path, bool* found) {
  std::ifstream in(path, std::ios::binary);
  *found = static_cast<bool>(in);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace Test
}  // namespace Kx
