// Scenes over tile services as real deployments meet them: tiles the server
// does not have, an error page answered with 200 and later repaired, a
// failing tile, a slow server, and a view with nothing to label.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "GenericProxy/Cache/KxCache.h"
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
using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::ScriptedResponse;
namespace W = Kx::Test::MapMessageWriter;

const std::string kSource = Kx::Test::SourceFolder();
const std::string kPortalPage = "<html><body>Sign in to continue</body></html>";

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

// Frames until the tile the server picked (`path`, empty until it picks
// one) has failed, at most 30 s; its path, or empty when it never failed.
std::string FramesUntilFailed(Kx::Tools::SceneHost& host, const KxMapCanvas& canvas,
                              const std::function<std::string()>& path) {
  const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  while (std::chrono::steady_clock::now() < deadline &&
         (path().empty() || VectorState(canvas, path()) != KxMapTile::eState_Failed)) {
    host.Frame();
  }
  return VectorState(canvas, path()) == KxMapTile::eState_Failed ? path() : std::string();
}

// Restores the tiles' first retry delay.
struct RetryDelay {
  explicit RetryDelay(int seconds) { KxMapTile::m_initRetryDelayTime = seconds; }
  ~RetryDelay() { KxMapTile::m_initRetryDelayTime = 5; }
};

// The town straight from above, a few tiles across, without the vehicle's
// line: the view stands above a corner of four tiles of level 15 near the
// centre, and each fills a quarter of the picture.
Kx::Tools::RenderOptions AboveTheTown(const Kx::Test::TempDir& dir) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(dir.WriteFile("view.json", R"({
    "view": {"default_zoom": 2.0, "default_declination_upper_bound": -90.0,
             "defaults": {"show_sky": false, "show_adi": false}},
    "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})"));
  options.width = 320;
  options.height = 240;
  options.hostObjects = false;
  return options;
}

::testing::AssertionResult OpenAboveTheTown(Kx::Tools::SceneHost& host, const Kx::Tools::RenderOptions& options) {
  std::string error;
  if (!host.Open(options, error)) return ::testing::AssertionFailure() << error;
  Kx::Tools::TownManifest manifest;
  if (!Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &manifest, &error))
    return ::testing::AssertionFailure() << error;
  const Kx::math::Point3<double> centre = Kx::math::latLonToGlobal(manifest.centre.lat, manifest.centre.lon, 0.0);
  const double size = Kx::math::grid::Size / double(1u << 15);
  const Kx::math::Point3<double> corner(std::floor(centre[0] / size) * size, std::floor(centre[1] / size) * size, 0);
  host.Engine().SetTransitionTime(host.View(), 0);
  host.Engine().LookAt(host.View(), Kx::math::globalToLat(corner), Kx::math::globalToLon(corner), 0);
  return ::testing::AssertionSuccess();
}

// The town from straight above, served with holes and no traffic service:
// the scene completes with ground where the server has no tiles, which are
// asked for once however long the view stays; the error page fails its tile
// and is not kept, and once the server is repaired the tile shows.
TEST(TileServiceScene, HolesDrawGroundAndAnErrorPageFailsItsTileUntilTheServerIsRepaired) {
  Kx::Test::TempDir dir;
  const Kx::Tools::RenderOptions options = AboveTheTown(dir);
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(OpenAboveTheTown(host, options));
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
  const std::string portal = FramesUntilFailed(host, *canvas, [&town] { return town.Portal(); });
  ASSERT_EQ(VectorState(*canvas, portal), KxMapTile::eState_Failed) << town.Portal();
  EXPECT_EQ(host.Sources()->GetDefaultCache()->GetStatus(host.Server()->Url(portal)), eKxCacheDataStatus_NotInStore);
  EXPECT_EQ(host.Server()->Count("/traffic"), 0u) << "no traffic service, no traffic request";

  town.Repair();
  // The tile is asked again on its back-off; the picture is not final
  // before it has loaded.
  const auto repaired = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  while (VectorState(*canvas, portal) != KxMapTile::eState_Loaded && std::chrono::steady_clock::now() < repaired) {
    host.Frame();
  }
  ASSERT_TRUE(host.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(30))));
  unsigned frames = 0;
  ASSERT_TRUE(
      host.SettleUntil(std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30)), frames))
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

// The town's vector tiles, one of which (the first asked for) its server
// fails with 503 until it recovers; the seconds of the engine's steady clock
// at which that tile was asked for.
class TownWithAFailingTile {
 public:
  explicit TownWithAFailingTile(Kx::Test::FakeTime& clock) : m_clock(clock) {}
  ScriptedResponse Answer(const RecordedRequest& request) {
    bool found = false;
    const std::string bytes = ReadFile(Kx::Tools::TownFolder() + request.path, &found);
    if (!found) return ScriptedResponse::Status(404);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failing.empty()) m_failing = request.path;
    if (request.path != m_failing) return ScriptedResponse::Ok(bytes);
    m_asked.push_back(static_cast<long>(m_clock.steadyTimeInMs() / 1000));
    return m_recovered ? ScriptedResponse::Ok(bytes) : ScriptedResponse::Status(503);
  }
  void Recover() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recovered = true;
  }
  std::string Failing() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failing;
  }
  std::vector<long> Asked() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_asked;
  }

 private:
  Kx::Test::FakeTime& m_clock;
  mutable std::mutex m_mutex;
  std::string m_failing;
  std::vector<long> m_asked;
  bool m_recovered = false;
};

// Frames until the tile's vector data is neither wanted nor in flight; false
// after 30 s.
bool FramesUntilAnswered(Kx::Tools::SceneHost& host, const KxMapCanvas& canvas, const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  while (std::chrono::steady_clock::now() < deadline) {
    const KxMapTile::eState state = VectorState(canvas, path);
    if (state != KxMapTile::eState_NotLoaded && state != KxMapTile::eState_Pending) return true;
    host.Frame();
  }
  return false;
}

// A tile its server fails for two minutes of the engine's clock, stepped a
// second at a time with 20 frames each, while the view's timeout for tiles
// never drawn is 100 frames (every 5 s of the clock): it is asked for again
// only as its back-off allows, 5, 10, 15, ... s after each failure, and it
// shows on the first request after the server recovers.
TEST(TileServiceScene, AFailingTileWaitsOutItsBackOffAndShowsOnceTheServerRecovers) {
  EXPECT_IN_FRESH_PROCESS({
    Kx::Test::FakeTime& clock = Kx::Test::FakeTimeFactory::Install();
    clock.Set(0);
    Kx::Test::TempDir dir;
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(OpenAboveTheTown(host, AboveTheTown(dir)));
    TownWithAFailingTile town(clock);
    host.Server()->SetHandler("/vector/", [&town](const RecordedRequest& request) { return town.Answer(request); });
    host.Sources()->SetTrafficURLProperties("", "");
    const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();
    ASSERT_TRUE(canvas);
    const std::string path = FramesUntilFailed(host, *canvas, [&town] { return town.Failing(); });
    ASSERT_EQ(VectorState(*canvas, path), KxMapTile::eState_Failed) << town.Failing();
    canvas->Configuration()->SetParam<double>("view.cache.timeout", 100);

    for (long second = 1; second <= 120; ++second) {
      clock.Set(second * 1000);
      // A retry due now goes out and fails before the clock moves on.
      ASSERT_TRUE(FramesUntilAnswered(host, *canvas, path)) << second;
      ASSERT_EQ(VectorState(*canvas, path), KxMapTile::eState_Failed) << second;
      for (int frame = 0; frame < 20; ++frame) host.Frame();
    }
    const std::vector<long> asked = town.Asked();
    // Failures at 0, 6, 17, 33, 54, 80 and 111 s at most.
    ASSERT_GE(asked.size(), 3u) << "the tile is asked for again";
    EXPECT_LE(asked.size(), 7u) << ::testing::PrintToString(asked);
    for (size_t i = 1; i < asked.size(); ++i) EXPECT_GE(asked[i] - asked[i - 1], long(5 * i)) << "retry " << i;

    town.Recover();
    for (long second = 121; second < 300 && VectorState(*canvas, path) != KxMapTile::eState_Loaded; ++second) {
      clock.Set(second * 1000);
      ASSERT_TRUE(FramesUntilAnswered(host, *canvas, path)) << second;
    }
    EXPECT_EQ(town.Asked().size(), asked.size() + 1) << "the first request after the recovery loads the tile";
    ASSERT_TRUE(host.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(30))));
    EXPECT_TRUE(TileOf(*canvas, path)->IsRenderable(eKxMapLoadedCriteria(3))) << "the tile shows";
  });
}

// The town's vector tiles as files: 404 where the town has none.
ScriptedResponse TownFile(const RecordedRequest& request) {
  bool found = false;
  const std::string bytes = ReadFile(Kx::Tools::TownFolder() + request.path, &found);
  return found ? ScriptedResponse::Ok(bytes) : ScriptedResponse::Status(404);
}

// How often the server was asked for each vector tile.
std::map<std::string, size_t> VectorRequests(const Kx::Tools::TileServer& server) {
  std::map<std::string, size_t> asked;
  for (const RecordedRequest& request : server.Requests()) {
    if (request.path.rfind("/vector/", 0) == 0) ++asked[request.path];
  }
  return asked;
}

// The town's vector answers held back by `held`, traffic off, and the
// view's timeout for tiles never drawn set to `timeout` frames: a server
// slower than the view's patience. The view's canvas.
std::shared_ptr<KxMapCanvas> HoldEveryVectorAnswer(Kx::Tools::SceneHost& host, Kx::Test::HeldAnswers& held,
                                                   int timeout) {
  host.Server()->SetHandler("/vector/", held.Hold(TownFile));
  host.Sources()->SetTrafficURLProperties("", "");
  const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();
  if (canvas) canvas->Configuration()->SetParam<double>("view.cache.timeout", timeout);
  return canvas;
}

// The town from above on a server slower than the view's patience: it holds
// every vector answer back while the view runs well past its timeout for
// tiles never drawn (which asks such tiles afresh), then answers all but one
// tile, which it never answers. Asking afresh adds no request to the
// transfers in flight, so each tile is asked for once; the unanswered one
// holds one of the source's workers, not all of them, and every other tile
// loads. Once it is answered too the scene completes.
TEST(TileServiceScene, ASlowServerIsAskedOnceForEachTileAndAnUnansweredTileStarvesNoOther) {
  Kx::Test::TempDir dir;
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(OpenAboveTheTown(host, AboveTheTown(dir)));
  // Let go before the host stops the server.
  Kx::Test::HeldAnswers held;
  const int timeout = 20;
  const std::shared_ptr<KxMapCanvas> canvas = HoldEveryVectorAnswer(host, held, timeout);
  ASSERT_TRUE(canvas);
  // A duplicate request is a detail line.
  Kx::Test::TopicLevelScope detail("KxCachingNetworkResourceProxy", Kx::Foundation::LogLevel_Verbose);
  Kx::Test::LogCapture log;

  // Frames are the view's own clock: these run past its timeout three times.
  for (int frame = 0; frame < 3 * timeout + 5; ++frame) host.Frame();
  EXPECT_EQ(log.Count("): duplicate request"), 0u) << "asking afresh joins no transfer in flight";
  const std::map<std::string, size_t> first = VectorRequests(*host.Server());
  ASSERT_GT(first.size(), 1u);
  std::string unanswered;
  for (const auto& entry : first) {
    bool found = false;
    ReadFile(Kx::Tools::TownFolder() + entry.first, &found);
    if (found) unanswered = entry.first;
  }
  ASSERT_FALSE(unanswered.empty());
  held.ReleaseAllBut({unanswered});

  // The others load, however often the view asks afresh for the one left.
  const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  const auto othersSettled = [&canvas, &unanswered] {
    for (const auto& entry : canvas->TileCache()->Tiles()) {
      const KxMapTileId& id = entry.second->GetTileId();
      const std::string path = "/vector/" + std::to_string(id.GetLevel()) + "/" + std::to_string(id.IndexY()) + "/" +
                               std::to_string(id.IndexX());
      const KxMapTile::eState state = entry.second->GetTileDataState(eTileDataType_Vector);
      if (path != unanswered && state != KxMapTile::eState_Loaded && state != KxMapTile::eState_NotFound)
        return false;
    }
    return true;
  };
  while (!othersSettled()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << host.Missing();
    host.Frame();
  }
  EXPECT_EQ(VectorState(*canvas, unanswered), KxMapTile::eState_Pending);
  for (const auto& [path, times] : VectorRequests(*host.Server())) EXPECT_EQ(times, 1u) << path;

  held.ReleaseAllBut({});
  ASSERT_TRUE(host.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(30)))) << host.Missing();
  EXPECT_EQ(VectorState(*canvas, unanswered), KxMapTile::eState_Loaded);
  for (const auto& [path, times] : VectorRequests(*host.Server())) EXPECT_EQ(times, 1u) << path;
}

// How many captured log lines end with `ending`, their line break aside.
size_t CountEndings(const Kx::Test::LogCapture& log, const std::string& ending) {
  size_t count = 0;
  for (std::string text : log.Texts()) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    count += text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
  }
  return count;
}

// The town from above on a server that holds every vector answer back while
// the view runs past its timeout for tiles never drawn again and again, each
// time asking those tiles afresh. The requests their source still holds
// bring the answers: each tile's vector data is asked of its source once,
// and its answer completes one request, decoded once; then the scene
// completes.
TEST(TileServiceScene, AnAnswerHeldOverManyTimeoutsIsDecodedOnceForItsTile) {
  Kx::Test::TempDir dir;
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(OpenAboveTheTown(host, AboveTheTown(dir)));
  // Let go before the host stops the server.
  Kx::Test::HeldAnswers held;
  const int timeout = 20;
  const std::shared_ptr<KxMapCanvas> canvas = HoldEveryVectorAnswer(host, held, timeout);
  ASSERT_TRUE(canvas);
  // The vector requests sent to the source, one line each.
  Kx::Test::TopicLevelScope sent("KxVectorData", Kx::Foundation::LogLevel_Info);
  Kx::Test::LogCapture log;
  const KxMapStatistics before = KxMapStatistics::Instance()->Snapshot();

  for (int frame = 0; frame < 6 * timeout; ++frame) host.Frame();
  std::vector<std::string> tiles;
  for (const auto& entry : canvas->TileCache()->Tiles()) {
    std::ostringstream id;
    id << entry.second->GetTileId();
    tiles.push_back(id.str());
    ASSERT_EQ(entry.second->GetTileDataState(eTileDataType_Vector), KxMapTile::eState_Pending) << id.str();
  }
  ASSERT_GT(tiles.size(), 1u);
  for (const std::string& id : tiles) EXPECT_EQ(CountEndings(log, "requesting: " + id), 1u) << id;
  held.Release();

  ASSERT_TRUE(host.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(30)))) << host.Missing();
  for (const std::string& id : tiles) EXPECT_EQ(CountEndings(log, "requesting: " + id), 1u) << id;
  size_t loaded = 0;
  for (const auto& entry : canvas->TileCache()->Tiles()) {
    const KxMapTile::eState state = entry.second->GetTileDataState(eTileDataType_Vector);
    EXPECT_TRUE(state == KxMapTile::eState_Loaded || state == KxMapTile::eState_NotFound) << state;
    loaded += state == KxMapTile::eState_Loaded;
  }
  ASSERT_GT(loaded, 0u);
  // Each tile's one request completed, the answers it had decoded once each.
  const KxMapStatistics after = KxMapStatistics::Instance()->Snapshot();
  const auto answered = [&](eKxMapRequestResult result) {
    return after.DataResults(result) - before.DataResults(result);
  };
  EXPECT_EQ(answered(eKxMapRequestResult_Complete), int64_t(loaded));
  EXPECT_EQ(answered(eKxMapRequestResult_Complete) + answered(eKxMapRequestResult_NotFound) +
                answered(eKxMapRequestResult_Fail),
            int64_t(tiles.size()));
  for (const auto& [path, times] : VectorRequests(*host.Server())) EXPECT_EQ(times, 1u) << path;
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
  options.loadLimit = Kx::Test::TimeLimit(std::chrono::seconds(30));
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

}  // namespace
