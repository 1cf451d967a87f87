// The index buffers of a tile's traffic strips, built on the real GL device.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RenderEngine/Builders/KxMapIBO.h"
#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/Proxy/KxMapTrafficDataImpl.h"
#include "foundation/Topic.h"
#include "support/GlesDeviceFixture.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"
#include "support/TestTiles.h"

namespace {

using Kx::Test::LogCapture;
using Flows = KxMapTile::TrafficFlows;
using Key = KxMapTile::TrafficIBOMap::key_type;

const char kTooMuch[] = "Too much built traffic data for tile:TILE256:0:0:0; For traffic style:";

class KxMapTileTrafficTest : public Kx::Test::GlesDeviceFixture {
 protected:
  void SetUp() override {
    GlesDeviceFixture::SetUp();
    Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Error);
    // Two road styles: with traffic at every level and without.
    Kx::Test::MergeJson(*m_tiles.conf, R"({"edge": {"street": {"traffic_enabled": true},
                                                   "path": {"traffic_enabled": false}}})");
    m_tile = m_tiles.Make(Kx::math::QuadCoord(0u, 0u, 17u), m_device);
  }
  void TearDown() override {
    m_tile.reset();
    GlesDeviceFixture::TearDown();
  }

  // Traffic render data of `vertices` vertices whose "traffic" ranges are
  // `segments`.
  template <typename B>
  std::shared_ptr<KxMapRenderData<B> > Traffic(uint32_t vertices, const std::deque<TrafficSegment>& segments) {
    auto map = std::make_shared<typename B::Segments>();
    (*map)[KxMapCRC("traffic")] = std::make_shared<std::deque<TrafficSegment> >(segments);
    return std::make_shared<KxMapRenderData<B> >(m_device, map,
                                                 std::make_shared<std::vector<typename B::VertexType> >(vertices));
  }

  void SetFlows(const Flows& flows) { m_tile->SetTrafficFlows(std::make_shared<Flows>(flows)); }

  uint32_t Indices(const KxMapTile::TrafficIBOMap& map, const Key& key) {
    const auto found = map.find(key);
    return found == map.end() ? 0 : found->second->Count();
  }

  Kx::Test::TestTiles m_tiles;
  std::shared_ptr<KxMapTile> m_tile;
};

TEST_F(KxMapTileTrafficTest, StripsJoinUnderTheirTrafficAndRoadStyle) {
  SetFlows({{KxMapCRC("jam-1"), "traffic.slow"}, {KxMapCRC("jam-2"), "traffic.slow"}, {KxMapCRC("free"), "traffic.fast"}});
  m_tile->SetOffsetTrafficRenderData(Traffic<KxMapOffsetEdgeTrafficBuilder>(
      40, {{KxMapCRC("jam-1"), 0, 4, "edge.street"},
           {KxMapCRC("jam-2"), 10, 3, "edge.street"},
           {KxMapCRC("free"), 20, 4, "edge.street"},
           {KxMapCRC("jam-1"), 30, 4, "edge.path"},    // no traffic on this road style
           {KxMapCRC(), 30, 4, "edge.street"},         // no traffic id
           {KxMapCRC("jam-2"), 34, 0, "edge.street"},  // empty
           {KxMapCRC("unknown"), 35, 4, "edge.street"}}));
  m_tile->m_trafficFlowContent = 2;
  EXPECT_TRUE(m_tile->IsRenderable(eKxMapLoadedCriteria_TrafficFlow));

  const auto& map = m_tile->GetTrafficIBOMap();
  ASSERT_EQ(2u, map.size());
  // 4 indices, the two joining ones, then 3.
  EXPECT_EQ(9u, Indices(map, Key("traffic.slow", "edge.street")));
  EXPECT_EQ(4u, Indices(map, Key("traffic.fast", "edge.street")));
  EXPECT_EQ(Kx::Graphics::ePrimitiveTopology_TriangleStrip, map.begin()->second->PrimitiveType());
  for (const auto& entry : map) entry.second->Bake();  // uploads on the device

  // Nothing changed: a second build keeps the buffers.
  const std::shared_ptr<KxMapIBO> slow = map.at(Key("traffic.slow", "edge.street"));
  m_tile->CreateTrafficIBOs(m_device);
  EXPECT_EQ(slow, m_tile->GetTrafficIBOMap().at(Key("traffic.slow", "edge.street")));
}

// The indices are of the strips' vertices: new road data of the same version
// has its strips indexed from the flows the tile has, and strips that went
// take their bands with them.
TEST_F(KxMapTileTrafficTest, NewStripsAreIndexedFromTheFlowsTheTileHas) {
  SetFlows({{KxMapCRC("jam"), "traffic.slow"}});
  m_tile->SetOffsetTrafficRenderData(
      Traffic<KxMapOffsetEdgeTrafficBuilder>(20, {{KxMapCRC("jam"), 0, 4, "edge.street"}}));
  m_tile->CreateTrafficIBOs(m_device);
  EXPECT_EQ(4u, Indices(m_tile->GetTrafficIBOMap(), Key("traffic.slow", "edge.street")));

  m_tile->SetOffsetTrafficRenderData(
      Traffic<KxMapOffsetEdgeTrafficBuilder>(30, {{KxMapCRC("jam"), 20, 7, "edge.street"}}));
  m_tile->CreateTrafficIBOs(m_device);
  EXPECT_EQ(7u, Indices(m_tile->GetTrafficIBOMap(), Key("traffic.slow", "edge.street")));

  m_tile->SetOffsetTrafficRenderData(nullptr);
  m_tile->CreateTrafficIBOs(m_device);
  EXPECT_TRUE(m_tile->GetTrafficIBOMap().empty());
}

// A traffic answer of NotFound after one with flows leaves no band of it,
// as an empty answer does: the tile is drawable without traffic.
TEST_F(KxMapTileTrafficTest, TrafficFoundMissingTakesTheBandsOfTheLastAnswer) {
  m_tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
  m_tile->SetOffsetTrafficRenderData(
      Traffic<KxMapOffsetEdgeTrafficBuilder>(20, {{KxMapCRC("jam"), 0, 4, "edge.street"}}));
  auto queue = std::make_shared<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage> > >();
  std::weak_ptr<Kx::Graphics::RenderInterface> device = m_device;
  // One answer, written and completed on a worker thread as the source does.
  const auto answer = [&](eKxMapRequestResult result, bool flows) {
    m_tile->SetTileDataState(eTileDataType_Traffic, KxMapTile::eState_Pending);
    auto data = std::make_shared<KxMapTrafficDataImpl>(device, m_tile, queue, nullptr, m_tiles.styles, false, false);
    std::thread source([&] {
      if (flows) data->NewTrafficFlow("jam", "slow");
      data->SetRequestResult(result);
    });
    source.join();
    return m_tile->IsRenderable(eKxMapLoadedCriteria_TrafficFlow);
  };
  for (const eKxMapRequestResult later : {eKxMapRequestResult_NotFound, eKxMapRequestResult_Complete}) {
    SCOPED_TRACE(later);
    ASSERT_TRUE(answer(eKxMapRequestResult_Complete, true));
    ASSERT_EQ(4u, Indices(m_tile->GetTrafficIBOMap(), Key("traffic.slow", "edge.street")));
    ASSERT_TRUE(answer(later, false));
    EXPECT_TRUE(m_tile->GetTrafficIBOMap().empty());
    EXPECT_EQ(1u, m_tile->m_trafficFlowContent.load());
  }
}

// Traffic is asked for the data version of the roads it lies on. Roads of
// another version, or of none, drop the old version's flows, whose ids name
// other roads, and have the traffic asked again, also when a request for
// the old version is still out; roads of the same version keep it.
TEST_F(KxMapTileTrafficTest, RoadsOfANewDataVersionHaveTheirTrafficAskedAgain) {
  const struct {
    std::optional<std::string> version;
    bool trafficOut;  // a traffic request for town-1 still out
    bool asksAgain;
  } cases[] = {{"town-1", false, false}, {"town-2", false, true}, {std::nullopt, false, true}, {"town-2", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version.value_or("no version") + (c.trafficOut ? ", traffic out" : ""));
    m_tile = m_tiles.Make(Kx::math::QuadCoord(0u, 0u, 17u), m_device);
    // The roads load, with town-1's traffic on them.
    const auto loadRoads = [this](const std::optional<std::string>& version, uint32_t first, uint32_t count) {
      const KxMapTile::Claim roads = m_tile->ClaimForRequest(eTileDataType_Vector, std::nullopt);
      ASSERT_EQ(KxMapTile::eClaim_New, roads.outcome);
      ASSERT_TRUE(m_tile->SetVersion(eTileDataType_Vector, roads.ticket, version));
      ASSERT_TRUE(m_tile->SetAnswer(eTileDataType_Vector, roads.ticket, KxMapTile::eState_Loaded, false));
      m_tile->SetOffsetTrafficRenderData(
          Traffic<KxMapOffsetEdgeTrafficBuilder>(40, {{KxMapCRC("jam"), first, count, "edge.street"}}));
    };
    loadRoads("town-1", 0, 4);
    const KxMapTile::Claim traffic = m_tile->ClaimForRequest(eTileDataType_Traffic, std::nullopt);
    SetFlows({{KxMapCRC("jam"), "traffic.slow"}});
    ASSERT_TRUE(m_tile->SetAnswer(eTileDataType_Traffic, traffic.ticket, KxMapTile::eState_Loaded, false));
    m_tile->CreateTrafficIBOs(m_device);
    ASSERT_EQ(4u, Indices(m_tile->GetTrafficIBOMap(), Key("traffic.slow", "edge.street")));
    KxMapTile::Claim out{};
    if (c.trafficOut) {
      m_tile->SetTileDataState(eTileDataType_Traffic, KxMapTile::eState_Stale);
      out = m_tile->ClaimForRequest(eTileDataType_Traffic, std::nullopt);
    }

    // The roads reload, their answer of the case's version with new strips.
    m_tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Stale);
    loadRoads(c.version, 20, 5);
    EXPECT_EQ(c.version, m_tile->GetVersion());
    m_tile->CreateTrafficIBOs(m_device);
    EXPECT_EQ(c.asksAgain ? 0u : 5u, Indices(m_tile->GetTrafficIBOMap(), Key("traffic.slow", "edge.street")));
    EXPECT_EQ(c.asksAgain ? KxMapTile::eState_Stale : KxMapTile::eState_Loaded,
              m_tile->GetTileDataState(eTileDataType_Traffic));
    if (c.trafficOut) {
      EXPECT_FALSE(m_tile->SetAnswer(eTileDataType_Traffic, out.ticket, KxMapTile::eState_Loaded, false))
          << "an answer for town-1 lands on town-2's roads";
    }
    EXPECT_EQ(c.asksAgain ? KxMapTile::eClaim_New : KxMapTile::eClaim_Keep,
              m_tile->ClaimForRequest(eTileDataType_Traffic, std::nullopt).outcome);
  }
}

TEST_F(KxMapTileTrafficTest, UnknownFlowsOnlyWithTheDebugKey) {
  const auto build = [this](bool debug) {
    m_tiles.conf->SetParam("view.debug.traffic.debug_intermittent", debug);
    SetFlows({});
    m_tile->SetOffsetTrafficRenderData(
        Traffic<KxMapOffsetEdgeTrafficBuilder>(10, {{KxMapCRC("unknown"), 0, 4, "edge.street"}}));
    m_tile->SetOffsetPatternedTrafficRenderData(
        Traffic<KxMapOffsetPatternedEdgeTrafficBuilder>(10, {{KxMapCRC("unknown"), 0, 4, "edge.street"}}));
    m_tile->CreateTrafficIBOs(m_device);
  };
  build(false);
  EXPECT_TRUE(m_tile->GetTrafficIBOMap().empty());
  build(true);
  EXPECT_EQ(4u, Indices(m_tile->GetTrafficIBOMap(), Key("traffic.DEBUG_UNKNOWN", "edge.street")));
  EXPECT_TRUE(m_tile->GetPatternedTrafficIBOMap().empty()) << "patterned strips need a known flow";
}

// The flows of a traffic answer, completed on a worker thread, style the
// strips by the traffic id's CRC: "traffic." + the last style given for it.
TEST_F(KxMapTileTrafficTest, ATrafficAnswerStylesTheStripsOfItsIds) {
  m_tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
  m_tile->SetTileDataState(eTileDataType_Traffic, KxMapTile::eState_Pending);
  auto queue = std::make_shared<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage> > >();
  std::weak_ptr<Kx::Graphics::RenderInterface> device = m_device;
  auto data = std::make_shared<KxMapTrafficDataImpl>(device, m_tile, queue, nullptr, m_tiles.styles, false, false);
  std::thread source([&] {
    data->NewTrafficFlow("jam", "fast");
    data->NewTrafficFlow("free", "fast");
    data->NewTrafficFlow("jam", "slow");
    data->SetRequestResult(eKxMapRequestResult_Complete);
  });
  source.join();
  m_tile->SetOffsetTrafficRenderData(Traffic<KxMapOffsetEdgeTrafficBuilder>(
      20, {{KxMapCRC("jam"), 0, 4, "edge.street"}, {KxMapCRC("free"), 10, 3, "edge.street"}}));
  ASSERT_TRUE(m_tile->IsRenderable(eKxMapLoadedCriteria_TrafficFlow));
  const auto& map = m_tile->GetTrafficIBOMap();
  EXPECT_EQ(2u, map.size());
  EXPECT_EQ(4u, Indices(map, Key("traffic.slow", "edge.street")));
  EXPECT_EQ(3u, Indices(map, Key("traffic.fast", "edge.street")));
}

TEST_F(KxMapTileTrafficTest, FlowsWaitForTheTrafficRenderData) {
  SetFlows({{KxMapCRC("jam"), "traffic.slow"}});
  m_tile->CreateTrafficIBOs(m_device);
  m_tile->CreateTrafficIBOs(nullptr);
  EXPECT_TRUE(m_tile->GetTrafficIBOMap().empty());

  m_tile->SetOffsetPatternedTrafficRenderData(
      Traffic<KxMapOffsetPatternedEdgeTrafficBuilder>(8, {{KxMapCRC("jam"), 2, 5, "edge.street"}}));
  m_tile->CreateTrafficIBOs(m_device);
  EXPECT_EQ(5u, Indices(m_tile->GetPatternedTrafficIBOMap(), Key("traffic.slow", "edge.street")));
  EXPECT_TRUE(m_tile->GetTrafficIBOMap().empty());
}

TEST_F(KxMapTileTrafficTest, ABufferStopsAt65535Indices) {
  SetFlows({{KxMapCRC("jam"), "traffic.slow"}});
  m_tile->SetOffsetTrafficRenderData(Traffic<KxMapOffsetEdgeTrafficBuilder>(
      70000, {{KxMapCRC("jam"), 0, 66000, "edge.street"}, {KxMapCRC("jam"), 100, 10, "edge.street"},
              {KxMapCRC("jam"), 200, 10, "edge.street"}}));
  LogCapture log;
  m_tile->CreateTrafficIBOs(m_device);
  // Full after the first segment; each later one adds only its join.
  EXPECT_EQ(65535u + 2u + 2u, Indices(m_tile->GetTrafficIBOMap(), Key("traffic.slow", "edge.street")));
  EXPECT_EQ(3u, log.Count(std::string(kTooMuch) + "edge.street"));
}

// Indices are 16-bit: a segment beyond vertex 65535 of the traffic vertices
// would wrap onto unrelated vertices, so it is left out with the error line.
TEST_F(KxMapTileTrafficTest, SegmentsBeyondTheLastIndexAreLeftOut) {
  SetFlows({{KxMapCRC("jam"), "traffic.slow"}, {KxMapCRC("far"), "traffic.fast"}});
  m_tile->SetOffsetTrafficRenderData(Traffic<KxMapOffsetEdgeTrafficBuilder>(
      70000, {{KxMapCRC("jam"), 65530, 4, "edge.street"},
              {KxMapCRC("far"), 66000, 10, "edge.street"},    // wholly beyond
              {KxMapCRC("jam"), 65533, 10, "edge.street"},    // partly beyond
              {KxMapCRC("jam"), 65535, 1, "edge.street"}}));  // the last index still fits
  LogCapture log;
  m_tile->CreateTrafficIBOs(m_device);
  const auto& map = m_tile->GetTrafficIBOMap();
  EXPECT_EQ(0u, map.count(Key("traffic.fast", "edge.street")));
  EXPECT_EQ(4u + 2u + 1u, Indices(map, Key("traffic.slow", "edge.street")));
  EXPECT_EQ(2u, log.Count(std::string(kTooMuch) + "edge.street"));
}

}  // namespace
