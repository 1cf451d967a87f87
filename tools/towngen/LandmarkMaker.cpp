/*
 * Turns landmark blocks into building messages and writes them with the texture they use.
 * MakeTownLandmarkBlock sets three boxes and two footprints about the centre of a block's cell,
 * with the geometry helpers supplying corners, texture coordinates, colours and rings that must
 * match in length and order. WriteTownLandmarks runs it over the manifest's blocks, but leaves one
 * state without a file and gives another bytes that do not parse, so that readers meet those cases
 * too. The brick texture is drawn and written last.
 */
#include "towngen/LandmarkMaker.h"

#include <filesystem>

#include "foundation/Math/GlobalGrid.h"
#include "mapwriter/MapMessageWriter.h"
#include "support/RgbaPng.h"
#include "towngen/TownFile.h"

namespace Kx {
namespace Tools {

namespace bld = KxBuildingModelProto;
namespace W = MapMessageWriter;
namespace fs = std::filesystem;

namespace {

// A box of side `side` (grid units) and height `height` standing on its
// centre: eight corners, twelve triangles.
const std::vector<float> BoxCorners(float side, float height) {
  // Corners 0 to 3 are the floor, counterclockwise from the south-west, and 4 to 7 the roof in the
  // same order, so corner i + 4 is above corner i. kBoxIndices relies on this.
  const float h = side / 2;
  return {-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0, -h, -h, height, h, -h, height, h, h, height, -h, h, height};
}
// Two triangles per face: sides, then the roof; the floor is never seen.
const std::vector<uint32_t> kBoxIndices = {0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6,
                                           3, 0, 4, 3, 4, 7, 4, 5, 6, 4, 6, 7, 0, 3, 2, 0, 2, 1};

// Texture coordinates and colour words, two per index entry.
std::vector<float> BoxTexCoords() {
  // Follows the index pattern of a face, corners a, b, c, then a, c, d. The 36 indices make 6
  // faces of 12 floats, so 72 in all, two per index.
  const float quad[12] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
  std::vector<float> st;
  for (size_t face = 0; face < kBoxIndices.size() / 6; ++face) st.insert(st.end(), quad, quad + 12);
  return st;
}
std::vector<uint32_t> BoxColours(uint32_t red, uint32_t green) {
  std::vector<uint32_t> words;
  for (size_t i = 0; i < kBoxIndices.size(); ++i) {
    words.push_back(red);
    words.push_back(green);
  }
  return words;
}

// A closed square ring: its point count, then the points.
void AddSquare(std::vector<float>& xy, float cx, float cy, float half, bool clockwise) {
  // The count goes in as a float because it shares the array with the coordinates. It has to agree
  // with the five points pushed below, the last of which repeats the first.
  xy.push_back(float(kTownFootprintRingPoints));
  const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  for (int i = 0; i <= 4; ++i) {
    // Counterclockwise visits corners 0, 1, 2, 3, 0 and clockwise 0, 3, 2, 1, 0.
    const int c = clockwise ? (4 - i) % 4 : i % 4;
    xy.push_back(cx + corners[c][0]);
    xy.push_back(cy + corners[c][1]);
  }
}

W::GeoPoint Geo(double x, double y) {
  const math::Point<3, double> g(x, y, 0.0);
  return {math::globalToLat(g), math::globalToLon(g)};
}

// Brick rows: red with light mortar lines.
RgbaImage Brick() {
  RgbaImage image;
  image.width = image.height = kTownLandmarkTextureSize;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      // Courses are 8 pixels high, and odd ones shift by half a brick: upright joints fall at x =
      // 0, 16, ... in the first course and at x = 8, 24, ... in the second.
      const bool mortar = y % 8 == 0 || (x + (y / 8 % 2) * 8) % 16 == 0;
      const uint8_t rgba[4] = {uint8_t(mortar ? 210 : 160), uint8_t(mortar ? 200 : 60), uint8_t(mortar ? 190 : 40),
                               255};
      image.pixels.insert(image.pixels.end(), rgba, rgba + 4);
    }
  }
  return image;
}

}  // namespace

bld::BuildingBlock MakeTownLandmarkBlock(const TownLandmarkBlock& block) {
  // A cell's side is the grid's size / 2^depth, and the added half below moves from the cell's
  // corner to its centre.
  const double size = math::grid::Size / double(1u << block.depth);
  const double cx = (block.column + 0.5) * size;
  const double cy = (block.row + 0.5) * size;
  bld::BuildingBlock message;
  message.set_version(1);
  *message.add_models() =
      W::MakeTexturedModel(Geo(cx, cy), BoxCorners(16, kTownBoxHeight), kBoxIndices, BoxTexCoords(), kTownLandmarkTexture);
  *message.add_models() =
      W::MakeColouredModel(Geo(cx - 40, cy + 30), BoxCorners(12, kTownBoxHeight), kBoxIndices, BoxColours(200, 180));
  *message.add_models() =
      W::MakeColouredModel(Geo(cx + 40, cy - 30), BoxCorners(12, kTownBoxHeight), kBoxIndices, BoxColours(90, 140));

  std::vector<float> square;
  AddSquare(square, 0, 0, 10, false);
  // Two colour words for each ring point; the footprint with a hole has two rings and so needs
  // twice as many.
  std::vector<uint32_t> colours(2 * kTownFootprintRingPoints, 120);
  *message.add_footprints() = W::MakeFootprint(Geo(cx - 40, cy - 40), kTownFootprintHeight, square, colours);
  std::vector<float> holed;
  AddSquare(holed, 0, 0, 12, false);
  // The hole runs against the outer ring's direction, which tells the two apart.
  AddSquare(holed, 0, 0, 4, true);
  colours.assign(4 * kTownFootprintRingPoints, 60);
  *message.add_footprints() = W::MakeFootprint(Geo(cx + 40, cy + 40), kTownHoledFootprintHeight, holed, colours);
  return message;
}

// Adds to the count in `files` without resetting it, so the caller must have set it beforehand.
bool WriteTownLandmarks(const TownManifest& manifest, const std::string& folder, size_t* files, std::string* error) {
  const fs::path root = fs::path(folder) / kTownLandmarkFolder;
  for (const TownLandmarkBlock& block : TownLandmarkBlocks(manifest)) {
    if (block.state == TownLandmarkBlock::eState_Missing) continue;
    // The first byte, 0xff, announces wire type 7, which protobuf does not define, so parsing
    // fails at the first tag. The length 24 is 3 such bytes and 21 characters.
    const std::string bytes = block.state == TownLandmarkBlock::eState_Unparsable
                                  ? std::string("\xff\xff\xff not a building block", 24)
                                  : W::Serialize(MakeTownLandmarkBlock(block));
    if (!WriteTownFile(root / block.Path(), bytes)) {
      *error = "cannot write " + (root / block.Path()).string();
      return false;
    }
    ++*files;
  }
  std::error_code ec;
  // Drops the name's first character: joining a name with a leading slash would replace the root
  // instead of extending it.
  const fs::path texture = root / (std::string(kTownLandmarkTexture).substr(1));
  fs::create_directories(texture.parent_path(), ec);
  if (!WriteRgbaPng(texture.string(), Brick(), error)) return false;
  ++*files;
  return true;
}

}  // namespace Tools
}  // namespace Kx
