// Scenes at the edges of the world, straight from above: lines that cross the
// 180th meridian (a route with a turn arrow, the vehicle's line to its
// destination, the breadcrumb trail, a host's shape), street names and
// buildings on both sides of it, and the whole world zoomed out, each
// compared with where the view's own conversions (WorldToViewport,
// GetLatLon) put it, on both sides of the meridian and at the zoom limits;
// and the whole world's aerial imagery, compared with the same view moved
// to Greenwich.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "GenericProxy/KxBingTileProvider.h"
#include "GenericProxy/KxBingTileSystem.h"
#include "GenericProxy/KxGenericLandmarkProxy.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/KxGenericRasterTileProxy.h"
#include "GenericProxy/KxGenericRouteProxy.h"
#include "GenericProxy/KxRasterServiceSettings.h"
#include "KxBuildingModelProto.pb.h"
#include "RenderEngine/Camera/KxMapPickableRoute.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Model/ModelFromJson.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/LatLonHeight.h"
#include "map.vector.pb.h"
#include "render/RenderScene.h"
#include "support/HostRoute.h"
#include "support/ImageFixtures.h"
#include "support/MapMessageWriter.h"
#include "support/ProjectFolders.h"
#include "support/ShapeModelJson.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "support/TownImagery.h"
#include "tileserver/TileServer.h"

namespace {

using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::ScriptedResponse;
namespace W = Kx::Test::MapMessageWriter;

const std::string kSource = Kx::Test::SourceFolder();

struct Pixel {
  double x;
  double y;  // from the top
};

using Colour = std::array<uint8_t, 3>;

// The world's four quarters of longitude, west to east, each an area of a
// colour of its own: water, park, woodland, and the magenta of an unknown
// area.
struct Quarter {
  int areaType;
  Colour colour;
};
const Quarter kQuarters[4] = {{17, {0x8f, 0xb2, 0xe0}}, {4, {0xa3, 0xcc, 0x99}}, {2, {0x99, 0x66, 0x33}},
                              {0, {0xff, 0x00, 0xff}}};
// The view's ground, where no tile draws.
const Colour kGround = {0xeb, 0xe6, 0xdc};
// The map's north edge, degrees.
const double kEdgeLatitude = 85.05112877980659;

bool Near(const uint8_t* rgba, const Colour& colour) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(int(rgba[i]) - int(colour[i])) > 12) return false;
  }
  return true;
}

// The tile a vector URL path ".../<level>/<row from the north>/<column>"
// names: its south, west, north and east in degrees.
std::optional<std::array<double, 4>> TileBounds(const std::string& path) {
  unsigned level = 0, row = 0, column = 0;
  const size_t at = path.find('/', 1);
  if (at == std::string::npos || std::sscanf(path.c_str() + at, "/%u/%u/%u", &level, &row, &column) != 3 ||
      level > 20) {
    return std::nullopt;
  }
  const double span = double(1u << level);
  const double size = Kx::math::grid::Size / span;
  const double south = Kx::math::globalToLat(Kx::math::Point3<double>(0, (span - row - 1) * size, 0));
  const double north = Kx::math::globalToLat(Kx::math::Point3<double>(0, (span - row) * size, 0));
  return std::array<double, 4>{south, column / span * 360.0 - 180.0, north, (column + 1) / span * 360.0 - 180.0};
}

// Any tile of the world, made when asked: the tile's share of each quarter,
// an area reaching to the tile's edges.
ScriptedResponse QuartersTile(const RecordedRequest& request) {
  const std::optional<std::array<double, 4>> bounds = TileBounds(request.path);
  if (!bounds) return ScriptedResponse::Status(404);
  const auto [south, west, north, east] = *bounds;
  com::koramex::proto::map::VectorMapTile tile;
  for (int q = 0; q < 4; ++q) {
    const double w = std::max(west, -180.0 + 90.0 * q), e = std::min(east, -90.0 + 90.0 * q);
    if (!(w < e)) continue;
    *tile.add_af() = W::MakeArea(kQuarters[q].areaType, {{{south, w}, {south, e}, {north, e}, {north, w}}});
  }
  return ScriptedResponse::Ok(W::Serialize(tile));
}

// The street and the building of every tile StreetsTile makes, as
// fractions of the tile from its south-west corner: a street from west to
// east, its name along it, and a square building north of it.
const double kStreetNorth = 0.25, kStreetWest = 0.1, kStreetEast = 0.9;
const double kBuildingNorth = 0.7, kBuildingEast = 0.5;
// The building's half side, a share of the tile's side.
const double kBuildingHalf = 0.12;

// A point of the tile `bounds` (south, west, north, east) at fractions of it.
W::GeoPoint InTile(const std::array<double, 4>& bounds, double east, double north) {
  return {bounds[0] + north * (bounds[2] - bounds[0]), bounds[1] + east * (bounds[3] - bounds[1])};
}

// Any tile of the world, made when asked: a street's name (each tile's its
// own) along the street, and the tile's landmark block, of the tile's own
// cell, which holds the building.
ScriptedResponse StreetsTile(const RecordedRequest& request) {
  const std::optional<std::array<double, 4>> bounds = TileBounds(request.path);
  if (!bounds) return ScriptedResponse::Status(404);
  unsigned level = 0, row = 0, column = 0;
  std::sscanf(request.path.c_str() + request.path.find('/', 1), "/%u/%u/%u", &level, &row, &column);
  com::koramex::proto::map::VectorMapTile tile;
  *tile.add_pf() = W::MakeRoadLabel("s", "Rd " + std::to_string(column),
                                    {InTile(*bounds, kStreetWest, kStreetNorth),
                                     InTile(*bounds, kStreetEast, kStreetNorth)});
  W::AddBuildingBlockRef(tile, level, column, (1u << level) - 1 - row);
  return ScriptedResponse::Ok(W::Serialize(tile));
}

// The landmark block ".../block/<depth>/<row from the south>/<column>.bin"
// of a tile StreetsTile made: the tile's building.
ScriptedResponse BuildingBlock(const RecordedRequest& request) {
  unsigned depth = 0, row = 0, column = 0;
  const size_t at = request.path.find("/block/");
  if (at == std::string::npos ||
      std::sscanf(request.path.c_str() + at, "/block/%u/%u/%u.bin", &depth, &row, &column) != 3 || depth > 20) {
    return ScriptedResponse::Status(404);
  }
  const std::optional<std::array<double, 4>> bounds =
      TileBounds("/t/" + std::to_string(depth) + "/" + std::to_string((1u << depth) - 1 - row) + "/" +
                 std::to_string(column));
  const float half = float(kBuildingHalf * Kx::math::grid::Size / double(1u << depth));
  const std::vector<float> square = {5, -half, -half, half, -half, half, half, -half, half, -half, -half};
  KxBuildingModelProto::BuildingBlock block;
  block.set_version(1);
  *block.add_footprints() = W::MakeFootprint(InTile(*bounds, kBuildingEast, kBuildingNorth), 10.0, square,
                                             std::vector<uint32_t>(10, 120));
  return ScriptedResponse::Ok(W::Serialize(block));
}

// The view document of every scene here: straight down, north up, without
// the sky or the scale bar, the vehicle where its fixes put it; `defaults`
// adds keys of "view.defaults", `document` keys beside "view".
std::string TopDown(const std::string& defaults = R"("show_adi": false)", const std::string& document = "") {
  return R"({"view": {"default_declination_upper_bound": -90.0,
                      "defaults": {"show_sky": false, "show_map_scale": false, "disable_vehicle_smoothing": true, )" +
         defaults + "}}" + document + "}";
}

// One scene of a loopback tile server's tiles (those under `path`), looking
// straight down at (lat, lon) at the zoom.
class Scene {
 public:
  Scene(Kx::Tools::TileServer& server, const std::string& path, double lat, double lon, float zoom,
        const std::string& viewDocument = TopDown(), const std::string& accessKey = "") {
    Kx::Tools::RenderOptions options;
    options.resources = kSource + "/resources";
    options.accessKey = accessKey;
    options.viewJson = m_dir.WriteFile("view.json", viewDocument);
    options.vectorUrl = server.Url(path);
    options.zoom = zoom;
    m_height = options.height;
    std::string error;
    m_opened = m_host.Open(options, error);
    EXPECT_TRUE(m_opened) << error;
    if (!m_opened) return;
    m_host.Engine().SetTransitionTime(m_host.View(), 0);
    m_host.Engine().LookAt(m_host.View(), lat, lon, 0);
  }

  // Frames until the view reports its scene complete.
  ::testing::AssertionResult Complete() {
    if (!m_opened) return ::testing::AssertionFailure() << "the scene did not open";
    if (m_host.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(30)))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not complete: " << m_host.Missing();
  }

  // Frames until the view holds a host's shape model on the GPU, then until
  // it next reports its scene complete: the scene's completeness does not
  // wait for the model baker.
  ::testing::AssertionResult ShapeDelivered() {
    if (!m_opened) return ::testing::AssertionFailure() << "the scene did not open";
    unsigned frames = 0;
    const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
    while (m_host.Canvas()->ShapeModelBuffers().empty()) {
      if (std::chrono::steady_clock::now() >= deadline) return ::testing::AssertionFailure() << "no shape delivered";
      m_host.Frame();
    }
    if (m_host.SettleUntil(deadline, frames)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not complete: " << m_host.Missing();
  }

  // Where the view puts a point, pixels from the top-left corner.
  Pixel Where(double lat, double lon) {
    const auto p = m_host.Engine().WorldToViewport(m_host.View(), Kx::math::LatLonHeight(lat, lon, 0));
    EXPECT_TRUE(p.has_value());
    return p ? Pixel{(*p)[0], m_height - (*p)[1]} : Pixel{-1e9, -1e9};
  }
  // The point the view shows at a pixel, as (latitude, longitude).
  std::optional<std::array<double, 2>> LatLon(int x, int y) {
    const auto p = m_host.Engine().GetLatLon(m_host.View(), unsigned(x), unsigned(y));
    if (!p) return std::nullopt;
    return std::array<double, 2>{p->Latitude(), p->Longitude()};
  }

  Kx::Tools::SceneHost& Host() { return m_host; }
  IKxMapEngine& Engine() { return m_host.Engine(); }
  const IKxMapEngine::View* View() { return m_host.View(); }

 private:
  Kx::Test::TempDir m_dir;
  Kx::Tools::SceneHost m_host;
  bool m_opened = false;
  double m_height = 0;
};

// The pixels whose colour differs between two pictures of one size.
std::vector<Pixel> Changed(const RgbaImage& before, const RgbaImage& after) {
  std::vector<Pixel> changed;
  for (uint32_t y = 0; y < after.height; ++y) {
    for (uint32_t x = 0; x < after.width; ++x) {
      const uint8_t* a = before.At(x, y);
      const uint8_t* b = after.At(x, y);
      const int difference = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
      if (difference > 24) changed.push_back({double(x), double(y)});
    }
  }
  return changed;
}

double DistanceToSegment(const Pixel& p, const Pixel& a, const Pixel& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  const double t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double DistanceToLine(const Pixel& p, const std::vector<Pixel>& line) {
  double best = HUGE_VAL;
  for (size_t i = 0; i + 1 < line.size(); ++i) best = std::min(best, DistanceToSegment(p, line[i], line[i + 1]));
  return best;
}

// A line drawn where the view puts it: every changed pixel lies within
// `width` pixels of the line through `line` (the view's own pixels of its
// points), the line has a changed pixel within `reach` pixels of each of
// its points inside the picture every 8 pixels along it, and some changed
// pixels lie on each side of the 180th meridian's pixel column `meridian`.
::testing::AssertionResult DrawnAlong(const std::vector<Pixel>& changed, const std::vector<Pixel>& line, double width,
                                      double reach, double meridian, uint32_t pictureWidth, uint32_t pictureHeight) {
  size_t far = 0;
  std::ostringstream farOnes;
  size_t west = 0, east = 0;
  for (const Pixel& p : changed) {
    if (DistanceToLine(p, line) > width && far++ < 5) farOnes << " (" << p.x << ", " << p.y << ")";
    if (p.x < meridian - 2) ++west;
    if (p.x > meridian + 2) ++east;
  }
  size_t gaps = 0;
  std::ostringstream gapOnes;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const double length = std::hypot(line[i + 1].x - line[i].x, line[i + 1].y - line[i].y);
    for (double s = 0; s <= length; s += 8) {
      const double t = length > 0 ? s / length : 0;
      const Pixel q{line[i].x + t * (line[i + 1].x - line[i].x), line[i].y + t * (line[i + 1].y - line[i].y)};
      if (q.x < 10 || q.y < 10 || q.x > pictureWidth - 10 || q.y > pictureHeight - 10) continue;
      const bool covered = std::any_of(changed.begin(), changed.end(), [&](const Pixel& p) {
        return std::hypot(p.x - q.x, p.y - q.y) <= reach;
      });
      if (!covered && gaps++ < 5) gapOnes << " (" << q.x << ", " << q.y << ")";
    }
  }
  if (far == 0 && gaps == 0 && west > 0 && east > 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << changed.size() << " pixels changed: " << far << " farther than " << width
                                       << " px from the line" << farOnes.str() << "; " << gaps
                                       << " places on the line with none within " << reach << " px" << gapOnes.str()
                                       << "; " << west << " west and " << east << " east of the meridian at x "
                                       << meridian;
}

double Wrapped(double lon) { return Kx::math::wrapDeg(lon); }

// The picture against the view's conversions: at every 16th pixel whose
// neighbourhood (3 pixels each way) GetLatLon puts in one quarter of the
// world, that quarter's colour; where it puts all of it beyond the map's
// north or south edge, the ground. GetLatLon answers longitudes in
// [-180, 180) and latitudes on the map.
::testing::AssertionResult WorldWhereTheViewPutsIt(Scene& scene, const RgbaImage& picture, int* quartersSeen) {
  size_t checked = 0, wrong = 0, outside = 0;
  std::ostringstream wrongOnes;
  bool seen[4] = {false, false, false, false};
  const auto quarterOf = [](const std::array<double, 2>& ll) {
    if (std::fabs(ll[0]) >= kEdgeLatitude - 1e-9) return 4;  // beyond the map
    return std::clamp(int(std::floor((ll[1] + 180.0) / 90.0)), 0, 3);
  };
  for (int y = 3; y + 3 < int(picture.height); y += 16) {
    for (int x = 3; x + 3 < int(picture.width); x += 16) {
      const auto ll = scene.LatLon(x, y);
      if (!ll) return ::testing::AssertionFailure() << "no ground under (" << x << ", " << y << ")";
      if (!((*ll)[1] >= -180.0 && (*ll)[1] < 180.0 && std::fabs((*ll)[0]) <= kEdgeLatitude + 1e-9) && outside++ < 5) {
        wrongOnes << " (" << x << ", " << y << ") is at " << (*ll)[0] << ", " << (*ll)[1] << ";";
      }
      int quarter = quarterOf(*ll);
      for (const auto& [dx, dy] : {std::pair{-3, 0}, {3, 0}, {0, -3}, {0, 3}}) {
        const auto n = scene.LatLon(x + dx, y + dy);
        if (!n || quarterOf(*n) != quarter) quarter = -1;
      }
      if (quarter < 0) continue;
      ++checked;
      const Colour& expected = quarter == 4 ? kGround : kQuarters[quarter].colour;
      if (quarter < 4) seen[quarter] = true;
      const uint8_t* got = picture.At(uint32_t(x), uint32_t(y));
      if (!Near(got, expected) && wrong++ < 5) {
        wrongOnes << " (" << x << ", " << y << ") at " << (*ll)[0] << ", " << (*ll)[1] << " shows " << int(got[0])
                  << "," << int(got[1]) << "," << int(got[2]) << ";";
      }
    }
  }
  *quartersSeen = int(std::count(std::begin(seen), std::end(seen), true));
  if (wrong == 0 && outside == 0 && checked > 100) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << checked << " pixels checked, " << wrong << " show another colour, "
                                       << outside << " answer a point off the map:" << wrongOnes.str();
}

// Zoomed out to the whole world and in to the deepest zoom, on both sides of
// the 180th meridian: the world is drawn where the view's conversions put
// it, once per copy of it on the picture; far out its tiles are asked for,
// and the scene completes only once they are drawn.
TEST(WorldEdgeScene, TheWorldIsDrawnWhereTheViewPutsItAtEveryZoom) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  const struct {
    float zoom;
    double lat;
    double lon;
    int quarters;  // at least this many quarters show
  } cases[] = {
      {-3.0f, -16.0, 179.9998, 2},  // the deepest zoom, the meridian in view
      {6.0f, -16.0, -179.99, 2},   {16.0f, 20.0, 0.0, 4},   {17.0f, 20.0, 0.0, 4},    {18.0f, 20.0, 0.0, 4},
      {18.0f, 20.0, 179.99, 4},    {18.0f, 20.0, -179.99, 4}, {19.0f, 0.0, 0.0, 4},   {20.0f, 0.0, 179.99, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("zoom " + std::to_string(c.zoom) + " at " + std::to_string(c.lat) + ", " + std::to_string(c.lon));
    // A service of its own, so no tile comes from the download cache.
    const std::string path = "/quarters" + std::to_string(&c - cases);
    server.SetHandler(path + "/", QuartersTile);
    const size_t asked = server.Requests().size();
    Scene scene(server, path, c.lat, c.lon, c.zoom);
    ASSERT_TRUE(scene.Complete());
    EXPECT_GT(server.Requests().size(), asked) << "the world's tiles are asked for";
    const RgbaImage picture = scene.Host().Read();
    int quarters = 0;
    EXPECT_TRUE(WorldWhereTheViewPutsIt(scene, picture, &quarters));
    EXPECT_GE(quarters, c.quarters);
  }
}

// The tiles of the finest level the server was asked for under `path`, as
// their (south, west, north, east).
std::vector<std::array<double, 4>> FinestTilesAsked(const Kx::Tools::TileServer& server, const std::string& path) {
  std::vector<std::pair<unsigned, std::array<double, 4>>> asked;
  unsigned finest = 0;
  for (const RecordedRequest& request : server.Requests()) {
    if (request.path.rfind(path + "/", 0) != 0) continue;
    const std::optional<std::array<double, 4>> bounds = TileBounds(request.path);
    if (!bounds) continue;
    const unsigned level = unsigned(std::lround(std::log2(360.0 / ((*bounds)[3] - (*bounds)[1]))));
    finest = std::max(finest, level);
    asked.emplace_back(level, *bounds);
  }
  std::vector<std::array<double, 4>> tiles;
  for (const auto& [level, bounds] : asked) {
    if (level == finest && std::find(tiles.begin(), tiles.end(), bounds) == tiles.end()) tiles.push_back(bounds);
  }
  return tiles;
}

// Street names and buildings of the tiles on both sides of the 180th
// meridian, seen at zoom 3.9 (tiles of about 330 pixels a side) from just
// west and from just east of it: every street in the picture shows its
// name along it, every building stands where the view puts it, on both
// sides, a touch on a building finds its tile, and nothing is drawn
// anywhere else.
TEST(WorldEdgeScene, StreetNamesAndBuildingsShowOnBothSidesOfThe180thMeridian) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  for (const double lon : {179.9995, -179.9995}) {
    SCOPED_TRACE("looking at -16.0, " + std::to_string(lon));
    // Services of their own, so nothing comes from the download caches.
    const std::string path = lon > 0 ? "/streetsWest" : "/streetsEast";
    server.SetHandler(path + "/", StreetsTile);
    server.SetHandler(path + "-landmarks/", BuildingBlock);
    Scene scene(server, path, -16.0, lon, 3.9f, TopDown(R"("show_adi": false, "show_landmarks": true)"));
    scene.Host().Sources()->GetGenericLandmarkProxy()->SetLandmarkBaseURL(server.Url(path + "-landmarks"));
    ASSERT_TRUE(scene.Complete());
    const RgbaImage picture = scene.Host().Read();
    const double meridian = scene.Where(-16.0, 180.0).x;
    const auto inside = [&picture](const Pixel& p) {
      return p.x > 4 && p.y > 4 && p.x < picture.width - 4 && p.y < picture.height - 4;
    };

    struct Box {
      Pixel low, high;
    };
    std::vector<std::vector<Pixel>> streets;
    std::vector<Box> buildings;
    size_t streetsWest = 0, streetsEast = 0, buildingsWest = 0, buildingsEast = 0;
    std::ostringstream missing;
    for (const auto& tile : FinestTilesAsked(server, path)) {
      const W::GeoPoint west = InTile(tile, kStreetWest, kStreetNorth), east = InTile(tile, kStreetEast, kStreetNorth);
      const std::vector<Pixel> street = {scene.Where(west.lat, west.lon), scene.Where(east.lat, east.lon)};
      streets.push_back(street);
      if (inside(street[0]) && inside(street[1])) {
        size_t inked = 0;
        for (uint32_t y = 0; y < picture.height; ++y) {
          for (uint32_t x = 0; x < picture.width; ++x) {
            inked += !Near(picture.At(x, y), kGround) && DistanceToLine({double(x), double(y)}, street) <= 6;
          }
        }
        if (inked < 20) missing << " the name of the street at (" << street[0].x << ", " << street[0].y << ");";
        (street[0].x < meridian ? streetsWest : streetsEast) += 1;
      }
      const double half = kBuildingHalf * (tile[3] - tile[1]);
      const W::GeoPoint middle = InTile(tile, kBuildingEast, kBuildingNorth);
      const Pixel a = scene.Where(middle.lat - half * std::cos(middle.lat * M_PI / 180), middle.lon - half);
      const Pixel b = scene.Where(middle.lat + half * std::cos(middle.lat * M_PI / 180), middle.lon + half);
      const Box box{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
      buildings.push_back(box);
      if (inside(box.low) && inside(box.high)) {
        const Pixel centre{(box.low.x + box.high.x) / 2, (box.low.y + box.high.y) / 2};
        if (Near(picture.At(uint32_t(centre.x), uint32_t(centre.y)), kGround))
          missing << " the building at (" << centre.x << ", " << centre.y << ");";
        // A touch there finds the building's tile.
        const std::shared_ptr<KxMapTile> touched =
            scene.Host().Canvas()->RenderableTileAtPoint({float(centre.x), float(centre.y)});
        if (!touched || std::fabs(touched->GetTileId().GetQuadCoord().longitudeLeft() - tile[1]) > 1e-9)
          missing << " the tile under the building at (" << centre.x << ", " << centre.y << ");";
        (centre.x < meridian ? buildingsWest : buildingsEast) += 1;
      }
    }
    EXPECT_EQ(missing.str(), "") << "not found where the view puts them:";
    EXPECT_GT(streetsWest, 0u);
    EXPECT_GT(streetsEast, 0u);
    EXPECT_GT(buildingsWest, 0u);
    EXPECT_GT(buildingsEast, 0u);

    size_t stray = 0;
    std::ostringstream strayOnes;
    for (uint32_t y = 0; y < picture.height; ++y) {
      for (uint32_t x = 0; x < picture.width; ++x) {
        if (Near(picture.At(x, y), kGround)) continue;
        const Pixel p{double(x), double(y)};
        const bool onStreet = std::any_of(streets.begin(), streets.end(),
                                          [&p](const std::vector<Pixel>& s) { return DistanceToLine(p, s) <= 14; });
        const bool onBuilding = std::any_of(buildings.begin(), buildings.end(), [&p](const Box& b) {
          return p.x >= b.low.x - 4 && p.x <= b.high.x + 4 && p.y >= b.low.y - 4 && p.y <= b.high.y + 4;
        });
        if (!onStreet && !onBuilding && stray++ < 5) strayOnes << " (" << x << ", " << y << ")";
      }
    }
    EXPECT_EQ(stray, 0u) << "pixels drawn beside every street and building:" << strayOnes.str();
  }
}

// A ferry from Fiji to Samoa, (-18, 178.4) to (-13.8, -171.8) in 41 points,
// seen at zoom 13 from just west of the 180th meridian: the route is drawn
// from each point to the next the short way, across the meridian, a touch
// on it picks it on both sides, and the turn arrow of a manoeuvre just east
// of it crosses the meridian too.
TEST(WorldEdgeScene, ARouteAndItsTurnArrowCrossThe180thMeridianTheShortWay) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.SetHandler("/none/", [](const RecordedRequest&) { return ScriptedResponse::Status(404); });
  std::vector<std::array<double, 2>> points;
  for (int i = 0; i <= 40; ++i) points.push_back({-18.0 + 4.2 * i / 40, Wrapped(178.4 + 9.8 * i / 40)});
  const size_t turn = 7;  // at -179.885
  Scene scene(server, "/none", -16.0, 179.99, 13.0f);
  ASSERT_TRUE(scene.Complete());
  const RgbaImage ground = scene.Host().Read();

  Kx::Test::CommitRoute(*scene.Host().Sources()->GetGenericRouteProxy(), "ferry", points, turn);
  scene.Engine().Notify(scene.View(), IKxMapEngine::eEvent_ReloadRoutes);
  ASSERT_TRUE(scene.Complete());
  const RgbaImage route = scene.Host().Read();
  std::vector<Pixel> line;
  for (const auto& p : points) line.push_back(scene.Where(p[0], p[1]));
  const double meridian = scene.Where(-16.0, 180.0).x;
  EXPECT_TRUE(DrawnAlong(Changed(ground, route), line, 16, 4, meridian, route.width, route.height));
  // A touch on a point of the route picks it, on either side of the meridian.
  for (const size_t point : {turn - 1, turn}) {
    const Pixel at = line[point];
    ASSERT_TRUE(at.x > 0 && at.x < route.width && at.y > 0 && at.y < route.height) << "point " << point;
    const auto results = scene.Engine().GetNearest(scene.View(), unsigned(at.x), unsigned(at.y), 10);
    const auto picked = std::find_if(results.begin(), results.end(), [](const auto& result) {
      return dynamic_cast<const KxMapPickableRoute*>(result.m_pickable.get()) != nullptr;
    });
    ASSERT_NE(picked, results.end());
    EXPECT_LT(picked->m_distance, 4.0f) << "touching point " << point << " at (" << at.x << ", " << at.y << ")";
  }

  ASSERT_TRUE(scene.Engine().EnableTurnArrow(scene.View(), "ferry", 1));
  ASSERT_TRUE(scene.Complete());
  const RgbaImage arrow = scene.Host().Read();
  const std::vector<Pixel> band = Changed(route, arrow);
  ASSERT_FALSE(band.empty()) << "no turn arrow drawn";
  const Pixel manoeuvre = line[turn];
  size_t west = 0, east = 0, far = 0;
  for (const Pixel& p : band) {
    west += p.x < meridian - 2;
    east += p.x > meridian + 2;
    far += DistanceToLine(p, line) > 12 || std::hypot(p.x - manoeuvre.x, p.y - manoeuvre.y) > 60;
  }
  EXPECT_GT(west, 0u) << "the arrow reaches back across the meridian";
  EXPECT_GT(east, 0u);
  EXPECT_EQ(far, 0u) << "of " << band.size() << " arrow pixels, around (" << manoeuvre.x << ", " << manoeuvre.y
                     << ")";
}

// The vehicle at Fiji with its line to a destination at Samoa: the line
// runs east across the meridian to where the view puts the destination.
TEST(WorldEdgeScene, TheVehiclesLineToItsDestinationCrossesThe180thMeridianTheShortWay) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.SetHandler("/none/", [](const RecordedRequest&) { return ScriptedResponse::Status(404); });
  const auto picture = [&server](bool adi, Pixel* vehicle, Pixel* destination, double* meridian) {
    Scene scene(server, "/none", -16.0, 179.99, 13.0f,
                TopDown(std::string(R"("adi_latitude": -13.8, "adi_longitude": -171.8, "show_adi": )") +
                        (adi ? "true" : "false")));
    scene.Engine().SetVehiclePosition(-18.0, 178.4, 0.0f, 0);
    EXPECT_TRUE(scene.Complete());
    *vehicle = scene.Where(-18.0, 178.4);
    *destination = scene.Where(-13.8, -171.8);
    *meridian = scene.Where(-16.0, 180.0).x;
    return scene.Host().Read();
  };
  Pixel vehicle{}, destination{};
  double meridian = 0;
  const RgbaImage without = picture(false, &vehicle, &destination, &meridian);
  const RgbaImage with = picture(true, &vehicle, &destination, &meridian);
  EXPECT_TRUE(DrawnAlong(Changed(without, with), {vehicle, destination}, 8, 4, meridian, with.width, with.height));
}

// A breadcrumb trail driven from 179.996 E to 179.996 W (about 850 m) and
// seen at zoom 3: crumbs lie along the drive on both sides of the meridian.
TEST(WorldEdgeScene, TheBreadcrumbTrailCrossesThe180thMeridianTheShortWay) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.SetHandler("/none/", [](const RecordedRequest&) { return ScriptedResponse::Status(404); });
  const auto picture = [&server](bool record, std::vector<Pixel>* drive, double* meridian) {
    Scene scene(server, "/none", -16.0, 179.9999, 3.0f,
                TopDown(R"("show_adi": false)", std::string(R"(, "breadcrumb": {"record": )") +
                                                     (record ? "true}" : "false}")));
    drive->clear();
    for (int i = 0; i <= 80; ++i) {
      scene.Engine().SetVehiclePosition(-16.0, Wrapped(179.996 + 0.0001 * i), 90.0f, 0);
      scene.Host().Frame();
    }
    EXPECT_TRUE(scene.Complete());
    for (int i = 0; i <= 80; i += 10) drive->push_back(scene.Where(-16.0, Wrapped(179.996 + 0.0001 * i)));
    *meridian = scene.Where(-16.0, 180.0).x;
    return scene.Host().Read();
  };
  std::vector<Pixel> drive;
  double meridian = 0;
  const RgbaImage without = picture(false, &drive, &meridian);
  const RgbaImage with = picture(true, &drive, &meridian);
  const std::vector<Pixel> crumbs = Changed(without, with);
  size_t west = 0, east = 0, far = 0;
  for (const Pixel& p : crumbs) {
    west += p.x < meridian - 2;
    east += p.x > meridian + 2;
    far += DistanceToLine(p, drive) > 12;
  }
  EXPECT_GT(west, 0u);
  EXPECT_GT(east, 0u);
  EXPECT_EQ(far, 0u) << "of " << crumbs.size() << " crumb pixels";
}

// A host's shape, a line from (-16.005, 179.985) to (-15.995, -179.985), seen
// at zoom 3.9 from just west and from just east of the 180th meridian: it
// runs the short way across the meridian, beside the camera on both sides.
TEST(WorldEdgeScene, AHostsShapeCrossesThe180thMeridianTheShortWay) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.SetHandler("/none/", [](const RecordedRequest&) { return ScriptedResponse::Status(404); });
  const std::vector<Kx::Test::LatLonAltPoint> path = {{-16.005, 179.985, 0}, {-15.995, -179.985, 0}};
  for (const double lon : {179.9995, -179.9995}) {
    SCOPED_TRACE("looking at -16.0, " + std::to_string(lon));
    Scene scene(server, "/none", -16.0, lon, 3.9f);
    ASSERT_TRUE(scene.Complete());
    const RgbaImage ground = scene.Host().Read();
    const std::string json = Kx::Test::ShapeModelJson({Kx::Test::ShapeJson("1", path, R"("color": 16711680)")});
    const std::shared_ptr<Kx::openGLMap::Model> shape = Kx::openGLMap::modelFromJsonText(json);
    ASSERT_TRUE(shape);
    ASSERT_TRUE(scene.Engine().AddModelInstance(scene.View(), scene.Engine().AddModel(shape)));
    ASSERT_TRUE(scene.ShapeDelivered());
    const RgbaImage drawn = scene.Host().Read();
    const std::vector<Pixel> line = {scene.Where(path[0][0], path[0][1]), scene.Where(path[1][0], path[1][1])};
    EXPECT_TRUE(DrawnAlong(Changed(ground, drawn), line, 8, 4, scene.Where(-16.0, 180.0).x, drawn.width,
                           drawn.height));
  }
}

// A loopback imagery service while it lives: the metadata, and images of
// every level that repeat every 180 degrees of longitude (each a fill and a
// border of colours of its level, row and column within its half of the
// world, and a stripe near its west edge), so that a view centred on the
// 180th meridian shows what the view centred on Greenwich does.
class RepeatingImagery {
 public:
  explicit RepeatingImagery(Kx::Tools::TileServer& server) {
    std::string metadata = Kx::Tools::TownImageryMetadata();
    metadata.replace(metadata.find("PORT"), 4, std::to_string(server.Port()));
    server.SetHandler("/REST/v1/Imagery/Metadata/", [metadata](const RecordedRequest&) {
      ScriptedResponse response = ScriptedResponse::Ok(metadata);
      response.headers.emplace_back("Content-Type", "application/json");
      return response;
    });
    server.SetHandler("/tiles/a", [](const RecordedRequest& request) {
      const std::string quadkey = request.path.substr(8, request.path.find('.') - 8);
      int column = 0, row = 0, level = 0;
      if (KxBingTileSystem::QuadkeyToTileXY(quadkey, column, row, level) != 0 || level < 1)
        return ScriptedResponse::Status(404);
      const int half = 1 << (level - 1);
      const uint32_t mark = uint32_t(level * 7919 + row * 104729 + (column % half) * 1299709);
      const uint8_t fill[3] = {uint8_t(40 + mark % 176), uint8_t(40 + (mark >> 5) % 176),
                               uint8_t(40 + (mark >> 10) % 176)};
      Kx::Test::Bytes rows(256 * 256 * 3);
      for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
          const bool edge = x < 16 || y < 16 || x >= 240 || y >= 240 || (x >= 40 && x < 72);
          for (int c = 0; c < 3; ++c) rows[(y * 256 + x) * 3 + c] = edge ? uint8_t(255 - fill[c]) : fill[c];
        }
      }
      const Kx::Test::Bytes jpeg = Kx::Test::MakeJpeg(256, 256, 3, rows);
      ScriptedResponse response = ScriptedResponse::Ok(std::string(jpeg.begin(), jpeg.end()));
      response.headers.emplace_back("Content-Type", "image/jpeg");
      return response;
    });
    KxRasterServiceSettings::Set(Kx::Tools::TownImageryServices(server));
  }
  ~RepeatingImagery() { KxRasterServiceSettings::Reset(); }
  RepeatingImagery(const RepeatingImagery&) = delete;
  RepeatingImagery& operator=(const RepeatingImagery&) = delete;
};

// Zoomed out to the whole world, looking straight down on aerial imagery
// that repeats every 180 degrees: the views centred on the 180th meridian
// and at 170 W show imagery on every copy of the world, pixel for pixel as
// the views centred on Greenwich and at 10 E do.
TEST(WorldEdgeScene, ImageryIsDrawnOnEveryCopyOfTheWorld) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.SetHandler("/none/", [](const RecordedRequest&) { return ScriptedResponse::Status(404); });
  RepeatingImagery imagery(server);
  const auto picture = [&server](double lon) {
    Scene scene(server, "/none", 20.0, lon, 17.0f, TopDown(R"("show_adi": false, "show_aerial_photos": true)"),
                Kx::Tools::kTownImageryKey);
    const auto raster =
        std::dynamic_pointer_cast<KxGenericRasterTileProxy>(scene.Host().Sources()->GetRasterTileProxy());
    const auto aerial = raster ? std::dynamic_pointer_cast<KxBingTileProvider>(raster->GetTileProvider(
                                     KxMapRasterTileData::eProviderType_AerialPhotos))
                               : nullptr;
    EXPECT_TRUE(aerial && aerial->WaitReady(Kx::Test::TimeLimit(std::chrono::seconds(10))));
    EXPECT_TRUE(scene.Complete());
    return scene.Host().Read();
  };
  for (const auto& [lon, mirror] : {std::pair{180.0, 0.0}, {-170.0, 10.0}}) {
    SCOPED_TRACE("centred on " + std::to_string(lon));
    const RgbaImage across = picture(lon);
    const RgbaImage greenwich = picture(mirror);
    size_t ground = 0;
    for (uint32_t y = 0; y < across.height; ++y) {
      for (uint32_t x = 0; x < across.width; ++x) ground += Near(across.At(x, y), kGround);
    }
    EXPECT_LT(ground, size_t(across.width) * across.height / 2) << "mostly imagery";
    EXPECT_EQ(Changed(greenwich, across).size(), 0u) << "pixels differ from the view at " << mirror;
  }
}

// A loopback terrain service while it lives: heightmaps of every level that
// repeat every 180 degrees of longitude, each rising 6 m a sample from its
// west edge to its east edge (1000 m to 1186 m), so that the ground just
// west of a tile boundary stands higher than the ground just east of it.
class RepeatingTerrain {
 public:
  explicit RepeatingTerrain(Kx::Tools::TileServer& server) {
    server.SetHandler("/2.0/US/", [](const RecordedRequest& request) {
      unsigned level = 0, row = 0, column = 0;
      const size_t at = request.path.find("/terrain_stitched_");
      if (at == std::string::npos ||
          std::sscanf(request.path.c_str() + request.path.find('/', at + 1), "/%u/%u/%u.png", &level, &row,
                      &column) != 3 ||
          level < 1 || level > 20)
        return ScriptedResponse::Status(404);
      const unsigned twin = column % (1u << (level - 1));
      Kx::Test::PngImageSpec png;
      png.width = png.height = 32;
      png.colorType = 4;  // grey and alpha: the sample's high and low bytes
      for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
          const double metres = 1000.0 + 6.0 * x + 0.5 * (twin % 7);
          const auto sample = uint16_t(std::lround((metres + 80.0) / 4492.0 * 65536.0));
          png.rows.push_back(uint8_t(sample >> 8));
          png.rows.push_back(uint8_t(sample & 0xff));
        }
      }
      const Kx::Test::Bytes bytes = Kx::Test::MakePng(png);
      ScriptedResponse response = ScriptedResponse::Ok(std::string(bytes.begin(), bytes.end()));
      response.headers.emplace_back("Content-Type", "image/png");
      return response;
    });
  }
};

// The whole world on terrain that repeats every 180 degrees, straight down,
// following a vehicle parked on the 180th meridian (a fix at longitude 180),
// or looked at there and reached by a zoom's flight out from closer: the
// camera stands on the same ground as the camera following it parked on, or
// looking at, Greenwich, the ground east of the meridian, and draws the same
// picture.
TEST(WorldEdgeScene, TheCameraStandsOnTheSameGroundAtThe180thMeridianAsAtGreenwich) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.SetHandler("/none/", [](const RecordedRequest&) { return ScriptedResponse::Status(404); });
  RepeatingImagery imagery(server);
  RepeatingTerrain terrain(server);
  for (bool follow : {true, false}) {
    SCOPED_TRACE(follow ? "following a fix" : "a look-at and a zoom's flight");
    const auto scene = [&server, follow](double lon, float& height) {
      Scene scene(server, "/none", 20.0, lon, follow ? 14.0f : 12.0f,
                  TopDown(R"("show_adi": false, "show_terrain_aerial": true)"), Kx::Tools::kTownImageryKey);
      if (follow) {
        scene.Engine().SetVehiclePosition(20.0, lon, 0, 5);
        scene.Engine().SetInteractionMode(scene.View(), IKxMapEngine::eInteractionMode_FollowVehicle);
      } else {
        EXPECT_TRUE(scene.Complete());
        scene.Engine().SetTransitionTime(scene.View(), 2.0f);
        scene.Engine().SetZoomLevel(scene.View(), 16.5f);
      }
      EXPECT_TRUE(scene.Complete());
      IKxMapEngine::EngineState state;
      EXPECT_TRUE(scene.Engine().GetViewState(scene.View(), state));
      height = state.m_height;
      return scene.Host().Read();
    };
    float across = 0, greenwich = 0;
    const RgbaImage seam = scene(180.0, across);
    const RgbaImage twin = scene(0.0, greenwich);
    EXPECT_GT(greenwich, 500.0f);
    EXPECT_EQ(across, greenwich);
    EXPECT_EQ(Changed(twin, seam).size(), 0u);
  }
}

}  // namespace
