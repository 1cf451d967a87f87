/*
 * Paints the rasters of a made-up town: bordered two-colour JPEG tiles named by quadkey, and PNG
 * heightmaps of a single smooth hill. WriteTownImagery drives it all: it writes the metadata,
 * walks the imagery levels through KxBingTileSystem, then walks the vector levels on the global
 * grid, handing each tile that covers the plan's box to WriteImage or WriteHeightmap. Heights are
 * computed from position alone, so neighbouring tiles and levels describe the same hill. The first
 * failure ends the run with its reason in the error string and leaves the files already written in
 * place.
 */
#include "towngen/ImageryMaker.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "GenericProxy/Raster/KxBingTileSystem.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/TownImagery.h"

namespace fs = std::filesystem;

namespace Kx {
namespace Tools {

namespace {

const uint32_t kBaseTileSize = 256;
// The hill's top and its spread around the town's centre.
const double kHillMetres = 40.0;
// This is the standard deviation of a bell curve: 1000 m from the centre the hill is 40 *
// exp(-0.5), about 24.3 m high.
const double kHillSpreadMetres = 1000.0;
// TownPlan.cpp places features with the same figure, so a point planned 500 m from the centre is
// also 500 m away for the hill.
const double kMetresPerDegree = 111320.0;

// Returning false lets callers write "return Fail(...)" or "ok || Fail(...)". The error pointer
// must not be null.
bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

// One 256 x 256 image: the fill inside a border of the second colour.
bool WriteImage(const fs::path& path, const std::string& quadkey, std::string* error) {
  const TownRgb fill = TownImageryFill(quadkey);
  const TownRgb border = TownImageryBorder(quadkey);
  std::vector<uint8_t> rows(size_t(kTownImageSize) * kTownImageSize * 3);
  for (uint32_t y = 0; y < kTownImageSize; ++y) {
    for (uint32_t x = 0; x < kTownImageSize; ++x) {
      // The border is kTownImageBorder pixels wide and lies inside the image, so adjacent tiles
      // each show their own.
      const bool edge = x < kTownImageBorder || y < kTownImageBorder || x >= kTownImageSize - kTownImageBorder ||
                        y >= kTownImageSize - kTownImageBorder;
      const TownRgb& colour = edge ? border : fill;
      uint8_t* pixel = &rows[(size_t(y) * kTownImageSize + x) * 3];
      pixel[0] = colour.r;
      pixel[1] = colour.g;
      pixel[2] = colour.b;
    }
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return Fail(error, "cannot write " + path.string());
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The error handler has to be in place before jpeg_create_compress, which may already report
  // through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = kTownImageSize;
  info.image_height = kTownImageSize;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so the input description above has to come first and
  // the quality after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which both picks the row and ends the loop.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = &rows[size_t(info.next_scanline) * kTownImageSize * 3];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Closing flushes what stdio still holds, so a late write error shows up here and decides the
  // result.
  return std::fclose(file) == 0 || Fail(error, "cannot write " + path.string());
}

// The hill's elevation in metres at a place.
double Elevation(const TownPlan& plan, double lat, double lon) {
  // Treats the ground as flat round the centre. For example, 0.01 degrees north is 1113.2 m, which
  // gives 40 * exp(-0.62), about 21.5 m.
  const double north = (lat - plan.centre.lat) * kMetresPerDegree;
  const double east = (lon - plan.centre.lon) * kMetresPerDegree * std::cos(plan.centre.lat * M_PI / 180.0);
  const double spread = 2.0 * kHillSpreadMetres * kHillSpreadMetres;
  return kHillMetres * std::exp(-(north * north + east * east) / spread);
}

// A height as the engine reads heightmap samples: 0 to 65535 spanning
// -80 m to 4412 m.
uint16_t HeightmapSample(double metres) {
  // Sea level becomes 80 / 4492 * 65536 = 1167 and the 40 m hilltop 1751. A height of 4412 m would
  // give 65536, which the clamp brings back to 65535 so that it cannot wrap to 0.
  return static_cast<uint16_t>(std::clamp(std::lround((metres + 80.0) / 4492.0 * 65536.0), 0L, 65535L));
}

// One heightmap over the tile: luminance the elevation's high byte, alpha
// its low byte, the top row the tile's north edge.
bool WriteHeightmap(const TownPlan& plan, const fs::path& path, const KxMapTileId& id, std::string* error) {
  const auto bounds = id.GetBounds();
  const Kx::math::Point3<double> sw = bounds.corner(0);
  const Kx::math::Point3<double> ne = bounds.corner(7);
  std::vector<uint8_t> pixels(size_t(kTownHeightmapSize) * kTownHeightmapSize * 2);
  for (uint32_t row = 0; row < kTownHeightmapSize; ++row) {
    for (uint32_t column = 0; column < kTownHeightmapSize; ++column) {
      // Samples are taken at pixel centres, so none lies exactly on the tile's edge.
      const double fx = (column + 0.5) / kTownHeightmapSize;
      const double fy = (row + 0.5) / kTownHeightmapSize;
      // Grid y grows northwards while rows run down the image, hence the subtraction from the
      // north edge.
      const Kx::math::Point3<double> p(sw[0] + fx * (ne[0] - sw[0]), ne[1] - fy * (ne[1] - sw[1]), 0.0);
      const uint16_t sample =
          HeightmapSample(Elevation(plan, Kx::math::globalToLat(p), Kx::math::globalToLon(p)));
      uint8_t* pixel = &pixels[(size_t(row) * kTownHeightmapSize + column) * 2];
      // The hilltop's 1751 is stored as 6 and 215, since 6 * 256 + 215 = 1751.
      pixel[0] = uint8_t(sample >> 8);
      pixel[1] = uint8_t(sample & 0xff);
    }
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = kTownHeightmapSize;
  png.height = kTownHeightmapSize;
  png.format = PNG_FORMAT_GA;
  // The zero after the path says that the samples are 8-bit already; the zero stride lets libpng
  // derive the row length from width and format.
  if (!png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, nullptr)) {
    return Fail(error, "cannot write " + path.string() + ": " + png.message);
  }
  return true;
}

// A folder that already exists is no error, so this can be called again for each file.
bool MakeFolder(const fs::path& folder, std::string* error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return !ec || Fail(error, "cannot make " + folder.string());
}

}  // namespace

bool WriteTownImagery(const TownPlan& plan, const std::string& folder, size_t* files, std::string* error) {
  *files = 0;
  const fs::path imagery = fs::path(folder) / kTownImageryFolder;
  if (!MakeFolder(imagery, error)) return false;
  {
    std::ofstream metadata(imagery / "metadata.json", std::ios::binary | std::ios::trunc);
    metadata << TownImageryMetadata();
    if (!metadata) return Fail(error, "cannot write the imagery metadata");
    ++*files;
  }
  // Built with the images' own size, so one tile of this system is one written image.
  const KxBingTileSystem tiles(kTownImageSize, kTownImageSize);
  for (uint32_t level = kTownImageryMinLevel; level <= kTownImageryMaxLevel; ++level) {
    int west, north, east, south;
    int pixelX, pixelY;
    // Tile rows count southwards here, so the north-west corner gives the lowest column and row
    // and the south-east corner the highest. Both ends are included in the loops.
    tiles.LatLonToPixelXY(plan.northEast.lat, plan.southWest.lon, int(level), pixelX, pixelY);
    tiles.PixelXYToTileXY(pixelX, pixelY, west, north);
    tiles.LatLonToPixelXY(plan.southWest.lat, plan.northEast.lon, int(level), pixelX, pixelY);
    tiles.PixelXYToTileXY(pixelX, pixelY, east, south);
    for (int row = north; row <= south; ++row) {
      for (int column = west; column <= east; ++column) {
        std::string quadkey;
        KxBingTileSystem::TileXYToQuadkey(column, row, int(level), quadkey);
        if (!WriteImage(imagery / ("a" + quadkey + ".jpeg"), quadkey, error)) return false;
        ++*files;
      }
    }
  }

  // Heightmaps for the tiles of the vector levels up to the imagery's finest.
  const fs::path heightmaps = fs::path(folder) / kTownHeightmapFolder / "terrain_stitched_32";
  const Kx::math::Point3<double> sw = Kx::math::latLonToGlobal(plan.southWest.lat, plan.southWest.lon, 0.0);
  const Kx::math::Point3<double> ne = Kx::math::latLonToGlobal(plan.northEast.lat, plan.northEast.lon, 0.0);
  for (uint32_t level = plan.minLevel; level <= kTownImageryMaxLevel; ++level) {
    // The tile side halves with each level: at level 10 it is the grid's size / 1024.
    const double size = Kx::math::grid::Size / double(1u << level);
    // On the global grid y grows northwards, unlike the imagery rows above, so the walk starts
    // from the south-west corner.
    for (auto y = uint32_t(std::floor(sw[1] / size)); y <= uint32_t(std::floor(ne[1] / size)); ++y) {
      for (auto x = uint32_t(std::floor(sw[0] / size)); x <= uint32_t(std::floor(ne[0] / size)); ++x) {
        const KxMapTileId id(Kx::math::QuadCoord(x, y, level), kBaseTileSize);
        const fs::path path = heightmaps / std::to_string(level) / std::to_string(id.IndexY()) /
                              (std::to_string(id.IndexX()) + ".png");
        if (!MakeFolder(path.parent_path(), error) || !WriteHeightmap(plan, path, id, error)) return false;
        ++*files;
      }
    }
  }
  return true;
}

}  // namespace Tools
}  // namespace Kx
