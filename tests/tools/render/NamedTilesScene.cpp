/*
 * Serves map tiles whose names are computed from the tile's address alone, and opens scenes that
 * draw them. A request path gives level, row and column; row and column pick a run of letters,
 * which is cut into street names and a place name and sent as a serialized tile. NamedTilesOptions
 * needs a service that has started, since it copies the service's address into the options. The
 * remaining helpers work on a SceneHost: they load it, read its picture, or count and occupy the
 * free cells of its glyph atlas.
 */
#include "NamedTilesScene.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <vector>

#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "foundation/Math/GlobalGrid.h"
#include "map.vector.pb.h"
#include "support/MapMessageWriter.h"
#include "support/ProjectFolders.h"
#include "support/TempDir.h"
#include "support/TilePoint.h"
#include "support/TimeLimit.h"
#include "tileserver/TileServer.h"

namespace Kx {
namespace Test {

namespace {

namespace W = Tools::MapMessageWriter;

// The sscanf format in Start spells this path out again, so the two have to change together.
const char* const kPath = "/named";

// Braille patterns from U+2801 (U+2800 has no ink): 255 letters, one run
// of a tile's letters after another.
constexpr unsigned kFirstLetter = 0x2801;
constexpr unsigned kLetters = 255;

// Encodes in two or three bytes. The letters used here, U+2801 to U+28FF, take the three-byte
// branch: U+2801 becomes E2 A0 81.
std::string Utf8(unsigned code) {
  std::string text;
  if (code < 0x800) {
    text += char(0xC0 | (code >> 6));
  } else {
    text += char(0xE0 | (code >> 12));
    text += char(0x80 | ((code >> 6) & 0x3F));
  }
  text += char(0x80 | (code & 0x3F));
  return text;
}

// `count` letters of run `run` of `perRun` letters, from letter `first` of
// it.
std::string Name(unsigned run, unsigned perRun, unsigned first, unsigned count) {
  std::string name;
  // The remainder keeps every code within the 255 letters, whatever the run and its length.
  for (unsigned i = 0; i < count; ++i) name += Utf8(kFirstLetter + (run * perRun + first + i) % kLetters);
  return name;
}

}  // namespace

NamedTilesService::NamedTilesService(bool placeIcons, const Names& names)
    : m_server(std::make_unique<Tools::TileServer>()), m_placeIcons(placeIcons), m_names(names) {}

// Stops the server while the object that owns it still exists; the member is destroyed only after
// this body.
NamedTilesService::~NamedTilesService() { m_server->Stop(); }

bool NamedTilesService::Start() {
  // The handler is in place before the server starts. It captures copies of the settings, so
  // answering a request never reads this object's members.
  m_server->SetHandler(std::string(kPath) + "/",
                       [icons = m_placeIcons, names = m_names](const Tools::RecordedRequest& request) {
                         unsigned level = 0, row = 0, column = 0;
                         if (std::sscanf(request.path.c_str(), "/named/%u/%u/%u", &level, &row, &column) != 3 ||
                             level > 25)
                           return Tools::ScriptedResponse::Status(404);
                         return Tools::ScriptedResponse::Ok(Tile(level, row, column, icons, names));
                       });
  return m_server->Start();
}

std::string NamedTilesService::Url() const { return m_server->Url(kPath); }

std::string NamedTilesService::Tile(unsigned level, unsigned row, unsigned column, bool placeIcons,
                                    const Names& names) {
  const auto at = [&](double fx, double fy) { return TilePoint(level, row, column, fx, fy); };
  com::koramex::proto::map::VectorMapTile tile;
  // The lookup ignores the level. A tile that is not listed is still answered as a valid tile
  // without features, not as a 404.
  if (!names.places.empty()) {
    const auto named = names.places.find({row, column});
    if (named != names.places.end()) {
      com::koramex::proto::map::PointFeature place = W::MakePoint(placeIcons ? 5 : 7, at(0.5, 0.5), named->second);
      place.set_subtype("s");
      *tile.add_pf() = place;
    }
    return W::Serialize(tile);
  }
  const unsigned perRun = names.PerTile();
  // 28 runs of 9 letters need 252 of the 255, so nine a tile still fits the 7 by 4 pattern. Ten
  // would need 280, so the pattern shrinks to 10 runs, which at 25 letters take 250.
  const bool wide = 7 * 4 * perRun <= kLetters;
  const unsigned columns = wide ? 7 : 5;
  const unsigned rows = wide ? 4 : 2;
  // Row 6355, column 2639 gives 0 + 7 * 3 = run 21. With the default names its letters are 189 to
  // 197: three for each street, then three for the place.
  const unsigned run = column % columns + columns * (row % rows);
  // Streets across the tile, a quarter from its top and bottom, a place
  // between them: a region's name or a town's (an icon with its name).
  for (unsigned street = 0; street < names.streets; ++street) {
    const double y = street == 0 ? 0.25 : 0.75;
    *tile.add_pf() = W::MakeRoadLabel("s", Name(run, perRun, street * names.streetLetters, names.streetLetters),
                                      {at(0.1, y), at(0.9, y)});
  }
  com::koramex::proto::map::PointFeature place =
      W::MakePoint(placeIcons ? 5 : 7, at(0.5, 0.5),
                   Name(run, perRun, names.streets * names.streetLetters, names.placeLetters));
  place.set_subtype("s");
  *tile.add_pf() = place;
  return W::Serialize(tile);
}

std::pair<double, double> NamedTilesService::Place(unsigned level, double row, double column) {
  // Rows count from the north while the grid's y grows northwards, hence the subtraction: row 0
  // lies at y = Size.
  const double side = math::grid::Size / double(1u << level);
  const math::Point3<double> p(column * side, (double(1u << level) - row) * side, 0);
  return {math::globalToLat(p), math::globalToLon(p)};
}

Tools::RenderOptions NamedTilesOptions(const NamedTilesService& service, unsigned cells, double lat, double lon) {
  Tools::RenderOptions options;
  options.resources = Kx::Test::SourceFolder() + "/resources";
  options.viewJson = Kx::Test::SourceFolder() + "/tools/render/town-labels-view.json";
  // Finds the smallest power of two whose square holds `cells`: 64 gives 8 a row and a bucket of
  // 256 texels, while 20 would also be rounded up to 8 a row.
  unsigned perRow = 1;
  while (perRow * perRow < cells) perRow *= 2;
  std::ostringstream engine;
  engine << R"({"hardcodes": {"text": {"glyph_bucket_size": )" << 32 * perRow
         << R"(, "glyph_bucket_glyphs_per_row": )" << perRow << "}}}";
  options.engineJson = engine.str();
  options.width = 640;
  options.height = 400;
  options.zoom = 3.9f;
  options.vectorUrl = service.Url();
  options.latitude = lat;
  options.longitude = lon;
  options.loadLimit = TimeLimit(std::chrono::seconds(30));
  return options;
}

::testing::AssertionResult OpenNamedTiles(Tools::SceneHost& host, const Tools::RenderOptions& options,
                                          bool scaleBar) {
  std::string error;
  if (!host.Open(options, error)) return ::testing::AssertionFailure() << "the scene did not open: " << error;
  host.Engine().SetBool(host.View(), IKxMapEngine::eParameterBool_ShowMapScale, scaleBar);
  // Straight there, and straight wherever the test looks next.
  host.Engine().SetTransitionTime(host.View(), 0);
  // Comes after the transition time is set to zero, so the camera jumps. Without both coordinates
  // it stays where Open left it.
  if (options.latitude && options.longitude)
    host.Engine().LookAt(host.View(), *options.latitude, *options.longitude, 0);
  if (!host.LoadUntilComplete(options.loadLimit))
    return ::testing::AssertionFailure() << "not complete within " << options.loadLimit.count()
                                         << " s: " << host.Missing();
  return ::testing::AssertionSuccess();
}

// Takes the options by value, so the caller's keep their own position. The reason for a failed
// load is dropped; only the empty image tells of it.
Tools::RgbaImage FreshPicture(Tools::RenderOptions options, double lat, double lon, bool scaleBar) {
  options.latitude = lat;
  options.longitude = lon;
  Tools::SceneHost host;
  if (!OpenNamedTiles(host, options, scaleBar)) return {};
  return host.Read();
}

int FreeGlyphCells(Tools::SceneHost& host) {
  return static_cast<KxMapEngine&>(host.Engine()).GetGlyphServer()->UnusedSlots();
}

std::vector<std::shared_ptr<KxMapGlyph>> HoldFreeGlyphCells(Tools::SceneHost& host, int leave) {
  KxMapGlyphServer& server = *static_cast<KxMapEngine&>(host.Engine()).GetGlyphServer();
  std::vector<std::shared_ptr<KxMapGlyph>> held;
  // Each new code at this size asks for another cell. Storing the pointer keeps that cell in use
  // when the count is read again. A null glyph ends the loop early, so more than `leave` cells may
  // then remain free.
  for (unsigned code = 0x4E00; server.UnusedSlots() > leave; ++code) {
    std::shared_ptr<KxMapGlyph> glyph = server.GetGlyph(code, "Arial", eKxMapFontStyle_Regular, 99, 0);
    if (!glyph) break;
    held.push_back(glyph);
  }
  return held;
}

}  // namespace Test
}  // namespace Kx
