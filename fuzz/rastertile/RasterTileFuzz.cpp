// Imagery, raster road and terrain heightmap tiles from their services and
// caches, the whole way the engine takes them: the first byte chooses what
// the view shows (aerial imagery, raster roads, terrain over imagery, or the
// heightmap drawn as a raster), the rest is the image every download of the
// tile gets. The tile is requested through the tile builder, the raster
// source's providers name the images (the imagery providers from metadata a
// loopback server gives them once), the engine's raster requests decode them
// (adjusting heightmap formats) and start their uploads, and the raster tile
// builders are delivered once the textures have loaded.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "GenericProxy/Raster/KxBingTileProvider.h"
#include "GenericProxy/Raster/KxGenericRasterTileProxy.h"
#include "GenericProxy/Raster/KxRasterServiceSettings.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "foundation/Topic.h"
#include "support/EngineParts.h"
#include "tileserver/RawResponseServer.h"

namespace {

const ViewShowConfigMask kMasks[] = {
    eViewShowMask_Aerial,
    eViewShowMask_RasterRoad,
    eViewShowMask_Aerial | eViewShowMask_TerrainAerial,
    eViewShowMask_HeightmapAsRaster,
};

// The imagery metadata service's answer: images of 256 pixels, levels 1 to
// 19, named below a host the served resources answer.
std::vector<uint8_t> MetadataResponse() {
  const std::string body =
      R"({"authenticationResultCode": "ValidCredentials", "statusCode": 200, "resourceSets": [{"resources": [{)"
      R"("imageUrl": "http://{subdomain}.imagery.fuzz.test/a{quadkey}.jpeg?g=0&mkt={culture}", )"
      R"("imageUrlSubdomains": ["t0", "t1"], "imageWidth": 256, "imageHeight": 256, "zoomMin": 1, "zoomMax": 19}]}]})";
  const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body;
  return std::vector<uint8_t>(response.begin(), response.end());
}

// The engine parts, their imagery providers ready.
Kx::Fuzz::EngineParts& Engine() {
  static Kx::Tools::RawResponseServer& s_metadata = *new Kx::Tools::RawResponseServer();
  VELMARA_FUZZ_CHECK(s_metadata.Port() != 0);
  s_metadata.SetResponse(MetadataResponse());
  KxRasterServiceSettings::Values settings = KxRasterServiceSettings::Get();
  settings.imageryMetadataHost = "http://127.0.0.1:" + std::to_string(s_metadata.Port());
  KxRasterServiceSettings::Set(settings);
  auto& engine = *new Kx::Fuzz::EngineParts();
  for (const auto type : {KxMapRasterTileData::eProviderType_AerialPhotos, KxMapRasterTileData::eProviderType_RasterRoad}) {
    const auto imagery = std::dynamic_pointer_cast<KxBingTileProvider>(engine.RasterSource()->GetTileProvider(type));
    VELMARA_FUZZ_CHECK(imagery && imagery->WaitReady(std::chrono::seconds(20)));
  }
  return engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The engine's warnings about what it refuses: once per input would drown
  // the run.
  static const bool s_quiet = (Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Disabled), true);
  (void)s_quiet;
  if (size == 0) return 0;
  static Kx::Fuzz::EngineParts& s_engine = Engine();
  s_engine.Reset();
  // Every name, the imagery metadata's too, gets the image.
  s_engine.Resources().Set("", std::vector<uint8_t>(data + 1, data + size));
  const ViewShowConfigMask mask = kMasks[data[0] % (sizeof kMasks / sizeof kMasks[0])];
  const std::shared_ptr<KxMapTile> tile = s_engine.Request(Kx::math::QuadCoord(1205u, 2690u, 12u), mask);
  VELMARA_FUZZ_CHECK(tile);
  // The downloads arrive in the first frame, the textures upload in the
  // next: nothing waits after that.
  VELMARA_FUZZ_CHECK(s_engine.Frames(3) == 0);
  for (const eTileDataType kind : {eTileDataType_Aerial, eTileDataType_RasterRoad, eTileDataType_Terrain}) {
    VELMARA_FUZZ_CHECK(tile->GetTileDataState(kind) != KxMapTile::eState_Pending);
  }
  return 0;
}
