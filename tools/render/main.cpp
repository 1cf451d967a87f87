// Renders a map view into a PNG file:
//   velmara_render [--out map.png] [--width 800] [--height 480] [--zoom Z]
//                  [--frames 60] [--view-json view.json] [--resources DIR]
//                  [--town | --vector-url URL [--traffic-url URL]]
//                  [--lat DEG --lon DEG] [--time-limit 30] [--server-delay MS]
// The resource folder defaults to the project's resources/. --lat and --lon
// put the camera's look-at point there.
//
// Without tiles to load (neither --town nor --vector-url) the view runs
// --frames frames, fewer once it reports its scene complete.
//
// --vector-url draws the vector tiles of any server: the engine asks
// URL/<level>/<row from the north>/<column> for VectorMapTile messages
// (proto/map.vector.proto), one "/" after a URL that ends in one, the URL's
// query after the path; --traffic-url adds traffic tiles
// (URL?x=<column>&y=<row>&z=<level>, joining the URL's query), traffic is
// off without it. Both URLs name http:// or https:// and a host that the URL
// parser takes; any other is refused with exit status 2 before anything is
// asked. With --town the view looks at the synthetic town, served from a
// loopback tile server with its traffic, imagery, heightmaps and landmarks,
// and the host's route, vehicle, badge and pin;
// tools/render/town-labels-view.json looks straight down on the town, where
// the street names lie along the streets;
// tools/render/town-groups-view.json looks down on two shops whose
// overlapping icons give way to one group icon with their count.
// --server-delay holds each of the town server's answers back by a random 0
// to MS milliseconds, so that the tiles arrive in another order each run.
//
// A view with tiles runs until its tiles have loaded, its scene is complete
// and no label is fading, then writes the PNG and exits with 0. Tiles that
// failed (an error status other than 404 and 410, no connection, a body cut
// short, bytes that are no tile) are retried on their back-off (5 s, then
// 10, 15, ... s) and waited for until --time-limit seconds have passed; if
// they have not loaded by then it writes the PNG, names the failures and
// exits with 4. It stops earlier, with 4 too, when the server refused every
// failed tile three times in a row (HTTP 401 or 403: a key or referrer it
// does not accept; or its proxy's 403 or 407) and no other data is on its
// way, and says so; the PNG
// then shows what did arrive as settled as on a complete scene (labels
// placed, nothing fading), the refused tiles as ground. When the
// scene does not settle in time for another reason it writes the PNG all
// the same, says what was still missing and exits with 3. Either way its
// last line counts the view's tiles, each once: loaded, not found, or failed
// when any kind of data it needs failed; the failures by kind, vector and
// traffic data with their last status or why the transfer failed ("traffic
// HTTP 500: 4", "vector certificate not trusted: 10"); the data requests
// made that went to the network, those that joined a tile's transfer on its
// way included, and the transfers that went to the server, a transfer still
// running at the end included: one per tile at a time, however slow the
// server.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "foundation/DataPaths.h"
#include "render/RenderScene.h"
#include "url/ServiceUrl.h"

namespace {

const char* const kUsage =
    "usage: velmara_render [--out map.png] [--width 800] [--height 480] [--zoom Z] [--frames 60]\n"
    "                      [--view-json view.json] [--resources DIR]\n"
    "                      [--town | --vector-url URL [--traffic-url URL]]\n"
    "                      [--lat DEG --lon DEG] [--time-limit 30] [--server-delay MS]\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Help() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "\n"
      "A view with tiles (--town, --vector-url) runs until its scene is complete, then writes the PNG\n"
      "and exits with 0. A tile whose download failed (an error status other than 404 and 410, no\n"
      "connection, bytes that are no tile) is asked for again after 5 s, then 10, 15, ... s, and waited\n"
      "for until --time-limit seconds have passed; then the PNG is written, the failures are named and\n"
      "the exit status is 4. It is 4 earlier when the server refused every failed tile three times in a\n"
      "row (HTTP 401 or 403, or its proxy's 403 or 407), which no retry mends, and no other data is on\n"
      "its way: the PNG then shows what did arrive, labels placed and nothing fading, the refused tiles\n"
      "as ground. 3: the scene did not settle in time for another reason; 1: no picture; 2: a wrong\n"
      "argument, such as a URL that names no http:// or https:// scheme or no host, or is mistyped.\n"
      "\n"
      "The last line counts the view's tiles, each once: loaded, not found, or failed when any kind of\n"
      "data it needs failed. It names the failures by kind, vector and traffic data with their last\n"
      "status or why the transfer failed (\"vector HTTP 403: 12\", \"traffic HTTP 500: 4\",\n"
      "\"vector certificate not trusted: 10\", \"vector certificate expired: 3\", \"vector timed out: 4\",\n"
      "\"vector connection refused: 2\", \"vector proxy refused the tunnel: HTTP 407: 6\",\n"
      "\"vector proxy connection refused: 3\", \"vector answer cut short: 1\"); the log names each failed\n"
      "URL with the reason, and the proxy's address when it went through one. Then it counts the\n"
      "data requests made that went to the network, those that joined a transfer on its way included,\n"
      "and the transfers that went to the server, those still running at the end included. A tile is\n"
      "fetched once at a time however slow the server: a request for it while its transfer runs waits\n"
      "for that one.\n",
      stdout);
  return 0;
}

// The exit status of a picture written before its scene settled.
constexpr int kNotSettled = 3;
// The exit status of a picture written with tiles that failed and did not
// load in time, or were refused for good.
constexpr int kTilesFailed = 4;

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
    if (arg == "--help") return Help();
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
    } else if (arg == "--time-limit") {
      unsigned seconds = 0;
      if (!ParseCount(value, 86400, seconds)) return Usage();
      options.loadLimit = std::chrono::seconds(seconds);
    } else if (arg == "--server-delay") {
      unsigned ms = 0;
      if (value != "0" && !ParseCount(value, 60000, ms)) return Usage();
      options.serverDelay = std::chrono::milliseconds(ms);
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

  // A look-at point needs both; the town brings its own services.
  if (options.latitude.has_value() != options.longitude.has_value()) return Usage();
  if (options.town && !options.vectorUrl.empty()) return Usage();
  if (options.serverDelay.count() > 0 && !options.town) return Usage();
  if (!options.trafficUrl.empty() && options.vectorUrl.empty()) return Usage();
  // The scene works in a folder of its own: paths count from here.
  options.resources = std::filesystem::absolute(options.resources).string();
  if (!options.viewJson.empty()) options.viewJson = std::filesystem::absolute(options.viewJson).string();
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
  std::printf("wrote %s (%u x %u)\n", out.c_str(), image.width, image.height);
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
  std::printf("tiles: %u loaded, %u not found, %s; %u requests made, %u transfers to the server\n",
              report.tiles.loaded, report.tiles.notFound, failed.c_str(), report.requests, report.transfers);
  if (tilesFailed) return kTilesFailed;
  return loads && !report.settled ? kNotSettled : 0;
}
