// The render command: draws one view of a map into a PNG file, headless.
//   velmara_render [--out map.png] [--width 800] [--height 480] [--zoom Z]
//                  [--frames 60] [--view-json view.json] [--resources DIR]
//                  [--town | --vector-url URL [--traffic-url URL]]
//                  [--lat DEG --lon DEG] [--time-limit 30] [--server-delay MS]
// docs/render-command.md says what each option does, when the picture is
// written, the exit statuses and what the last line counts.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "RenderEngine/Config/KxMapValueRange.h"
#include "foundation/DataPaths.h"
#include "render/RenderScene.h"
#include "url/ServiceUrl.h"

namespace {

const char* const kUsage =
    "usage: velmara_render [--out map.png] [--width 800] [--height 480] [--zoom Z] [--frames 60]\n"
    "                      [--view-json view.json] [--resources DIR]\n"
    "                      [--town | --vector-url URL [--traffic-url URL]]\n"
    "                      [--lat DEG --lon DEG] [--time-limit 30] [--server-delay MS]\n";

// A wrong argument: named, then the usage; nothing was asked or drawn.
int Refuse(const std::string& why) {
  std::fprintf(stderr, "velmara_render: %s\n", why.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

int Help() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "\n"
      "Draws one view of a map into a PNG: the synthetic town (--town) or the vector tiles of a server\n"
      "(--vector-url). Options, exit statuses, failure names and the last line: docs/render-command.md.\n",
      stdout);
  return 0;
}

// The exit status of a picture written before its scene settled.
constexpr int kNotSettled = 3;
// The exit status of a picture written with tiles that failed and did not
// load in time, or were refused for good.
constexpr int kTilesFailed = 4;

// "<option> <value>: <what it takes>", as a wrong argument is named.
std::string Wrong(const std::string& option, const std::string& value, const std::string& takes) {
  return option + " " + (value.empty() ? "\"\"" : value) + ": not " + takes;
}

// A whole number from `least` to `most`.
bool ParseCount(const std::string& text, unsigned least, unsigned most, unsigned& value) {
  char* end = nullptr;
  const unsigned long n = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || text[0] == '-' || n < least || n > most) return false;
  value = static_cast<unsigned>(n);
  return true;
}

// A finite number within [lower, upper].
bool ParseNumber(const std::string& text, double lower, double upper, double& value) {
  char* end = nullptr;
  const double d = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(d) || d < lower || d > upper) return false;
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
    if (arg == "--help") return Help();
    if (arg == "--town") {
      options.town = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0) return Refuse(arg + ": not an option");
    static const char* const kOptions[] = {"--out", "--width", "--height", "--frames", "--time-limit",
                                           "--server-delay", "--vector-url", "--traffic-url", "--zoom",
                                           "--view-json", "--lat", "--lon", "--resources"};
    if (std::find(std::begin(kOptions), std::end(kOptions), arg) == std::end(kOptions))
      return Refuse(arg + ": no such option");
    if (i + 1 >= argc) return Refuse(arg + ": a value must follow");
    const std::string value = argv[++i];
    unsigned count = 0;
    double number = 0;
    if (arg == "--out") {
      out = value;
    } else if (arg == "--width" || arg == "--height") {
      if (!ParseCount(value, 1, 8192, count)) return Refuse(Wrong(arg, value, "a whole number from 1 to 8192"));
      (arg == "--width" ? options.width : options.height) = count;
    } else if (arg == "--frames") {
      if (!ParseCount(value, 1, 100000, options.frames))
        return Refuse(Wrong(arg, value, "a whole number from 1 to 100000"));
    } else if (arg == "--time-limit") {
      if (!ParseCount(value, 1, 86400, count))
        return Refuse(Wrong(arg, value, "a whole number of seconds from 1 to 86400"));
      options.loadLimit = std::chrono::seconds(count);
    } else if (arg == "--server-delay") {
      if (!ParseCount(value, 0, 60000, count))
        return Refuse(Wrong(arg, value, "a whole number of milliseconds from 0 to 60000"));
      options.serverDelay = std::chrono::milliseconds(count);
    } else if (arg == "--vector-url" || arg == "--traffic-url") {
      // Asked as typed: an address without http:// or https:// would be
      // guessed at.
      std::string fault;
      if (!Kx::Url::ServiceUrl::Read(value, {}, &fault)) {
        std::fprintf(stderr, "velmara_render: %s\n", Kx::Url::ServiceUrl::Refusal(arg, value, fault).c_str());
        return 2;
      }
      (arg == "--vector-url" ? options.vectorUrl : options.trafficUrl) = value;
    } else if (arg == "--zoom") {
      const KxMapValueRange zoom = KxMapValueRange::Zoom();
      if (!ParseNumber(value, zoom.Lower(), zoom.Upper(), number))
        return Refuse(Wrong(arg, value, "a zoom level from -10 to 30"));
      options.zoom = static_cast<float>(number);
    } else if (arg == "--view-json") {
      options.viewJson = value;
    } else if (arg == "--lat" || arg == "--lon") {
      const double limit = arg == "--lat" ? 90 : 180;
      if (!ParseNumber(value, -limit, limit, number))
        return Refuse(Wrong(arg, value, arg == "--lat" ? "a latitude from -90 to 90" : "a longitude from -180 to 180"));
      (arg == "--lat" ? options.latitude : options.longitude) = number;
    } else if (arg == "--resources") {
      options.resources = value;
    }
  }

  // A look-at point needs both; the town brings its own services.
  if (options.latitude.has_value() != options.longitude.has_value())
    return Refuse(options.latitude ? "--lat without --lon: a look-at point needs both" :
                                     "--lon without --lat: a look-at point needs both");
  if (options.town && !options.vectorUrl.empty()) return Refuse("--town with --vector-url: one map or the other");
  if (options.serverDelay.count() > 0 && !options.town)
    return Refuse("--server-delay without --town: only the town's server holds answers back");
  if (!options.trafficUrl.empty() && options.vectorUrl.empty())
    return Refuse("--traffic-url without --vector-url: traffic is drawn on vector tiles");
  // The scene works in a folder of its own: paths count from here.
  options.resources = std::filesystem::absolute(options.resources).string();
  if (!options.viewJson.empty()) options.viewJson = std::filesystem::absolute(options.viewJson).string();
  const std::string named = out;
  out = std::filesystem::absolute(out).string();
  // The host names the engine's resource folder before anything reads it.
  Kx::Foundation::SimpleFileSystem::SetDataStoragePath(options.resources);
  Kx::Tools::RgbaImage image;
  std::string error;
  Kx::Tools::RenderReport report;
  const auto start = std::chrono::steady_clock::now();
  if (!Kx::Tools::RenderScene(options, image, error, &report)) {
    std::fprintf(stderr, "velmara_render: %s\n", error.c_str());
    return 1;
  }
  if (!Kx::Tools::WriteRgbaPng(out, image, &error)) {
    std::fprintf(stderr, "velmara_render: %s\n", error.c_str());
    return 1;
  }
  // The picture by the name the user gave it.
  std::printf("wrote %s (%u x %u)\n", named.c_str(), image.width, image.height);
  const bool loads = options.town || !options.vectorUrl.empty();
  const std::string failed = Kx::Tools::FailedText(report.tiles);
  const bool tilesFailed = loads && !report.settled && report.tiles.failed > 0;
  if (tilesFailed && report.refused) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr,
                 "velmara_render: the server refused every failed tile three times in a row (HTTP 401 or 403, or "
                 "its proxy's 403 or 407); "
                 "no retry will load them, so stopped after %.0f s of %lld: %s\n",
                 seconds, static_cast<long long>(options.loadLimit.count()), failed.c_str());
  } else if (tilesFailed) {
    std::fprintf(stderr, "velmara_render: tiles failed and did not load within %lld s: %s\n",
                 static_cast<long long>(options.loadLimit.count()), failed.c_str());
  } else if (loads && !report.settled) {
    std::fprintf(stderr, "velmara_render: the scene did not settle within %lld s; still missing: %s\n",
                 static_cast<long long>(options.loadLimit.count()), report.missing.c_str());
  }
  std::printf("tiles: %u loaded, %s, %s; %u requests made, %u transfers to the server\n", report.tiles.loaded,
              Kx::Tools::NotFoundText(report.tiles).c_str(), failed.c_str(), report.requests, report.transfers);
  if (tilesFailed) return kTilesFailed;
  return loads && !report.settled ? kNotSettled : 0;
}
