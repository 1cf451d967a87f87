/*
 * Makes engines from configuration documents and checks what the host sees of them: settings taken
 * over, data sources asked, errors logged and objects released. Most tests go through the fixture,
 * whose recording factory and file proxy show which source was asked and for which names. The
 * checks on numbers call KxMapEngine's static functions on a KxMapConf directly, without an
 * engine. Retry settings and topic levels belong to the whole process and are set again when an
 * engine is made, so a test that depends on them first makes its own engine, sets the level or
 * runs in a fresh process.
 */
#include "RenderEngine/Engine/KxMapEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Engine/KxMapGraveyard.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileBuilder.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/IKxMapRasterTileProxy.h"
#include "foundation/Topic.h"
#include "support/EngineFixture.h"
#include "support/FreshProcess.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using Kx::Foundation::LogLevel;
using Kx::Foundation::Topic;
using Kx::Test::EngineFixture;
using Kx::Tools::FileResourceProxy;
using Kx::Test::kGlobalTextures;
using Kx::Test::LogCapture;
using Kx::Test::RecordingProxyFactory;

namespace {

// AddConfig takes a std::string as the name of a file to request, but a vector of char as the
// document itself; this picks the second form.
std::vector<char> Bytes(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

// Remembers the resolutions it was given; reports a change for each new one.
class RecordingRasterProxy : public IKxMapRasterTileProxy {
 public:
  void RequestTile(const std::shared_ptr<KxMapRasterTileData>&, int) override {}
  void CancelRequest(const std::shared_ptr<KxMapRasterTileData>&) override {}
  // The answer is true even for a repeated resolution. Each call is recorded, so the tests can
  // check the number and order of calls as well as the values.
  bool SetTerrainGridResolution(IKxMapEngine::eTerrainGridResolution resolution) override {
    resolutions.push_back(resolution);
    return true;
  }
  std::vector<int> resolutions;
};

using KxMapEngineTest = EngineFixture;

TEST_F(KxMapEngineTest, BuildsFromTheBuiltInDocumentAndLoadsTheGlobalTextures) {
  auto engine = CreateEngine();
  ASSERT_TRUE(engine);
  EXPECT_EQ(engine->GetBaseTileSize(), 256u);
  std::vector<std::string> expected;
  for (const char* name : kGlobalTextures) expected.push_back(std::string("textures/") + name);
  // The whole list is compared, so a texture requested twice, out of order or in addition to the
  // expected ones fails here.
  EXPECT_EQ(m_files->RequestedNames(), expected);

  // A single Pump has to finish all the global textures under the built-in settings.
  engine->GetTextureLoader()->Pump();
  for (const auto& texture : engine->GetGlobalTextures()) {
    ASSERT_TRUE(texture);
    EXPECT_TRUE(texture->IsLoaded());
  }
}

// Host documents set the base tile size and every topic's level, truncated.
TEST_F(KxMapEngineTest, HostDocumentSetsTileSizeAndLoggingLevel) {
  struct Case {
    const char* json;
    unsigned baseTileSize;
    LogLevel level;
  };
  // Each document sets one key, and the other column then expects the built-in value: 512.5
  // becomes 512 while the level stays at Warning. A level of 7 ends at Verbose, the highest, and
  // 3.9 drops its fraction to 3, which is Info.
  const Case cases[] = {
      {R"({"hardcodes": {"base_tile_size": 512.5}})", 512, Kx::Foundation::LogLevel_Warning},
      {R"({"debug": {"logger": {"default_logging_level_debug": 7}}})", 256, Kx::Foundation::LogLevel_Verbose},
      {R"({"debug": {"logger": {"default_logging_level_debug": 3.9}}})", 256, Kx::Foundation::LogLevel_Info},
  };
  for (const Case& c : cases) {
    auto engine = CreateEngine(EngineConfWith(c.json));
    ASSERT_TRUE(engine) << c.json;
    EXPECT_EQ(engine->GetBaseTileSize(), c.baseTileSize) << c.json;
    for (const Topic& topic : Topic::GetTopics()) EXPECT_EQ(topic.GetLevel(), c.level) << topic.GetName();
    // A topic made later must start at the engine's level too, so setting the topics that exist at
    // creation is not enough.
    EXPECT_EQ(Topic("MadeAfterTheEngine").GetLevel(), c.level);
  }
}

TEST_F(KxMapEngineTest, NetworkKeysSetTheRetrySettingsOfAllTiles) {
  auto engine = CreateEngine(EngineConfWith(
      R"({"network": {"init_retry_delay_time": 7, "retry_delay_increase": 3, "max_retry_delay_time": 20}})"));
  ASSERT_TRUE(engine);
  // These are static members of KxMapTile, so the engine made last decides them for the tiles of
  // every engine in the process.
  EXPECT_EQ(KxMapTile::m_initRetryDelayTime, 7);
  EXPECT_EQ(KxMapTile::m_retryDelayIncrease, 3);
  EXPECT_EQ(KxMapTile::m_maxRetryDelayTime, 20);
  // The next engine's built-in values replace them again: the delay stops
  // growing at half a minute.
  engine = CreateEngine();
  // The new engine is made before the assignment lets go of the old one, so these values must also
  // survive the end of the first engine.
  EXPECT_EQ(KxMapTile::m_initRetryDelayTime, 5);
  EXPECT_EQ(KxMapTile::m_retryDelayIncrease, 5);
  EXPECT_EQ(KxMapTile::m_maxRetryDelayTime, 30);
}

TEST(KxMapEngineRetrySettings, BuiltInValuesBeforeAnyEngine) {
  // Any engine made earlier in this process would have overwritten the static values, so their
  // initial state can only be seen in a process of its own.
  EXPECT_IN_FRESH_PROCESS({
    EXPECT_EQ(KxMapTile::m_initRetryDelayTime, 5);
    EXPECT_EQ(KxMapTile::m_maxRetryDelayTime, 30);
    EXPECT_EQ(KxMapTile::m_retryDelayIncrease, 5);
  });
}

// Engine-document numbers never convert out of range.
TEST(KxMapEngineSettings, DocumentNumbersAreCheckedBeforeConversion) {
  // The level left by an earlier test could keep the warnings out of the log that the checks below
  // search.
  Topic::SetAllLevels(Kx::Foundation::LogLevel_Warning);
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Retry {
    double value;
    // Empty means that the document's number gives no usable setting, as opposed to a setting of
    // 0.
    std::optional<int> expected;
    bool warned;
  };
  // Fractions are dropped silently, so 7.9 gives 7. Finite numbers out of range go to the nearest
  // limit with a warning: -1 gives 0 and 1e12 gives 2147483647. Infinities and NaN give no value
  // at all.
  const Retry retries[] = {
      {20, 20, false}, {7.9, 7, false},    {0, 0, false},          {2147483647, 2147483647, false},
      {-1, 0, true},   {-inf, {}, true},   {inf, {}, true},        {nan, {}, true},
      {1e12, 2147483647, true},
  };
  for (const Retry& r : retries) {
    KxMapConf conf(configs_default_engine_json);
    // The number is set on the parsed document because JSON text has no way to write NaN or
    // infinity.
    ASSERT_TRUE(conf.SetParam<double>("network.retry_delay_increase", r.value));
    LogCapture log;
    EXPECT_EQ(KxMapEngine::RetrySeconds(conf, "network.retry_delay_increase"), r.expected) << r.value;
    EXPECT_EQ(log.Contains("LogLevel_Warning(KxMapEngine): network.retry_delay_increase"), r.warned) << r.value;
  }

  struct Level {
    double value;
    LogLevel expected;
    bool warned;
  };
  // Too high a level is taken as Verbose without a warning, while a negative one or NaN disables
  // logging and warns. The case of -0.5 shows that the sign is checked before the fraction is
  // dropped, since truncation alone would turn it into a valid 0.
  const Level levels[] = {
      {0, Kx::Foundation::LogLevel_Disabled, false}, {3.9, Kx::Foundation::LogLevel_Info, false},
      {4, Kx::Foundation::LogLevel_Verbose, false},  {7, Kx::Foundation::LogLevel_Verbose, false},
      {1e300, Kx::Foundation::LogLevel_Verbose, false}, {-0.5, Kx::Foundation::LogLevel_Disabled, true},
      {-3, Kx::Foundation::LogLevel_Disabled, true}, {nan, Kx::Foundation::LogLevel_Disabled, true},
  };
  for (const Level& l : levels) {
    LogCapture log;
    EXPECT_EQ(KxMapEngine::DefaultLoggingLevel(l.value), l.expected) << l.value;
    EXPECT_EQ(log.Contains("default_logging_level_debug"), l.warned) << l.value;
  }

  // Tile ids need a power of two from 1 to 2^25.
  struct Size {
    double value;
    bool usable;
  };
  // The fraction is dropped before the test for a power of two: 512.5 passes as 512, while 0.5
  // becomes 0 and fails. 33554432 is 2^25, the largest size allowed; 67108864 (2^26) and
  // 4294967296 (2^32) are powers of two but lie above it.
  const Size sizes[] = {{256, true},   {512.5, true}, {1, true},       {33554432, true}, {67108864, false},
                        {1000, false}, {0, false},    {0.5, false},    {-256, false},    {nan, false},
                        {inf, false},  {1e300, false}, {4294967296.0, false}};
  for (const Size& s : sizes) {
    KxMapConf conf(configs_default_engine_json);
    ASSERT_TRUE(conf.SetParam<double>("hardcodes.base_tile_size", s.value));
    LogCapture log;
    EXPECT_EQ(KxMapEngine::CheckConfiguration(conf), s.usable) << s.value;
    // The error must appear exactly when the size is refused, so a usable size may not log it
    // either.
    EXPECT_EQ(log.Contains("LogLevel_Error(KxMapEngine): CreateMapEngine: engine key \"hardcodes.base_tile_size\""),
              !s.usable)
        << s.value;
  }
}

TEST_F(KxMapEngineTest, RefusesAnEmptyFactoryAndAConfigurationItCannotUse) {
  std::shared_ptr<Kx::Graphics::RenderInterface> device = m_device;
  Topic::SetAllLevels(Kx::Foundation::LogLevel_Warning);
  LogCapture log;
  // The configuration is null as well, yet the message has to name the missing factory.
  EXPECT_FALSE(IKxMapEngine::CreateMapEngine(device, nullptr, nullptr));
  EXPECT_TRUE(log.Contains("LogLevel_Error(KxMapEngine): CreateMapEngine: no data-source factory"));

  log.Clear();
  EXPECT_FALSE(CreateEngine(EngineConfWith(R"({"hardcodes": {"base_tile_size": 1000}})")));
  EXPECT_TRUE(log.Contains("\"hardcodes.base_tile_size\" 1000 is not a power of two"));
  EXPECT_TRUE(m_files->RequestedNames().empty());  // nothing was started

  // An array over a single value is not merged from a host document, so the
  // engine is made on the built-in value; a configuration that took the
  // array unchecked (it replaces the value) is refused, naming the key.
  const char* arrays[][3] = {
      {R"({"global_textures": {"moon": ["moon.png"]}})", "\"global_textures.moon\" is a string in the built-in",
       "\"global_textures.moon\" is missing or not a string"},
      {R"({"enable_cull_face": [true]})", "\"enable_cull_face\" is a bool in the built-in",
       "\"enable_cull_face\" is missing or not a bool"},
  };
  // Each array is tried twice: through a host document, where it is left out and the engine is
  // still made, and then merged straight into a KxMapConf, where it replaces the value and must be
  // refused.
  for (const auto& [json, notMerged, refused] : arrays) {
    log.Clear();
    EXPECT_TRUE(CreateEngine(EngineConfWith(json))) << json;
    EXPECT_TRUE(log.Contains(notMerged)) << json;
    KxMapConf unchecked(configs_default_engine_json);
    const std::string text(json);
    unchecked.ExtendFromJSON(std::vector<char>(text.begin(), text.end()));
    EXPECT_FALSE(KxMapEngine::CheckConfiguration(unchecked)) << json;
    // The log still holds the first half's messages, but the two texts differ, so this one cannot
    // be met by the earlier merge.
    EXPECT_TRUE(log.Contains(refused)) << json;
  }
}

// The texture loader, glyph server and tile builder keep the host's factory;
// the engine's own requests follow SetProxyFactory.
TEST_F(KxMapEngineTest, PartsKeepTheHostFactoryWhileTheEngineSwitches) {
  auto engine = CreateEngine();
  ASSERT_TRUE(engine);
  // Four global textures, then the shader pack's resource proxy.
  EXPECT_EQ(m_factory->Calls(RecordingProxyFactory::Resource), 5);
  EXPECT_EQ(m_factory->Calls(RecordingProxyFactory::Glyph), 1);
  // Making an engine must not ask for these sources at all.
  for (auto getter : {RecordingProxyFactory::Route, RecordingProxyFactory::Traffic, RecordingProxyFactory::Annotation,
                      RecordingProxyFactory::Landmark, RecordingProxyFactory::RasterTile,
                      RecordingProxyFactory::VectorData}) {
    EXPECT_EQ(m_factory->Calls(getter), 0) << getter;
  }
  EXPECT_EQ(engine->GetTileFactory().GetTileBuilder()->GetProxyFactory(), m_factory);

  Kx::Test::TempDir otherDir;
  otherDir.WriteFile("config/night.json", R"({"view": {"ground_color": "#000000ff"}})");
  auto other = std::make_shared<RecordingProxyFactory>();
  auto otherFiles = std::make_shared<FileResourceProxy>(otherDir.Path());
  // The second factory reads from a folder and file proxy of its own, so the requested names tell
  // which factory served a call.
  other->resource = otherFiles;
  engine->SetProxyFactory(other);

  auto conf = engine->GetDefaultConfig();
  EXPECT_TRUE(engine->AddConfig(conf, std::string("night.json")));
  EXPECT_EQ(otherFiles->RequestedNames(), std::vector<std::string>{"config/night.json"});
  EXPECT_EQ(*KxMapEngine::ConfImpl::Open(conf)->GetParam<std::string>("view.ground_color"), "#000000ff");

  // An empty file will do, because only the request for its name is checked, not the decoded
  // image.
  WriteResource("textures/extra.png", "");
  engine->GetTextureLoader()->AsyncLoad(std::string("extra.png"), Kx::Graphics::eColorFormat_RGBA, false,
                                        Kx::Graphics::eSamplerAddressMode_Clamp, {}, eTileDataType_End);
  EXPECT_EQ(m_files->RequestedNames().back(), "textures/extra.png");
  // The one request is the earlier night.json; the texture must not have gone to the new factory.
  EXPECT_EQ(otherFiles->RequestedNames().size(), 1u);

  engine->SetProxyFactory(nullptr);
  LogCapture log;
  EXPECT_FALSE(engine->AddConfig(conf, std::string("night.json")));
  EXPECT_TRUE(log.Contains("LogLevel_Warning(KxMapEngine): KxMapEngine::AddConfig() Invalid resource proxy"));
}

TEST_F(KxMapEngineTest, TerrainGridResolutionGoesToTheCurrentRasterSource) {
  auto raster = std::make_shared<RecordingRasterProxy>();
  m_factory->rasterTile = raster;
  auto engine = CreateEngine();
  ASSERT_TRUE(engine);
  engine->SetTerrainGridResolution(IKxMapEngine::eTerrainGridResolution_2);
  // Exactly one entry: making the engine passes no resolution on by itself.
  EXPECT_EQ(raster->resolutions, std::vector<int>{2});

  auto other = std::make_shared<RecordingProxyFactory>();
  auto otherRaster = std::make_shared<RecordingRasterProxy>();
  other->rasterTile = otherRaster;
  engine->SetProxyFactory(other);
  engine->SetTerrainGridResolution(IKxMapEngine::eTerrainGridResolution_3);
  EXPECT_EQ(raster->resolutions.size(), 1u);
  // Only the 3 arrives, so switching the factory does not replay the earlier 2 to the new source.
  EXPECT_EQ(otherRaster->resolutions, std::vector<int>{3});
  engine->SetProxyFactory(nullptr);
  engine->SetTerrainGridResolution(IKxMapEngine::eTerrainGridResolution_1);  // no source: nothing happens
}

// Host threads switch the data sources while others read configuration files
// through them.
TEST_F(KxMapEngineTest, FactorySwitchesRaceTheEnginesOwnRequests) {
  auto engine = CreateEngine();
  ASSERT_TRUE(engine);
  WriteResource("config/day.json", R"({"view": {"ground_color": "#ffffffff"}})");
  auto other = std::make_shared<RecordingProxyFactory>();
  // Both factories share one file proxy, so day.json is found through either, and only the turns
  // with no factory can make a call fail.
  other->resource = m_files;
  auto conf = engine->GetDefaultConfig();
  std::atomic<bool> done{false};
  std::thread switcher([&] {
    for (int i = 0; !done; ++i) engine->SetProxyFactory(i % 3 == 0 ? nullptr : i % 3 == 1 ? other : m_factory);
  });
  // The results are ignored, since a call may fall in a turn without a factory; the loop is there
  // to overlap reads with switches.
  for (int i = 0; i < 200; ++i) engine->AddConfig(conf, std::string("day.json"));
  done = true;
  switcher.join();
  // With the switcher joined, nothing can replace this factory any more, so the last call has to
  // succeed.
  engine->SetProxyFactory(m_factory);
  EXPECT_TRUE(engine->AddConfig(conf, std::string("day.json")));
}

// An object parked in the engine's graveyard that holds the graveyard itself
// (as a deleted view's canvas does through its tile cache) goes with the engine.
TEST_F(KxMapEngineTest, DestroyingTheEngineReleasesWhatItsGraveyardHolds) {
  // Once inserted, the object and the graveyard own each other, a cycle that reference counts
  // alone never free. The engine has to empty the graveyard as it ends.
  struct Parked {
    Parked(const std::shared_ptr<KxMapGraveyard>& graveyard, std::atomic<int>& destroyed)
        : m_graveyard(graveyard), m_destroyed(destroyed) {}
    ~Parked() { ++m_destroyed; }
    std::shared_ptr<KxMapGraveyard> m_graveyard;
    std::atomic<int>& m_destroyed;
  };
  // Declared before the engine so that it outlives it: a parked object's destructor writes to this
  // counter through a reference.
  std::atomic<int> destroyed{0};
  auto engine = CreateEngine();
  ASSERT_TRUE(engine);
  // A weak pointer, so that the test does not itself keep the graveyard alive and hide a leak.
  std::weak_ptr<KxMapGraveyard> graveyard = engine->GetGraveyard();
  engine->GetGraveyard()->Insert(std::make_shared<Parked>(engine->GetGraveyard(), destroyed));
  engine.reset();
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(graveyard.expired());
}

TEST_F(KxMapEngineTest, ConfigurationHandlesOutliveTheirEngine) {
  auto engine = CreateEngine();
  ASSERT_TRUE(engine);
  auto conf = engine->GetDefaultConfig();
  EXPECT_TRUE(engine->AddConfig(conf, Bytes(R"({"view": {"ground_color": "#102030ff"}})")));
  engine.reset();
  // Open needs only the handle, not an engine, and must still find the colour that was merged
  // through the engine now gone.
  auto configuration = KxMapEngine::ConfImpl::Open(conf);
  ASSERT_TRUE(configuration);
  EXPECT_EQ(*configuration->GetParam<std::string>("view.ground_color"), "#102030ff");
}

}  // namespace
