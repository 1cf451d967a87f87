// The tile builder against one fake data source per kind, each completing on
// a worker thread of its own: which kinds a request sends, the raster level
// argument, cancels, the request log and concurrent builds.
#include "RenderEngine/Engine/KxMapTileBuilder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Gpu/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/KxMapAnnotationDataImpl.h"
#include "RenderEngine/Proxy/KxMapTileRouteDataImpl.h"
#include "RenderEngine/Proxy/KxMapTrafficDataImpl.h"
#include "support/FakeTileProxies.h"
#include "support/GlesDeviceFixture.h"
#include "support/LogCapture.h"
#include "support/ManualResourceProxy.h"
#include "support/ResourceProxyFactory.h"
#include "support/TestTiles.h"

namespace {

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::math::QuadCoord;
using Kx::Test::FakeTileRouteProxy;
using Kx::Test::LogCapture;
using Getter = Kx::Test::RecordingProxyFactory::eGetter;

constexpr ViewShowConfigMask kTerrainAerial = eViewShowMask_TerrainAerial | eViewShowMask_Aerial;

// The builder with its fakes and tiles; no GL device, so no textures.
class TileBuilderHarness {
 public:
  TileBuilderHarness() { tiles.routes = routes; }

  std::unique_ptr<KxMapTileBuilder> MakeBuilder(double rasterZoomBias = -1.0,
                                                const std::shared_ptr<KxMapTextureLoader>& loader = nullptr) {
    std::weak_ptr<Kx::Graphics::RenderInterface> noDevice;
    return std::make_unique<KxMapTileBuilder>(noDevice, proxies.factory, packages, nullptr, loader,
                                              BoundingBoxDisplayConfig(), rasterZoomBias);
  }
  std::shared_ptr<KxMapTile> Tile(uint32_t x = 1) const { return tiles.Make(QuadCoord(x, 1u, 9u)); }

  Kx::Test::FakeTileProxies proxies;
  Kx::Test::TestTiles tiles;
  std::shared_ptr<FakeTileRouteProxy> routes = std::make_shared<FakeTileRouteProxy>(tiles.conf, 256u);
  std::shared_ptr<KxMapTileBuilder::RenderPackageQueue> packages =
      std::make_shared<KxMapTileBuilder::RenderPackageQueue>();
};

class KxMapTileBuilderTest : public ::testing::Test, protected TileBuilderHarness {
 protected:
  void SetUp() override { m_builder = MakeBuilder(); }

  // Requests the tile and carries the request out.
  void RequestAndBuild(const std::shared_ptr<KxMapTile>& tile, ViewShowConfigMask mask) {
    m_builder->Request(tile, mask);
    m_builder->Build();
  }

  std::unique_ptr<KxMapTileBuilder> m_builder;
};

TEST_F(KxMapTileBuilderTest, MaskZeroSendsVectorRouteAndAnnotationOnly) {
  auto tile = Tile();
  RequestAndBuild(tile, 0);
  EXPECT_EQ(1u, proxies.vector->RequestCount());
  EXPECT_EQ(1u, routes->RequestCount());
  EXPECT_EQ(1u, proxies.annotation->RequestCount());
  EXPECT_EQ(0u, proxies.traffic->RequestCount());
  EXPECT_EQ(0u, proxies.landmark->RequestCount());
  EXPECT_EQ(0u, proxies.raster->RequestCount());
  EXPECT_EQ(0, proxies.factory->Calls(Getter::RasterTile));
  for (eTileDataType kind : {eTileDataType_Vector, eTileDataType_Route, eTileDataType_Annotation}) {
    EXPECT_EQ(KxMapTile::eState_Pending, tile->GetTileDataState(kind)) << kind;
  }

  // Completion on the sources' threads sets each kind's state.
  proxies.vector->CompleteAll(eKxMapRequestResult_Complete);
  routes->CompleteAll(eKxMapRequestResult_NotFound);
  proxies.annotation->CompleteAll(eKxMapRequestResult_Fail);
  EXPECT_EQ(KxMapTile::eState_Loaded, tile->GetTileDataState(eTileDataType_Vector));
  EXPECT_EQ(KxMapTile::eState_NotFound, tile->GetTileDataState(eTileDataType_Route));
  EXPECT_EQ(KxMapTile::eState_Failed, tile->GetTileDataState(eTileDataType_Annotation));

  // A repeated request of a tile with nothing missing sends nothing.
  RequestAndBuild(tile, 0);
  EXPECT_EQ(1u, proxies.vector->RequestCount());
  EXPECT_EQ(1u, routes->RequestCount());
  EXPECT_EQ(1u, proxies.annotation->RequestCount());
}

TEST_F(KxMapTileBuilderTest, AKindWithoutSourceStaysNotLoadedAndIsAskedAgain) {
  proxies.factory->vectorData = nullptr;
  tiles.routes = nullptr;
  auto tile = Tile();
  RequestAndBuild(tile, 0);
  EXPECT_EQ(KxMapTile::eState_NotLoaded, tile->GetTileDataState(eTileDataType_Vector));
  EXPECT_EQ(KxMapTile::eState_NotLoaded, tile->GetTileDataState(eTileDataType_Route));
  EXPECT_EQ(0u, routes->RequestCount());

  proxies.factory->vectorData = proxies.vector;
  RequestAndBuild(tile, 0);
  EXPECT_EQ(1u, proxies.vector->RequestCount());
  EXPECT_EQ(2, proxies.factory->Calls(Getter::VectorData));
}

TEST_F(KxMapTileBuilderTest, TrafficAndLandmarksWaitForTheVectorData) {
  const ViewShowConfigMask mask = eViewShowMask_TrafficHighlight | eViewShowMask_Landmarks;
  auto tile = Tile();
  RequestAndBuild(tile, mask);
  EXPECT_EQ(0u, proxies.traffic->RequestCount());
  EXPECT_EQ(0u, proxies.landmark->RequestCount());

  proxies.vector->CompleteAll(eKxMapRequestResult_Complete);
  tile->SetVersion("v7");
  RequestAndBuild(tile, mask);
  EXPECT_EQ(1u, proxies.vector->RequestCount()) << "loaded data is not asked again";
  ASSERT_EQ(1u, proxies.traffic->RequestCount());
  EXPECT_EQ(1u, proxies.landmark->RequestCount());
  EXPECT_EQ(std::optional<std::string>("v7"), proxies.traffic->Running().at(0)->GetVersion())
      << "traffic must match the vector data's version";
  EXPECT_EQ(KxMapTile::eState_Pending, tile->GetTileDataState(eTileDataType_Traffic));
  EXPECT_EQ(KxMapTile::eState_Pending, tile->GetTileDataState(eTileDataType_Landmark));

  // Incidents alone ask for traffic too.
  auto other = Tile(2);
  other->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
  RequestAndBuild(other, eViewShowMask_TrafficIncidents);
  EXPECT_EQ(2u, proxies.traffic->RequestCount());
}

TEST_F(KxMapTileBuilderTest, RequestsCarryTheViewsShowFlagsAndKeys) {
  auto tile = Tile();
  tiles.conf->SetParam("map.billboard_icons_as_billboard_labels", true);
  tiles.conf->SetParam("map.max_edge_segment_angle", 30.0);
  RequestAndBuild(tile, eViewShowMask_Regions | eViewShowMask_Text3D | eViewShowMask_LowDetail);
  const auto vector = proxies.vector->Running().at(0);
  EXPECT_TRUE(vector->showRegions);
  EXPECT_FALSE(vector->showRoads);
  EXPECT_TRUE(vector->showText);
  EXPECT_TRUE(vector->lowDetail);
  EXPECT_EQ(tile->GetZoomLevel(), vector->zoomLevel);
  EXPECT_EQ(tile->GetTileId(), vector->GetTileId());
  auto annotation = std::dynamic_pointer_cast<KxMapAnnotationDataImpl>(proxies.annotation->Running().at(0));
  ASSERT_TRUE(annotation);
  EXPECT_TRUE(annotation->BillboardIconsAsBillboardLabels());
  EXPECT_TRUE(annotation->lowDetail);
  auto route = std::dynamic_pointer_cast<KxMapTileRouteDataImpl>(routes->Running().at(0));
  ASSERT_TRUE(route);
  EXPECT_EQ(30.0, route->MaxEdgeSegmentAngle());

  // A host document that turns the keys into lists leaves them without a
  // value; the built-in values apply.
  const std::string lists = R"({"map": {"billboard_icons_as_billboard_labels": [true],
                                          "max_edge_segment_angle": [30]}})";
  tiles.conf->ExtendFromJSON(std::vector<char>(lists.begin(), lists.end()));
  auto other = Tile(2);
  other->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
  RequestAndBuild(other, eViewShowMask_TrafficHighlight);
  auto traffic = std::dynamic_pointer_cast<KxMapTrafficDataImpl>(proxies.traffic->Running().at(0));
  ASSERT_TRUE(traffic);
  EXPECT_FALSE(traffic->BillboardIconsAsBillboardLabels());
  EXPECT_FALSE(traffic->lowDetail);
  route = std::dynamic_pointer_cast<KxMapTileRouteDataImpl>(routes->Running().at(1));
  ASSERT_TRUE(route);
  EXPECT_EQ(45.0, route->MaxEdgeSegmentAngle());
}

TEST_F(KxMapTileBuilderTest, RasterLevelArgumentFollowsTheZoomBias) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double bias;
    int level;
  } cases[] = {{-1.0, -1}, {0.0, -1},     {-0.5, 0},      {0.6, 1},       {-1.6, -2},
               {nan, -1},  {inf, -1},     {-inf, -1},     {1e300, INT_MAX}, {-1e300, INT_MIN}};
  Kx::Test::TopicLevelScope warnings("KxMapTileBuilder", LogLevel_Warning);
  for (const auto& c : cases) {
    TileBuilderHarness harness;
    LogCapture log;
    auto builder = harness.MakeBuilder(c.bias);
    EXPECT_EQ(!std::isfinite(c.bias), log.Contains("hardcodes.raster_zoom_bias")) << c.bias;
    auto tile = harness.Tile();
    builder->Request(tile, eViewShowMask_Aerial | eViewShowMask_RasterRoad);
    builder->Build();
    EXPECT_EQ(std::vector<int>({c.level, c.level}), harness.proxies.raster->Levels()) << c.bias;
  }
}

TEST_F(KxMapTileBuilderTest, TerrainFetchesDrapedImageryCoarserAndTheHeightmapAtTheBias) {
  m_builder = MakeBuilder(0.6);
  auto tile = Tile();
  RequestAndBuild(tile, kTerrainAerial | eViewShowMask_RasterRoad);
  EXPECT_EQ(std::vector<int>({-2, -2, 1}), proxies.raster->Levels());
  std::vector<KxMapRasterTileData::eProviderType> providers;
  for (const auto& request : proxies.raster->Running()) providers.push_back(request->GetProviderType());
  EXPECT_EQ(std::vector<KxMapRasterTileData::eProviderType>({KxMapRasterTileData::eProviderType_AerialPhotos,
                                                             KxMapRasterTileData::eProviderType_RasterRoad,
                                                             KxMapRasterTileData::eProviderType_Heightmap}),
            providers);
  for (eTileDataType kind : {eTileDataType_Aerial, eTileDataType_RasterRoad, eTileDataType_Terrain}) {
    EXPECT_EQ(KxMapTile::eState_Pending, tile->GetTileDataState(kind)) << kind;
  }
  EXPECT_EQ(KxMapTile::eState_NotLoaded, tile->GetTileDataState(eTileDataType_AerialWithLabels));

  // A source that has no images for a tile answers NotFound.
  proxies.raster->CompleteAll(eKxMapRequestResult_NotFound);
  EXPECT_EQ(KxMapTile::eState_NotFound, tile->GetTileDataState(eTileDataType_Terrain));
}

TEST_F(KxMapTileBuilderTest, ASecondRequestKeepsTheFirstRecordForTheCancel) {
  auto tile = Tile();
  RequestAndBuild(tile, 0);
  const auto firstVector = proxies.vector->Running().at(0);
  // The vector data is to be reloaded; a second request sends it again.
  tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Stale);
  RequestAndBuild(tile, 0);
  ASSERT_EQ(2u, proxies.vector->RequestCount());
  const auto secondVector = proxies.vector->Running().at(1);

  m_builder->Cancel(tile);
  m_builder->Build();
  ASSERT_EQ(1u, proxies.vector->CancelCount());
  EXPECT_EQ(firstVector, proxies.vector->Cancels()[0].lock());
  EXPECT_EQ(1u, routes->CancelCount());
  EXPECT_EQ(1u, proxies.annotation->CancelCount());
  EXPECT_EQ(std::vector<std::shared_ptr<KxMapVectorData>>({secondVector}), proxies.vector->Running());

  // The record is gone: a second cancel withdraws nothing.
  m_builder->Cancel(tile);
  m_builder->Build();
  EXPECT_EQ(1u, proxies.vector->CancelCount());
}

TEST_F(KxMapTileBuilderTest, LandmarksAreCancelledOnlyWhileTheVectorDataIsLoaded) {
  for (bool vectorLoaded : {true, false}) {
    TileBuilderHarness harness;
    auto builder = harness.MakeBuilder();
    auto tile = harness.Tile();
    tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
    builder->Request(tile, eViewShowMask_Landmarks);
    builder->Build();
    ASSERT_EQ(1u, harness.proxies.landmark->RequestCount());
    if (!vectorLoaded) tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Stale);
    builder->Cancel(tile);
    builder->Build();
    EXPECT_EQ(vectorLoaded ? 1u : 0u, harness.proxies.landmark->CancelCount()) << vectorLoaded;
    EXPECT_EQ(KxMapTile::eState_NotLoaded, tile->GetTileDataState(eTileDataType_Landmark));
  }
}

TEST_F(KxMapTileBuilderTest, BuildOnAnEmptyQueueDoesNothing) {
  EXPECT_TRUE(m_builder->Build());
  for (int getter = 0; getter < Getter::GetterCount; ++getter) {
    EXPECT_EQ(0, proxies.factory->Calls(static_cast<Getter>(getter))) << getter;
  }
  EXPECT_EQ(0u, routes->RequestCount());
  EXPECT_FALSE(packages->pop());
}

TEST_F(KxMapTileBuilderTest, CreateMakesTheTileAndQueuesItsFirstRequest) {
  const auto routesOfCache = tiles.routes;
  auto tile = m_builder->Create(QuadCoord(3u, 5u, 12u), 256u, tiles.conf, tiles.styles, routesOfCache,
                                eViewShowMask_Aerial, Kx::math::Point3<double>(1.0, 2.0, 3.0));
  ASSERT_TRUE(tile);
  EXPECT_EQ(KxMapTileId(QuadCoord(3u, 5u, 12u), 256u), tile->GetTileId());
  EXPECT_EQ(tiles.conf, tile->PresentationConfig());
  EXPECT_EQ(routesOfCache, tile->TileRouteProxy());
  ASSERT_TRUE(tile->GetVehiclePosOpt());
  EXPECT_EQ(2.0, tile->GetVehiclePosOpt()->getY());
  m_builder->Build();
  EXPECT_EQ(1u, proxies.vector->RequestCount());
  EXPECT_EQ(1u, proxies.raster->RequestCount());

  // Level 18 is deeper than the most detailed zoom of 256-pixel tiles.
  EXPECT_FALSE(m_builder->Create(QuadCoord(0u, 0u, 18u), 256u, tiles.conf, tiles.styles, routesOfCache, 0,
                                 std::nullopt));
  m_builder->Build();
  EXPECT_EQ(1u, proxies.vector->RequestCount());
}

TEST_F(KxMapTileBuilderTest, RequestsAndCancelsAreLoggedWithTheirRunningCounts) {
  auto tile = Tile(5);
  std::ostringstream id;
  id << tile->GetTileId();
  std::vector<std::string> texts;
  {
    Kx::Test::TopicLevelScope info("KxMapTileBuilder", LogLevel_Info);
    LogCapture log;
    m_builder->Request(tile, 0);
    m_builder->Request(tile, 0);
    m_builder->Cancel(tile);
    texts = log.Texts();
  }
  {
    Kx::Test::TopicLevelScope quiet("KxMapTileBuilder", LogLevel_Warning);
    m_builder->Request(tile, 0);  // not logged, so not counted
  }

  const std::regex line("(Requesting|Canceling): " + id.str() + " R:(\\d+) D:(\\d+)\\s*$");
  std::vector<std::smatch> matches;
  for (const std::string& text : texts) {
    std::smatch m;
    if (std::regex_search(text, m, line)) matches.push_back(m);
  }
  ASSERT_EQ(3u, matches.size());
  const unsigned long r = std::stoul(matches[0][2]), d = std::stoul(matches[0][3]);
  EXPECT_EQ("Requesting", matches[1][1]);
  EXPECT_EQ(r + 1, std::stoul(matches[1][2]));
  EXPECT_EQ(d, std::stoul(matches[1][3]));
  EXPECT_EQ("Canceling", matches[2][1]);
  EXPECT_EQ(r + 1, std::stoul(matches[2][2]));
  EXPECT_EQ(d + 1, std::stoul(matches[2][3]));

  Kx::Test::TopicLevelScope info("KxMapTileBuilder", LogLevel_Info);
  LogCapture later;
  m_builder->Request(Tile(6), 0);
  EXPECT_TRUE(later.Contains(" R:" + std::to_string(r + 2) + " D:")) << "the unlogged request was not counted";
}

TEST_F(KxMapTileBuilderTest, TwoThreadsBuildingCarryEachRequestOutOnce) {
  constexpr uint32_t kTiles = 10000;
  std::vector<std::shared_ptr<KxMapTile>> queued;
  queued.reserve(kTiles);
  for (uint32_t x = 0; x < kTiles; ++x) queued.push_back(tiles.Make(QuadCoord(x, 7u, 14u)));
  {
    // Two threads request, each counting its logged requests.
    Kx::Test::TopicLevelScope info("KxMapTileBuilder", LogLevel_Info);
    LogCapture log;
    std::thread odd([&] {
      for (uint32_t x = 1; x < kTiles; x += 2) m_builder->Request(queued[x], 0);
    });
    for (uint32_t x = 0; x < kTiles; x += 2) m_builder->Request(queued[x], 0);
    odd.join();
    std::set<std::string> counts;
    for (const std::string& text : log.Texts()) {
      const size_t at = text.find(" R:");
      if (at != std::string::npos) counts.insert(text.substr(at, text.find(" D:") - at));
    }
    EXPECT_EQ(kTiles, counts.size()) << "every logged request has a count of its own";
  }
  std::thread other([this] { m_builder->Build(); });
  m_builder->Build();
  other.join();

  std::set<KxMapTileId> requested;
  for (const auto& request : proxies.vector->Running()) requested.insert(request->GetTileId());
  EXPECT_EQ(kTiles, proxies.vector->RequestCount());
  EXPECT_EQ(kTiles, requested.size());

  // Every record is whole: each cancel withdraws its tile's requests.
  for (const auto& tile : queued) m_builder->Cancel(tile);
  std::thread canceller([this] { m_builder->Build(); });
  m_builder->Build();
  canceller.join();
  EXPECT_EQ(kTiles, proxies.vector->CancelCount());
  EXPECT_TRUE(proxies.vector->Running().empty());
}

TEST_F(KxMapTileBuilderTest, ImageryArrivingWhileABuildCancelsIsSafe) {
  // The rendering thread delivers imagery while the host's build thread
  // cancels the tile and reads that imagery.
  auto tile = Tile();
  auto imagery = std::make_shared<KxMapRenderData<KxMapRasterTileBuilder>>(
      nullptr, std::make_shared<KxMapRasterTileBuilder::Segments>(1),
      std::make_shared<std::vector<KxMapRasterTileBuilder::VertexType>>(6));
  constexpr int kRounds = 500;
  std::thread rendering([&] {
    for (int i = 0; i < kRounds; ++i) {
      tile->SetRasterTileRenderData(static_cast<KxMapRasterTileData::eProviderType>(i % 4), imagery);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    RequestAndBuild(tile, 0);
    m_builder->Cancel(tile);
    m_builder->Build();
  }
  rendering.join();
  EXPECT_EQ(size_t(kRounds), proxies.vector->CancelCount());
}

// Cancels on the real device, where raster imagery holds textures that the
// texture loader is still fetching.
class KxMapTileBuilderCancelTest : public Kx::Test::GlesDeviceFixture, protected TileBuilderHarness {
 protected:
  void SetUp() override {
    GlesDeviceFixture::SetUp();
    if (HasFatalFailure()) return;
    m_resources = std::make_shared<Kx::Test::ManualResourceProxy>();
    m_loader = std::make_shared<KxMapTextureLoader>(m_device,
                                                    std::make_shared<Kx::Tools::ResourceProxyFactory>(m_resources),
                                                    std::make_shared<KxMapConf>(configs_default_engine_json));
  }
  void TearDown() override {
    m_loader.reset();
    GlesDeviceFixture::TearDown();
  }

  // Raster imagery of one image per name, each texture still loading.
  std::shared_ptr<KxMapRenderData<KxMapRasterTileBuilder>> Imagery(const std::vector<std::string>& names) {
    auto segments = std::make_shared<KxMapRasterTileBuilder::Segments>();
    for (const std::string& name : names) {
      KxMapRasterTileBuilder::Segment segment;
      segment.count = 6;
      segment.textureBytes = 64;
      segment.texture = m_loader->AsyncLoadURL("http://imagery/" + name, Kx::Graphics::eColorFormat_RGB, false,
                                               Kx::Graphics::eSamplerAddressMode_Clamp, {}, eTileDataType_Aerial);
      segments->push_back(segment);
    }
    return std::make_shared<KxMapRenderData<KxMapRasterTileBuilder>>(
        m_device, segments, std::make_shared<std::vector<KxMapRasterTileBuilder::VertexType>>(6 * names.size()));
  }

  std::shared_ptr<Kx::Test::ManualResourceProxy> m_resources;
  std::shared_ptr<KxMapTextureLoader> m_loader;
};

TEST_F(KxMapTileBuilderCancelTest, CancelWithdrawsRunningRequestsAndPendingTextureLoads) {
  auto builder = MakeBuilder(-1.0, m_loader);
  auto tile = tiles.Make(QuadCoord(1u, 1u, 9u), m_device);
  builder->Request(tile, eViewShowMask_Aerial);
  builder->Build();
  // The annotation source has answered; the others still run.
  proxies.annotation->CompleteAll(eKxMapRequestResult_Complete);
  tile->SetRasterTileRenderData(KxMapRasterTileData::eProviderType_AerialPhotos, Imagery({"a.jpg", "b.jpg"}));
  tile->SetRasterTileRenderData(KxMapRasterTileData::eProviderType_Heightmap, Imagery({"h.png"}));

  builder->Cancel(tile);
  builder->Build();
  EXPECT_EQ(1u, proxies.vector->CancelCount());
  EXPECT_EQ(1u, routes->CancelCount());
  EXPECT_EQ(1u, proxies.raster->CancelCount());
  EXPECT_EQ(0u, proxies.annotation->CancelCount()) << "a completed request is not cancelled";
  EXPECT_EQ(std::vector<std::string>({"http://imagery/a.jpg", "http://imagery/b.jpg", "http://imagery/h.png"}),
            m_resources->Cancelled());
  for (int kind = 0; kind < eTileDataType_End; ++kind) {
    EXPECT_NE(KxMapTile::eState_Pending, tile->GetTileDataState(static_cast<eTileDataType>(kind))) << kind;
  }
  EXPECT_EQ(KxMapTile::eState_Loaded, tile->GetTileDataState(eTileDataType_Annotation));
  EXPECT_TRUE(proxies.vector->Running().empty());
}

}  // namespace
