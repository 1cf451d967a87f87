#pragma once
// Scenes whose glyph atlas runs short: a loopback vector service whose every
// tile names two streets and a place in characters no neighbouring tile
// uses (Braille patterns, which DejaVu Sans draws), seen from straight above
// by an engine whose atlas holds few cells, so that a few tiles of names
// fill it. The place is a flat label, or a town's icon with its name.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/RenderScene.h"

class KxMapGlyph;

namespace Kx {
namespace Tools {
class TileServer;
}

namespace Test {

// Each tile's names: `streets` streets (one or two) of `streetLetters`
// characters each and a place of `placeLetters`. A tile's characters differ
// from those of every tile less than seven columns and four rows away, or,
// for more than nine a tile (at most 25), five columns and two rows.
struct NamedTilesNames {
  unsigned streets = 2;
  unsigned streetLetters = 3;
  unsigned placeLetters = 3;
  unsigned PerTile() const { return streets * streetLetters + placeLetters; }
  // When not empty, only these tiles name anything: the tile of (row,
  // column) a place of that UTF-8 name, and no streets, at every level.
  std::map<std::pair<unsigned, unsigned>, std::string> places;
};

class NamedTilesService {
 public:
  using Names = NamedTilesNames;

  // Places as towns' icons with their names rather than as flat labels.
  explicit NamedTilesService(bool placeIcons = false, const Names& names = Names());
  ~NamedTilesService();
  NamedTilesService(const NamedTilesService&) = delete;
  NamedTilesService& operator=(const NamedTilesService&) = delete;

  // Serves tiles from a loopback server; false when it cannot bind.
  bool Start();
  // The vector service's address for RenderOptions::vectorUrl.
  std::string Url() const;
  // The vector tile of quad level `level`, row `row` counted from the north
  // and column `column`, as the service sends it.
  static std::string Tile(unsigned level, unsigned row, unsigned column, bool placeIcons,
                          const Names& names = Names());
  // The latitude and longitude of a place at quad level `level`, `row` and
  // `column` counted in tiles from the north-west corner of the world:
  // (14, 6355, 2639) is the north-west corner of that tile, (14, 6355.5,
  // 2639.5) its middle.
  static std::pair<double, double> Place(unsigned level, double row, double column);

 private:
  std::unique_ptr<Tools::TileServer> m_server;
  bool m_placeIcons;
  Names m_names;
};

// The options of a 640 x 400 view of the service from straight above at
// zoom 3.9, looking at (lat, lon), its labels placed at once, by an engine
// whose atlas holds `cells` cells of 32 texels (a power of two square: 16,
// 64 or 256). Tiles of level 14 are about 330 pixels a side: looking at the
// middle of a tile's northern edge, six are in view.
Tools::RenderOptions NamedTilesOptions(const NamedTilesService& service, unsigned cells, double lat, double lon);

// Opens the host, looks at the options' place without a camera flight (as
// every later LookAt then is) and loads the view, with or without its
// scale bar, until its labels are placed and the scene is complete; a
// failure says which step failed.
::testing::AssertionResult OpenNamedTiles(Tools::SceneHost& host, const Tools::RenderOptions& options,
                                          bool scaleBar = false);

// The picture a fresh engine draws of the view `options` name, looking at
// (lat, lon), once its scene is complete; empty when it does not load.
Tools::RgbaImage FreshPicture(Tools::RenderOptions options, double lat, double lon, bool scaleBar = false);

// The atlas cells of the host's engine that nothing but the atlas holds, or
// that never held a glyph.
int FreeGlyphCells(Tools::SceneHost& host);
// Glyphs of a size no label uses in every free cell of the host's atlas
// but `leave`, held until the result is dropped.
std::vector<std::shared_ptr<KxMapGlyph>> HoldFreeGlyphCells(Tools::SceneHost& host, int leave = 0);

}  // namespace Test
}  // namespace Kx
