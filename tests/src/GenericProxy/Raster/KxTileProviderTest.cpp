// Choosing providers, the null provider and the heightmap provider.
#include "GenericProxy/Raster/KxTileProvider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GenericProxy/Decoders/KxGenericLandmarkProxy.h"
#include "GenericProxy/Raster/KxBingTileProvider.h"
#include "GenericProxy/Raster/KxHeightmapTileProvider.h"
#include "GenericProxy/Raster/KxRasterServiceSettings.h"
#include "GenericProxy/Raster/NullTileProvider.h"
#include "RecordingRasterRequest.h"
#include "support/LogCapture.h"

namespace {

using Kx::math::QuadCoord;
using Kx::Test::RecordingRasterRequest;
using Provider = KxMapRasterTileData::eProviderType;

// Level 12, column 1200, row 2900 from the north.
const QuadCoord kTile(1200u, 4096u - 2900u - 1u, 12u);

// The length check comes first because the subtraction is unsigned: a text shorter than the ending
// would wrap around to a huge offset. Such a text simply answers false.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(KxTileProviderTest, ProvidersAreChosenByTypeAndKey) {
  // The topic is lowered to Info and the capture started before the first provider is chosen,
  // because the checks after the loop look for lines that the choosing itself logs.
  Kx::Test::TopicLevelScope info("KxTileProvider #raster", Kx::Foundation::LogLevel_Info);
  Kx::Test::LogCapture log;
  // No service answers here: the imagery providers only start their loaders.
  KxRasterServiceSettings::Values values = KxRasterServiceSettings::Defaults();
  values.imageryMetadataHost = "127.0.0.1:9";
  KxRasterServiceSettings::Set(values);
  // The key decides between bing and null for types 0 to 2, while type 3 gives the heightmap
  // provider with either key. Types 4 and -1 give null even with the key that yields bing
  // elsewhere. The type is a plain int so that a row can hold -1, which is cast to the enum on
  // use.
  const struct {
    int type;
    const char* key;
    const char* kind;
  } cases[] = {{0, "k", "bing"},  {1, "k", "bing"},  {2, "k", "bing"}, {3, "k", "heightmap"}, {4, "k", "null"},
               {0, "", "null"},   {1, "", "null"},   {2, "", "null"},  {3, "", "heightmap"},  {-1, "k", "null"}};
  for (const auto& c : cases) {
    const auto provider = KxTileProvider::ChooseProvider({static_cast<Provider>(c.type), c.key});
    ASSERT_NE(nullptr, provider);
    // Holds for the null provider too: it reports the type that was asked for, so a caller can't
    // tell from the type alone that it got the fallback.
    EXPECT_EQ(static_cast<Provider>(c.type), provider->ProviderType());
    const std::string kind = std::dynamic_pointer_cast<KxBingTileProvider>(provider)        ? "bing"
                             : std::dynamic_pointer_cast<KxHeightmapTileProvider>(provider) ? "heightmap"
                             : std::dynamic_pointer_cast<NullTileProvider>(provider)        ? "null"
                                                                                            : "?";
    EXPECT_EQ(c.kind, kind) << c.type << " '" << c.key << "'";
  }
  EXPECT_TRUE(log.Contains("Choosing provider Aerial Photos W/Labels"));
  EXPECT_TRUE(log.Contains("Choosing provider Heightmap"));
  // The settings are shared by the whole process, so the unreachable host would otherwise carry
  // over into later tests.
  KxRasterServiceSettings::Reset();
}

TEST(KxTileProviderTest, TheNullProviderFindsNothing) {
  NullTileProvider provider(KxMapRasterTileData::eProviderType_Count);
  auto request = std::make_shared<RecordingRasterRequest>(kTile);
  // The result is read straight after this call without waiting, so the null provider has to
  // answer before it returns.
  provider.GetTilesFor(request, -2);
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_NotFound}, request->Results());
  EXPECT_TRUE(request->Images().empty());
}

// The services the system names itself: none is spoken to in clear.
TEST(KxTileProviderTest, BuiltInServiceUrlsAreHttps) {
  KxRasterServiceSettings::Reset();
  const KxRasterServiceSettings::Values defaults = KxRasterServiceSettings::Defaults();
  KxHeightmapTileProvider terrain(KxMapRasterTileData::eProviderType_Heightmap);
  auto request = std::make_shared<RecordingRasterRequest>(kTile, KxMapRasterTileData::eProviderType_Heightmap);
  const struct {
    const char* service;
    std::string url;
  } cases[] = {
      {"terrain", terrain.GetTileURL(request)},
      {"imagery tiles", KxRasterServiceSettings::ImageryTemplate(defaults.imageryTileHost).value_or("")},
      {"imagery metadata",
       KxRasterServiceSettings::ImageryMetadataUrl(defaults.imageryMetadataHost, "Aerial", "k").value_or("")},
      {"landmarks", KxGenericLandmarkProxy::DefaultBaseURL()},
  };
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test: 0 means the URL begins with the scheme, and npos fails the check.
  for (const auto& c : cases) EXPECT_EQ(0u, c.url.rfind("https://", 0)) << c.service << ": " << c.url;
}

TEST(KxTileProviderTest, HeightmapUrlsNameTheResolutionLevelRowAndColumn) {
  auto request = std::make_shared<RecordingRasterRequest>(kTile, KxMapRasterTileData::eProviderType_Heightmap);
  // The level in the path is 17 minus the zoom level, here 17 - 5 = 12. The row is counted from
  // the north: the tile's own y is 4096 - 2900 - 1 = 1195, and 4095 - 1195 gives 2900 again.
  request->SetTileZoomLevel(5);
  // A host without scheme is spoken to over https; one with its own scheme
  // is used as given, its query after the path.
  const struct {
    const char* host;
    const char* base;
  } hosts[] = {{"terrain.test:8080", "https://terrain.test:8080"},
               {"http://terrain.test:8080", "http://terrain.test:8080"},
               {"HTTP://terrain.test", "http://terrain.test"},
               {"https://terrain.test/t/?key=K", "https://terrain.test/t"},
               {"https://terrain.test", "https://terrain.test"}};
  for (const auto& h : hosts) {
    KxRasterServiceSettings::Values values = KxRasterServiceSettings::Defaults();
    values.terrainHost = h.host;
    // Set before the provider is built, so each round's provider works with that round's host.
    KxRasterServiceSettings::Set(values);
    const KxHeightmapTileProvider provider(KxMapRasterTileData::eProviderType_Heightmap);
    const std::string query = std::string(h.host).find('?') == std::string::npos ? "" : "?key=K";
    EXPECT_EQ(std::string(h.base) + "/2.0/US/terrain_stitched_32/12/2900/1200.png" + query,
              provider.GetTileURL(request));
  }
  KxRasterServiceSettings::Reset();

  KxHeightmapTileProvider provider(KxMapRasterTileData::eProviderType_Heightmap);
  EXPECT_TRUE(provider.SetHeightmapResolution(KxHeightmapTileProvider::eHeightmapResolution_64));
  EXPECT_TRUE(EndsWith(provider.GetTileURL(request), "/2.0/US/terrain_stitched_64/12/2900/1200.png"));
  // The level follows the request's zoom level, not the tile id, and is not clamped: 17 - 20 = -3,
  // while row and column stay as they were.
  request->SetTileZoomLevel(20);
  EXPECT_TRUE(EndsWith(provider.GetTileURL(request), "/terrain_stitched_64/-3/2900/1200.png"));

  // One image over exactly the tile; the bias does not apply.
  request->SetTileZoomLevel(5);
  provider.GetTilesFor(request, 3);
  const auto images = request->Images();
  ASSERT_EQ(1u, images.size());
  double north, east, south, west;
  request->GetTileBounds(north, east, south, west);
  EXPECT_EQ(provider.GetTileURL(request), images[0].url);
  EXPECT_DOUBLE_EQ(north, images[0].north);
  EXPECT_DOUBLE_EQ(east, images[0].east);
  EXPECT_DOUBLE_EQ(south, images[0].south);
  EXPECT_DOUBLE_EQ(west, images[0].west);
  // Unlike the null provider, this one only adds the image and sets no result during the call.
  EXPECT_TRUE(request->Results().empty());
}

// One provider goes through all the steps, so each expected answer depends on the row before. It
// starts at "32", hence 0 changes nothing. Out-of-range values fall back to "32": 7 counts as a
// change because the text was "256", but the -1 after it does not, as the text is "32" already.
TEST(KxTileProviderTest, HeightmapResolutionsChangeOnlyWhenTheTextDoes) {
  KxHeightmapTileProvider provider(KxMapRasterTileData::eProviderType_Heightmap);
  const struct {
    int resolution;
    bool changed;
    const char* text;
  } steps[] = {{0, false, "32"}, {2, true, "128"}, {2, false, "128"}, {3, true, "256"},
               {7, true, "32"},  {-1, false, "32"}, {1, true, "64"}};
  auto request = std::make_shared<RecordingRasterRequest>(kTile, KxMapRasterTileData::eProviderType_Heightmap);
  for (const auto& step : steps) {
    EXPECT_EQ(step.changed, provider.SetHeightmapResolution(
                                static_cast<KxHeightmapTileProvider::eHeightmapResolution>(step.resolution)))
        << step.resolution;
    // The slash after the number makes the match cover the whole resolution, not just its first
    // digits. The URL is checked after unchanged steps as well, so a false answer must leave the
    // earlier text in place.
    EXPECT_NE(std::string::npos, provider.GetTileURL(request).find(std::string("terrain_stitched_") + step.text + "/"));
  }
}

}  // namespace
