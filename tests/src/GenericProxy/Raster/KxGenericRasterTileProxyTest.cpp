// The raster source over the real resource chain: town imagery, heightmaps
// and metadata from the loopback server, raster.db and heightmap.db in a
// temporary folder, and the engine's raster requests of real tiles.
#include "GenericProxy/Raster/KxGenericRasterTileProxy.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "GenericProxy/Raster/KxBingTileProvider.h"
#include "GenericProxy/Raster/KxBingTileSystem.h"
#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/Cache/KxCacheNameKey.h"
#include "GenericProxy/Network/KxGenericResourceProxy.h"
#include "RecordingRasterRequest.h"
#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/KxMapRasterTileDataImpl.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "TownImageryScope.h"
#include "support/GlesDeviceFixture.h"
#include "support/TempDir.h"
#include "support/TestTiles.h"
#include "tileserver/TileServer.h"
#include "url/CacheName.h"

namespace {

using Kx::math::QuadCoord;
using Kx::Test::RecordingRasterRequest;
using Kx::Test::TownImageryScope;
using Kx::Tools::ScriptedResponse;
using Provider = KxMapRasterTileData::eProviderType;
using Packages = std::vector<std::shared_ptr<KxMapRenderPackage>>;
using PackageQueue = KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>;

const auto kAerial = KxMapRasterTileData::eProviderType_AerialPhotos;
const auto kHeightmap = KxMapRasterTileData::eProviderType_Heightmap;

// The engine's request, which also lets the test wait for its completions.
class WaitableRasterData : public KxMapRasterTileDataImpl {
 public:
  using KxMapRasterTileDataImpl::KxMapRasterTileDataImpl;

  // The base class runs first, so a test woken by the notification already finds the tile's state
  // updated by this result.
  void SetRequestResult(eKxMapRequestResult result) override {
    KxMapRasterTileDataImpl::SetRequestResult(result);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_results.push_back(result);
    m_changed.notify_all();
  }
  // Gives up after ten seconds and returns a copy of whatever has arrived, so a lost completion
  // shows as a failed comparison instead of a hang.
  std::vector<eKxMapRequestResult> WaitResults(size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_results.size() >= count; });
    return m_results;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<eKxMapRequestResult> m_results;
};

// The names stored in a cache file.
std::vector<std::string> CachedNames(const std::string& path) {
  std::vector<std::string> names;
  sqlite3* db = nullptr;
  // Read-only mode does not create a missing file; a file that can't be opened or queried gives an
  // empty list. The finalize and close calls below accept null, so they also serve the failure
  // paths.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM entries ORDER BY name", -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return names;
}

// The names the caches of `folder` give `urls` (their query's values
// hashed), sorted.
std::vector<std::string> NamesOf(const std::string& folder, std::vector<std::string> urls) {
  std::string fault;
  const std::optional<KxCacheNameKey> key = KxCacheNameKey::Of(folder, &fault);
  // Without a key the reason becomes the sole name, so the caller's comparison fails and prints
  // it.
  if (!key) return {fault};
  const Kx::Url::CacheName names(key->Bytes());
  for (std::string& url : urls) url = names.Of(url);
  // Sorting comes after the names are made, because hashing can change the order; the result then
  // matches the ORDER BY in CachedNames.
  std::sort(urls.begin(), urls.end());
  return urls;
}

// Holds one loopback server, a resource chain with two caches, and the engine objects a raster
// request needs. A test makes its proxy with MakeProxy, after setting any server route that the
// metadata request should meet, and then requests tiles. Results come back through the request
// object, the tile's state and the package queue.
class KxGenericRasterTileProxyTest : public Kx::Test::GlesDeviceFixture {
 protected:
  void SetUp() override {
    GlesDeviceFixture::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so this check is what
    // stops the setup going on without a device.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_server.Start());
    m_town = std::make_unique<TownImageryScope>(m_server);
    m_renderInterface = m_device;
    m_loader = std::make_shared<KxMapTextureLoader>(m_device, std::make_shared<NullProxyFactory>(),
                                                    std::make_shared<KxMapConf>(configs_default_engine_json));
    m_resources->AddCache(m_rasterCache);
    m_resources->AddCache(m_heightmapCache);
  }
  void TearDown() override {
    // Work is taken down from its source: first the proxy and the fixture's hold on the resource
    // chain, then the packages still queued, then the tile and loader. The server stops after the
    // imagery scope that refers to it, and the base class comes last.
    m_proxy.reset();
    m_resources.reset();
    while (m_queue->pop()) {
    }
    m_tile.reset();
    m_loader.reset();
    m_town.reset();
    m_server.Stop();
    GlesDeviceFixture::TearDown();
  }

  // The proxy, with its aerial provider's metadata loaded when it has a key.
  void MakeProxy(const std::string& key) {
    m_proxy = std::make_unique<KxGenericRasterTileProxy>(m_resources, key);
    // Without a key there is no aerial provider, the cast gives null and the wait is skipped. With
    // one, waiting here keeps the tests from requesting a tile before the metadata is in.
    if (const auto aerial = std::dynamic_pointer_cast<KxBingTileProvider>(m_proxy->GetTileProvider(kAerial))) {
      ASSERT_TRUE(aerial->WaitReady(std::chrono::seconds(10)));
    }
  }

  std::shared_ptr<WaitableRasterData> MakeData(const QuadCoord& qc, Provider provider) {
    // Each call replaces the fixture's tile, so failures counted on an earlier tile don't carry
    // over. Tests that need several attempts on one tile build their requests themselves.
    m_tile = m_tiles.Make(qc, m_renderInterface);
    return std::make_shared<WaitableRasterData>(m_renderInterface, m_tile, provider, m_queue, m_loader, false);
  }

  // What the fixture's tile got for its aerial photos.
  KxMapTile::eFailure AerialFailure() const {
    // The filter accepts every data type, so none is left out of the answer.
    return m_tile->Failure(eKxMapLoadedCriteria_Aerial, [](eTileDataType) { return true; });
  }

  Packages Drain() {
    Packages packages;
    while (auto package = m_queue->pop()) packages.push_back(*package);
    return packages;
  }

  // Uploads what the loader holds; a few textures a pump.
  void UploadAll() {
    for (int i = 0; i < 16; ++i) m_loader->Pump();
  }

  // The quadkey of the image at (column, row) of a level, counted from the north-west.
  static std::string Quadkey(const QuadCoord& qc, int extraLevels, int column, int row) {
    std::string quadkey;
    const int level = int(qc.level) + extraLevels;
    // Tile rows count from the south here and from the north in a quadkey, hence the flip. With
    // span 8, y 5 becomes row 2; one extra level splits that into rows 4 and 5, and `row` picks
    // between them.
    KxBingTileSystem::TileXYToQuadkey((int(qc.x) << extraLevels) + column,
                                      (int(qc.span - qc.y - 1) << extraLevels) + row, level, quadkey);
    return quadkey;
  }

  Kx::Tools::TileServer m_server;
  std::unique_ptr<TownImageryScope> m_town;
  // Declared before the caches because members are initialised in declaration order and both
  // caches take this path. Destruction runs in reverse, so the folder outlives the fixture's hold
  // on them.
  Kx::Test::TempDir m_cacheFolder;
  std::shared_ptr<KxCache> m_rasterCache = std::make_shared<KxCache>("raster.db", m_cacheFolder.Path());
  std::shared_ptr<KxCache> m_heightmapCache = std::make_shared<KxCache>("heightmap.db", m_cacheFolder.Path());
  std::shared_ptr<KxGenericResourceProxy> m_resources = KxGenericResourceProxy::Create(nullptr, 4);
  std::unique_ptr<KxGenericRasterTileProxy> m_proxy;
  Kx::Test::TestTiles m_tiles;
  std::shared_ptr<KxMapTile> m_tile;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::shared_ptr<PackageQueue> m_queue = std::make_shared<PackageQueue>();
  std::shared_ptr<KxMapTextureLoader> m_loader;
};

TEST_F(KxGenericRasterTileProxyTest, ATownTileGetsItsFourImagesIntoTheRasterCacheAndOntoTheTile) {
  MakeProxy(Kx::Tools::kTownImageryKey);
  const QuadCoord qc = TownImageryScope::CentreTile(14);
  auto data = MakeData(qc, kAerial);
  // With -1 a tile is covered by images one level finer, here four of level 15. The tests that
  // pass -2 get a single image of the tile's own level.
  m_proxy->RequestTile(data, -1);
  EXPECT_EQ(std::vector<eKxMapRequestResult>(4, eKxMapRequestResult_Complete), data->WaitResults(4));
  EXPECT_EQ(KxMapTile::eState_Loaded, m_tile->GetTileDataState(eTileDataType_Aerial));

  // The images, row by row from the north-west, came from the loopback
  // server and were stored in raster.db.
  const auto images = data->GetRasterTiles();
  ASSERT_EQ(4u, images.size());
  std::vector<std::string> urls;
  for (int i = 0; i < 4; ++i) {
    // Index 2, for example, is column 0, row 1. The parent's column and row are doubled first, so
    // the quadkey's last digit equals i, and so does the number in the expected host name.
    const std::string quadkey = Quadkey(qc, 1, i % 2, i / 2);
    EXPECT_EQ("http://t" + std::to_string(i) + ".localhost:" + std::to_string(m_server.Port()) + "/tiles/a" +
                  quadkey + ".jpeg?g=0&mkt=en-us",
              images[i].url);
    EXPECT_EQ(1u, m_server.Count("/tiles/a" + quadkey + ".jpeg"));
    urls.push_back(images[i].url);
  }
  // Both lists are sorted, so the order in which the four downloads finished doesn't matter.
  EXPECT_EQ(NamesOf(m_cacheFolder.Path(), urls), CachedNames(m_rasterCache->GetFullPath()));

  // One package a texture, each with the four quads; delivered in arrival
  // order, the tile gains one textured segment with each.
  const Packages packages = Drain();
  ASSERT_EQ(4u, packages.size());
  for (size_t delivered = 0; delivered < packages.size(); ++delivered) {
    // The count is four quads at six apiece, whichever of the four textures the package brings.
    EXPECT_EQ(24u, packages[delivered]->Count());
    EXPECT_TRUE(packages[delivered]->Deliver());
    const auto stored = m_tile->GetRasterTileRenderData(kAerial);
    ASSERT_NE(nullptr, stored);
    // All four segments exist from the first delivery on; those whose image is still to come have
    // a null texture.
    ASSERT_EQ(4u, stored->GetSegments().size());
    const auto textured = std::count_if(stored->GetSegments().begin(), stored->GetSegments().end(),
                                        [](const KxMapRasterTileBuilder::Segment& s) { return s.texture != nullptr; });
    // The count rises 1, 2, 3, 4, which shows that a delivery keeps the textures brought by
    // earlier ones. The casts give both sides the same signed type.
    EXPECT_EQ(long(delivered + 1), long(textured));
  }

  // Each quad shows its own image: its fill inside, its border at the edge.
  UploadAll();
  const auto stored = m_tile->GetRasterTileRenderData(kAerial);
  for (int i = 0; i < 4; ++i) {
    const std::shared_ptr<KxMapTexture>& texture = stored->GetSegments()[i].texture;
    ASSERT_TRUE(texture && texture->IsLoaded()) << i;
    EXPECT_EQ(256u, texture->GetImageWidth());
    const std::vector<uint8_t> pixels = ReadTexture(texture->GetTexture(), 256, 256);
    const std::string quadkey = Quadkey(qc, 1, i % 2, i / 2);
    const Kx::Tools::TownRgb fill = Kx::Tools::TownImageryFill(quadkey);
    const Kx::Tools::TownRgb border = Kx::Tools::TownImageryBorder(quadkey);
    // Four bytes a pixel, row by row: the centre, row 128 and column 128, starts at byte 131584.
    // The edge sample at row 4, column 4 starts at byte 4112.
    const uint8_t* centre = &pixels[(128 * 256 + 128) * 4];
    const uint8_t* edge = &pixels[(4 * 256 + 4) * 4];
    // JPEG is lossy, so the colours are compared within 6 steps a channel instead of exactly.
    EXPECT_NEAR(fill.r, centre[0], 6) << quadkey;
    EXPECT_NEAR(fill.g, centre[1], 6) << quadkey;
    EXPECT_NEAR(fill.b, centre[2], 6) << quadkey;
    EXPECT_NEAR(border.r, edge[0], 6) << quadkey;
    EXPECT_NEAR(border.g, edge[1], 6) << quadkey;
    EXPECT_NEAR(border.b, edge[2], 6) << quadkey;
  }
}

TEST_F(KxGenericRasterTileProxyTest, HeightmapsComeFromTheTerrainServerIntoTheirOwnCache) {
  // An empty key is enough here, since heightmaps don't depend on the imagery service.
  MakeProxy("");
  const QuadCoord qc = TownImageryScope::CentreTile(14);
  auto data = MakeData(qc, kHeightmap);
  m_proxy->RequestTile(data, -2);
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, data->WaitResults(1));
  EXPECT_EQ(KxMapTile::eState_Loaded, m_tile->GetTileDataState(eTileDataType_Terrain));
  // The path gives the level, then the row counted from the north, then the column; the row comes
  // before the column.
  const std::string path = "/2.0/US/terrain_stitched_32/14/" + std::to_string(qc.span - qc.y - 1) + "/" +
                           std::to_string(qc.x) + ".png";
  EXPECT_EQ(1u, m_server.Count(path));
  // This URL has no query, so nothing in it is hashed and the cache stores it unchanged.
  EXPECT_EQ(std::vector<std::string>{m_server.Url(path)}, CachedNames(m_heightmapCache->GetFullPath()));
  EXPECT_TRUE(CachedNames(m_rasterCache->GetFullPath()).empty());
  ASSERT_EQ(1u, Drain().size());

  // A new resolution is a new URL.
  EXPECT_TRUE(m_proxy->SetTerrainGridResolution(IKxMapEngine::eTerrainGridResolution_2));
  EXPECT_FALSE(m_proxy->SetTerrainGridResolution(IKxMapEngine::eTerrainGridResolution_2));
  // The return value tells whether the setting changed. The unknown value 7 replaces resolution 2
  // and is taken as resolution 0, which is why asking for 0 next reports no change.
  EXPECT_TRUE(m_proxy->SetTerrainGridResolution(static_cast<IKxMapEngine::eTerrainGridResolution>(7)));
  EXPECT_FALSE(m_proxy->SetTerrainGridResolution(IKxMapEngine::eTerrainGridResolution_0));
}

TEST_F(KxGenericRasterTileProxyTest, RequestsWithoutImagesDownloadNothing) {
  const QuadCoord qc = TownImageryScope::CentreTile(14);
  // No key: the imagery types have no source.
  MakeProxy("");
  for (int type : {0, 1, 2, 4}) {
    auto request = std::make_shared<RecordingRasterRequest>(qc, static_cast<Provider>(type));
    m_proxy->RequestTile(request, -2);
    // Read without waiting: the answer has to be set before RequestTile returns. NotFound says
    // there is no source, unlike the Fail further down, which stands for a source that isn't ready
    // yet.
    EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_NotFound}, request->Results()) << type;
    // A request that started no download can still be cancelled.
    m_proxy->CancelRequest(request);
  }
  // A key, but the metadata has not arrived: fail, so the engine asks again.
  ScriptedResponse slow = ScriptedResponse::Ok(Kx::Tools::TownImageryMetadata());
  // The delay far outlasts the test, so the metadata can't arrive before the tile is requested.
  // The route has to be in place before the proxy is made.
  slow.delayBeforeHeaders = std::chrono::seconds(30);
  m_server.SetRoute("/REST/v1/Imagery/Metadata/Aerial", slow);
  // Made directly, because MakeProxy would wait for metadata that is held back and fail after ten
  // seconds.
  KxGenericRasterTileProxy waiting(m_resources, Kx::Tools::kTownImageryKey);
  auto early = std::make_shared<RecordingRasterRequest>(qc);
  waiting.RequestTile(early, -2);
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Fail}, early->Results());

  // The metadata request itself may be in the log, so the check looks for image paths and not for
  // an empty log.
  for (const auto& request : m_server.Requests()) {
    EXPECT_EQ(std::string::npos, request.path.find("/tiles/")) << request.path;
  }
  EXPECT_TRUE(CachedNames(m_rasterCache->GetFullPath()).empty());
}

TEST_F(KxGenericRasterTileProxyTest, CancellingOneRequestLeavesAnotherRequestsDownloadOfTheSameImage) {
  MakeProxy(Kx::Tools::kTownImageryKey);
  const QuadCoord qc = TownImageryScope::CentreTile(14);
  const std::string path = "/tiles/a" + Quadkey(qc, 0, 0, 0) + ".jpeg";
  // Slow enough that the cancel comes while both downloads are under way.
  ScriptedResponse slow;
  {
    // Dropping the six characters of "/tiles" leaves "/a", the quadkey and ".jpeg", which is the
    // image's name below the imagery folder.
    std::ifstream file(Kx::Tools::TownFolder() + "/imagery" + path.substr(6), std::ios::binary);
    slow.body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // A file that fails to open reads as an empty body, so this stops the test before it compares
  // nothing with nothing.
  ASSERT_FALSE(slow.body.empty());
  slow.delayBeforeHeaders = std::chrono::milliseconds(300);
  m_server.SetRoute(path, slow);

  auto first = std::make_shared<RecordingRasterRequest>(qc);
  auto second = std::make_shared<RecordingRasterRequest>(qc);
  m_proxy->RequestTile(first, -2);
  m_proxy->RequestTile(second, -2);
  // Both requests want the same URL, so cancelling by URL instead of by request would also end the
  // first one's download.
  m_proxy->CancelRequest(second);
  // Cancelling again, or a request whose downloads ended, does nothing.
  m_proxy->CancelRequest(second);

  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, first->WaitResults(1));
  const auto textures = first->Textures();
  ASSERT_EQ(1u, textures.size());
  EXPECT_EQ(first->Images()[0].url, textures[0].first);
  // The bytes must match the served file exactly, so the surviving download was neither cut short
  // nor mixed with the cancelled one.
  EXPECT_EQ(slow.body, textures[0].second);
  m_proxy->CancelRequest(first);
}

// A tile whose images the server refuses (401, 403) fails refused, once an
// attempt however many images failed: the third attempt is refused for good.
TEST_F(KxGenericRasterTileProxyTest, RefusedImagesFailTheirTileRefusedOnceAnAttempt) {
  MakeProxy(Kx::Tools::kTownImageryKey);
  const QuadCoord qc = TownImageryScope::CentreTile(14);
  for (int i = 0; i < 4; ++i) {
    const std::string path = "/tiles/a" + Quadkey(qc, 1, i % 2, i / 2) + ".jpeg";
    // Three images answer 403 and one 401, so both codes have to count as a refusal.
    m_server.SetRoute(path, ScriptedResponse::Status(i == 2 ? 401 : 403));
  }
  // One tile serves all three attempts because the refusals are counted on it. Each attempt gets a
  // new request object, so WaitResults starts from zero.
  m_tile = m_tiles.Make(qc, m_renderInterface);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    auto data = std::make_shared<WaitableRasterData>(m_renderInterface, m_tile, kAerial, m_queue, m_loader, false);
    m_proxy->RequestTile(data, -1);
    ASSERT_EQ(std::vector<eKxMapRequestResult>(4, eKxMapRequestResult_Fail), data->WaitResults(4));
    // Four images fail in each attempt. If every image counted, the first attempt would already
    // pass three and end as Refused; counted once an attempt, that happens at the third.
    EXPECT_EQ(attempt < 3 ? KxMapTile::eFailure_Failed : KxMapTile::eFailure_Refused, AerialFailure()) << attempt;
  }
  // A refusal must not be stored, or later requests could be answered from the cache.
  EXPECT_TRUE(CachedNames(m_rasterCache->GetFullPath()).empty());
}

// While the imagery service refuses the key, the tiles' attempts fail
// refused: the third in a row is refused for good.
TEST_F(KxGenericRasterTileProxyTest, ARefusedImageryKeyCountsTheTilesRefused) {
  // Set before the proxy is made, so that its first metadata request already meets the refusal.
  m_server.SetRoute("/REST/v1/Imagery/Metadata/Aerial", ScriptedResponse::Status(403));
  KxGenericRasterTileProxy refused(m_resources, Kx::Tools::kTownImageryKey);
  const auto aerial = std::dynamic_pointer_cast<KxBingTileProvider>(refused.GetTileProvider(kAerial));
  ASSERT_TRUE(aerial);
  // Waits for the first attempt to end, not for readiness, which a refused key doesn't bring.
  ASSERT_TRUE(aerial->WaitFirstAttempt(std::chrono::seconds(10)));
  m_tile = m_tiles.Make(TownImageryScope::CentreTile(14), m_renderInterface);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // No image is downloaded, so the failure is on the tile when RequestTile returns, and it is
    // read below without a wait.
    refused.RequestTile(std::make_shared<WaitableRasterData>(m_renderInterface, m_tile, kAerial, m_queue, m_loader,
                                                             false),
                        -1);
    EXPECT_EQ(attempt < 3 ? KxMapTile::eFailure_Failed : KxMapTile::eFailure_Refused, AerialFailure()) << attempt;
  }
}

}  // namespace
