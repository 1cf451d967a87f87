#pragma once
// The synthetic town's imagery, as the town generator writes it and the
// loopback server serves it:
//   imagery/a<quadkey>.jpeg  256 x 256 images of the imagery levels, each a
//                            solid fill with a border of a second colour,
//                            both derived from the quadkey;
//   imagery/metadata.json    the imagery metadata document, its template
//                            naming "http://{subdomain}.localhost:PORT/...";
//   heightmap/terrain_stitched_32/<level>/<row>/<column>.png
//                            luminance-alpha heightmaps of a hill (16-bit
//                            samples spanning -80 m to 4412 m, high byte
//                            first), one per vector tile.
//
//   Kx::Tools::ServeTownImagery(server, Kx::Tools::TownFolder());
//   KxRasterServiceSettings::Set(Kx::Tools::TownImageryServices(server));
#include <cstdint>
#include <string>

#include "GenericProxy/Raster/KxRasterServiceSettings.h"

namespace Kx {
namespace Tools {

class TileServer;

// A made-up access key of 64 characters: the only key the loopback
// metadata route accepts.
extern const char* const kTownImageryKey;

const uint32_t kTownImageryMinLevel = 10;
const uint32_t kTownImageryMaxLevel = 17;
const uint32_t kTownImageSize = 256;
const uint32_t kTownImageBorder = 16;  // pixels
const uint32_t kTownHeightmapSize = 32;
const char* const kTownImageryFolder = "imagery";
const char* const kTownHeightmapFolder = "heightmap";

struct TownRgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
};
TownRgb TownImageryFill(const std::string& quadkey);
TownRgb TownImageryBorder(const std::string& quadkey);

// The metadata document with "PORT" in its template, as written.
std::string TownImageryMetadata();

// Serves the town's images under /tiles/, its heightmaps under /2.0/US/ and
// the metadata document under /REST/v1/Imagery/Metadata/<set>, with the
// server's port in the template (so call it once the server runs); a key other than kTownImageryKey gets 401.
// Images and heightmaps of levels past `lastLevel` are answered 404, as a
// set that stops there.
void ServeTownImagery(TileServer& server, const std::string& townFolder, uint32_t lastLevel = kTownImageryMaxLevel);

// The raster services' settings that point at that server: terrain and
// metadata on it, images on t0 to t3.localhost at its port, and the made-up
// key.
KxRasterServiceSettings::Values TownImageryServices(const TileServer& server);

}  // namespace Tools
}  // namespace Kx
