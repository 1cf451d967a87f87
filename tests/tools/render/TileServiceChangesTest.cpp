// Tile services that change under a running map: addresses set later, a
// value switched, traffic the service no longer has, roads of a new data
// version, and traffic that failed on a tile later found missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Gpu/KxMapStatistics.h"
#include "RenderEngine/Proxy/KxMapTrafficData.h"
#include "TileServiceTown.h"
#include "TownScene.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/LatLonHeight.h"
#include "map.vector.pb.h"
#include "support/ClosedPort.h"
#include "support/FakeTime.h"
#include "support/FreshProcess.h"
#include "support/HeldAnswers.h"
#include "support/ImageCompare.h"
#include "support/LogCapture.h"
#include "support/MapMessageWriter.h"
#include "support/ProjectFolders.h"
#include "support/RawServer.h"
#include "support/RoadsByValue.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace {

using Kx::Test::ReadFile;
using Kx::Test::SmallTownCentre;
using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::ScriptedResponse;
namespace W = Kx::Test::MapMessageWriter;

const std::string kSource = Kx::Test::SourceFolder();

// Every tile the view draws has the answer of its traffic service, or of
// its absence.
bool TrafficAnswered(const KxMapCanvas& canvas) {
  for (const auto& entry : canvas.TileCache()->Tiles()) {
    const KxMapTile& tile = *entry.second;
    if (tile.GetTileDataState(eTileDataType_Vector) != KxMapTile::eState_Loaded) continue;
    const KxMapTile::eState traffic = tile.GetTileDataState(eTileDataType_Traffic);
    if (traffic != KxMapTile::eState_Loaded && traffic != KxMapTile::eState_NotFound) return false;
  }
  return true;
}

// Runs the frame that takes the host's new setting in, frames until `ready`
// holds, lets the tiles and the scene settle, and reads the picture.
::testing::AssertionResult SettleAfresh(Kx::Tools::SceneHost& host, const std::function<bool()>& ready,
                                        RgbaImage& image) {
  host.Frame();
  const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return ::testing::AssertionFailure() << host.Missing();
    host.Frame();
  }
  unsigned frames = 0;
  if (!host.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(30))) || !host.SettleUntil(deadline, frames))
    return ::testing::AssertionFailure() << "not settled: " << host.Missing();
  image = host.Read();
  return ::testing::AssertionSuccess();
}

// How many pixels differ by more than 8 in some channel.
size_t PixelsApart(const RgbaImage& a, const RgbaImage& b) {
  size_t apart = 0;
  for (uint32_t y = 0; y < a.height; ++y) {
    for (uint32_t x = 0; x < a.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        if (std::abs(a.At(x, y)[c] - b.At(x, y)[c]) > 8) {
          ++apart;
          break;
        }
      }
    }
  }
  return apart;
}

// The town from above, complete without a traffic service; the host sets
// one: the tiles already shown fetch their traffic and the scene completes
// again with the bands drawn, as when the service was there from the start.
// Cleared again, traffic settles as off. A new vector service address has
// every tile shown asked for there. From the moment the host sets an
// address the view's state says the scene is not complete.
TEST(TileServiceScene, ServiceAddressesSetLaterReachTheTilesAlreadyShown) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  Kx::Tools::RenderOptions options = SmallTownCentre();
  RgbaImage withTraffic;
  {
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(host.Open(options, error)) << error;
    const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(SettleAfresh(host, [&canvas] { return TrafficAnswered(*canvas); }, withTraffic));
  }

  Kx::Tools::SceneHost host;
  ASSERT_TRUE(host.Open(options, error)) << error;
  const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();
  ASSERT_TRUE(canvas);
  const std::string trafficPath = "/" + town.trafficFolder;
  const std::string trafficUrl = host.Server()->Url(trafficPath + "?");
  host.Sources()->SetTrafficURLProperties("", "");
  RgbaImage off;
  ASSERT_TRUE(SettleAfresh(host, [&canvas] { return TrafficAnswered(*canvas); }, off));
  ASSERT_EQ(host.Server()->Count(trafficPath), 0u);
  EXPECT_GT(PixelsApart(off, withTraffic), 200u) << "the view shows traffic bands";

  host.Sources()->SetTrafficURLProperties(trafficUrl, "");
  EXPECT_FALSE(Kx::Test::ViewComplete(host, host.View())) << "a traffic service set";
  RgbaImage on;
  ASSERT_TRUE(SettleAfresh(host, [&canvas] { return TrafficAnswered(*canvas); }, on));
  EXPECT_GT(host.Server()->Count(trafficPath), 0u);
  Kx::Test::ExpectImagesMatch(on, withTraffic, "traffic-set-later", 8, 0.002);

  host.Sources()->SetTrafficURLProperties("", "");
  EXPECT_FALSE(Kx::Test::ViewComplete(host, host.View())) << "the traffic service cleared";
  const size_t trafficAsked = host.Server()->Count(trafficPath);
  RgbaImage cleared;
  ASSERT_TRUE(SettleAfresh(host, [&canvas] { return TrafficAnswered(*canvas); }, cleared));
  EXPECT_EQ(host.Server()->Count(trafficPath), trafficAsked);
  Kx::Test::ExpectImagesMatch(cleared, off, "traffic-cleared", 8, 0.002);

  std::set<std::string> shown;
  for (const auto& entry : canvas->TileCache()->Tiles()) {
    const KxMapTileId& id = entry.second->GetTileId();
    if (entry.second->GetTileDataState(eTileDataType_Vector) != KxMapTile::eState_Loaded) continue;
    shown.insert("/moved/" + std::to_string(id.GetLevel()) + "/" + std::to_string(id.IndexY()) + "/" +
                 std::to_string(id.IndexX()));
  }
  ASSERT_FALSE(shown.empty());
  host.Server()->ServeFolder("/moved/", Kx::Tools::TownFolder() + "/" + town.vectorFolder);
  host.Sources()->SetVectorURLProperties(host.Server()->Url("/moved"), "");
  EXPECT_FALSE(Kx::Test::ViewComplete(host, host.View())) << "the vector service moved";
  const auto askedThere = [&host, &shown] {
    for (const std::string& path : shown) {
      if (host.Server()->Count(path) == 0) return false;
    }
    return true;
  };
  RgbaImage moved;
  ASSERT_TRUE(SettleAfresh(host, askedThere, moved));
  Kx::Test::ExpectImagesMatch(moved, off, "vector-moved", 8, 0.002);
}

// From straight above the middle of a tile of level 15 of the vector
// service at `url`, on a small picture.
Kx::Tools::RenderOptions AboveAService(const Kx::Test::TempDir& dir, const std::string& url) {
  Kx::Tools::RenderOptions options;
  options.resources = kSource + "/resources";
  options.viewJson = dir.WriteFile("above.json", R"({
    "view": {"default_zoom": 2.0, "default_declination_upper_bound": -90.0,
             "defaults": {"show_sky": false, "show_adi": false}}})");
  options.width = 320;
  options.height = 240;
  options.hostObjects = false;
  options.stillPicture = true;
  options.vectorUrl = url;
  const double side = Kx::math::grid::Size / double(1u << 15);
  const Kx::math::Point3<double> middle(5242.5 * side, 20480.5 * side, 0);
  options.latitude = Kx::math::globalToLat(middle);
  options.longitude = Kx::math::globalToLon(middle);
  options.loadLimit = Kx::Test::TimeLimit(std::chrono::seconds(30));
  return options;
}

// Opens the host on the service at `url`, asked with the host's parameters
// `parameters`, and loads the view until it is complete.
::testing::AssertionResult OpenAboveAService(Kx::Tools::SceneHost& host, const Kx::Test::TempDir& dir,
                                             const std::string& url, const std::string& parameters) {
  const Kx::Tools::RenderOptions options = AboveAService(dir, url);
  std::string error;
  if (!host.Open(options, error)) return ::testing::AssertionFailure() << error;
  host.Sources()->SetVectorURLProperties(url, parameters);
  host.Engine().SetTransitionTime(host.View(), 0);
  host.Engine().LookAt(host.View(), *options.latitude, *options.longitude, 0);
  if (!host.LoadUntilComplete(options.loadLimit)) return ::testing::AssertionFailure() << host.Missing();
  return ::testing::AssertionSuccess();
}

// The paths asked for under `prefix` with the query `query`.
std::set<std::string> AskedWith(const Kx::Tools::TileServer& server, const std::string& prefix,
                                 const std::string& query) {
  std::set<std::string> paths;
  for (const RecordedRequest& request : server.Requests()) {
    if (request.path.rfind(prefix, 0) == 0 && request.query == query) paths.insert(request.path);
  }
  return paths;
}

// A service that answers each tile for the value its request asks for:
// roads east-west for sw=en, north-south for sw=de. The host switches the
// value on the running map: every tile shown is asked for again with the
// new value, and the map draws the new value's roads, as a fresh engine
// draws them from another address (with a reference picture); the first
// value's tiles are not what the cache gives for the second.
TEST(TileServiceScene, AValueSwitchedOnTheRunningMapDrawsThatValuesRoads) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  for (const char* prefix : {"/v/", "/ew/", "/ns/"}) server.SetHandler(prefix, Kx::Test::RoadsByValue("sw", "en"));
  Kx::Test::TempDir dir;
  RgbaImage eastWest;
  RgbaImage northSouth;
  {
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(OpenAboveAService(host, dir, server.Url("/ew"), "sw=en"));
    eastWest = host.Read();
  }
  {
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(OpenAboveAService(host, dir, server.Url("/ns"), "sw=de"));
    northSouth = host.Read();
  }
  ASSERT_GT(PixelsApart(eastWest, northSouth), 2000u) << "the two values' roads";
  Kx::Test::ExpectMatchesReference(northSouth, "roads-north-south.png", 8, 0.005);

  Kx::Tools::SceneHost host;
  ASSERT_TRUE(OpenAboveAService(host, dir, server.Url("/v"), "sw=en"));
  Kx::Test::ExpectImagesMatch(host.Read(), eastWest, "value-first", 8, 0.002);
  const std::set<std::string> shown = AskedWith(server, "/v/", "sw=en");
  ASSERT_FALSE(shown.empty());
  host.Sources()->SetVectorURLProperties(server.Url("/v"), "sw=de");
  RgbaImage switched;
  ASSERT_TRUE(SettleAfresh(host, [&] { return AskedWith(server, "/v/", "sw=de") == shown; }, switched));
  Kx::Test::ExpectImagesMatch(switched, northSouth, "value-switched", 8, 0.002);
  server.Stop();
}

IKxMapEngine::EngineState ViewState(Kx::Tools::SceneHost& host) {
  IKxMapEngine::EngineState state;
  EXPECT_TRUE(host.Engine().GetViewState(host.View(), state));
  return state;
}

// How many traffic bands the tile draws, and the vertices of its traffic
// icons (incidents, speed icons, cameras, traps).
size_t TrafficBands(const KxMapTile& tile) {
  return tile.GetTrafficIBOMap().size() + tile.GetPatternedTrafficIBOMap().size();
}

size_t TrafficIconVertices(const KxMapTile& tile) {
  size_t vertices = 0;
  for (const auto& [layer, rd] : tile.GetAnnotationIconRenderData()) {
    if (KxMapTrafficData::IsIconLayer(layer) && rd && rd->GetVBO()) vertices += rd->GetVBO()->Count();
  }
  return vertices;
}

// A live traffic service's answer: asked for anew each time, never kept.
ScriptedResponse Live(ScriptedResponse answer) {
  answer.headers.emplace_back("Cache-Control", "no-cache");
  return answer;
}

// The town's traffic tile that a query "x=<x>&y=<y>&z=<level>" names, live.
ScriptedResponse LiveTownTraffic(const std::string& folder, const RecordedRequest& request) {
  static const std::regex tile("x=(\\d+)&y=(\\d+)&z=(\\d+)");
  std::smatch match;
  if (!std::regex_search(request.query, match, tile)) return ScriptedResponse::Status(404);
  bool found = false;
  const std::string bytes = ReadFile(folder + "/" + match.str(3) + "/" + match.str(2) + "/" + match.str(1), &found);
  return found ? Live(ScriptedResponse::Ok(bytes)) : ScriptedResponse::Status(404);
}

// The town's centre with its live traffic; the host has the traffic
// reloaded while the service no longer has the tiles' traffic (the jam is
// over, the area no longer covered). Answered 404 or 410, the tiles'
// traffic is not found and their bands go, as with an empty answer (200
// with no bytes) or 204: the picture is the town's without a traffic
// service, and the scene completes with no tile failed. Served again, the
// bands come back.
TEST(TileServiceScene, TrafficTheServiceNoLongerHasLeavesTheMap) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  const std::string trafficPath = "/" + town.trafficFolder;
  RgbaImage off;
  {
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(host.Open(SmallTownCentre(), error)) << error;
    host.Sources()->SetTrafficURLProperties("", "");
    const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(SettleAfresh(host, [&canvas] { return TrafficAnswered(*canvas); }, off));
  }

  Kx::Tools::SceneHost host;
  ASSERT_TRUE(host.Open(SmallTownCentre(), error)) << error;
  const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();
  ASSERT_TRUE(canvas);
  const std::string folder = Kx::Tools::TownFolder() + trafficPath;
  const auto serveTraffic = [&host, &trafficPath, &folder] {
    host.Server()->SetHandler(trafficPath, [folder](const RecordedRequest& r) { return LiveTownTraffic(folder, r); });
  };
  const auto reloaded = [&host, &canvas](RgbaImage& image) {
    host.Engine().Notify(host.View(), IKxMapEngine::eEvent_ReloadTraffic);
    return SettleAfresh(host, [&canvas] { return TrafficAnswered(*canvas); }, image);
  };
  serveTraffic();
  RgbaImage withTraffic;
  ASSERT_TRUE(reloaded(withTraffic));
  ASSERT_GT(PixelsApart(off, withTraffic), 200u) << "the view shows traffic bands";

  const struct {
    const char* name;
    ScriptedResponse answer;
    KxMapTile::eState state;
  } cases[] = {{"404", ScriptedResponse::Status(404), KxMapTile::eState_NotFound},
               {"410", ScriptedResponse::Status(410), KxMapTile::eState_NotFound},
               {"200-empty", ScriptedResponse::Ok(""), KxMapTile::eState_Loaded},
               {"204", ScriptedResponse::Status(204), KxMapTile::eState_Loaded}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.Server()->SetHandler(trafficPath, [answer = Live(c.answer)](const RecordedRequest&) { return answer; });
    const size_t asked = host.Server()->Count(trafficPath);
    RgbaImage dropped;
    ASSERT_TRUE(reloaded(dropped));
    ASSERT_GT(host.Server()->Count(trafficPath), asked);
    const IKxMapEngine::EngineState state = ViewState(host);
    EXPECT_TRUE(state.m_sceneComplete);
    EXPECT_EQ(state.m_failedTiles, 0);
    size_t shown = 0;
    for (const auto& entry : canvas->TileCache()->Tiles()) {
      const KxMapTile& tile = *entry.second;
      if (tile.GetTileDataState(eTileDataType_Vector) != KxMapTile::eState_Loaded) continue;
      ++shown;
      EXPECT_EQ(tile.GetTileDataState(eTileDataType_Traffic), c.state) << tile;
      EXPECT_EQ(tile.m_trafficFlowContent.load(), 1u) << tile;
      EXPECT_EQ(TrafficBands(tile), 0u) << tile;
    }
    EXPECT_GT(shown, 0u);
    Kx::Test::ExpectImagesMatch(dropped, off, std::string("traffic-dropped-") + c.name, 8, 0.002);

    serveTraffic();
    RgbaImage back;
    ASSERT_TRUE(reloaded(back));
    Kx::Test::ExpectImagesMatch(back, withTraffic, std::string("traffic-back-") + c.name, 8, 0.002);
  }
}

// The road data moves to a new version while the town is shown: the host
// names a vector address whose tiles carry another data version, and the
// traffic address names its data set. Every tile shown has its traffic
// asked again for the new version, and what that answer holds is drawn:
// the same flows give the same bands; a version the service has no traffic
// for leaves no band and no traffic icon of the old version.
TEST(TileServiceScene, RoadsOfANewDataVersionHaveTheirTrafficAskedForThatVersion) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  ASSERT_EQ(town.dataVersion, "town-1");
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(host.Open(SmallTownCentre(), error)) << error;
  const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();
  ASSERT_TRUE(canvas);
  Kx::Tools::TileServer& server = *host.Server();
  // The town's vector tiles, under /<version>/ with that data version.
  server.SetHandler("/roads/", [&town](const RecordedRequest& request) {
    const size_t slash = request.path.find('/', 7);
    bool found = false;
    const std::string bytes = ReadFile(Kx::Tools::TownFolder() + "/" + town.vectorFolder + request.path.substr(slash),
                                       &found);
    com::koramex::proto::map::VectorMapTile tile;
    if (!found || !tile.ParseFromString(bytes)) return ScriptedResponse::Status(404);
    tile.set_dataversion(request.path.substr(7, slash - 7));
    return ScriptedResponse::Ok(W::Serialize(tile));
  });
  // The town's traffic for the data sets town-1 and town-2; none for others.
  Kx::Test::TempDir dir;
  const std::string trafficPath = "/" + town.trafficFolder;
  for (const char* version : {"town-1", "town-2"})
    ASSERT_EQ(symlink((Kx::Tools::TownFolder() + trafficPath).c_str(), (dir / version).c_str()), 0);
  server.ServeQueryFolder(trafficPath, dir.Path(), {"dataset", "z", "y", "x"});
  host.Sources()->SetTrafficURLProperties(server.Url(trafficPath + "?dataset=any&"), "");

  RgbaImage withTraffic;
  ASSERT_TRUE(SettleAfresh(host, [&canvas] { return TrafficAnswered(*canvas); }, withTraffic));
  std::vector<std::shared_ptr<KxMapTile> > shown;
  for (const auto& entry : canvas->TileCache()->Tiles()) {
    if (entry.second->GetTileDataState(eTileDataType_Vector) == KxMapTile::eState_Loaded) shown.push_back(entry.second);
  }
  ASSERT_FALSE(shown.empty());
  // Every tile shown has the roads of `version` and its traffic's answer.
  const auto roadsOf = [&shown, &canvas](const std::string& version) {
    return [&shown, &canvas, version] {
      for (const auto& tile : shown) {
        if (tile->GetTileDataState(eTileDataType_Vector) != KxMapTile::eState_Loaded ||
            tile->GetVersion() != version)
          return false;
      }
      return TrafficAnswered(*canvas);
    };
  };
  // The traffic queries since the log was cleared, and those each tile
  // shown would make for `version`.
  const auto asked = [&server, &trafficPath] {
    std::set<std::string> queries;
    for (const RecordedRequest& request : server.Requests(trafficPath)) queries.insert(request.query);
    return queries;
  };
  const auto queriesFor = [&shown](const std::string& version) {
    std::set<std::string> queries;
    for (const auto& tile : shown) {
      const KxMapTileId& id = tile->GetTileId();
      queries.insert("dataset=" + version + "&x=" + std::to_string(id.IndexX()) + "&y=" + std::to_string(id.IndexY()) +
                     "&z=" + std::to_string(id.GetLevel()));
    }
    return queries;
  };
  ASSERT_EQ(asked(), queriesFor("town-1"));
  size_t bands = 0;
  for (const auto& tile : shown) bands += TrafficBands(*tile);
  ASSERT_GT(bands, 0u);

  server.ClearLog();
  host.Sources()->SetVectorURLProperties(server.Url("/roads/town-2"), "");
  RgbaImage moved;
  ASSERT_TRUE(SettleAfresh(host, roadsOf("town-2"), moved)) << "the traffic asked: " << asked().size();
  EXPECT_EQ(asked(), queriesFor("town-2"));
  Kx::Test::ExpectImagesMatch(moved, withTraffic, "traffic-new-version", 8, 0.002);
  size_t icons = 0;
  for (const auto& tile : shown) icons += TrafficIconVertices(*tile);
  EXPECT_GT(icons, 0u) << "the town's traffic has incidents";

  server.ClearLog();
  host.Sources()->SetVectorURLProperties(server.Url("/roads/town-3"), "");
  RgbaImage uncovered;
  ASSERT_TRUE(SettleAfresh(host, roadsOf("town-3"), uncovered));
  EXPECT_EQ(asked(), queriesFor("town-3"));
  for (const auto& tile : shown) {
    EXPECT_EQ(tile->GetTileDataState(eTileDataType_Traffic), KxMapTile::eState_NotFound) << *tile;
    EXPECT_EQ(TrafficBands(*tile), 0u) << *tile;
    EXPECT_EQ(TrafficIconVertices(*tile), 0u) << *tile;
  }
  EXPECT_GT(PixelsApart(uncovered, withTraffic), 200u) << "the bands are gone";
  EXPECT_EQ(ViewState(host).m_failedTiles, 0);
}

// The town's centre with its traffic service failing (500): the tiles
// count failed. The vector service then moves to an address that has no
// tiles: the tiles shown are asked for there and found missing, so their
// traffic is no longer wanted, and the scene completes with no tile
// counted failed; it is never complete while a tile counts failed.
TEST(TileServiceScene, TrafficThatFailedOnATileFoundMissingLaterCountsNoLonger) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(host.Open(SmallTownCentre(), error)) << error;
  host.Server()->SetHandler("/" + town.trafficFolder, [](const RecordedRequest&) {
    return ScriptedResponse::Status(500);
  });
  const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  while (ViewState(host).m_failedTiles == 0 && std::chrono::steady_clock::now() < deadline) host.Frame();
  ASSERT_GT(ViewState(host).m_failedTiles, 0) << host.Missing();

  host.Sources()->SetVectorURLProperties(host.Server()->Url("/gone"), "");
  IKxMapEngine::EngineState state = ViewState(host);
  while (!state.m_sceneComplete && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(30)) {
    host.Frame();
    state = ViewState(host);
    ASSERT_FALSE(state.m_sceneComplete && state.m_failedTiles > 0) << state.m_failedTiles << " tiles counted failed";
  }
  ASSERT_TRUE(state.m_sceneComplete) << host.Missing();
  EXPECT_EQ(state.m_failedTiles, 0);
  EXPECT_GT(host.Server()->Count("/" + town.trafficFolder), 0u);
}

}  // namespace
