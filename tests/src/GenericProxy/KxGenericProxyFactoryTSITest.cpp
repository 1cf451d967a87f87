#include "GenericProxy/KxGenericProxyFactoryTSI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/Decoders/KxGenericLandmarkProxy.h"
#include "GenericProxy/Fonts/KxFreeTypeGlyphProxy.h"
#include "GenericProxy/Network/KxGenericResourceProxy.h"
#include "GenericProxy/Prefetch/KxPrefetch.h"
#include "GenericProxy/Raster/KxBingTileProvider.h"
#include "GenericProxy/Raster/KxGenericRasterTileProxy.h"
#include "GenericProxy/Raster/KxRasterServiceSettings.h"
#include "GenericProxy/Routes/KxGenericRouteProxy.h"
#include "GenericProxy/Routes/KxNavSimulator.h"
#include "RenderEngine/Proxy/IKxMapTrafficProxy.h"
#include "RenderEngine/Proxy/IKxMapVectorDataProxy.h"
#include "foundation/DataPaths.h"
#include "src/GenericProxy/Raster/RecordingRasterRequest.h"
#include "src/GenericProxy/Raster/TownImageryScope.h"
#include "support/FreshProcess.h"
#include "support/HeldAnswers.h"
#include "support/LogCapture.h"
#include "support/RecordingRouteData.h"
#include "support/RecordingTrafficData.h"
#include "support/RecordingVectorData.h"
#include "support/RoadsByValue.h"
#include "support/TempDir.h"
#include "support/TileServerFixture.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownImagery.h"
#include "support/TownManifest.h"
#include "url/KxUrlStatistics.h"

using Kx::math::LatLonHeight;
using Kx::math::QuadCoord;
using Kx::Test::RecordingRouteData;
using Kx::Test::RecordingVectorData;
using Kx::Test::TempDir;

namespace {

constexpr uint32_t kBase = 256;

const std::string Translate(const std::string& name) { return "/resources/" + name; }

// A factory whose caches live in a fresh folder: the cache folder is the
// process's data cache path, fixed at its first use, so each test runs in a
// fresh process. Its raster services are the town's imagery and heightmaps
// on the loopback server, and it has the key they accept.
class KxGenericProxyFactoryTSITest : public Kx::Test::TileServerTest {
 protected:
  std::shared_ptr<KxGenericProxyFactoryTSI> MakeFactory() {
    Kx::Foundation::SimpleFileSystem::SetDataCachePath(m_caches.Path());
    m_imagery = std::make_unique<Kx::Test::TownImageryScope>(Server());
    return std::make_shared<KxGenericProxyFactoryTSI>(8, Kx::Tools::kTownImageryKey, &Translate);
  }
  // The requests the server had for paths under a prefix.
  static std::vector<std::string> Fetched(const std::string& prefix) {
    std::vector<std::string> paths;
    for (const auto& request : Server().Requests()) {
      if (request.path.compare(0, prefix.size(), prefix) == 0) paths.push_back(request.path);
    }
    return paths;
  }
  // How often the server was asked under `prefix` with `parameter` in the
  // query.
  static size_t AskedWith(const std::string& prefix, const std::string& parameter) {
    const std::regex holds("(^|[&;])" + parameter + "($|[&;])");
    size_t asked = 0;
    for (const auto& request : Server().Requests()) {
      asked += request.path.rfind(prefix, 0) == 0 && std::regex_search(request.query, holds);
    }
    return asked;
  }
  // Waits until `done` holds; false after 10 s.
  static bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(10));
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }
  // Waits until the default cache holds the URL; false after 10 s.
  static bool WaitUntilCached(KxCache& cache, const std::string& url) {
    return WaitUntil([&] { return cache.GetStatus(url) == eKxCacheDataStatus_InStore; });
  }

  TempDir m_caches;
  std::unique_ptr<Kx::Test::TownImageryScope> m_imagery;
};

}  // namespace

TEST_F(KxGenericProxyFactoryTSITest, HandsOutTheRouteChainAndNoAnnotations) {
  EXPECT_IN_FRESH_PROCESS({
    const auto factory = MakeFactory();
    EXPECT_EQ(factory->GetAnnotationProxy(), nullptr);
    ASSERT_NE(factory->GetNavSimulator(), nullptr);
    EXPECT_EQ(factory->GetRouteProxy(), factory->GetNavSimulator());
    EXPECT_NE(factory->GetRouteProxy(), std::static_pointer_cast<IKxMapRouteProxy>(factory->GetGenericRouteProxy()));
    EXPECT_EQ(factory->GetResourceProxy(), factory->GetGenericResourceProxy());
    EXPECT_NE(factory->GetTrafficProxy(), nullptr);
    EXPECT_NE(factory->GetVectorDataProxy(), nullptr);
    EXPECT_NE(factory->GetPrefetch(), nullptr);
    EXPECT_EQ(factory->GetGenericLandmarkProxy()->GetResourceProxy(), factory->GetResourceProxy());
    EXPECT_EQ(factory->GetDefaultCache(), KxCache::Shared("cache.db"));

    // Routes the host commits to the store reach the engine through the
    // chain, answered on the store's worker.
    factory->GetGenericRouteProxy()->NewRoute("r", "default", Kx::Test::DefaultArrowParams());
    factory->GetGenericRouteProxy()->SetRequestResult(eKxMapRequestResult_Complete);
    auto request = std::make_shared<RecordingRouteData>();
    factory->GetRouteProxy()->RequestRoute(request);
    ASSERT_TRUE(request->Wait());
    EXPECT_EQ(request->calls, (std::vector<std::string>{"NewRoute r default", "Result 1"}));
    EXPECT_EQ(factory->GetPrefetch()->QuotedRouteNames(), " \"r\"");
    EXPECT_TRUE(factory->GetNavSimulator()->Start("r", 0));
  });
}

TEST_F(KxGenericProxyFactoryTSITest, ConcurrentFirstCallsShareOneGlyphAndOneLandmarkProxy) {
  EXPECT_IN_FRESH_PROCESS({
    const auto factory = MakeFactory();
    constexpr int kThreads = 8;
    std::vector<std::shared_ptr<IKxMapGlyphProxy>> glyphs(kThreads);
    std::vector<std::shared_ptr<IKxMapLandmarkProxy>> landmarks(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        // All threads make their first calls together.
        ++ready;
        while (ready < kThreads) std::this_thread::yield();
        glyphs[i] = factory->GetGlyphProxy();
        landmarks[i] = i % 2 ? factory->GetLandmarkProxy() : factory->GetGenericLandmarkProxy();
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) {
      ASSERT_NE(glyphs[i], nullptr);
      EXPECT_EQ(glyphs[i], glyphs[0]);
      ASSERT_NE(landmarks[i], nullptr);
      EXPECT_EQ(landmarks[i], landmarks[0]);
    }
    EXPECT_NE(std::dynamic_pointer_cast<KxFreeTypeGlyphProxy>(glyphs[0]), nullptr);
    EXPECT_EQ(factory->GetGlyphProxy(), glyphs[0]);
  });
}

TEST_F(KxGenericProxyFactoryTSITest, CachesHaveTheirCapacitiesInTheCacheFolder) {
  EXPECT_IN_FRESH_PROCESS({
    const auto factory = MakeFactory();
    struct Case {
      std::shared_ptr<KxCache> cache;
      const char* file;
      uint64_t bytes;
    } cases[] = {
        {factory->GetDefaultCache(), "cache.db", 64u << 20},
        {factory->GetCityScapeCache(), "cityscape.db", 64u << 20},
        {factory->GetRasterCache(), "raster.db", 8u << 20},
        {factory->GetHeightmapCache(), "heightmap.db", 4u << 20},
    };
    for (const Case& c : cases) {
      ASSERT_NE(c.cache, nullptr) << c.file;
      EXPECT_TRUE(c.cache->IsOpen()) << c.file;
      EXPECT_EQ(c.cache->GetFullPath(), m_caches / c.file);
      EXPECT_EQ(c.cache->GetCapacityBytes(), c.bytes) << c.file;
      EXPECT_EQ(c.cache->GetCapacityObjects(), 65536u) << c.file;
    }
  });
}

TEST_F(KxGenericProxyFactoryTSITest, VectorUrlPropertiesSetTheBaseAndThePostParameter) {
  EXPECT_IN_FRESH_PROCESS({
    const auto factory = MakeFactory();
    const LatLonHeight point(43.51, -31.27, 0);
    const QuadCoord tile(point.Longitude(), point.Latitude(), 3);
    const std::string path = "/3/" + std::to_string(tile.span - tile.y - 1) + "/" + std::to_string(tile.x);
    factory->SetVectorURLProperties(Url("/a"), "key=1");
    factory->GetPrefetch()->PrefetchArea(kBase, point, 1.0, 3);
    ASSERT_TRUE(Server().WaitForRequests("/a" + path, 1));
    EXPECT_EQ(Server().Requests("/a" + path).front().query, "key=1");

    factory->SetVectorURLProperties(Url("/b"), "");
    factory->GetPrefetch()->PrefetchArea(kBase, point, 1.0, 3);
    ASSERT_TRUE(Server().WaitForRequests("/b" + path, 1));
    EXPECT_EQ(Server().Requests("/b" + path).front().target, "/b" + path);

    factory->SetVectorDataBaseURL(Url("/c"));
    factory->GetPrefetch()->PrefetchArea(kBase, point, 1.0, 3);
    ASSERT_TRUE(Server().WaitForRequests("/c" + path, 1));

    // Traffic tiles are prefetched too, once they have a service.
    factory->SetTrafficURLProperties(Url("/t?k=1&"), "");
    factory->GetPrefetch()->PrefetchArea(kBase, point, 1.0, 3);
    ASSERT_TRUE(Server().WaitForRequests("/t", 1));
    EXPECT_EQ(Server().Requests("/t").front().query,
              "k=1&x=" + std::to_string(tile.x) + "&y=" + std::to_string(tile.span - tile.y - 1) + "&z=3");
  });
}

// Bases with a query of their own: the tile's path goes before it, the
// tile's parameters and the post parameter join it. The post parameter's
// values, whatever their names, show on no log line and in no record.
TEST_F(KxGenericProxyFactoryTSITest, BasesWithAQueryKeepItAndNoLineShowsTheSecrets) {
  EXPECT_IN_FRESH_PROCESS({
    const auto factory = MakeFactory();
    Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Verbose);
    Kx::Test::LogCapture log;
    factory->SetVectorURLProperties(Url("/v?x=1"), "key=SECRET1");
    factory->SetTrafficURLProperties(Url("/t?dataset=none&"), "session=SECRET2");
    const KxMapTileId id(QuadCoord(2u, 5u, 3u), kBase);
    const auto vector = std::make_shared<RecordingVectorData>(id);
    factory->GetVectorDataProxy()->RequestTile(vector);
    const auto traffic = std::make_shared<Kx::Test::RecordingTrafficData>(id);
    factory->GetTrafficProxy()->RequestTile(traffic);
    ASSERT_TRUE(vector->Wait());
    ASSERT_TRUE(traffic->Wait());
    Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Warning);

    ASSERT_EQ(1u, Server().Requests("/v/3/2/2").size());
    EXPECT_EQ("x=1&key=SECRET1", Server().Requests("/v/3/2/2").front().query);
    ASSERT_EQ(1u, Server().Requests("/t").size());
    EXPECT_EQ("dataset=none&x=2&y=2&z=3&session=SECRET2", Server().Requests("/t").front().query);
    // The base's own query is the host's too.
    EXPECT_TRUE(log.Contains("Built URL: " + Url("/v/3/2/2?x=***&key=***")));
    for (const std::string& line : log.Texts()) EXPECT_EQ(std::string::npos, line.find("SECRET")) << line;
    const std::vector<KxUrlStatistics::TxRecord> records = KxUrlStatistics::GetInstance()->RequestBuffer();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const KxUrlStatistics::TxRecord& record) {
      return record.url.find("&session=***") != std::string::npos;
    }));
    for (const auto& record : records) EXPECT_EQ(std::string::npos, record.url.find("SECRET")) << record.url;
  });
}

// No password or key of a service's address reaches a cache file, while the
// engine runs and after it has gone, and a host that changes its keys keeps
// its tiles; one with another password has tiles of its own.
TEST_F(KxGenericProxyFactoryTSITest, NoSecretOfAnAddressReachesACacheFile) {
  EXPECT_IN_FRESH_PROCESS({
    const auto ok = [](const Kx::Tools::RecordedRequest&) { return Kx::Tools::ScriptedResponse::Ok("tile"); };
    Server().SetHandler("/v/", ok);
    Server().SetHandler("/t", ok);
    const std::string at = "127.0.0.1:" + std::to_string(Server().Port());
    Kx::Foundation::SimpleFileSystem::SetDataCachePath(m_caches.Path());
    m_imagery = std::make_unique<Kx::Test::TownImageryScope>(Server());
    KxRasterServiceSettings::Values services = KxRasterServiceSettings::Get();
    services.terrainHost = "http://tuser:SECRETH1@" + at + "/?apikey=SECRETH2";
    KxRasterServiceSettings::Set(services);
    auto factory = std::make_shared<KxGenericProxyFactoryTSI>(8, Kx::Tools::kTownImageryKey, &Translate);

    const auto vectorUrl = [&](const std::string& password, const std::string& key, const std::string& path) {
      return "http://vuser:" + password + "@" + at + "/v" + path + "?access_token=" + key + "&key=" + key;
    };
    const auto trafficUrl = [&](const std::string& secret, const QuadCoord& tile) {
      return Url("/t?token=" + secret + "&x=" + std::to_string(tile.x) +
                 "&y=" + std::to_string(tile.span - tile.y - 1) + "&z=3");
    };
    factory->SetVectorURLProperties("http://vuser:SECRETV@" + at + "/v?access_token=SECRETV", "key=SECRETV");
    factory->SetTrafficURLProperties(Url("/t?token=SECRETT"), "");
    const LatLonHeight point(43.51, -31.27, 0);
    const QuadCoord tile(point.Longitude(), point.Latitude(), 3);
    const std::string path = "/3/" + std::to_string(tile.span - tile.y - 1) + "/" + std::to_string(tile.x);
    factory->GetPrefetch()->PrefetchArea(kBase, point, 1.0, 3);
    ASSERT_TRUE(WaitUntilCached(*factory->GetDefaultCache(), vectorUrl("SECRETV", "SECRETV", path)));
    ASSERT_TRUE(WaitUntilCached(*factory->GetDefaultCache(), trafficUrl("SECRETT", tile)));
    auto heights = std::make_shared<Kx::Test::RecordingRasterRequest>(Kx::Test::TownImageryScope::CentreTile(14),
                                                                      KxMapRasterTileData::eProviderType_Heightmap);
    factory->GetRasterTileProxy()->RequestTile(heights, 0);
    ASSERT_EQ(heights->WaitResults(1), std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete});
    const std::string heightmap = heights->Images().front().url;
    ASSERT_NE(heightmap.find("SECRETH2"), std::string::npos) << heightmap;
    ASSERT_EQ(factory->GetHeightmapCache()->GetStatus(heightmap), eKxCacheDataStatus_InStore);

    EXPECT_EQ(m_caches.FilesHolding("SECRET"), std::vector<std::string>()) << "while the caches are open";
    // New keys, the same tiles.
    EXPECT_EQ(factory->GetDefaultCache()->GetStatus(vectorUrl("SECRETV", "NEWKEY", path)), eKxCacheDataStatus_InStore);
    EXPECT_EQ(factory->GetDefaultCache()->GetStatus(vectorUrl("NEWPASSWORD", "SECRETV", path)),
              eKxCacheDataStatus_NotInStore);
    EXPECT_EQ(factory->GetDefaultCache()->GetStatus(trafficUrl("NEWKEY", tile)), eKxCacheDataStatus_InStore);
    factory.reset();
    EXPECT_EQ(m_caches.FilesHolding("SECRET"), std::vector<std::string>()) << "once the caches have closed";
  });
}

// Every parameter of an address's own query is the host's, whatever its
// name, as those of the parameter string beside it are: its value shows on
// no line and in no record, and names no cache entry.
TEST_F(KxGenericProxyFactoryTSITest, TheParametersOfAnAddressesOwnQueryShowNowhere) {
  EXPECT_IN_FRESH_PROCESS({
    const auto ok = [](const Kx::Tools::RecordedRequest&) { return Kx::Tools::ScriptedResponse::Ok("tile"); };
    Server().SetHandler("/v/", ok);
    Server().SetHandler("/t", ok);
    const auto factory = MakeFactory();
    Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Verbose);
    Kx::Test::LogCapture log;
    factory->SetVectorURLProperties(Url("/v?lang=en&pwd=SECRET1&app_code=SECRET2&ak=SECRET3"), "");
    factory->SetTrafficURLProperties(Url("/t?pass=SECRET4"), "");
    const LatLonHeight point(43.51, -31.27, 0);
    const QuadCoord tile(point.Longitude(), point.Latitude(), 3);
    const std::string path = "/v/3/" + std::to_string(tile.span - tile.y - 1) + "/" + std::to_string(tile.x);
    factory->GetPrefetch()->PrefetchArea(kBase, point, 1.0, 3);
    ASSERT_TRUE(WaitUntilCached(*factory->GetDefaultCache(),
                                Url(path + "?lang=en&pwd=SECRET1&app_code=SECRET2&ak=SECRET3")));
    ASSERT_TRUE(WaitUntilCached(*factory->GetDefaultCache(),
                                Url("/t?pass=SECRET4&x=" + std::to_string(tile.x) + "&y=" +
                                    std::to_string(tile.span - tile.y - 1) + "&z=3")));
    const auto vector = std::make_shared<RecordingVectorData>(KxMapTileId(QuadCoord(2u, 5u, 3u), kBase));
    factory->GetVectorDataProxy()->RequestTile(vector);
    ASSERT_TRUE(vector->Wait());
    Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Warning);

    EXPECT_EQ("lang=en&pwd=SECRET1&app_code=SECRET2&ak=SECRET3", Server().Requests(path).front().query);
    EXPECT_TRUE(log.Contains("Built URL: " + Url(path + "?lang=***&pwd=***&app_code=***&ak=***")));
    for (const std::string& line : log.Texts()) EXPECT_EQ(std::string::npos, line.find("SECRET")) << line;
    const std::vector<KxUrlStatistics::TxRecord> records = KxUrlStatistics::GetInstance()->RequestBuffer();
    EXPECT_GE(records.size(), 3u);
    for (const auto& record : records) EXPECT_EQ(std::string::npos, record.url.find("SECRET")) << record.url;
    EXPECT_EQ(m_caches.FilesHolding("SECRET"), std::vector<std::string>());
  });
}

// The road of a tile of a RoadsByValue service as the vector source
// decodes it: "east-west", "north-south", or why it has none.
std::string RoadOf(IKxMapVectorDataProxy& source, const KxMapTileId& id) {
  const auto request = std::make_shared<RecordingVectorData>(id);
  source.RequestTile(request);
  if (request->Wait() != eKxMapRequestResult_Complete) return "not complete";
  if (request->edges.size() != 1 || request->edges.front().points.size() < 2) return "no road";
  const auto& points = request->edges.front().points;
  return std::abs(points.front().Latitude() - points.back().Latitude()) < 1e-9 ? "east-west" : "north-south";
}

// A service that answers each tile for the value its request asks for (a
// language, a style): a value switched on the same address has the tile
// asked for again with it, and its own roads, however the host gives the
// value (beside the address, or in the address's own query); the first
// value's tile stays in the cache beside it.
TEST_F(KxGenericProxyFactoryTSITest, AValueSwitchedOnTheSameAddressHasTilesOfItsOwn) {
  EXPECT_IN_FRESH_PROCESS({
    const auto factory = MakeFactory();
    const KxMapTileId id(QuadCoord(2u, 5u, 3u), kBase);
    Server().SetHandler("/p/", Kx::Test::RoadsByValue("lang", "en"));
    Server().SetHandler("/q/", Kx::Test::RoadsByValue("style", "day"));
    const struct {
      const char* prefix;
      const char* first;
      const char* second;
      std::function<void(const std::string&)> set;
    } rows[] = {
        {"/p/", "lang=en", "lang=de", [&](const std::string& value) {
           factory->SetVectorURLProperties(Url("/p"), value);
         }},
        {"/q/", "style=day", "style=night", [&](const std::string& value) {
           factory->SetVectorURLProperties(Url("/q?" + value), "");
         }},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.second);
      row.set(row.first);
      EXPECT_EQ(RoadOf(*factory->GetVectorDataProxy(), id), "east-west");
      row.set(row.second);
      EXPECT_EQ(RoadOf(*factory->GetVectorDataProxy(), id), "north-south");
      EXPECT_EQ(AskedWith(row.prefix, row.second), 1u);
      row.set(row.first);
      EXPECT_EQ(RoadOf(*factory->GetVectorDataProxy(), id), "east-west");
      EXPECT_EQ(AskedWith(row.prefix, row.first), 1u) << "the first value's tile is cached";
    }
  });
}

// Two engines of one process share the cache folder, each with its own
// value: each draws its own roads, whichever asked first. An area
// prefetched under one value does not stand for the map under another.
TEST_F(KxGenericProxyFactoryTSITest, EnginesAndPrefetchesOfOtherValuesHaveTilesOfTheirOwn) {
  EXPECT_IN_FRESH_PROCESS({
    Server().SetHandler("/v/", Kx::Test::RoadsByValue("hl", "en"));
    Server().SetHandler("/f/", Kx::Test::RoadsByValue("pf", "en"));
    const auto english = MakeFactory();
    const auto german = std::make_shared<KxGenericProxyFactoryTSI>(8, Kx::Tools::kTownImageryKey, &Translate);
    ASSERT_EQ(english->GetDefaultCache(), german->GetDefaultCache());
    english->SetVectorURLProperties(Url("/v"), "hl=en");
    german->SetVectorURLProperties(Url("/v"), "hl=de");
    const KxMapTileId id(QuadCoord(2u, 5u, 3u), kBase);
    EXPECT_EQ(RoadOf(*english->GetVectorDataProxy(), id), "east-west");
    EXPECT_EQ(RoadOf(*german->GetVectorDataProxy(), id), "north-south");
    EXPECT_EQ(RoadOf(*english->GetVectorDataProxy(), id), "east-west");
    EXPECT_EQ(AskedWith("/v/", "hl=en"), 1u);
    EXPECT_EQ(AskedWith("/v/", "hl=de"), 1u);

    const LatLonHeight point(43.51, -31.27, 0);
    const QuadCoord tile(point.Longitude(), point.Latitude(), 3);
    const std::string path = "/f/3/" + std::to_string(tile.span - tile.y - 1) + "/" + std::to_string(tile.x);
    english->SetVectorURLProperties(Url("/f"), "pf=en");
    english->GetPrefetch()->PrefetchArea(kBase, point, 1.0, 3);
    ASSERT_TRUE(WaitUntilCached(*english->GetDefaultCache(), Url(path + "?pf=en")));
    english->SetVectorURLProperties(Url("/f"), "pf=de");
    EXPECT_EQ(RoadOf(*english->GetVectorDataProxy(), KxMapTileId(tile, kBase)), "north-south");
    EXPECT_EQ(AskedWith("/f/", "pf=de"), 1u);
  });
}

// The host switches a service between two settings, each a base with a
// query of its own (carrying its key), while tiles are requested: every
// request that goes out pairs a base with its own query.
TEST_F(KxGenericProxyFactoryTSITest, AServiceAddressChangesInOneStep) {
  EXPECT_IN_FRESH_PROCESS({
    constexpr unsigned kTiles = 1500;
    KxUrlStatistics::GetInstance()->SetRequestBufferSize(4 * kTiles);
    const auto factory = MakeFactory();
    const auto nothing = [](const Kx::Tools::RecordedRequest&) { return Kx::Tools::ScriptedResponse::Status(404); };
    for (const char* prefix : {"/a/", "/b/"}) Server().SetHandler(prefix, nothing);
    const auto set = [&factory](bool a) {
      factory->SetVectorURLProperties(Url(a ? "/a" : "/b"), a ? "key=a" : "key=b");
      factory->SetTrafficURLProperties(Url(a ? "/ta?" : "/tb?"), a ? "token=a" : "token=b");
    };
    set(true);
    std::atomic<bool> done{false};
    std::thread host([&] {
      for (bool a = false; !done; a = !a) set(a);
    });
    std::vector<std::shared_ptr<RecordingVectorData>> vector;
    std::vector<std::shared_ptr<Kx::Test::RecordingTrafficData>> traffic;
    for (unsigned i = 0; i < kTiles; ++i) {
      const KxMapTileId id(QuadCoord(i, 7u, 12u), kBase);
      vector.push_back(std::make_shared<RecordingVectorData>(id));
      factory->GetVectorDataProxy()->RequestTile(vector.back());
      traffic.push_back(std::make_shared<Kx::Test::RecordingTrafficData>(id));
      factory->GetTrafficProxy()->RequestTile(traffic.back());
    }
    done = true;
    host.join();
    for (unsigned i = 0; i < kTiles; ++i) {
      ASSERT_TRUE(vector[i]->Wait()) << i;
      ASSERT_TRUE(traffic[i]->Wait()) << i;
    }

    std::map<std::string, unsigned> asked;
    for (const Kx::Tools::RecordedRequest& request : Server().Requests()) {
      const std::string base = request.path.substr(0, request.path.find('/', 1));
      if (base == "/a" || base == "/b") {
        EXPECT_EQ(request.query, "key=" + base.substr(1)) << request.target;
      } else if (base == "/ta" || base == "/tb") {
        EXPECT_EQ(request.query.substr(request.query.rfind('&')), "&token=" + base.substr(2)) << request.target;
      } else {
        continue;  // the imagery metadata
      }
      ++asked[base];
    }
    EXPECT_EQ(asked["/a"] + asked["/b"], kTiles);
    EXPECT_EQ(asked["/ta"] + asked["/tb"], kTiles);
    for (const char* base : {"/a", "/b", "/ta", "/tb"}) EXPECT_GT(asked[base], 0u) << base;
  });
}

TEST_F(KxGenericProxyFactoryTSITest, AVectorSourceOutlivesItsFactory) {
  EXPECT_IN_FRESH_PROCESS({
    Kx::Tools::TownManifest town;
    ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town));
    Server().ServeFolder("/vector/", Kx::Tools::TownFolder() + "/vector");
    std::shared_ptr<IKxMapVectorDataProxy> source;
    {
      const auto factory = MakeFactory();
      factory->SetVectorURLProperties(Url("/vector"), "");
      source = factory->GetVectorDataProxy();
    }
    const Kx::Tools::TownTile& tile = town.tiles.front();
    auto request = std::make_shared<RecordingVectorData>(KxMapTileId(QuadCoord(tile.x, tile.y, tile.level), kBase));
    source->RequestTile(request);
    EXPECT_EQ(request->Wait(), eKxMapRequestResult_Complete);
    EXPECT_FALSE(request->edges.empty());
  });
}

TEST_F(KxGenericProxyFactoryTSITest, APrefetchAlongTheTownRouteFillsTheCache) {
  EXPECT_IN_FRESH_PROCESS({
    Kx::Tools::TownManifest town;
    ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town));
    Server().ServeFolder("/vector/", Kx::Tools::TownFolder() + "/vector");
    const auto factory = MakeFactory();
    factory->SetVectorURLProperties(Url("/vector"), "");
    const auto store = factory->GetGenericRouteProxy();
    store->NewRoute("town", "default", Kx::Test::DefaultArrowParams());
    store->NewSegment();
    store->NewEdge();
    for (const auto& p : town.route) store->AddPoint(p.lat, p.lon, 0);
    store->SetRequestResult(eKxMapRequestResult_Complete);
    auto request = std::make_shared<RecordingRouteData>();
    factory->GetRouteProxy()->RequestRoute(request);
    ASSERT_TRUE(request->Wait());

    constexpr uint32_t kLevel = 15;
    std::vector<std::string> lines;
    {
      Kx::Test::TopicLevelScope level("KxPrefetch", Kx::Foundation::LogLevel_Info);
      Kx::Test::LogCapture log;
      factory->GetPrefetch()->PrefetchRoute(kBase, "town", 50.0, kLevel, 0, 0, 1e12);
      lines = log.Texts();
    }
    // The tiles the walk named, each fetched into the cache.
    std::set<std::string> named;
    const std::regex tileId("prefetching tile: TILE256:([0-9]+):([0-9]+):([0-9]+)");
    for (const std::string& line : lines) {
      std::smatch m;
      if (!std::regex_search(line, m, tileId)) continue;
      const KxMapTileId id(std::stoul(m[1]), std::stoul(m[2]), std::stoul(m[3]), kBase);
      named.insert("/vector/" + std::to_string(id.GetLevel()) + "/" + std::to_string(id.IndexY()) + "/" +
                   std::to_string(id.IndexX()));
    }
    ASSERT_GE(named.size(), 2u);
    std::set<std::string> town15;
    for (const auto& tile : town.tiles) {
      if (tile.level == kLevel) town15.insert("/" + tile.path);
    }
    for (const std::string& path : named) {
      EXPECT_EQ(town15.count(path), 1u) << path;
      EXPECT_TRUE(WaitUntilCached(*factory->GetDefaultCache(), Url(path))) << path;
    }
    const std::vector<std::string> fetched = Fetched("/vector/");
    EXPECT_EQ(std::set<std::string>(fetched.begin(), fetched.end()), named);

    // The tiles now come from the cache.
    const size_t before = Fetched("/vector/").size();
    for (const std::string& path : named) {
      const auto tile = std::find_if(town.tiles.begin(), town.tiles.end(),
                                     [&](const Kx::Tools::TownTile& t) { return "/" + t.path == path; });
      ASSERT_NE(tile, town.tiles.end());
      auto request =
          std::make_shared<RecordingVectorData>(KxMapTileId(QuadCoord(tile->x, tile->y, tile->level), kBase));
      factory->GetVectorDataProxy()->RequestTile(request);
      EXPECT_EQ(request->Wait(), eKxMapRequestResult_Complete) << path;
    }
    EXPECT_EQ(Fetched("/vector/").size(), before);
  });
}

// A prefetch of more tiles than the download cache holds asks the server
// for none of them and says so; one within it asks for its tiles.
TEST_F(KxGenericProxyFactoryTSITest, APrefetchOverTheCachesCapacityAsksTheServerNothing) {
  EXPECT_IN_FRESH_PROCESS({
    Server().SetHandler("/vector/", [](const Kx::Tools::RecordedRequest&) {
      return Kx::Tools::ScriptedResponse::Ok("tile");
    });
    const auto factory = MakeFactory();
    factory->SetVectorURLProperties(Url("/vector"), "");
    factory->GetDefaultCache()->SetCapacityObjects(20);
    const LatLonHeight paris(48.85, 2.35, 0);
    {
      Kx::Test::TopicLevelScope level("KxPrefetch", Kx::Foundation::LogLevel_Error);
      Kx::Test::LogCapture log;
      factory->GetPrefetch()->PrefetchArea(kBase, paris, 3000.0, 15);
      EXPECT_EQ(log.Count("entries of 2 kinds of data, more than the 20 the download cache holds; nothing prefetched"),
                1u);
    }
    // A radius within its tile: that tile alone, after anything asked before.
    factory->GetPrefetch()->PrefetchArea(kBase, paris, 1.0, 15);
    const KxMapTileId id(QuadCoord(paris.Longitude(), paris.Latitude(), 15), kBase);
    const std::string path =
        "/vector/15/" + std::to_string(id.IndexY()) + "/" + std::to_string(id.IndexX());
    ASSERT_TRUE(Server().WaitForRequests(path, 1));
    EXPECT_TRUE(WaitUntilCached(*factory->GetDefaultCache(), Url(path)));
    EXPECT_EQ(Fetched("/vector/"), std::vector<std::string>{path});
  });
}

// The point and radius of a prefetch of three rows of three tiles of
// `level` around Paris.
std::pair<LatLonHeight, double> ThreeByThree(uint32_t level) {
  const QuadCoord q(2.35, 48.85, level);
  const LatLonHeight middle((q.latitudeBottom() + q.latitudeTop()) / 2, (q.longitudeLeft() + q.longitudeRight()) / 2, 0);
  const double width = Kx::math::sphericalDistance(LatLonHeight(middle.Latitude(), q.longitudeLeft(), 0),
                                                   LatLonHeight(middle.Latitude(), q.longitudeRight(), 0)) *
                       6371010.0;
  return {middle, 1.5 * width};
}

// A prefetch of vector and traffic tiles stores two entries a tile: one the
// download cache cannot hold asks the server nothing, one it can hold keeps
// every tile, so the same call again asks nothing.
TEST_F(KxGenericProxyFactoryTSITest, APrefetchCountsEachKindOfDataAndKeepsWhatItFetched) {
  EXPECT_IN_FRESH_PROCESS({
    for (const char* path : {"/vector/", "/traffic"}) {
      Server().SetHandler(path, [](const Kx::Tools::RecordedRequest&) {
        return Kx::Tools::ScriptedResponse::Ok("tile");
      });
    }
    const auto factory = MakeFactory();
    factory->SetVectorURLProperties(Url("/vector"), "");
    factory->SetTrafficURLProperties(Url("/traffic"), "");
    const auto [middle, radius] = ThreeByThree(15);
    factory->GetDefaultCache()->SetCapacityObjects(9);
    {
      Kx::Test::TopicLevelScope level("KxPrefetch", Kx::Foundation::LogLevel_Error);
      Kx::Test::LogCapture log;
      factory->GetPrefetch()->PrefetchArea(kBase, middle, radius, 15);
      EXPECT_EQ(log.Count("PrefetchArea: 9 tiles of level 15, 18 entries of 2 kinds of data, more than the 9 the "
                          "download cache holds; nothing prefetched"),
                1u);
    }
    EXPECT_TRUE(Fetched("/vector/").empty());
    EXPECT_EQ(Server().Count("/traffic"), 0u);

    factory->GetDefaultCache()->SetCapacityObjects(18);
    factory->GetPrefetch()->PrefetchArea(kBase, middle, radius, 15);
    const auto tiles = [] { return Server().Requests("/traffic").size() + Fetched("/vector/").size(); };
    ASSERT_TRUE(WaitUntil([&] { return tiles() >= 18; }));
    EXPECT_EQ(Fetched("/vector/").size(), 9u);
    for (const auto& request : Server().Requests()) {
      if (request.path != "/traffic" && request.path.rfind("/vector/", 0) != 0) continue;
      EXPECT_TRUE(WaitUntilCached(*factory->GetDefaultCache(), Url(request.target))) << request.target;
    }
    factory->GetPrefetch()->PrefetchArea(kBase, middle, radius, 15);
    EXPECT_EQ(tiles(), 18u);
  });
}

// Tiles of 1 KiB into a cache of 4 KiB: the first call stops once its
// answers fill the cache, says how much it kept and evicts none of it; a
// second call, the tiles' size now known, is refused before it asks. The
// server holds its answers back, so that the test knows which tiles were
// asked for: the pool's four workers ask for four tiles, whose answers fill
// the cache, then for four more; the first of those stops the call, which
// withdraws the ninth tile, still queued, and keeps none of the others.
TEST_F(KxGenericProxyFactoryTSITest, APrefetchStopsOnceItsTilesFillTheCacheAndEvictsNoneOfThem) {
  EXPECT_IN_FRESH_PROCESS({
    Kx::Test::HeldAnswers held;
    Server().SetHandler("/vector/", held.Hold([](const Kx::Tools::RecordedRequest&) {
      return Kx::Tools::ScriptedResponse::Ok(std::string(1024, 'v'));
    }));
    const auto factory = MakeFactory();
    factory->SetVectorURLProperties(Url("/vector"), "");
    factory->GetDefaultCache()->SetCapacityBytes(4096);
    const auto [middle, radius] = ThreeByThree(15);
    std::set<std::string> tiles;
    const QuadCoord centre(middle.Longitude(), middle.Latitude(), 15);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const KxMapTileId id(centre.getNeighbor(dy, dx), kBase);
        tiles.insert("/vector/15/" + std::to_string(id.IndexY()) + "/" + std::to_string(id.IndexX()));
      }
    }
    const auto asked = [] {
      const std::vector<std::string> paths = Fetched("/vector/");
      return std::set<std::string>(paths.begin(), paths.end());
    };
    const auto without = [](std::set<std::string> from, const std::set<std::string>& those) {
      for (const std::string& path : those) from.erase(path);
      return from;
    };
    Kx::Test::TopicLevelScope cacheLevel("KxCache", Kx::Foundation::LogLevel_Info);
    Kx::Test::TopicLevelScope prefetchLevel("KxPrefetch", Kx::Foundation::LogLevel_Error);
    Kx::Test::LogCapture log;
    factory->GetPrefetch()->PrefetchArea(kBase, middle, radius, 15);

    ASSERT_TRUE(WaitUntil([&] { return held.Waiting() == 4; }));
    const std::set<std::string> first = asked();
    held.ReleaseAllBut(without(tiles, first));
    ASSERT_TRUE(WaitUntil([&] { return log.Count("Inserted ") == 4 && held.Waiting() == 4; }));
    const std::set<std::string> second = without(asked(), first);
    ASSERT_EQ(second.size(), 4u);
    std::set<std::string> stillHeld = without(tiles, first);
    stillHeld.erase(*second.begin());
    held.ReleaseAllBut(stillHeld);
    const std::string stopped = "PrefetchArea: stopped, having kept 4 entries of 4096 bytes: the 9 tiles of level 15";
    ASSERT_TRUE(WaitUntil([&] { return log.Contains(stopped); }));
    held.Release();
    // Nothing is in flight any more: the ninth tile was withdrawn.
    ASSERT_TRUE(WaitUntil([&] { return held.Waiting() == 0; }));
    EXPECT_EQ(asked().size(), 8u);
    EXPECT_EQ(log.Count(stopped), 1u);

    factory->GetPrefetch()->PrefetchArea(kBase, middle, radius, 15);
    EXPECT_EQ(log.Count("PrefetchArea: 9 tiles of level 15, about 18432 bytes at 1024 an entry, more than the "
                        "4096 bytes the download cache holds; nothing prefetched"),
              1u);
    EXPECT_EQ(asked().size(), 8u);
    EXPECT_EQ(log.Count("Inserted "), 4u);
    EXPECT_EQ(log.Count("Evicted "), 0u);
  });
}

// The factory going stops a prefetch that a host thread runs: the walk holds
// the prefetcher alone, and no request reaches the server once the factory
// is gone beyond those its workers had on their way.
TEST_F(KxGenericProxyFactoryTSITest, DestroyingTheFactoryStopsAPrefetchUnderWay) {
  EXPECT_IN_FRESH_PROCESS({
    Server().SetHandler("/vector/", [](const Kx::Tools::RecordedRequest&) {
      return Kx::Tools::ScriptedResponse::Ok("tile");
    });
    auto factory = MakeFactory();
    factory->SetVectorURLProperties(Url("/vector"), "");
    const std::shared_ptr<KxPrefetch> prefetch = factory->GetPrefetch();
    // About 31,000 tiles, with their traffic within the cache's 65,536 entries.
    std::thread walk([prefetch] { prefetch->PrefetchArea(kBase, LatLonHeight(47.37, 8.54, 0), 37000.0, 16); });
    const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(10));
    while (Fetched("/vector/").empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    factory.reset();
    const size_t atDestroy = Fetched("/vector/").size();
    walk.join();
    EXPECT_GE(atDestroy, 1u);
    // The prefetch pool has four workers.
    EXPECT_LE(Fetched("/vector/").size(), atDestroy + 4);
  });
}

TEST_F(KxGenericProxyFactoryTSITest, TheRasterSourceUsesTheKeyAndFillsTheRasterCaches) {
  EXPECT_IN_FRESH_PROCESS({
    Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Verbose);
    Kx::Test::LogCapture log;
    {
      const auto factory = MakeFactory();
      const auto raster = std::dynamic_pointer_cast<KxGenericRasterTileProxy>(factory->GetRasterTileProxy());
      ASSERT_NE(raster, nullptr);
      // The metadata service answers 401 to any key but the town's.
      const auto aerial = std::dynamic_pointer_cast<KxBingTileProvider>(
          raster->GetTileProvider(KxMapRasterTileData::eProviderType_AerialPhotos));
      ASSERT_NE(aerial, nullptr);
      ASSERT_TRUE(aerial->WaitReady(std::chrono::seconds(10)));

      const QuadCoord tile = Kx::Test::TownImageryScope::CentreTile(14);
      auto photos = std::make_shared<Kx::Test::RecordingRasterRequest>(tile);
      auto heights = std::make_shared<Kx::Test::RecordingRasterRequest>(
          tile, KxMapRasterTileData::eProviderType_Heightmap);
      factory->GetRasterTileProxy()->RequestTile(photos, -1);
      factory->GetRasterTileProxy()->RequestTile(heights, -2);
      EXPECT_EQ(photos->WaitResults(4), std::vector<eKxMapRequestResult>(4, eKxMapRequestResult_Complete));
      EXPECT_EQ(heights->WaitResults(1), std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete});
      ASSERT_EQ(photos->Images().size(), 4u);
      for (const auto& image : photos->Images()) {
        EXPECT_EQ(factory->GetRasterCache()->GetStatus(image.url), eKxCacheDataStatus_InStore) << image.url;
      }
      ASSERT_EQ(heights->Images().size(), 1u);
      const std::string heightmap = heights->Images().front().url;
      EXPECT_EQ(factory->GetHeightmapCache()->GetStatus(heightmap), eKxCacheDataStatus_InStore) << heightmap;
      EXPECT_NE(factory->GetDefaultCache()->GetStatus(heightmap), eKxCacheDataStatus_InStore);
    }
    Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Warning);
    ASSERT_FALSE(log.Texts().empty());
    for (const std::string& text : log.Texts()) {
      EXPECT_EQ(text.find(Kx::Tools::kTownImageryKey), std::string::npos) << text;
    }
  });
}

TEST_F(KxGenericProxyFactoryTSITest, BundleFileIsTheResourceFileName) {
  EXPECT_EQ(KxGenericProxyFactoryTSI::BundleFile("a/b.png"),
            Kx::Foundation::SimpleFileSystem::GetResourceFileName("a/b.png"));
}
