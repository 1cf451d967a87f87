#pragma once
// What a scene of the render command draws: the view, its size and place,
// the services its tiles come from, the town and the host's objects in it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace Kx {
namespace Tools {

struct RenderOptions {
  std::string resources;  // the engine's resource folder (shaders, textures)
  std::string viewJson;   // a view document merged over the built-in one; none when empty
  std::string engineJson;  // the text of an engine document merged over the built-in one; none when empty
  unsigned width = 800;
  unsigned height = 480;
  float dotsPerInch = 160;     // the density the view is drawn at
  std::optional<float> zoom;  // the view's first zoom instead of "view.default_zoom"
  // Of 1/30 s each, at most, for a scene without tiles to load.
  unsigned frames = 60;
  // The point the camera looks at, degrees; the view's own when empty.
  std::optional<double> latitude;
  std::optional<double> longitude;
  // The synthetic town, served by a loopback tile server and seen from its
  // centre (a view document may move the camera), with the host's objects:
  // its route with the vehicle on it and the turn arrows, a badge and a pin
  // (`hostObjects`).
  bool town = false;
  bool hostObjects = true;
  // The town's server holds every answer back by a random time up to this,
  // so that tiles arrive in an order of their own each run.
  std::chrono::milliseconds serverDelay{0};
  // The last level of the town's imagery and heightmaps its server has,
  // answering 404 past it as a set that stops there; all of them when empty.
  std::optional<uint32_t> townRasterLastLevel;
  // The port of the town's server; one the system picks when empty. An
  // earlier scene's port keeps the addresses its downloads were cached
  // under, as a service an app finds again when it starts once more.
  std::optional<int> serverPort;
  // Vector tiles of a service of one's own: <vectorUrl>/<level>/<row from
  // the north>/<column>, each a VectorMapTile message
  // (proto/map.vector.proto); not with the town.
  std::string vectorUrl;
  // Traffic tiles: <trafficUrl>?x=<column>&y=<row>&z=<level>, the tile's
  // parameters joining the URL's query; traffic is off without one.
  std::string trafficUrl;
  // How long a scene with tiles may take to load and settle.
  std::chrono::seconds loadLimit{30};
  // The sky's UTC time in seconds; the clock's when empty. By default
  // midsummer noon at the built-in view's place, so that pictures with the
  // sky do not change with the time of day.
  std::optional<long> skyTime = 1782072000L;  // 2026-06-21 20:00 UTC
  // The aerial imagery's access key, handed to the data sources. The town
  // points the raster services at its server and uses the key it accepts.
  std::string accessKey;
  // Set for one still picture, under the engine and view documents: labels
  // and icons are admitted at once and shown without fading in, and mip
  // levels are built on the CPU, which on the software GL driver costs less
  // than building them in the driver. The settled picture is the same. As a
  // host would run the view when unset.
  bool stillPicture = false;
};

}  // namespace Tools
}  // namespace Kx
