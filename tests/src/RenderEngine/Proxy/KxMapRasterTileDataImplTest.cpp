// The raster request of a tile: images registered from the tile's bounds,
// delivered and completed on a worker thread as the raster source does, and
// the packages they queue delivered to the tile on the GL device.
#include "RenderEngine/Proxy/KxMapRasterTileDataImpl.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "TileDataFixture.h"
#include "support/GlesDeviceFixture.h"
#include "support/ImageFixtures.h"
#include "support/LogCapture.h"

namespace {

using Kx::Test::Bytes;
using Kx::Test::LogCapture;
using Provider = KxMapRasterTileData::eProviderType;

const char kFailed[] = "Failed to load texture for raster tile @URL:";

Bytes Jpeg() { return Kx::Test::MakeJpeg(4, 4, 3, Bytes(4 * 4 * 3, 0x80)); }

// A 2 x 2 grey PNG of 8 or 16 bits a sample.
Bytes GreyPng(int bitDepth) {
  Kx::Test::PngImageSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.colorType = PNG_COLOR_TYPE_GRAY;
  spec.bitDepth = bitDepth;
  spec.rows.assign(bitDepth / 8 * 4, 0x40);
  return Kx::Test::MakePng(spec);
}

class KxMapRasterTileDataImplTest : public Kx::Test::BasicTileDataFixture<Kx::Test::GlesDeviceFixture> {
 protected:
  void SetUp() override {
    BasicTileDataFixture::SetUp();
    if (HasFatalFailure()) return;
    // Packages deliver to the device.
    m_renderInterface = m_device;
    m_tile = m_tiles.Make(Kx::math::QuadCoord(37u, 21u, 6u), m_renderInterface);
    m_loader = std::make_shared<KxMapTextureLoader>(m_device, std::make_shared<NullProxyFactory>(),
                                                    std::make_shared<KxMapConf>(configs_default_engine_json));
  }
  void TearDown() override {
    // Textures go while the context is current.
    Drain();
    m_tile.reset();
    m_loader.reset();
    BasicTileDataFixture::TearDown();
  }

  // A request pending as the tile builder leaves it.
  std::shared_ptr<KxMapRasterTileDataImpl> MakeData(Provider provider = KxMapRasterTileData::eProviderType_AerialPhotos) {
    m_tile->SetTileDataState(KxMapRasterTileData::DataType(provider), KxMapTile::eState_Pending);
    return std::make_shared<KxMapRasterTileDataImpl>(m_renderInterface, m_tile, provider, m_queue, m_loader, false);
  }

  // Registers the tile's west and east halves as "west.jpg" and "east.jpg".
  static void AddHalves(KxMapRasterTileData& data) {
    double north, east, south, west;
    data.GetTileBounds(north, east, south, west);
    const double middle = (east + west) / 2;
    data.AddRasterTile("west.jpg", north, middle, south, west);
    data.AddRasterTile("east.jpg", north, east, south, middle);
  }

  // One download: its bytes, then its completion, on a worker; whether the
  // bytes were taken.
  static bool Arrive(KxMapRasterTileData& data, const std::string& url, const Bytes& bytes) {
    bool taken = false;
    OnWorker([&] {
      KxByteArray array = Kx::Test::ToArray(bytes);
      taken = data.AddTexture(url, array, static_cast<unsigned>(bytes.size()));
      data.SetRequestResult(eKxMapRequestResult_Complete);
    });
    return taken;
  }

  KxMapTile::eState State(Provider provider = KxMapRasterTileData::eProviderType_AerialPhotos) const {
    return m_tile->GetTileDataState(KxMapRasterTileData::DataType(provider));
  }

  std::shared_ptr<KxMapTextureLoader> m_loader;
  Kx::Test::TopicLevelScope m_errors{"default", Kx::Foundation::LogLevel_Error};
};

TEST(KxMapRasterTileDataTest, ProviderNamesCachesAndKinds) {
  const struct {
    int provider;
    const char* text;
    const char* cache;
    eTileDataType kind;
  } cases[] = {{0, "Aerial Photos", "raster.db", eTileDataType_Aerial},
               {1, "Aerial Photos W/Labels", "raster.db", eTileDataType_AerialWithLabels},
               {2, "Raster Road", "raster.db", eTileDataType_RasterRoad},
               {3, "Heightmap", "heightmap.db", eTileDataType_Terrain},
               {4, "Count/End", nullptr, eTileDataType_End},
               {9, "Invalid eProviderType enum", nullptr, eTileDataType_End}};
  for (const auto& c : cases) {
    const auto provider = static_cast<Provider>(c.provider);
    EXPECT_STREQ(c.text, KxMapRasterTileData::toString(provider));
    if (c.cache) EXPECT_STREQ(c.cache, KxMapRasterTileData::toCacheName(provider));
    EXPECT_EQ(c.kind, KxMapRasterTileData::DataType(provider));
  }
  EXPECT_EQ("raster.db", KxMapRasterTileData::DefaultRasterCacheName());
  EXPECT_EQ("heightmap.db", KxMapRasterTileData::DefaultHeightmapCacheName());
}

TEST_F(KxMapRasterTileDataImplTest, ImagesAreRegisteredRelativeToTheTileAndListedInOrder) {
  auto data = MakeData();
  std::string url = "untouched";
  EXPECT_FALSE(data->GetTileURL(url, 0));
  EXPECT_EQ("untouched", url);
  EXPECT_EQ(11, data->GetTileZoomLevel());  // level 6 of 256-pixel tiles

  double north, east, south, west;
  data->GetTileBounds(north, east, south, west);
  data->AddRasterTile("whole.jpg", north, east, south, west);
  data->AddRasterTile("whole.jpg", north, east, south, west);  // the same URL twice is kept
  const auto images = data->GetRasterTiles();
  ASSERT_EQ(2u, images.size());
  const double size = m_tile->GetTileSize();
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(i < 2 ? size : 0.0, images[0].cornerA[i], 1e-6) << i;
    EXPECT_NEAR(0.0, images[0].cornerB[i], 1e-6) << i;
  }
  EXPECT_EQ(0u, images[0].size);
  EXPECT_EQ(nullptr, images[0].texture);
  EXPECT_TRUE(data->GetTileURL(url, 1));
  EXPECT_EQ("whole.jpg", url);
  EXPECT_FALSE(data->GetTileURL(url, 2));
  EXPECT_FALSE(data->GetTileURL(url, -1));
}

// The east edge of the world's last column is +180: an image given the
// tile's bounds (as the heightmap source gives them) reaches that edge, not
// the world's other end, as its twin's reaches Greenwich.
TEST_F(KxMapRasterTileDataImplTest, AnImageOfTheLastColumnReachesItsEastEdge) {
  for (const unsigned column : {63u, 31u}) {
    SCOPED_TRACE(column);
    m_tile = m_tiles.Make(Kx::math::QuadCoord(column, 21u, 6u), m_renderInterface);
    auto data = MakeData(KxMapRasterTileData::eProviderType_Heightmap);
    double north, east, south, west;
    data->GetTileBounds(north, east, south, west);
    data->AddRasterTile("whole.png", north, east, south, west);
    const auto images = data->GetRasterTiles();
    ASSERT_EQ(1u, images.size());
    EXPECT_NEAR(m_tile->GetTileSize(), images[0].cornerA[0], 1e-6);
    EXPECT_NEAR(0.0, images[0].cornerB[0], 1e-6);
  }
}

TEST_F(KxMapRasterTileDataImplTest, EachArrivalQueuesTheWholeTileAndTheLastMakesItLoaded) {
  auto data = MakeData();
  AddHalves(*data);

  EXPECT_TRUE(Arrive(*data, "west.jpg", Jpeg()));
  Packages first = Drain();
  ASSERT_EQ(1u, first.size());
  auto package = std::dynamic_pointer_cast<KxMapRasterTileBuilder>(first[0]);
  ASSERT_NE(nullptr, package);
  ASSERT_EQ(2u, package->GetSegments()->size());
  EXPECT_EQ(12u, package->Count());
  const KxMapRasterTileBuilder::Segment& west = (*package->GetSegments())[0];
  EXPECT_NE(nullptr, west.texture);
  EXPECT_EQ(KxMapTexture::SizeOf(4, 4, Kx::Graphics::eColorFormat_RGB, false), west.textureBytes);
  EXPECT_EQ(nullptr, (*package->GetSegments())[1].texture);
  EXPECT_EQ(0u, (*package->GetSegments())[1].textureBytes);
  EXPECT_EQ(KxMapTile::eState_Pending, State());
  // The request passed the texture on.
  EXPECT_EQ(nullptr, data->GetRasterTiles()[0].texture);

  Arrive(*data, "east.jpg", Jpeg());
  Packages second = Drain();
  ASSERT_EQ(1u, second.size());
  EXPECT_EQ(KxMapTile::eState_Loaded, State());

  // Delivered in order, the tile keeps the first image's texture and draws
  // both once they are uploaded.
  EXPECT_TRUE(first[0]->Deliver());
  EXPECT_TRUE(second[0]->Deliver());
  m_loader->Pump();
  const auto stored = m_tile->GetRasterTileRenderData(KxMapRasterTileData::eProviderType_AerialPhotos);
  ASSERT_NE(nullptr, stored);
  for (const KxMapRasterTileBuilder::Segment& segment : stored->GetSegments()) {
    ASSERT_NE(nullptr, segment.texture);
    EXPECT_TRUE(segment.texture->IsLoaded());
  }
  EXPECT_TRUE(m_tile->TextureIsRenderable(KxMapRasterTileData::eProviderType_AerialPhotos));
}

TEST_F(KxMapRasterTileDataImplTest, BytesThatDoNotDecodeFailTheKindAndLogTheMaskedUrl) {
  auto data = MakeData();
  double north, east, south, west;
  data->GetTileBounds(north, east, south, west);
  const std::string url = "https://user:secret@tiles.example/a.jpg?key=abc123&x=1";
  data->AddRasterTile(url, north, east, south, west);
  LogCapture log;
  EXPECT_FALSE(Arrive(*data, url, Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}))
      << "refused, so that the download fails and leaves no cached copy";
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(1u, log.Count(std::string(kFailed) + "https://tiles.example/a.jpg?key=***&x=1"));
  EXPECT_FALSE(log.Contains("secret"));
  EXPECT_FALSE(log.Contains("abc123"));
  // Failed rather than pending: the tile asks again after its retry delay.
  EXPECT_EQ(KxMapTile::eState_Failed, State());
}

// A request is one attempt of its tile: the kind stays pending until every
// image has answered, then is set once. An image failed: failed, and refused
// when every failed image was refused (the third such attempt in a row is
// refused for good); else an image not found: not found.
TEST_F(KxMapRasterTileDataImplTest, TheKindIsSetOnceEveryImageHasAnswered) {
  struct Answer {
    eKxMapRequestResult result;
    bool refused;
  };
  const Answer image{eKxMapRequestResult_Complete, false};
  const Answer refused{eKxMapRequestResult_Fail, true};
  const Answer failed{eKxMapRequestResult_Fail, false};
  const Answer missing{eKxMapRequestResult_NotFound, false};
  const struct {
    Answer west, east;
    KxMapTile::eState state;
    KxMapTile::eFailure third;  // after the third attempt
  } cases[] = {
      {image, refused, KxMapTile::eState_Failed, KxMapTile::eFailure_Refused},
      {refused, missing, KxMapTile::eState_Failed, KxMapTile::eFailure_Refused},
      {refused, failed, KxMapTile::eState_Failed, KxMapTile::eFailure_Failed},
      {missing, image, KxMapTile::eState_NotFound, KxMapTile::eFailure_None},
  };
  const auto answer = [](KxMapRasterTileData& data, const std::string& url, const Answer& a) {
    if (a.result == eKxMapRequestResult_Complete) {
      Arrive(data, url, Jpeg());
    } else {
      OnWorker([&] { data.CompleteWith(a.result, a.refused); });
    }
  };
  const auto served = [](eTileDataType) { return true; };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto& c = cases[i];
    m_tile = m_tiles.Make(Kx::math::QuadCoord(37u, 21u, 6u), m_renderInterface);
    for (int attempt = 1; attempt <= 3; ++attempt) {
      auto data = MakeData();
      AddHalves(*data);
      answer(*data, "west.jpg", c.west);
      EXPECT_EQ(KxMapTile::eState_Pending, State()) << attempt;
      answer(*data, "east.jpg", c.east);
      EXPECT_EQ(c.state, State()) << attempt;
      const KxMapTile::eFailure failure =
          attempt < 3 && c.third != KxMapTile::eFailure_None ? KxMapTile::eFailure_Failed : c.third;
      EXPECT_EQ(failure, m_tile->Failure(eKxMapLoadedCriteria_Aerial, served)) << attempt;
      Drain();
    }
  }
}

TEST_F(KxMapRasterTileDataImplTest, HeightmapsOfTwoBytesASampleBecomeTwoByteTexels) {
  auto data = MakeData(KxMapRasterTileData::eProviderType_Heightmap);
  double north, east, south, west;
  data->GetTileBounds(north, east, south, west);
  data->AddRasterTile("h.png", north, east, south, west);
  Arrive(*data, "h.png", GreyPng(16));
  Packages packages = Drain();
  ASSERT_EQ(1u, packages.size());
  const auto package = std::dynamic_pointer_cast<KxMapRasterTileBuilder>(packages[0]);
  const std::shared_ptr<KxMapTexture>& texture = package->GetSegments()->front().texture;
  ASSERT_NE(nullptr, texture);
  m_loader->Pump();
  ASSERT_TRUE(texture->IsLoaded());
  EXPECT_EQ(Kx::Graphics::eColorFormat_LuminanceAlpha, texture->GetParam().format);
  EXPECT_EQ(2u, texture->GetImageWidth());
  EXPECT_EQ(2u, texture->GetImageHeight());
  // The samples stay readable for elevations: one two-byte sample a texel.
  ASSERT_NE(nullptr, texture->GetBitmap());
  EXPECT_EQ(8u, texture->GetBitmap()->GetSize());
  EXPECT_EQ(KxMapTile::eState_Loaded, State(KxMapRasterTileData::eProviderType_Heightmap));
}

TEST_F(KxMapRasterTileDataImplTest, AHeightmapOfOneByteASampleIsRefused) {
  auto data = MakeData(KxMapRasterTileData::eProviderType_Heightmap);
  double north, east, south, west;
  data->GetTileBounds(north, east, south, west);
  data->AddRasterTile("h8.png", north, east, south, west);
  LogCapture log;
  Arrive(*data, "h8.png", GreyPng(8));
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(1u, log.Count(std::string(kFailed) + "h8.png"));
  EXPECT_EQ(KxMapTile::eState_Failed, State(KxMapRasterTileData::eProviderType_Heightmap));
}

TEST_F(KxMapRasterTileDataImplTest, AReleasedTileChangesNothing) {
  auto data = MakeData();
  AddHalves(*data);
  std::weak_ptr<KxMapTile> tile = m_tile;
  m_tile.reset();
  ASSERT_TRUE(tile.expired());
  LogCapture log;
  Arrive(*data, "west.jpg", Jpeg());
  Arrive(*data, "east.jpg", Bytes{1, 2, 3});
  EXPECT_TRUE(Drain().empty());
  EXPECT_TRUE(log.Texts().empty());
  EXPECT_EQ(0u, data->GetRasterTiles()[0].size);
}

}  // namespace
