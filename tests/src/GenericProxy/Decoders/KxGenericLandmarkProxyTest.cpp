// The landmark source: block URLs, one download per block for every tile
// that names it, cancelling, and blocks fetched over HTTP into the landmark
// cache.
#include "GenericProxy/Decoders/KxGenericLandmarkProxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/Network/KxGenericResourceProxy.h"
#include "GenericProxy/Decoders/KxMapLandmarkBlockData.h"
#include "KxBuildingModelProto.pb.h"
#include "RenderEngine/Proxy/KxMapLandmarkManager.h"
#include "RenderEngine/Proxy/KxMapLandmarks.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "support/LandmarkRequests.h"
#include "support/ManualResourceProxy.h"
#include "support/MapMessageWriter.h"
#include "support/TempDir.h"
#include "support/TileServerFixture.h"

namespace {

namespace W = Kx::Test::MapMessageWriter;
using Kx::Test::LandmarkRequests;
using Kx::Test::ManualResourceProxy;
using Kx::Tools::ScriptedResponse;

// Both URL constants lack a trailing "/", so expected addresses are formed by appending
// "/block/..." or "/tile/..." directly.
const std::string kBase = "http://landmarks.test/v2";
// The path runs level, row, column, while BuildBlockUrl and the references below run level,
// column, row: {3, 5, 9} becomes /block/3/9/5.bin.
const std::string kBlock = kBase + "/block/3/9/5.bin";

// One triangle with two colour words per index entry, so three indices need six words. Tests that
// expect a vertex count of 3 depend on this shape.
std::string BlockBytes() {
  KxBuildingModelProto::BuildingBlock block;
  *block.add_models() =
      W::MakeColouredModel({43.5, -31.25}, {0, 0, 0, 10, 0, 0, 0, 10, 5}, {0, 1, 2}, {1, 2, 3, 4, 5, 6});
  return W::Serialize(block);
}

// Stores the bytes before completing the request, because completion is what reads them. By the
// time it returns, the results are in place and can be checked without waiting.
void Deliver(const std::shared_ptr<IKxMapResourceData>& request, const std::string& bytes) {
  KxMapResource resource;
  resource.data.reset(new unsigned char[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), resource.data.get());
  resource.size = resource.length = uint32_t(bytes.size());
  request->SetResource(resource);
  // Completion comes from a download worker.
  std::thread worker([&] { request->SetRequestResult(eKxMapRequestResult_Complete); });
  // The worker captures the request by reference, so it has to end before this function does.
  worker.join();
}

// Drives the proxy with a scripted resource source, so a test decides when and in which order
// downloads finish. m_resources is declared before m_proxy because members are initialised in
// declaration order and the proxy is built from it.
class KxGenericLandmarkProxyTest : public ::testing::Test {
 protected:
  void SetUp() override { m_proxy.SetLandmarkBaseURL(kBase); }

  std::shared_ptr<ManualResourceProxy> m_resources = std::make_shared<ManualResourceProxy>();
  KxGenericLandmarkProxy m_proxy{m_resources};
  LandmarkRequests m_engine;
};

TEST_F(KxGenericLandmarkProxyTest, UrlsPutTheRowBeforeTheColumn) {
  EXPECT_EQ(kBlock, m_proxy.BuildBlockUrl(3, 5, 9));
  // Extreme values pass through as plain decimal text: level -1 keeps its sign, and the largest
  // column lands last in the path.
  EXPECT_EQ(kBase + "/block/-1/0/2147483647.bin", m_proxy.BuildBlockUrl(-1, INT32_MAX, 0));
  const KxMapTileId tile(Kx::math::QuadCoord(2u, 5u, 3u), 256);
  EXPECT_EQ(kBase + "/tile/3/" + std::to_string(tile.IndexY()) + "/2.tl", m_proxy.BuildIndexUrl(tile));
  // A base written with its last "/" is joined with one.
  m_proxy.SetLandmarkBaseURL(kBase + "/");
  EXPECT_EQ(kBlock, m_proxy.BuildBlockUrl(3, 5, 9));
  EXPECT_EQ(kBase + "/tile/3/" + std::to_string(tile.IndexY()) + "/2.tl", m_proxy.BuildIndexUrl(tile));
  EXPECT_EQ("cityscape.db", KxGenericLandmarkProxy::DefaultCacheName());
  // Nothing leaves the device before the host names its landmark service.
  KxGenericLandmarkProxy fresh(m_resources);
  const std::string host = fresh.GetLandmarkBaseURL().substr(8, fresh.GetLandmarkBaseURL().find('/', 8) - 8);
  EXPECT_EQ(0u, fresh.GetLandmarkBaseURL().rfind("https://", 0));
  // The top-level name "invalid" is reserved and never resolves, so requests made with the default
  // base cannot reach a real host.
  EXPECT_EQ(".invalid", host.substr(host.size() - 8));
}

TEST_F(KxGenericLandmarkProxyTest, TilesWithoutPendingBlocksCompleteAtOnce) {
  // Without references.
  const auto none = m_engine.Make({});
  m_proxy.RequestTile(none);
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, none->Results());

  // Without a resource proxy: each block not found.
  KxGenericLandmarkProxy unconnected(nullptr);
  const auto orphan = m_engine.Make({{3, 5, 9}, {3, 6, 9}});
  unconnected.RequestTile(orphan);
  // There is one result per reference, hence two for this tile, and only together do they settle
  // its state.
  EXPECT_EQ(std::vector<eKxMapRequestResult>(2, eKxMapRequestResult_NotFound), orphan->Results());
  EXPECT_EQ(KxMapTile::eState_NotFound, orphan->tile->GetTileDataState(eTileDataType_Landmark));
  // Builders() hands over what has gathered so far and leaves the list empty; without this call
  // the count of 1 checked below would be 2.
  m_engine.Builders();  // the tile without references got its empty set

  // A block whose set exists already.
  const auto set = std::make_shared<KxMapLandmarks>();
  // The set is registered under the id that the block's address packs into: 5 * 2^39 + 9 * 2^15 +
  // 3 * 2^9 = 2748779365888.
  m_engine.manager->AddLandmarks(KxMapLandmarkBlockData::LandmarkId(3, 5, 9, 0), set);
  const auto built = m_engine.Make({{3, 5, 9}});
  m_proxy.RequestTile(built);
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, built->Results());
  EXPECT_TRUE(m_resources->Names().empty());
  const auto builders = m_engine.Builders();
  ASSERT_EQ(1u, builders.size());
  EXPECT_EQ(set, builders[0]->GetLandmarks().at(0));
}

TEST_F(KxGenericLandmarkProxyTest, TilesOfOnePendingBlockShareItsDownload) {
  const auto a = m_engine.Make({{3, 5, 9}});
  const auto b = m_engine.Make({{3, 5, 9}, {3, 6, 9}});
  m_proxy.RequestTile(a);
  m_proxy.RequestTile(b);
  // Three references lead to two downloads, since the second tile joins the one already pending
  // for block 3/9/5.
  EXPECT_EQ((std::vector<std::string>{kBlock, kBase + "/block/3/9/6.bin"}), m_resources->Names());
  EXPECT_EQ((std::vector<unsigned>{10, 10}), m_resources->Priorities());
  const auto block = m_resources->Take();
  EXPECT_EQ("Landmarks", block->GetRequestSource());
  EXPECT_EQ("cityscape.db", block->GetCacheName());

  Deliver(block, BlockBytes());
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, a->Results());
  // This tile also names block 3/9/6, which is still outstanding, so it holds one result and not
  // two.
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, b->Results());
}

TEST_F(KxGenericLandmarkProxyTest, ABlockIsCancelledOnlyWhenNoTileWaitsForIt) {
  const auto a = m_engine.Make({{3, 5, 9}});
  const auto b = m_engine.Make({{3, 5, 9}});
  m_proxy.RequestTile(a);
  m_proxy.RequestTile(b);
  // The other tile still waits for the block, so leaving must only remove this tile from it.
  m_proxy.CancelRequest(a);
  EXPECT_TRUE(m_resources->Cancelled().empty());
  m_proxy.CancelRequest(b);
  EXPECT_EQ(std::vector<std::string>{kBlock}, m_resources->Cancelled());
  m_proxy.CancelRequest(nullptr);

  // The download was withdrawn.
  EXPECT_EQ(nullptr, m_resources->Take());
}

// A tile of two blocks, the first of which fails while the other loads: the
// attempt fails, once. The tile's next attempt asks again for the failed
// block alone, adopts the other's set, and loads.
TEST_F(KxGenericLandmarkProxyTest, AFailedBlockFailsTheAttemptOnceAndIsAskedForAgain) {
  // Tells Failure() that every data type is served, so the landmark state alone decides the
  // answer.
  const auto served = [](eTileDataType) { return true; };
  const auto first = m_engine.Make({{3, 5, 9}, {3, 6, 9}});
  const std::shared_ptr<KxMapTile> tile = first->tile;
  m_proxy.RequestTile(first);
  // Take() hands out downloads in the order they were asked for: block 3/9/5 first, then 3/9/6.
  std::shared_ptr<IKxMapResourceData> failing = m_resources->Take();
  const std::shared_ptr<IKxMapResourceData> loading = m_resources->Take();
  ASSERT_TRUE(failing && loading);
  std::thread([&] { failing->CompleteWith(eKxMapRequestResult_Fail, false); }).join();
  // One of two results has arrived, so the attempt is still open even though it can no longer
  // succeed.
  EXPECT_EQ(KxMapTile::eState_Pending, tile->GetTileDataState(eTileDataType_Landmark));
  Deliver(loading, BlockBytes());
  // The last block loads, yet the earlier failure decides the outcome of the whole attempt.
  EXPECT_EQ(KxMapTile::eState_Failed, tile->GetTileDataState(eTileDataType_Landmark));
  EXPECT_EQ(KxMapTile::eFailure_Failed, tile->Failure(eKxMapLoadedCriteria_Landmarks, served));
  const auto built = m_engine.Builders();
  ASSERT_EQ(1u, built.size());
  // The source lets a download go once it has ended.
  failing.reset();

  const auto again = m_engine.Ask(tile);
  m_proxy.RequestTile(again);
  // Names() accumulates over both attempts. Only the third entry is new, and 3/9/6 is not repeated
  // because its set already exists.
  EXPECT_EQ((std::vector<std::string>{kBlock, kBase + "/block/3/9/6.bin", kBlock}), m_resources->Names());
  Deliver(m_resources->Take(), BlockBytes());
  EXPECT_EQ(KxMapTile::eState_Loaded, tile->GetTileDataState(eTileDataType_Landmark));
  EXPECT_EQ(KxMapTile::eFailure_None, tile->Failure(eKxMapLoadedCriteria_Landmarks, served));
  const auto rebuilt = m_engine.Builders();
  ASSERT_EQ(2u, rebuilt.size());
  // The existing set is adopted during RequestTile, before the repeated download is delivered, so
  // it comes first in the list.
  EXPECT_EQ(built[0]->GetLandmarks().at(0), rebuilt[0]->GetLandmarks().at(0)) << "the other block's set";
  EXPECT_NE(rebuilt[0]->GetLandmarks().at(0), rebuilt[1]->GetLandmarks().at(0));
  EXPECT_EQ(3u, rebuilt[1]->Count());
}

// A block requested before the base URL changes keeps its own base URL for
// its textures.
TEST_F(KxGenericLandmarkProxyTest, BlocksKeepTheBaseUrlTheyWereMadeWith) {
  const auto a = m_engine.Make({{3, 5, 9}});
  m_proxy.RequestTile(a);
  m_proxy.SetLandmarkBaseURL("http://elsewhere.test");
  // The source hands out the general interface; the cast gives null, and the assertion stops the
  // test, if the download is not a landmark block.
  const auto block = std::dynamic_pointer_cast<KxMapLandmarkBlockData>(m_resources->Take());
  ASSERT_TRUE(block);
  EXPECT_EQ(kBase, block->GetBaseUrl());
  EXPECT_EQ("http://elsewhere.test/block/3/9/5.bin", m_proxy.BuildBlockUrl(3, 5, 9));
}

// Runs the same proxy over a real resource proxy and a local HTTP server, so completions arrive on
// other threads and tests must wait for them.
class KxGenericLandmarkProxyHttpTest : public Kx::Test::TileServerTest {
 protected:
  void SetUp() override {
    TileServerTest::SetUp();
    // The cache is registered under the name that blocks give from GetCacheName(), which is how a
    // download finds it.
    m_resources->AddCache(std::make_shared<KxCache>(KxGenericLandmarkProxy::DefaultCacheName(), m_dir.Path()));
    m_proxy.SetLandmarkBaseURL(Url("/lm"));
  }

  // Declared first and therefore destroyed last, so the directory outlives the cache kept in it.
  Kx::Test::TempDir m_dir;
  std::shared_ptr<KxGenericResourceProxy> m_resources = KxGenericResourceProxy::Create(nullptr, 4);
  KxGenericLandmarkProxy m_proxy{m_resources};
  LandmarkRequests m_engine;
};

TEST_F(KxGenericLandmarkProxyHttpTest, OneDownloadServesEveryTileOfTheBlock) {
  // The block is held back until both tiles have asked for it.
  std::promise<void> release;
  // The handler must be copyable to be stored, which a plain std::future is not; copies of a
  // shared_future wait on the same release.
  std::shared_future<void> released = release.get_future().share();
  Server().SetHandler("/lm/block/3/9/5.bin", [released](const Kx::Tools::RecordedRequest&) {
    // The limit keeps the server from hanging if the test ends before it releases the block.
    released.wait_for(std::chrono::seconds(10));
    return ScriptedResponse::Ok(BlockBytes());
  });
  Server().SetRoute("/lm/block/3/9/6.bin", ScriptedResponse::Status(404));
  const auto a = m_engine.Make({{3, 5, 9}});
  const auto b = m_engine.Make({{3, 5, 9}});
  const auto missing = m_engine.Make({{3, 6, 9}});
  m_proxy.RequestTile(a);
  m_proxy.RequestTile(b);
  m_proxy.RequestTile(missing);
  // Releasing earlier could let the first tile finish before the second asks, and the test would
  // no longer exercise a shared download.
  release.set_value();
  ASSERT_TRUE(a->WaitForResults(1));
  ASSERT_TRUE(b->WaitForResults(1));
  ASSERT_TRUE(missing->WaitForResults(1));
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, a->Results());
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, b->Results());
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_NotFound}, missing->Results());
  EXPECT_EQ(1u, Server().Count("/lm/block/3/9/5.bin"));
  const auto builders = m_engine.Builders();
  // The tile answered with 404 adds no builder, so only the two tiles of the served block count.
  ASSERT_EQ(2u, builders.size());
  // Compares pointers: both tiles hold the same set, not two equal ones.
  EXPECT_EQ(builders[0]->GetLandmarks().at(0), builders[1]->GetLandmarks().at(0));
  EXPECT_EQ(3u, builders[0]->Count());
}

}  // namespace
