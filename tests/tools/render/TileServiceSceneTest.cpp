// Scenes over tile services as real deployments meet them: tiles the server
// does not have, an error page answered with 200 and later repaired, no
// traffic service, a view with nothing to label, and the render command on
// a folder of tiles served as files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "GenericProxy/KxCache.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "TownScene.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/LatLonHeight.h"
#include "map.vector.pb.h"
#include "support/ImageCompare.h"
#include "support/LogCapture.h"
#include "support/MapMessageWriter.h"
#include "support/TempDir.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace {

using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::ScriptedResponse;
namespace W = Kx::Test::MapMessageWriter;

const std::string kSource = VELMARA_SOURCE_DIR;
const std::string kPortalPage = "<html><body>Sign in to continue</body></html>";

std::string ReadFile(const std::string& path, bool* found) {
  std::ifstream in(path, std::ios::binary);
  *found = static_cast<bool>(in);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The town's vector tiles with holes: of the tiles the town has, the first
// one asked for answers a captive portal's sign-in page with 200 until it is
// repaired, the next two answer 404; the others are the town's files.
class TownWithHoles {
 public:
  ScriptedResponse Answer(const RecordedRequest& request) {
    bool found = false;
    const std::string bytes = ReadFile(Kx::Tools::TownFolder() + request.path, &found);
    if (!found) return ScriptedResponse::Status(404);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_portal.empty()) m_portal = request.path;
    if (request.path != m_portal && m_holes.size() < 2) m_holes.insert(request.path);
    if (m_holes.count(request.path)) return ScriptedResponse::Status(404);
    if (request.path == m_portal && !m_repaired) {
      ScriptedResponse page = ScriptedResponse::Ok(kPortalPage);
      page.headers = {{"Content-Type", "text/html"}};
      return page;
    }
    return ScriptedResponse::Ok(bytes);
  }
  void Repair() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_repaired = true;
  }
  std::string Portal() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_portal;
  }
  std::set<std::string> Holes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_holes;
  }

 private:
  mutable std::mutex m_mutex;
  std::string m_portal;
  std::set<std::string> m_holes;
  bool m_repaired = false;
};

// The cached tile that a vector URL path "/vector/<level>/<row>/<column>"
// names; null when none.
std::shared_ptr<KxMapTile> TileOf(const KxMapCanvas& canvas, const std::string& path) {
  for (const auto& entry : canvas.TileCache()->Tiles()) {
    const KxMapTileId& id = entry.second->GetTileId();
    const std::string named = "/vector/" + std::to_string(id.GetLevel()) + "/" + std::to_string(id.IndexY()) + "/" +
                              std::to_string(id.IndexX());
    if (named == path) return entry.second;
  }
  return nullptr;
}

KxMapTile::eState VectorState(const KxMapCanvas& canvas, const std::string& path) {
  const std::shared_ptr<KxMapTile> tile = TileOf(canvas, path);
  return tile ? tile->GetTileDataState(eTileDataType_Vector) : KxMapTile::eState_NotLoaded;
}

// Restores the tiles' first retry delay.
struct RetryDelay {
  explicit RetryDelay(int seconds) { KxMapTile::m_initRetryDelayTime = seconds; }
  ~RetryDelay() { KxMapTile::m_initRetryDelayTime = 5; }
};

// The town from straight above, served with holes and no traffic service:
// the scene completes with ground where the server has no tiles, which are
// asked for once however long the view stays; the error page fails its tile
// and is not kept, and once the server is repaired the tile shows.
TEST(TileServiceScene, HolesDrawGroundAndAnErrorPageFailsItsTileUntilTheServerIsRepaired) {
  // Straight down, a few tiles across; without the vehicle's line, which
  // would cross the holes.
  Kx::Test::TempDir dir;
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(dir.WriteFile("view.json", R"({
    "view": {"default_zoom": 2.0, "default_declination_upper_bound": -90.0,
             "defaults": {"show_sky": false, "show_adi": false}},
    "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})"));
  options.width = 320;
  options.height = 240;
  options.hostObjects = false;
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(options, error)) << error;
  // Straight above a corner of four tiles of level 15 near the centre: each
  // fills a quarter of the picture.
  Kx::Tools::TownManifest manifest;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &manifest, &error)) << error;
  const Kx::math::Point3<double> centre = Kx::math::latLonToGlobal(manifest.centre.lat, manifest.centre.lon, 0.0);
  const double size = Kx::math::grid::Size / double(1u << 15);
  const Kx::math::Point3<double> corner(std::floor(centre[0] / size) * size, std::floor(centre[1] / size) * size, 0);
  host.Engine().SetTransitionTime(host.View(), 0);
  host.Engine().LookAt(host.View(), Kx::math::globalToLat(corner), Kx::math::globalToLon(corner), 0);
  TownWithHoles town;
  host.Server()->SetHandler("/vector/", [&town](const RecordedRequest& request) { return town.Answer(request); });
  host.Sources()->SetTrafficURLProperties("", "");
  // Retried a second after the failure rather than five.
  const RetryDelay retry(1);
  Kx::Test::TopicLevelScope trafficInfo("traffic", Kx::Foundation::LogLevel_Info);
  Kx::Test::LogCapture log;
  const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();
  ASSERT_TRUE(canvas);

  // The portal's tile fails, and its page is not kept.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline &&
         (town.Portal().empty() || VectorState(*canvas, town.Portal()) != KxMapTile::eState_Failed)) {
    host.Frame();
  }
  const std::string portal = town.Portal();
  ASSERT_EQ(VectorState(*canvas, portal), KxMapTile::eState_Failed) << portal;
  EXPECT_EQ(host.Sources()->GetDefaultCache()->GetStatus(host.Server()->Url(portal)), eKxCacheDataStatus_NotInStore);
  EXPECT_EQ(host.Server()->Count("/traffic"), 0u) << "no traffic service, no traffic request";

  town.Repair();
  // The tile is asked again on its back-off; the picture is final without
  // it meanwhile once it has failed on a retry too, which slow frames may
  // see before the repair.
  const auto repaired = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (VectorState(*canvas, portal) != KxMapTile::eState_Loaded && std::chrono::steady_clock::now() < repaired) {
    host.Frame();
  }
  ASSERT_TRUE(host.LoadUntilComplete(std::chrono::seconds(30)));
  unsigned frames = 0;
  ASSERT_TRUE(host.SettleUntil(std::chrono::steady_clock::now() + std::chrono::seconds(30), frames))
      << host.Missing();
  EXPECT_EQ(VectorState(*canvas, portal), KxMapTile::eState_Loaded);
  EXPECT_TRUE(TileOf(*canvas, portal)->IsRenderable(eKxMapLoadedCriteria(3))) << "the repaired tile shows";
  EXPECT_GE(host.Server()->Count(portal), 2u);

  // Where the server has no tile the view shows ground.
  const std::set<std::string> holes = town.Holes();
  ASSERT_EQ(holes.size(), 2u);
  const RgbaImage image = host.Read();
  for (const std::string& hole : holes) {
    SCOPED_TRACE(hole);
    const std::shared_ptr<KxMapTile> tile = TileOf(*canvas, hole);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->GetTileDataState(eTileDataType_Vector), KxMapTile::eState_NotFound);
    // The middle of the part of the tile in the picture (the view looks
    // straight down, north up).
    const auto bounds = tile->GetTileId().GetBounds();
    const auto onScreen = [&host](const Kx::math::Point3<double>& p) {
      return host.Engine().WorldToViewport(
          host.View(), Kx::math::LatLonHeight(Kx::math::globalToLat(p), Kx::math::globalToLon(p), 0));
    };
    const auto a = onScreen(bounds.corner(0)), b = onScreen(bounds.corner(7));
    ASSERT_TRUE(a && b);
    const float left = std::max(0.0f, std::min((*a)[0], (*b)[0]));
    const float right = std::min(float(options.width), std::max((*a)[0], (*b)[0]));
    const float bottom = std::max(0.0f, std::min((*a)[1], (*b)[1]));
    const float top = std::min(float(options.height), std::max((*a)[1], (*b)[1]));
    EXPECT_GT(right - left, 100.0f);
    EXPECT_GT(top - bottom, 100.0f);
    const uint32_t x = uint32_t((left + right) / 2), y = options.height - 1 - uint32_t((bottom + top) / 2);
    EXPECT_TRUE(Kx::Test::RectHasColour(image, x - 2, y - 2, 5, 5, Kx::Test::kGround, 2));
  }

  // However long the view stays, what the server has not got is asked for
  // once.
  for (int frame = 0; frame < 1000; ++frame) host.Frame();
  for (const std::string& hole : holes) EXPECT_EQ(host.Server()->Count(hole), 1u) << hole;
  EXPECT_EQ(host.Server()->Count("/traffic"), 0u);
  EXPECT_EQ(log.Count("Traffic is off: no traffic service URL is set"), 1u);
}

// A tile whose only feature is a boundary line: nothing to label, and the
// scene completes all the same.
TEST(TileServiceScene, AViewWithTilesAndNoLabelsCompletes) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  const double lat = 47.6, lon = -122.3;
  server.SetHandler("/border/", [lat, lon](const RecordedRequest&) {
    com::koramex::proto::map::VectorMapTile tile;
    *tile.add_lf() = W::MakeLine(3, {{lat - 1.0, lon}, {lat + 1.0, lon}});
    return ScriptedResponse::Ok(W::Serialize(tile));
  });
  Kx::Tools::RenderOptions options;
  options.resources = kSource + "/resources";
  options.viewJson = kSource + "/tools/render/town-labels-view.json";
  options.width = 240;
  options.height = 160;
  options.vectorUrl = server.Url("/border");
  options.latitude = lat;
  options.longitude = lon;
  options.loadLimit = std::chrono::seconds(30);
  RgbaImage image;
  std::string error;
  Kx::Tools::RenderReport report;
  ASSERT_TRUE(Kx::Tools::RenderScene(options, image, error, &report)) << error;
  EXPECT_TRUE(report.settled) << report.missing;
  EXPECT_TRUE(report.sceneComplete);
  EXPECT_GT(report.tiles.loaded, 0u);
  EXPECT_EQ(report.tiles.failed, 0u);
  EXPECT_GE(report.requests, report.tiles.loaded);
  server.Stop();
}

// The render command on the town's folder served as plain files, named by
// --vector-url and --traffic-url, draws what --town draws without the host's
// objects (route, vehicle, badge and pin).
TEST(TileServiceScene, TheRenderCommandOnTheTownsTileFolderDrawsTheTown) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-view.json");
  options.width = 400;
  options.height = 240;
  options.hostObjects = false;
  RgbaImage expected;
  Kx::Tools::RenderReport townReport;
  ASSERT_TRUE(Kx::Tools::RenderScene(options, expected, error, &townReport)) << error;
  ASSERT_TRUE(townReport.settled) << townReport.missing;

  Kx::Tools::TileServer files;
  ASSERT_TRUE(files.Start());
  files.ServeFolder("/", Kx::Tools::TownFolder());
  files.ServeQueryFolder("/traffic", Kx::Tools::TownFolder() + "/" + town.trafficFolder, {"z", "y", "x"});
  Kx::Test::TempDir dir;
  const std::string out = dir / "town.png";
  char place[96];
  std::snprintf(place, sizeof place, " --lat %.12f --lon %.12f", town.centre.lat, town.centre.lon);
  const std::string command = std::string(VELMARA_BINARY_DIR) + "/tools/render/velmara_render --width 400" +
                              " --height 240 --view-json " + options.viewJson + " --vector-url " +
                              files.Url("/" + town.vectorFolder) + " --traffic-url " +
                              files.Url("/" + town.trafficFolder + "?") + place + " --out " + out + " > " +
                              (dir / "stdout.txt") + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  files.Stop();
  RgbaImage image;
  ASSERT_TRUE(Kx::Tools::ReadRgbaPng(out, image, &error)) << error;
  Kx::Test::ExpectImagesMatch(image, expected, "vector-url-town", 8, 0.01);

  // Its last line counts what it loaded and asked for.
  bool found = false;
  const std::string said = ReadFile(dir / "stdout.txt", &found);
  EXPECT_NE(said.find("tiles: "), std::string::npos) << said;
  EXPECT_NE(said.find(" not found, 0 failed; "), std::string::npos) << said;
  EXPECT_NE(said.find(" requests made\n"), std::string::npos) << said;
}

}  // namespace
