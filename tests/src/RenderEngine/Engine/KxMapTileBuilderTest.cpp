// The tile builder against one fake data source per kind, each completing on
// a worker thread of its own: which kinds a request sends, the raster level
// argument, cancels, the request log and concurrent builds.
#include "RenderEngine/Engine/KxMapTileBuilder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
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

// Every kind a tile asks for, each with a request at its fake source.
constexpr ViewShowConfigMask kEveryKind =
    eViewShowMask_TrafficHighlight | eViewShowMask_Landmarks | eViewShowMask_RasterRoad | kTerrainAerial;
const eTileDataType kWaitingKinds[] = {eTileDataType_Traffic,  eTileDataType_Route,  eTileDataType_Annotation,
                                       eTileDataType_Landmark, eTileDataType_Aerial, eTileDataType_RasterRoad,
                                       eTileDataType_Terrain};

TEST_F(KxMapTileBuilderTest, AKindWhoseRequestStillWaitsIsNotAskedAgain) {
  auto tile = Tile();
  RequestAndBuild(tile, kEveryKind);
  proxies.vector->CompleteAll(eKxMapRequestResult_Complete);
  // Traffic and landmarks follow the vector data.
  RequestAndBuild(tile, kEveryKind);
  const auto sent = [this] {
    return std::vector<size_t>({proxies.vector->RequestCount(), proxies.traffic->RequestCount(),
                                routes->RequestCount(), proxies.annotation->RequestCount(),
                                proxies.landmark->RequestCount(), proxies.raster->RequestCount()});
  };
  ASSERT_EQ(std::vector<size_t>({1, 1, 1, 1, 1, 3}), sent());
  const auto allPending = [&tile] {
    for (eTileDataType kind : kWaitingKinds) {
      if (tile->GetTileDataState(kind) != KxMapTile::eState_Pending) return false;
    }
    return true;
  };
  ASSERT_TRUE(allPending());

  // The view asks afresh for a tile it has waited long for, again and again:
  // the requests its sources hold still bring the answers, and the kinds
  // wait for them.
  for (int ask = 0; ask < 3; ++ask) {
    tile->CancelAllPendingData();
    RequestAndBuild(tile, kEveryKind);
    EXPECT_EQ(std::vector<size_t>({1, 1, 1, 1, 1, 3}), sent()) << ask;
    EXPECT_TRUE(allPending()) << ask;
  }
  // A cancel that a new request overtook before the builder ran never
  // reached the sources: the requests still wait there.
  m_builder->Cancel(tile);
  m_builder->Request(tile, kEveryKind);
  m_builder->Build();
  EXPECT_EQ(std::vector<size_t>({1, 1, 1, 1, 1, 3}), sent());
  EXPECT_EQ(0u, proxies.traffic->CancelCount() + routes->CancelCount() + proxies.raster->CancelCount());
  EXPECT_TRUE(allPending());

  // The one answer of each kind settles it.
  proxies.traffic->CompleteAll(eKxMapRequestResult_NotFound);
  routes->CompleteAll(eKxMapRequestResult_NotFound);
  proxies.annotation->CompleteAll(eKxMapRequestResult_NotFound);
  proxies.landmark->CompleteAll(eKxMapRequestResult_NotFound);
  proxies.raster->CompleteAll(eKxMapRequestResult_NotFound);
  for (eTileDataType kind : kWaitingKinds) EXPECT_EQ(KxMapTile::eState_NotFound, tile->GetTileDataState(kind)) << kind;
  RequestAndBuild(tile, kEveryKind);
  EXPECT_EQ(std::vector<size_t>({1, 1, 1, 1, 1, 3}), sent());
}

// The view asks afresh for a tile whose requests still wait, and a kind's
// answer lands after the builder read the kind as not loaded but before it
// decided what to do: the kind keeps that answer (a failure its back-off)
// and no second request goes out.
TEST_F(KxMapTileBuilderTest, AnAnswerLandingAsTheTileIsAskedAfreshIsKept) {
  // Failures wait out a back-off far longer than the test.
  KxMapTile::m_initRetryDelayTime = 3600;
  struct RestoreRetryDelay {
    ~RestoreRetryDelay() { KxMapTile::m_initRetryDelayTime = 5; }
  } restore;
  struct Source {
    eTileDataType kind;
    std::function<size_t(TileBuilderHarness&)> sent;
    std::function<void(TileBuilderHarness&, eKxMapRequestResult)> answer;
  };
  const auto of = [](eTileDataType kind, auto fake) {
    return Source{kind, [fake](TileBuilderHarness& h) { return fake(h).RequestCount(); },
                  [fake](TileBuilderHarness& h, eKxMapRequestResult result) { fake(h).CompleteAll(result); }};
  };
  // The raster source answers for all three imagery kinds at once.
  const Source sources[] = {
      of(eTileDataType_Vector, [](TileBuilderHarness& h) -> auto& { return *h.proxies.vector; }),
      of(eTileDataType_Traffic, [](TileBuilderHarness& h) -> auto& { return *h.proxies.traffic; }),
      of(eTileDataType_Route, [](TileBuilderHarness& h) -> auto& { return *h.routes; }),
      of(eTileDataType_Annotation, [](TileBuilderHarness& h) -> auto& { return *h.proxies.annotation; }),
      of(eTileDataType_Landmark, [](TileBuilderHarness& h) -> auto& { return *h.proxies.landmark; }),
      of(eTileDataType_Aerial, [](TileBuilderHarness& h) -> auto& { return *h.proxies.raster; }),
  };
  const std::pair<eKxMapRequestResult, KxMapTile::eState> answers[] = {
      {eKxMapRequestResult_Complete, KxMapTile::eState_Loaded},
      {eKxMapRequestResult_NotFound, KxMapTile::eState_NotFound},
      {eKxMapRequestResult_Fail, KxMapTile::eState_Failed}};
  for (const Source& source : sources) {
    for (const auto& [result, answered] : answers) {
      // Imagery loads through the answers of its images, which these fakes
      // do not have.
      if (source.kind == eTileDataType_Aerial && result == eKxMapRequestResult_Complete) continue;
      SCOPED_TRACE(testing::Message() << "kind " << source.kind << ", answer " << result);
      TileBuilderHarness harness;
      auto builder = harness.MakeBuilder();
      auto tile = harness.Tile();
      const auto ask = [&] {
        builder->Request(tile, kEveryKind);
        builder->Build();
      };
      ask();
      if (source.kind != eTileDataType_Vector) {
        // Traffic and landmarks follow the vector data.
        harness.proxies.vector->CompleteAll(eKxMapRequestResult_Complete);
        ask();
      }
      ASSERT_EQ(KxMapTile::eState_Pending, tile->GetTileDataState(source.kind));
      const size_t sent = source.sent(harness);

      tile->CancelAllPendingData();
      builder->SetAskHook([&](KxMapTile&, eTileDataType kind) {
        if (kind == source.kind) source.answer(harness, result);
      });
      ask();
      builder->SetAskHook(nullptr);
      EXPECT_EQ(sent, source.sent(harness));
      EXPECT_EQ(answered, tile->GetTileDataState(source.kind));
      // Asked again at once, the answer stands: a failure waits for its
      // retry time.
      ask();
      EXPECT_EQ(sent, source.sent(harness));
      EXPECT_EQ(answered, tile->GetTileDataState(source.kind));
    }
  }
}

TEST_F(KxMapTileBuilderTest, ARequestItsSourceLostIsSentAgainAndACancelReachesTheNewOne) {
  auto tile = Tile();
  RequestAndBuild(tile, 0);
  // The vector source lets go of its request without an answer; the others
  // still hold theirs.
  proxies.vector->LoseAll();
  tile->CancelAllPendingData();
  RequestAndBuild(tile, 0);
  ASSERT_EQ(2u, proxies.vector->RequestCount());
  EXPECT_EQ(KxMapTile::eState_Pending, tile->GetTileDataState(eTileDataType_Vector));
  EXPECT_EQ(1u, routes->RequestCount());
  EXPECT_EQ(1u, proxies.annotation->RequestCount());
  const auto second = proxies.vector->Running().at(0);

  // A source the factory no longer hands out is not waited for: the new one
  // is asked, and the request left at the old one withdrawn.
  auto replacement = std::make_shared<Kx::Test::FakeAnnotationProxy>();
  const auto first = proxies.annotation->Running().at(0);
  proxies.factory->annotation = replacement;
  tile->CancelAllPendingData();
  RequestAndBuild(tile, 0);
  EXPECT_EQ(1u, replacement->RequestCount());
  ASSERT_EQ(1u, proxies.annotation->CancelCount());
  EXPECT_EQ(first, proxies.annotation->Cancels()[0].lock());
  EXPECT_EQ(2u, proxies.vector->RequestCount());

  // The record holds the requests that really run.
  m_builder->Cancel(tile);
  m_builder->Build();
  ASSERT_EQ(1u, proxies.vector->CancelCount());
  EXPECT_EQ(second, proxies.vector->Cancels()[0].lock());
  EXPECT_EQ(1u, replacement->CancelCount());
  EXPECT_EQ(1u, routes->CancelCount());
  EXPECT_TRUE(proxies.vector->Running().empty());
  EXPECT_TRUE(replacement->Running().empty());
}

// Tells what it was asked in one list, requests and cancels in turn.
class OrderedVectorProxy : public Kx::Test::FakeVectorProxy {
 public:
  void RequestTile(const std::shared_ptr<KxMapVectorData>& request) override {
    FakeVectorProxy::RequestTile(request);
    events.push_back({true, request});
  }
  void CancelRequest(const std::shared_ptr<KxMapVectorData>& request) override {
    FakeVectorProxy::CancelRequest(request);
    events.push_back({false, request});
  }
  std::vector<std::pair<bool, std::shared_ptr<KxMapVectorData>>> events;
};

TEST_F(KxMapTileBuilderTest, AReloadSendsANewRequestThenWithdrawsTheOneItReplaces) {
  auto ordered = std::make_shared<OrderedVectorProxy>();
  proxies.factory->vectorData = ordered;
  auto tile = Tile();
  RequestAndBuild(tile, 0);
  // The vector data is to be reloaded while its request still waits.
  tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Stale);
  RequestAndBuild(tile, 0);
  ASSERT_EQ(3u, ordered->events.size());
  const auto first = ordered->events[0].second, second = ordered->events[1].second;
  EXPECT_NE(first, second);
  // The new one goes out first, so a transfer both wait for goes on.
  EXPECT_TRUE(ordered->events[1].first);
  EXPECT_FALSE(ordered->events[2].first);
  EXPECT_EQ(first, ordered->events[2].second);
  EXPECT_EQ(KxMapTile::eState_Pending, tile->GetTileDataState(eTileDataType_Vector));
  EXPECT_EQ(1u, routes->RequestCount()) << "what still waits is not asked again";
  // The source answers the withdrawn request all the same: the kind waits
  // for the new one's answer.
  const auto answer = [](const std::shared_ptr<KxMapVectorData>& request) {
    std::thread([&request] { request->SetRequestResult(eKxMapRequestResult_Complete); }).join();
  };
  answer(first);
  EXPECT_EQ(KxMapTile::eState_Pending, tile->GetTileDataState(eTileDataType_Vector));
  EXPECT_FALSE(packages->pop()) << "nothing of the withdrawn answer is built";

  // A cancel of the tile reaches the request that runs, whose answer then
  // changes nothing either.
  m_builder->Cancel(tile);
  m_builder->Build();
  ASSERT_EQ(4u, ordered->events.size());
  EXPECT_EQ(std::make_pair(false, second), ordered->events[3]);
  EXPECT_EQ(1u, routes->CancelCount());
  EXPECT_EQ(1u, proxies.annotation->CancelCount());
  EXPECT_TRUE(ordered->Running().empty());
  answer(second);
  EXPECT_EQ(KxMapTile::eState_NotLoaded, tile->GetTileDataState(eTileDataType_Vector));

  // The record is gone: a second cancel withdraws nothing.
  m_builder->Cancel(tile);
  m_builder->Build();
  EXPECT_EQ(4u, ordered->events.size());
}

// The host changes the annotation layers of a tile while its annotation
// request runs. That request asks for the layers wanted when it was sent: a
// layer set the change widens goes out as a new request, for the old and
// the new layers, and the old request's answer changes nothing. Layers the
// running request already asks for leave it running.
TEST_F(KxMapTileBuilderTest, AChangedAnnotationLayerSetIsANewRequest) {
  const std::set<eKxMapLayer> all;
  auto tile = Tile();
  RequestAndBuild(tile, 0);
  ASSERT_EQ(1u, proxies.annotation->RequestCount());
  ASSERT_EQ(all, tile->GetDirtyAnnotationLayers());
  tile->RequestAnnotationLayers({eKxMapLayer(40)});
  RequestAndBuild(tile, 0);
  EXPECT_EQ(1u, proxies.annotation->RequestCount()) << "all layers take layer 40";
  EXPECT_EQ(all, tile->GetDirtyAnnotationLayers());
  proxies.annotation->CompleteAll(eKxMapRequestResult_Complete);

  std::set<eKxMapLayer> wanted{eKxMapLayer(40)};
  tile->RequestAnnotationLayers(wanted);
  RequestAndBuild(tile, 0);
  ASSERT_EQ(2u, proxies.annotation->RequestCount());
  const auto first = proxies.annotation->Running().at(0);
  for (bool putBack : {false, true}) {
    SCOPED_TRACE(putBack ? "put back to not loaded" : "in flight");
    const size_t sent = proxies.annotation->RequestCount();
    const auto running = proxies.annotation->Running().at(0);
    // A cancel that a new request overtook puts the kind back to not loaded
    // for the builder to resume the request.
    if (putBack) tile->CancelAllPendingData();
    const eKxMapLayer layer = eKxMapLayer(41 + putBack);
    tile->RequestAnnotationLayers({layer});
    wanted.insert(layer);
    RequestAndBuild(tile, 0);
    EXPECT_EQ(sent + 1, proxies.annotation->RequestCount());
    ASSERT_EQ(sent - 1, proxies.annotation->CancelCount());
    EXPECT_EQ(running, proxies.annotation->Cancels().back().lock());
    EXPECT_EQ(wanted, tile->GetDirtyAnnotationLayers());
  }
  // The first request's answer, given all the same, changes nothing.
  std::thread([&first] { first->SetRequestResult(eKxMapRequestResult_Complete); }).join();
  EXPECT_EQ(KxMapTile::eState_Pending, tile->GetTileDataState(eTileDataType_Annotation));
  EXPECT_EQ(wanted, tile->GetDirtyAnnotationLayers());
  proxies.annotation->CompleteAll(eKxMapRequestResult_Complete);
  EXPECT_EQ(KxMapTile::eState_Loaded, tile->GetTileDataState(eTileDataType_Annotation));
}

// A cancel that reaches a request whose answer has landed, which its source
// lets go of a little later, withdraws nothing: the kind stays loaded, and
// the packages of the answer still queued are delivered.
TEST_F(KxMapTileBuilderTest, ACancelAfterTheAnswerLeavesItsPackagesToLand) {
  auto tile = Tile();
  RequestAndBuild(tile, 0);
  const auto held = proxies.vector->Running().at(0);
  proxies.vector->CompleteAll(eKxMapRequestResult_Complete);
  m_builder->Cancel(tile);
  m_builder->Build();
  ASSERT_EQ(1u, proxies.vector->CancelCount());
  EXPECT_EQ(KxMapTile::eState_Loaded, tile->GetTileDataState(eTileDataType_Vector));
  size_t queued = 0;
  while (const auto package = packages->pop()) {
    ++queued;
    EXPECT_TRUE((*package)->Lands());
  }
  EXPECT_GT(queued, 0u);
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
