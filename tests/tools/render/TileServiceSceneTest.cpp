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
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "GenericProxy/KxCache.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Overlays/KxMapStatistics.h"
#include "RenderEngine/Proxy/KxMapTrafficData.h"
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

using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::ScriptedResponse;
namespace W = Kx::Test::MapMessageWriter;

const std::string kSource = Kx::Test::SourceFolder();

// The town's default view without its landmarks: what the vector and
// traffic services alone draw, as the render command's --vector-url and
// --traffic-url give them.
std::string TownViewOfVectorAndTraffic() {
  static const Kx::Test::TempDir dir;
  std::ifstream view(kSource + "/tools/render/town-view.json");
  const std::string text((std::istreambuf_iterator<char>(view)), std::istreambuf_iterator<char>());
  static const std::string path = dir.WriteFile(
      "town-view.json", std::regex_replace(text, std::regex(R"("show_landmarks": true)"), R"("show_landmarks": false)"));
  return path;
}

// The town's centre, where its avenue has traffic, without the host's
// objects, on a small picture.
Kx::Tools::RenderOptions SmallTownCentre() {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(TownViewOfVectorAndTraffic());
  options.width = 400;
  options.height = 240;
  options.hostObjects = false;
  return options;
}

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

// The render command drawing the town's centre from the vector and traffic
// services `vectorUrl` and `trafficUrl` (quoted for the shell), compared
// with what the scene draws from the town's folder under `name`: what the
// command wrote.
std::string ExpectTheCommandDrawsTheTown(const Kx::Tools::TownManifest& town, const std::string& vectorUrl,
                                         const std::string& trafficUrl, const std::string& name) {
  const Kx::Tools::RenderOptions options = SmallTownCentre();
  RgbaImage expected;
  Kx::Tools::RenderReport townReport;
  std::string error;
  EXPECT_TRUE(Kx::Tools::RenderScene(options, expected, error, &townReport)) << error;
  EXPECT_TRUE(townReport.settled) << townReport.missing;

  Kx::Test::TempDir dir;
  const std::string out = dir / "town.png";
  char place[96];
  std::snprintf(place, sizeof place, " --lat %.12f --lon %.12f", town.centre.lat, town.centre.lon);
  const std::string command =
      Kx::Test::BuildFolder() + "/tools/render/velmara_render --width 400 --height 240 --view-json " +
      options.viewJson + " --vector-url '" + vectorUrl + "' --traffic-url '" + trafficUrl + "'" + place +
      " --time-limit " + std::to_string(Kx::Test::TimeLimit(std::chrono::seconds(30)).count()) + " --out " + out +
      " > " + (dir / "stdout.txt") + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  RgbaImage image;
  if (Kx::Tools::ReadRgbaPng(out, image, &error)) {
    Kx::Test::ExpectImagesMatch(image, expected, name, 8, 0.01);
  } else {
    ADD_FAILURE() << error;
  }
  bool found = false;
  return ReadFile(dir / "stdout.txt", &found);
}

// The render command on the town's folder served as plain files, named by
// --vector-url and --traffic-url, draws what --town draws without the host's
// objects (route, vehicle, badge and pin).
TEST(TileServiceScene, TheRenderCommandOnTheTownsTileFolderDrawsTheTown) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  Kx::Tools::TileServer files;
  ASSERT_TRUE(files.Start());
  files.ServeFolder("/", Kx::Tools::TownFolder());
  files.ServeQueryFolder("/traffic", Kx::Tools::TownFolder() + "/" + town.trafficFolder, {"z", "y", "x"});
  const std::string said = ExpectTheCommandDrawsTheTown(town, files.Url("/" + town.vectorFolder),
                                                        files.Url("/" + town.trafficFolder + "?"), "vector-url-town");
  files.Stop();

  // Its last line counts what it loaded and asked for.
  EXPECT_NE(said.find("tiles: "), std::string::npos) << said;
  EXPECT_NE(said.find(" not found, 0 failed; "), std::string::npos) << said;
  EXPECT_NE(said.find(" requests made, "), std::string::npos) << said;
  EXPECT_NE(said.find(" transfers to the server\n"), std::string::npos) << said;
}

// The render command on a tile service that takes its token in the query
// and refuses a request without it: the tile's path goes before the query,
// the town is drawn as from plain files, and the token shows on no line.
TEST(TileServiceScene, TheRenderCommandAsksAServiceThatTakesItsTokenInTheQuery) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  const std::string token = "Tok-3n_Secret";
  Kx::Tools::TileServer service;
  ASSERT_TRUE(service.Start());
  service.SetHandler("/" + town.vectorFolder + "/", [&token](const RecordedRequest& request) {
    if (request.query != "access_token=" + token) return ScriptedResponse::Status(401);
    bool found = false;
    const std::string bytes = ReadFile(Kx::Tools::TownFolder() + request.path, &found);
    return found ? ScriptedResponse::Ok(bytes) : ScriptedResponse::Status(404);
  });
  service.ServeQueryFolder("/traffic", Kx::Tools::TownFolder() + "/" + town.trafficFolder, {"z", "y", "x"});
  const std::string said = ExpectTheCommandDrawsTheTown(
      town, service.Url("/" + town.vectorFolder + "?access_token=" + token),
      service.Url("/traffic?access_token=" + token), "token-town");
  service.Stop();
  for (const RecordedRequest& request : service.Requests()) {
    EXPECT_NE(std::string::npos, request.query.find("access_token=" + token)) << request.target;
  }
  EXPECT_NE(said.find(" not found, 0 failed; "), std::string::npos) << said;
  EXPECT_EQ(said.find(token), std::string::npos) << said;
}

// A place of no town, where the tiles' rows and columns make two rows of
// two tiles in the view.
const char* const kNoTown = " --lat 47.6 --lon -122.3";

// The counts line's "N requests made, M transfers to the server".
struct NetworkCounts {
  unsigned long requests = 0;
  unsigned long transfers = 0;
};

std::optional<NetworkCounts> CountsOf(const std::string& out) {
  std::smatch counts;
  if (!std::regex_search(out, counts, std::regex(R"(; (\d+) requests made, (\d+) transfers to the server\n)")))
    return std::nullopt;
  return NetworkCounts{std::stoul(counts[1]), std::stoul(counts[2])};
}

// What a run of the render command did: its exit status, what it wrote
// and how long it took.
struct CommandRun {
  int status = -1;
  std::string out;
  std::string err;
  double seconds = 0;
};

// The render command drawing `vectorUrl` straight from above at a place
// (" --lat DEG --lon DEG" and any further arguments), 640 x 480, with the
// time limit given, and the environment variables ("NAME=value ...") for it
// alone.
CommandRun RunRenderCommand(const Kx::Test::TempDir& dir, const std::string& vectorUrl, const std::string& place,
                            int timeLimit, const std::string& environment = std::string()) {
  std::string error;
  const std::string command = environment + " " + Kx::Test::BuildFolder() +
                              "/tools/render/velmara_render --width 640 --height 480 --view-json " + kSource +
                              "/tools/render/town-labels-view.json --vector-url " + vectorUrl + place +
                              " --time-limit " + std::to_string(timeLimit) + " --out " + (dir / "map.png") + " > " +
                              (dir / "stdout.txt") + " 2> " + (dir / "stderr.txt");
  CommandRun run;
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(WIFEXITED(status)) << command;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  bool found = false;
  run.out = ReadFile(dir / "stdout.txt", &found);
  run.err = ReadFile(dir / "stderr.txt", &found);
  RgbaImage image;
  EXPECT_TRUE(Kx::Tools::ReadRgbaPng(dir / "map.png", image, &error)) << "the picture is written: " << error;
  return run;
}

// The town's vector tiles, its server answering 503 to the first `down`
// requests for each. Counted rather than timed, so that a command slow to
// start on a busy machine still meets the server down.
class TownDownAtFirst {
 public:
  explicit TownDownAtFirst(int down) : m_down(down) {}
  ScriptedResponse Answer(const RecordedRequest& request) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (++m_asked[request.path] <= m_down) return ScriptedResponse::Status(503);
    }
    bool found = false;
    const std::string bytes = ReadFile(Kx::Tools::TownFolder() + request.path, &found);
    return found ? ScriptedResponse::Ok(bytes) : ScriptedResponse::Status(404);
  }

 private:
  const int m_down;
  std::mutex m_mutex;
  std::map<std::string, int> m_asked;
};

// The render command on a server that is down for each tile's first two
// requests: the tiles fail, and fail again on their retry 5 s later; the
// command waits on, and the retry 10 s after that, the server back, loads
// them: it exits with 0, the picture drawn from every tile.
TEST(TileServiceScene, TheRenderCommandWaitsForTilesThatFailedUntilTheServerComesBack) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  TownDownAtFirst down(2);
  const std::string prefix = "/" + town.vectorFolder + "/";
  server.SetHandler(prefix, [&down](const RecordedRequest& request) { return down.Answer(request); });
  Kx::Test::TempDir dir;
  char place[96];
  std::snprintf(place, sizeof place, " --lat %.12f --lon %.12f", town.centre.lat, town.centre.lon);
  const CommandRun run = RunRenderCommand(dir, server.Url("/" + town.vectorFolder), place,
                                          static_cast<int>(Kx::Test::TimeLimit(std::chrono::seconds(60)).count()));
  const std::vector<Kx::Tools::RecordedRequest> requests = server.Requests();
  server.Stop();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_GE(run.seconds, 15.0) << "it waited for the server";
  EXPECT_NE(run.out.find(" not found, 0 failed; "), std::string::npos) << run.out;
  // Tiles asked for at once failed, failed on their retry and loaded.
  std::map<std::string, int> asked;
  for (const auto& request : requests) asked[request.path] += request.path.rfind(prefix, 0) == 0;
  int most = 0;
  for (const auto& entry : asked) most = std::max(most, entry.second);
  EXPECT_GE(most, 3);
}

// The render command on the town's tiles from a server that holds every
// answer back 6 s, as a phone on a poor link meets it: longer than the
// command's frames take to pass the view's timeout for tiles never drawn. It
// draws every tile, each fetched once, and its counts line says how many
// transfers went to the server.
TEST(TileServiceScene, TheRenderCommandFetchesEachTileOnceFromASlowServer) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.ServeFolder("/", Kx::Tools::TownFolder(), std::chrono::seconds(6));
  Kx::Test::TempDir dir;
  char place[96];
  std::snprintf(place, sizeof place, " --lat %.12f --lon %.12f", town.centre.lat, town.centre.lon);
  const CommandRun run = RunRenderCommand(dir, server.Url("/" + town.vectorFolder), place,
                                          static_cast<int>(Kx::Test::TimeLimit(std::chrono::seconds(120)).count()));
  std::map<std::string, size_t> asked;
  for (const RecordedRequest& request : server.Requests()) ++asked[request.path];
  server.Stop();
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(asked.empty());
  for (const auto& [path, times] : asked) EXPECT_EQ(times, 1u) << path;
  const std::optional<NetworkCounts> counts = CountsOf(run.out);
  ASSERT_TRUE(counts) << run.out;
  EXPECT_EQ(counts->transfers, asked.size()) << run.out;
  // A tile asked for again while its answer was held joined its transfer.
  EXPECT_GE(counts->requests, counts->transfers) << run.out;
}

// The render command on a server that holds every answer back until the
// command's time limit has ended it: each tile's request was made and its
// transfer went to the server, though none of them ended. The limit counts
// from the command's start, so it leaves a busy machine the engine's
// start-up and the first frames' requests.
TEST(TileServiceScene, TheRenderCommandCountsTheRequestsItMadeThoughNoTransferEnded) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  Kx::Test::HeldAnswers held;
  server.SetHandler("/held/", held.Hold([](const RecordedRequest&) { return ScriptedResponse::Status(404); }));
  Kx::Test::TempDir dir;
  const CommandRun run = RunRenderCommand(dir, server.Url("/held"), kNoTown,
                                          static_cast<int>(Kx::Test::TimeLimit(std::chrono::seconds(10)).count()));
  std::set<std::string> asked;
  for (const RecordedRequest& request : server.Requests()) asked.insert(request.path);
  held.Release();
  server.Stop();
  EXPECT_EQ(run.status, 3) << "not settled: " << run.err;
  ASSERT_FALSE(asked.empty());
  const std::optional<NetworkCounts> counts = CountsOf(run.out);
  ASSERT_TRUE(counts) << run.out;
  EXPECT_EQ(counts->transfers, asked.size()) << run.out;
  EXPECT_GE(counts->requests, asked.size()) << run.out;
}

// A run of the render command on `service` whose every tile failed for
// `reason`: it exits with 4, its counts line counts the failed tiles under
// that reason, and its log names a tile's URL, the reason and the HTTP
// library's own words.
void ExpectFailuresNamed(const CommandRun& run, const std::string& service, const std::string& reason) {
  EXPECT_EQ(run.status, 4) << run.err;
  std::smatch failed;
  ASSERT_TRUE(std::regex_search(run.out, failed, std::regex(" (\\d+) failed \\(vector " + reason + ": (\\d+)\\)")))
      << run.out;
  EXPECT_GT(std::stoul(failed[1]), 0u);
  EXPECT_EQ(failed[1], failed[2]) << run.out;
  std::istringstream lines(run.err);
  bool said = false;
  for (std::string line; std::getline(lines, line) && !said;) {
    const size_t url = line.find(service + "/");
    const size_t named = line.find(" (" + reason + ": ", url);
    const size_t words = named + reason.size() + 4;
    said = url != std::string::npos && named != std::string::npos && words < line.size() && line[words] != ')';
  }
  EXPECT_TRUE(said) << run.err;
}

// The render command on an https server whose certificate it does not
// trust: the failures are counted under that reason, and the log names each
// failed URL and why.
TEST(TileServiceScene, TheRenderCommandSaysATransferFailedForAnUntrustedCertificate) {
  Kx::Test::TempDir dir;
  const Kx::Test::TestCertificates certificates(dir.Path(), "self-signed");
  ASSERT_TRUE(certificates.IsValid()) << certificates.Error();
  Kx::Tools::TileServer::Options options;
  options.certificateFile = certificates.CertificateFile();
  options.privateKeyFile = certificates.PrivateKeyFile();
  Kx::Tools::TileServer server(options);
  ASSERT_TRUE(server.Start());
  server.SetHandler("/vector/", [](const RecordedRequest&) { return ScriptedResponse::Status(404); });
  const int limit = static_cast<int>(Kx::Test::TimeLimit(std::chrono::seconds(6)).count());
  const CommandRun run = RunRenderCommand(dir, server.Url("/vector"), kNoTown, limit);
  const size_t asked = server.Requests().size();
  server.Stop();
  EXPECT_EQ(asked, 0u) << "nothing is asked over a connection that could not be verified";
  ExpectFailuresNamed(run, server.Url("/vector"), "certificate not trusted");
}

// The render command behind an HTTP proxy (https_proxy) that will not open
// the tunnel to its https tile service: the counts line and the log name the
// proxy's refusal with its status, where the service gave none.
TEST(TileServiceScene, TheRenderCommandNamesAProxyThatRefusesTheTunnel) {
  Kx::Tools::RawResponseServer& proxy = Kx::Test::RawServer();
  ASSERT_NE(proxy.Port(), 0);
  proxy.SetResponse(Kx::Test::TunnelRefusal(407));
  Kx::Test::TempDir dir;
  const std::string service = "https://tiles.example.invalid/vector";
  const int limit = static_cast<int>(Kx::Test::TimeLimit(std::chrono::seconds(6)).count());
  const CommandRun run = RunRenderCommand(dir, service, kNoTown, limit,
                                          "https_proxy=127.0.0.1:" + std::to_string(proxy.Port()) + " no_proxy=");
  ExpectFailuresNamed(run, service, "proxy refused the tunnel: HTTP 407");
}

// The render command behind an HTTP proxy (http_proxy) that is down, its
// tile service up: the service hears nothing, the counts line names the
// proxy's refusal, and the log names the proxy's address without its user
// and password.
TEST(TileServiceScene, TheRenderCommandNamesAProxyThatIsDown) {
  const int proxyPort = Kx::Test::ClosedPort();
  ASSERT_NE(proxyPort, 0);
  const std::string proxy = "127.0.0.1:" + std::to_string(proxyPort);
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.SetHandler("/vector/", [](const RecordedRequest&) { return ScriptedResponse::Status(404); });
  Kx::Test::TempDir dir;
  const int limit = static_cast<int>(Kx::Test::TimeLimit(std::chrono::seconds(6)).count());
  const CommandRun run = RunRenderCommand(dir, server.Url("/vector"), kNoTown, limit,
                                          "http_proxy=http://navi:s3cret@" + proxy + " no_proxy= NO_PROXY=");
  const size_t asked = server.Requests().size();
  server.Stop();
  EXPECT_EQ(asked, 0u);
  ExpectFailuresNamed(run, server.Url("/vector"), "proxy connection refused");
  EXPECT_NE(run.err.find("(proxy connection refused: proxy http://" + proxy + ": "), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
}

// The render command on a service that refuses tiles (403), cannot serve
// them (503) or has none (404), by the sum of row and column (so that two
// rows of two tiles meet all three): it waits for the failed tiles until its
// time limit, writes the picture, exits with 4 naming the failures, and its
// counts line names them by status. On a service that refuses every tile it
// gives up once each was refused three times in a row, long before its
// limit, and says why.
TEST(TileServiceScene, TheRenderCommandWaitsForFailedTilesUntilItsLimitUnlessTheServerRefusesThem) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.SetHandler("/refusing/", [](const RecordedRequest& request) {
    const size_t columnAt = request.path.rfind('/');
    const size_t rowAt = request.path.rfind('/', columnAt - 1);
    const unsigned long sum = std::stoul(request.path.substr(columnAt + 1)) +
                              std::stoul(request.path.substr(rowAt + 1, columnAt - rowAt - 1));
    const int statuses[] = {403, 503, 404};
    return ScriptedResponse::Status(statuses[sum % 3]);
  });
  server.SetHandler("/forbidden/", [](const RecordedRequest&) { return ScriptedResponse::Status(403); });

  {
    SCOPED_TRACE("403, 503 and 404");
    Kx::Test::TempDir dir;
    const int limit = static_cast<int>(Kx::Test::TimeLimit(std::chrono::seconds(6)).count());
    const CommandRun run = RunRenderCommand(dir, server.Url("/refusing"), kNoTown, limit);
    EXPECT_EQ(run.status, 4);
    EXPECT_GE(run.seconds, limit) << "it waited until its limit";
    std::smatch counts;
    const std::regex line(R"(tiles: 0 loaded, (\d+) not found, (\d+) failed \(([^)]*)\); \d+ requests made)");
    ASSERT_TRUE(std::regex_search(run.out, counts, line)) << run.out;
    EXPECT_GT(std::stoul(counts[1]), 0u) << run.out;
    const unsigned long failed = std::stoul(counts[2]);
    EXPECT_GT(failed, 0u);
    const std::string byStatus = counts[3];
    unsigned long sum = 0;
    std::set<std::string> statuses;
    const std::regex entry(R"(HTTP (\d+): (\d+))");
    for (auto it = std::sregex_iterator(byStatus.begin(), byStatus.end(), entry); it != std::sregex_iterator();
         ++it) {
      statuses.insert((*it)[1]);
      sum += std::stoul((*it)[2]);
    }
    EXPECT_EQ(sum, failed) << run.out;
    EXPECT_EQ(statuses, (std::set<std::string>{"403", "503"})) << run.out;
    EXPECT_NE(run.err.find("velmara_render: tiles failed and did not load within " + std::to_string(limit) +
                           " s: " + std::to_string(failed) + " failed (vector HTTP 403"),
              std::string::npos)
        << run.err;
  }
  {
    SCOPED_TRACE("403 for every tile");
    Kx::Test::TempDir dir;
    const CommandRun run = RunRenderCommand(dir, server.Url("/forbidden"), kNoTown, 300);
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find("velmara_render: the server refused every failed tile three times in a row"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(" of 300: "), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(" failed (vector HTTP 403: "), std::string::npos) << run.out;
    // Refused at once, on the retry 5 s later and on the next 10 s after.
    std::map<std::string, int> asked;
    for (const auto& request : server.Requests()) {
      if (request.path.rfind("/forbidden/", 0) == 0) ++asked[request.path];
    }
    ASSERT_FALSE(asked.empty());
    for (const auto& [path, times] : asked) EXPECT_EQ(times, 3) << path;
  }
  server.Stop();
}

// Vector tiles answered at once, their traffic failing (500): the counts
// line counts each tile once, failed, and names the traffic failures.
TEST(TileServiceScene, TheRenderCommandCountsATileWhoseTrafficFailedOnceAndSaysWhy) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.SetHandler("/border/", [](const RecordedRequest&) {
    com::koramex::proto::map::VectorMapTile tile;
    *tile.add_lf() = W::MakeLine(3, {{46.6, -122.3}, {48.6, -122.3}});
    return ScriptedResponse::Ok(W::Serialize(tile));
  });
  server.SetHandler("/traffic", [](const RecordedRequest&) { return ScriptedResponse::Status(500); });
  Kx::Test::TempDir dir;
  const CommandRun run =
      RunRenderCommand(dir, server.Url("/border"), kNoTown + (" --traffic-url " + server.Url("/traffic?")),
                       static_cast<int>(Kx::Test::TimeLimit(std::chrono::seconds(6)).count()));
  server.Stop();
  EXPECT_EQ(run.status, 4) << run.err;
  std::smatch counts;
  const std::regex line(R"(tiles: 0 loaded, 0 not found, (\d+) failed \(traffic HTTP 500: (\d+)\); )");
  ASSERT_TRUE(std::regex_search(run.out, counts, line)) << run.out;
  EXPECT_GT(std::stoul(counts[1]), 0u);
  EXPECT_EQ(counts[1], counts[2]) << run.out;
}

}  // namespace
