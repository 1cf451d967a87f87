// Renders a map view into a PNG file:
//   velmara_render [--out map.png] [--width 800] [--height 480] [--zoom Z]
//                  [--frames 60] [--view-json view.json] [--resources DIR] [--town]
//                  [--lat DEG --lon DEG]
// The resource folder defaults to the project's resources/. With --town the
// view looks at the synthetic town, served from a loopback tile server, and
// the frames count from the moment it has loaded; the server also serves the
// town's imagery and heightmaps, which a view document showing them (for
// example tools/render/town-aerial-view.json) waits for too;
// tools/render/town-labels-view.json looks straight down on the town, where
// the street names lie along the streets; tools/render/town-groups-view.json
// looks down on two shops whose overlapping icons give way to one group icon
// with their count. --lat and --lon put the
// camera's look-at point there. Frames stop early once the view reports its
// scene complete.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "foundation/DataPaths.h"
#include "render/RenderScene.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: velmara_render [--out map.png] [--width 800] [--height 480] [--zoom Z] [--frames 60]\n"
               "                      [--view-json view.json] [--resources DIR] [--town] [--lat DEG --lon DEG]\n");
  return 2;
}

// A whole number from 1 to `most`.
bool ParseCount(const std::string& text, unsigned most, unsigned& value) {
  char* end = nullptr;
  const unsigned long n = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || text[0] == '-' || n < 1 || n > most) return false;
  value = static_cast<unsigned>(n);
  return true;
}

// A finite number within [-limit, limit].
bool ParseDegrees(const std::string& text, double limit, std::optional<double>& value) {
  char* end = nullptr;
  const double d = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(d) || std::fabs(d) > limit) return false;
  value = d;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Kx::Tools::RenderOptions options;
  options.resources = VELMARA_RESOURCES_DIR;
  std::string out = "map.png";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--town") {
      options.town = true;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (arg == "--out") {
      out = value;
    } else if (arg == "--width") {
      if (!ParseCount(value, 8192, options.width)) return Usage();
    } else if (arg == "--height") {
      if (!ParseCount(value, 8192, options.height)) return Usage();
    } else if (arg == "--frames") {
      if (!ParseCount(value, 100000, options.frames)) return Usage();
    } else if (arg == "--zoom") {
      char* end = nullptr;
      options.zoom = std::strtof(value.c_str(), &end);
      if (value.empty() || *end != '\0') return Usage();
    } else if (arg == "--view-json") {
      options.viewJson = value;
    } else if (arg == "--lat") {
      if (!ParseDegrees(value, 90, options.latitude)) return Usage();
    } else if (arg == "--lon") {
      if (!ParseDegrees(value, 180, options.longitude)) return Usage();
    } else if (arg == "--resources") {
      options.resources = value;
    } else {
      return Usage();
    }
  }

  // A look-at point needs both.
  if (options.latitude.has_value() != options.longitude.has_value()) return Usage();
  // The scene works in a folder of its own: paths count from here.
  options.resources = std::filesystem::absolute(options.resources).string();
  if (!options.viewJson.empty()) options.viewJson = std::filesystem::absolute(options.viewJson).string();
  out = std::filesystem::absolute(out).string();
  // The host names the engine's resource folder before anything reads it.
  Kx::Foundation::SimpleFileSystem::SetDataStoragePath(options.resources);
  Kx::Tools::RgbaImage image;
  std::string error;
  if (!Kx::Tools::RenderScene(options, image, error)) {
    std::fprintf(stderr, "velmara_render: %s\n", error.c_str());
    return 1;
  }
  if (!Kx::Tools::WriteRgbaPng(out, image, &error)) {
    std::fprintf(stderr, "velmara_render: %s\n", error.c_str());
    return 1;
  }
  std::printf("wrote %s (%u x %u)\n", out.c_str(), image.width, image.height);
  return 0;
}
