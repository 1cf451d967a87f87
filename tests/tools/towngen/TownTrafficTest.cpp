// The town's traffic as the engine gets it: the vector tile, then the
// traffic tile of the same town tile, both through the traffic and vector
// sources, the generic resource proxy with its download cache and HTTP over
// the loopback server.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/Decoders/KxProtoBufToTrafficDataProxyTSI.h"
#include "GenericProxy/Decoders/KxProtoBufToVectorDataProxyTSI.h"
#include "GenericProxy/Decoders/KxTrafficProtoBufProxy.h"
#include "GenericProxy/Decoders/KxVectorProtoBufProxy.h"
#include "GenericProxy/Network/KxGenericResourceProxy.h"
#include "support/NetworkTestRequest.h"
#include "support/RecordingTrafficData.h"
#include "support/RecordingVectorData.h"
#include "support/TempDir.h"
#include "support/TileServerFixture.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"

namespace {

using Kx::Test::RecordingTrafficData;
using Kx::Test::RecordingVectorData;
using Kx::Tools::TownManifest;
using Kx::Tools::TownTile;
using Queue = KxProtoBufToTrafficDataProxyTSI::PositionQueue;

KxMapTileId IdOf(const TownTile& tile) { return KxMapTileId(Kx::math::QuadCoord(tile.x, tile.y, tile.level), 256); }

// The query of the tile's traffic URL: the town's data version in place of
// the base's dataset, then the tile.
std::string QueryOf(const TownManifest& town, const TownTile& tile) {
  const KxMapTileId id = IdOf(tile);
  return "dataset=" + town.dataVersion + "&x=" + std::to_string(id.IndexX()) + "&y=" + std::to_string(id.IndexY()) +
         "&z=" + std::to_string(tile.level);
}

std::map<std::string, std::string> FlowsOf(const RecordingTrafficData& data) {
  std::map<std::string, std::string> flows;
  for (const auto& flow : data.flows) flows[flow.id] = flow.level;
  return flows;
}

class TownTrafficTest : public Kx::Test::TileServerTest {
 protected:
  void SetUp() override {
    TileServerTest::SetUp();
    std::string error;
    ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &m_town, &error)) << error;
    Server().ServeFolder("/vector/", Kx::Tools::TownFolder() + "/" + m_town.vectorFolder);
    Server().ServeQueryFolder("/traffic", Kx::Tools::TownFolder() + "/" + m_town.trafficFolder, {"z", "y", "x"});
    m_resources->AddCache(m_cache);
    m_vectorTiles->SetBaseURL(Url("/vector"));
    m_trafficTiles->SetBaseURL(Url("/traffic?dataset=latest&"));
    // As the data-source factory sets them.
    m_traffic->setTSIFreeFlowThreshold(49.0);
    m_traffic->setTSICount(1);
  }

  // The first tile of the town that `pick` accepts.
  template <typename Pick>
  const TownTile* Find(Pick pick) const {
    for (const TownTile& tile : m_town.tiles)
      if (pick(tile)) return &tile;
    return nullptr;
  }

  std::shared_ptr<RecordingTrafficData> Traffic(const TownTile& tile) {
    const auto request = std::make_shared<RecordingTrafficData>(IdOf(tile));
    request->SetVersion(m_town.dataVersion);
    m_traffic->RequestTile(request);
    return request;
  }

  TownManifest m_town;
  Kx::Test::TempDir m_dir;
  std::shared_ptr<KxCache> m_cache = std::make_shared<KxCache>("cache.db", m_dir.Path());
  std::shared_ptr<KxGenericResourceProxy> m_resources = KxGenericResourceProxy::Create(nullptr, 4);
  std::shared_ptr<Queue> m_positions = std::make_shared<Queue>(100);
  std::shared_ptr<KxVectorProtoBufProxy> m_vectorTiles = KxVectorProtoBufProxy::Create(m_resources);
  std::shared_ptr<KxProtoBufToVectorDataProxyTSI> m_vector =
      KxProtoBufToVectorDataProxyTSI::Create(m_vectorTiles, m_positions);
  std::shared_ptr<KxTrafficProtoBufProxy> m_trafficTiles = KxTrafficProtoBufProxy::Create(m_resources);
  std::shared_ptr<KxProtoBufToTrafficDataProxyTSI> m_traffic =
      KxProtoBufToTrafficDataProxyTSI::Create(m_trafficTiles, m_positions, eKxSpeedUnits_MilesPerHour);
};

TEST_F(TownTrafficTest, ATownTileGetsItsFlowsIncidentsAndOneSpeedIconOnTheWorstJam) {
  // A detailed tile (zoom 4 or less shows cameras and traps) with the jam.
  const TownTile* tile = Find([this](const TownTile& t) {
    return t.level >= 13 && !t.trafficCut && !t.trafficPath.empty() && t.trafficFlows.count(m_town.trafficJam);
  });
  ASSERT_TRUE(tile);
  SCOPED_TRACE(tile->trafficPath);
  const auto vector = std::make_shared<RecordingVectorData>(IdOf(*tile), 17 - tile->level);
  m_vector->RequestTile(vector);
  ASSERT_EQ(vector->Wait(), eKxMapRequestResult_Complete);
  const auto jamAt = m_positions->find(m_town.trafficJam);
  ASSERT_TRUE(jamAt);

  const auto traffic = Traffic(*tile);
  ASSERT_EQ(traffic->Wait(), eKxMapRequestResult_Complete);
  EXPECT_TRUE(traffic->faults.empty());
  EXPECT_EQ(FlowsOf(*traffic), tile->trafficFlows);
  EXPECT_EQ(traffic->clearedLayers, (std::vector<eKxMapLayer>{eKxMapLayer(2), eKxMapLayer(3), eKxMapLayer(4)}));

  std::vector<RecordingTrafficData::Annotation> icons;
  std::vector<std::string> incidents;
  for (const auto& annotation : traffic->annotations) {
    if (annotation.incident) {
      incidents.push_back(annotation.styleKey);
    } else {
      icons.push_back(annotation);
    }
  }
  EXPECT_EQ(int(incidents.size()), tile->trafficIncidents);
  EXPECT_EQ(incidents, (std::vector<std::string>{"traffic_annotation.accident_major",
                                                 "traffic_annotation.road works_unknown",
                                                 "traffic_annotation.speed camera", "traffic_annotation.speed trap"}));
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].styleKey, "traffic_annotation.traffic_speed_icon_mph_CONGESTED");
  EXPECT_EQ(icons[0].text, "20") << "9 m/s";
  EXPECT_DOUBLE_EQ(icons[0].longitude, (*jamAt)[0]);
  EXPECT_DOUBLE_EQ(icons[0].latitude, (*jamAt)[1]);

  // The URL carried the tile and the data version.
  const auto requests = Server().Requests("/traffic");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, QueryOf(m_town, *tile));
}

// The jam's road crosses tiles, and each tile's roads give it a place of
// their own: a tile's speed icon stands where the tile's own road is,
// whichever tile was decoded last, as a fresh engine would place it.
TEST_F(TownTrafficTest, ASpeedIconStandsOnItsOwnTilesRoadWhicheverTileWasDecodedLast) {
  std::vector<const TownTile*> jammed;
  for (const TownTile& tile : m_town.tiles) {
    if (tile.level >= 13 && !tile.trafficCut && !tile.trafficPath.empty() && tile.trafficFlows.count(m_town.trafficJam))
      jammed.push_back(&tile);
  }
  // Each tile's own place of the jam, decoded alone.
  std::vector<std::pair<const TownTile*, Kx::math::Point2<double>>> places;
  for (const TownTile* tile : jammed) {
    const auto vector = std::make_shared<RecordingVectorData>(IdOf(*tile), 17 - tile->level);
    m_vector->RequestTile(vector);
    ASSERT_EQ(vector->Wait(), eKxMapRequestResult_Complete);
    const auto at = m_positions->find(m_town.trafficJam);
    ASSERT_TRUE(at);
    if (places.empty() || places.back().second != *at) places.emplace_back(tile, *at);
  }
  ASSERT_GE(places.size(), 2u) << "two tiles place the jam apart";
  // Both decoded; the second last. Each tile's icon on its own road.
  for (const auto& [tile, at] : {places[0], places[1]}) {
    SCOPED_TRACE(tile->trafficPath);
    const auto traffic = Traffic(*tile);
    ASSERT_EQ(traffic->Wait(), eKxMapRequestResult_Complete);
    bool placed = false;
    for (const auto& annotation : traffic->annotations) {
      if (annotation.incident) continue;
      EXPECT_DOUBLE_EQ(annotation.longitude, at[0]);
      EXPECT_DOUBLE_EQ(annotation.latitude, at[1]);
      placed = true;
    }
    EXPECT_TRUE(placed);
  }
}

// A tile cut short is no traffic tile: it fails (and is asked for again
// later) and its bytes are not kept. A missing one is not found.
TEST_F(TownTrafficTest, ACutTileFailsAndIsNotKeptAndAMissingOneIsNotFound) {
  const TownTile* cut = Find([](const TownTile& t) { return t.trafficCut; });
  const TownTile* missing = Find([](const TownTile& t) { return t.trafficPath.empty(); });
  ASSERT_TRUE(cut && missing);

  const auto failed = Traffic(*cut);
  ASSERT_EQ(failed->Wait(), eKxMapRequestResult_Fail);
  EXPECT_TRUE(failed->flows.empty());
  EXPECT_TRUE(failed->annotations.empty());
  EXPECT_EQ(m_cache->GetStatus(Url("/traffic?" + QueryOf(m_town, *cut))), eKxCacheDataStatus_NotInStore);

  const auto absent = Traffic(*missing);
  ASSERT_EQ(absent->Wait(), eKxMapRequestResult_NotFound);
  EXPECT_TRUE(absent->flows.empty());
  EXPECT_TRUE(absent->clearedLayers.empty());
}

TEST_F(TownTrafficTest, ACancelledTileIsNeitherDownloadedNorDecoded) {
  const TownTile* tile = Find([](const TownTile& t) { return !t.trafficPath.empty() && !t.trafficCut; });
  ASSERT_TRUE(tile);
  // The server holds back the answers that keep every thread of the
  // traffic pool busy, so the tile's download waits in the queue.
  const auto downloads = Kx::Test::OccupyPool(*m_resources, Server(), "traffic");
  const auto cancelled = Traffic(*tile);
  m_traffic->CancelRequest(cancelled);
  Kx::Test::ReleasePool(*m_resources, downloads);

  // A tile asked for afterwards on the same pool comes through.
  const TownTile* next = Find([tile](const TownTile& t) { return !t.trafficPath.empty() && &t != tile; });
  ASSERT_TRUE(next);
  ASSERT_EQ(Traffic(*next)->Wait(), eKxMapRequestResult_Complete);
  const auto requests = Server().Requests("/traffic");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, QueryOf(m_town, *next));
  EXPECT_TRUE(cancelled->results.empty());
  EXPECT_TRUE(cancelled->flows.empty());
}

}  // namespace
