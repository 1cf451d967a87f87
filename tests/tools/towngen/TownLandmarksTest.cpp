// The town's landmarks as the engine gets them: the block references of its
// vector tiles, each block fetched once over HTTP from the loopback server
// into a "cityscape.db" cache, decoded into the engine's landmark requests,
// and the building texture loaded over HTTP and uploaded on the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/Decoders/KxGenericLandmarkProxy.h"
#include "GenericProxy/Network/KxGenericResourceProxy.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/KxMapLandmarks.h"
#include "map.vector.pb.h"
#include "support/GlesDeviceFixture.h"
#include "support/LandmarkRequests.h"
#include "support/RecordingProxyFactory.h"
#include "support/TempDir.h"
#include "support/TownFolder.h"
#include "support/TownLandmarks.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace {

using Kx::Tools::TownLandmarkBlock;

// Fixture that runs the real landmark path against a server and a temporary folder of its own.
// Request() hands a block to m_proxy, which downloads through m_resources, and what was decoded is
// read back from the builders of m_engine. Textures take another way: m_loader fetches them
// through m_factory, which holds the same m_resources, and uploads them on the device of the base
// fixture.
class TownLandmarksTest : public Kx::Test::GlesDeviceFixture {
 protected:
  void SetUp() override {
    GlesDeviceFixture::SetUp();
    // An ASSERT in the base SetUp returns only from that function, so without this check the setup
    // would go on without a device.
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &m_town, &error)) << error;
    ASSERT_TRUE(m_server.Start());
    m_proxy.SetLandmarkBaseURL(Kx::Tools::ServeTownLandmarks(m_server, Kx::Tools::TownFolder()));
    m_resources->AddCache(std::make_shared<KxCache>("cityscape.db", m_dir.Path()));
    m_resources->AddCache(std::make_shared<KxCache>("cache.db", m_dir.Path()));
    // The factory gets the resource proxy before the loader is built on it, so textures share the
    // downloads and caches of the blocks.
    m_factory->resource = m_resources;
    m_loader = std::make_shared<KxMapTextureLoader>(m_device, m_factory,
                                                    std::make_shared<KxMapConf>(configs_default_engine_json));
    m_engine = std::make_unique<Kx::Test::LandmarkRequests>(m_loader, m_device);
  }
  void TearDown() override {
    // The order matters: the server stops first, then the engine goes before the loader it was
    // built with, and both go before the base fixture tears down the device.
    m_server.Stop();
    m_engine.reset();
    m_loader.reset();
    GlesDeviceFixture::TearDown();
  }

  // The blocks named by the town's vector tiles, read from the tiles.
  std::map<std::tuple<int, int, int>, std::vector<const Kx::Tools::TownTile*>> TilesByBlock() const {
    // The key is depth, column, row. The pointers lead into m_town.tiles and hold only while that
    // vector is unchanged.
    std::map<std::tuple<int, int, int>, std::vector<const Kx::Tools::TownTile*>> blocks;
    for (const Kx::Tools::TownTile& tile : m_town.tiles) {
      std::ifstream file(Kx::Tools::TownFolder() + "/" + tile.path, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      com::koramex::proto::map::VectorMapTile message;
      // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
      // returns a value.
      EXPECT_TRUE(message.ParseFromString(bytes)) << tile.path;
      for (const auto& ref : message.buildingblocklist().blockrefs())
        blocks[{int(ref.depth()), int(ref.col()), int(ref.row())}].push_back(&tile);
    }
    return blocks;
  }

  // Returns as soon as the request is handed over; the caller must wait on it with WaitForResults
  // before reading its results.
  std::shared_ptr<Kx::Test::RecordingLandmarkData> Request(const TownLandmarkBlock& block) {
    auto request = m_engine->Make({{block.depth, block.column, block.row}});
    m_proxy.RequestTile(request);
    return request;
  }

  Kx::Tools::TownManifest m_town;
  Kx::Tools::TileServer m_server;
  Kx::Test::TempDir m_dir;
  std::shared_ptr<KxGenericResourceProxy> m_resources = KxGenericResourceProxy::Create(nullptr, 4);
  // Built from m_resources, so it has to be declared after it: members are initialised in the
  // order of declaration.
  KxGenericLandmarkProxy m_proxy{m_resources};
  std::shared_ptr<Kx::Test::RecordingProxyFactory> m_factory = std::make_shared<Kx::Test::RecordingProxyFactory>();
  std::shared_ptr<KxMapTextureLoader> m_loader;
  std::unique_ptr<Kx::Test::LandmarkRequests> m_engine;
};

TEST_F(TownLandmarksTest, NeighbouringTilesNameOneBlockAndEveryBlockIsListed) {
  const auto byBlock = TilesByBlock();
  const std::vector<TownLandmarkBlock> blocks = Kx::Tools::TownLandmarkBlocks(m_town);
  // Three at least: the unparsable block in front, the missing one at the back and one or more
  // between them.
  ASSERT_GE(blocks.size(), 3u);
  ASSERT_EQ(blocks.size(), byBlock.size());
  size_t shared = 0;
  for (const TownLandmarkBlock& block : blocks) {
    // at() throws for a block that no tile names, which fails the test. Together with the equal
    // sizes above, this ties the list to the tiles.
    const auto tiles = byBlock.at({block.depth, block.column, block.row});
    for (const auto* tile : tiles) EXPECT_EQ(Kx::Tools::kTownLandmarkLevel, tile->level);
    if (tiles.size() >= 2) ++shared;
  }
  EXPECT_GT(shared, 0u);
  // The next test relies on these two positions when it requests front() and back().
  EXPECT_EQ(TownLandmarkBlock::eState_Unparsable, blocks.front().state);
  EXPECT_EQ(TownLandmarkBlock::eState_Missing, blocks.back().state);
}

TEST_F(TownLandmarksTest, TilesOfABlockShareOneDownloadAndItsBuildings) {
  const auto byBlock = TilesByBlock();
  const std::vector<TownLandmarkBlock> blocks = Kx::Tools::TownLandmarkBlocks(m_town);
  // The loop below has no break, so the last good block named by two or more tiles is taken.
  const TownLandmarkBlock* shared = nullptr;
  for (const TownLandmarkBlock& block : blocks)
    if (block.state == TownLandmarkBlock::eState_Ok && byBlock.at({block.depth, block.column, block.row}).size() >= 2)
      shared = &block;
  ASSERT_TRUE(shared);

  // Two requests for one block stand for two tiles that name it.
  const auto first = Request(*shared);
  const auto second = Request(*shared);
  const auto unparsable = Request(blocks.front());
  const auto missing = Request(blocks.back());
  // All four must have their result before anything is compared, since the requests finish in no
  // fixed order.
  for (const auto& request : {first, second, unparsable, missing}) ASSERT_TRUE(request->WaitForResults(1));
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, first->Results());
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, second->Results());
  // A block that is no building block fails its tile, which asks again later.
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Fail}, unparsable->Results());
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_NotFound}, missing->Results());

  // The shared block's two tiles.
  std::vector<std::shared_ptr<KxMapLandmarks>> sets;
  for (const auto& builder : m_engine->Builders()) sets.push_back(builder->GetLandmarks().at(0));
  // Four requests but two sets: the unparsable and the missing block add no landmarks.
  ASSERT_EQ(2u, sets.size());
  std::shared_ptr<KxMapLandmarks> buildings;
  for (const auto& set : sets)
    if (set->TexturedVertexCount() > 0) buildings = set;
  ASSERT_TRUE(buildings);
  // Shared pointers compare by address, so a count of 2 means that both tiles hold the very same
  // object and not two equal copies.
  EXPECT_EQ(2, std::count(sets.begin(), sets.end(), buildings));

  const auto textured = buildings->TexturedSegments();
  // Each textured building has a segment of its own, whereas the coloured boxes below are merged
  // into one.
  ASSERT_EQ(size_t(Kx::Tools::kTownTexturedBuildings), textured.size());
  EXPECT_EQ(uint32_t(Kx::Tools::kTownBoxVertices), textured[0].count);
  const auto plain = buildings->PlainSegments();
  ASSERT_EQ(2u, plain.size()) << "the coloured boxes, then the footprints";
  EXPECT_EQ(uint32_t(Kx::Tools::kTownPlainBuildings * Kx::Tools::kTownBoxVertices), plain[0].count);
  // A ring of n points has n - 1 walls, each made of two triangles or 6 vertices. For example, 2
  // rings of 5 points would give 6 * 4 * 2 = 48 wall vertices.
  const uint32_t walls = 6 * (Kx::Tools::kTownFootprintRingPoints - 1) * Kx::Tools::kTownFootprintRings;
  EXPECT_GT(plain[1].count, walls) << "walls and roofs";
  // What is left after the walls is roof, and it must be whole triangles.
  EXPECT_EQ(0u, (plain[1].count - walls) % 3);

  // The texture comes over HTTP, decodes on a worker and uploads at a pump.
  const std::shared_ptr<KxMapTexture> texture = textured[0].texture;
  ASSERT_TRUE(texture);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The upload happens only inside Pump(), so the test has to keep calling it. The loop also ends
  // on failure or after ten seconds, and the check after it tells these from success.
  while (!texture->IsLoaded() && !texture->Failed() && std::chrono::steady_clock::now() < deadline) {
    m_loader->Pump();
    std::this_thread::yield();
  }
  EXPECT_TRUE(texture->IsLoaded());
  // One request for this texture, although two tiles use the buildings.
  EXPECT_EQ(1u, m_server.Count("/landmark" + std::string(Kx::Tools::kTownLandmarkTexture)));
}

}  // namespace
