// The imagery metadata service's answer, the whole way the engine takes it:
// first read on its own and used as the aerial provider uses it, covering
// places with images and naming them; then served by a loopback server to a
// new raster source, whose aerial provider loads it, and a view's tile with
// aerial imagery requested through the tile builder: the provider names its
// images (each download gets a small image), the engine's raster request
// decodes them and the raster tile builder is delivered.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "GenericProxy/Raster/KxBingImageryMetadata.h"
#include "GenericProxy/Raster/KxBingTileProvider.h"
#include "GenericProxy/Raster/KxBingTileSystem.h"
#include "GenericProxy/Raster/KxGenericRasterTileProxy.h"
#include "GenericProxy/Raster/KxRasterServiceSettings.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Gpu/KxImage.h"
#include "foundation/Topic.h"
#include "support/EngineParts.h"
#include "tileserver/RawResponseServer.h"

namespace {

struct Place {
  double latitude;
  double longitude;
};
const Place kPlaces[] = {{90.0, 200.0}, {-90.0, -200.0}, {43.51, -31.27}};

// What an accepted document promises the tile arithmetic; whether it was
// accepted.
bool CheckDocument(const uint8_t* data, size_t size) {
  const auto metadata = KxBingImageryMetadata::Parse(reinterpret_cast<const char*>(data), size, nullptr);
  if (!metadata) return false;
  VELMARA_FUZZ_CHECK(metadata->imageWidth >= 1 && metadata->imageHeight >= 1);
  VELMARA_FUZZ_CHECK(metadata->zoomMin >= 0 && metadata->zoomMin <= metadata->zoomMax);
  const KxBingTileSystem tiles(metadata->imageWidth, metadata->imageHeight);
  for (int level : {metadata->zoomMin, metadata->zoomMax}) {
    const int64_t mapWidth = int64_t(metadata->imageWidth) << level;
    const int64_t mapHeight = int64_t(metadata->imageHeight) << level;
    for (const Place& place : kPlaces) {
      int pixelX, pixelY, tileX, tileY, back, backY, backLevel;
      tiles.LatLonToPixelXY(place.latitude, place.longitude, level, pixelX, pixelY);
      VELMARA_FUZZ_CHECK(pixelX >= 0 && pixelX < mapWidth && pixelY >= 0 && pixelY < mapHeight);
      tiles.PixelXYToTileXY(pixelX, pixelY, tileX, tileY);
      std::string quadkey;
      KxBingTileSystem::TileXYToQuadkey(tileX, tileY, level, quadkey);
      VELMARA_FUZZ_CHECK(quadkey.size() == size_t(level));
      VELMARA_FUZZ_CHECK(KxBingTileSystem::QuadkeyToTileXY(quadkey, back, backY, backLevel) == 0);
      VELMARA_FUZZ_CHECK(back == tileX && backY == tileY && backLevel == level);
      double north, west;
      tiles.TileXYToPixelXY(tileX, tileY, pixelX, pixelY);
      tiles.PixelXYToLatLon(pixelX, pixelY, level, north, west);
      VELMARA_FUZZ_CHECK(north >= -90.0 && north <= 90.0 && west >= -180.0 && west <= 180.0);
      // An accepted template names every image.
      VELMARA_FUZZ_CHECK(metadata->TileUrl(quadkey).has_value());
    }
  }
  return true;
}

// Every image of the service: 4 x 4 opaque grey.
std::vector<uint8_t> Image() {
  KxByteArray pixels(new uint8_t[4 * 4 * 4]);
  std::fill(pixels.get(), pixels.get() + 4 * 4 * 4, uint8_t(0x80));
  const auto [status, bytes, length] =
      KxEncodeBMP(KxBitmap(pixels, 4 * 4 * 4, 4, 4, Kx::Graphics::eColorFormat_RGBA, {0}));
  VELMARA_FUZZ_CHECK(status == eKxImageStatus_Success);
  return std::vector<uint8_t>(bytes.get(), bytes.get() + length);
}

Kx::Tools::RawResponseServer& MetadataService() {
  static Kx::Tools::RawResponseServer& s_server = *new Kx::Tools::RawResponseServer();
  VELMARA_FUZZ_CHECK(s_server.Port() != 0);
  return s_server;
}

Kx::Fuzz::EngineParts& Engine() {
  KxRasterServiceSettings::Values settings = KxRasterServiceSettings::Get();
  settings.imageryMetadataHost = "http://127.0.0.1:" + std::to_string(MetadataService().Port());
  KxRasterServiceSettings::Set(settings);
  return *new Kx::Fuzz::EngineParts();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The provider's lines about the answers it refuses: once per input would
  // drown the run.
  static const bool s_quiet = (Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Disabled), true);
  (void)s_quiet;
  const bool accepted = CheckDocument(data, size);

  static Kx::Fuzz::EngineParts& s_engine = Engine();
  static const std::vector<uint8_t> s_image = Image();
  std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                       std::to_string(size) + "\r\n\r\n";
  answer.append(reinterpret_cast<const char*>(data), size);
  MetadataService().SetResponse(answer);
  s_engine.Reset();
  s_engine.ResetRaster();
  s_engine.Resources().Set("", s_image);
  auto provider = std::dynamic_pointer_cast<KxBingTileProvider>(
      s_engine.RasterSource()->GetTileProvider(KxMapRasterTileData::eProviderType_AerialPhotos));
  VELMARA_FUZZ_CHECK(provider && provider->WaitFirstAttempt(std::chrono::seconds(20)));
  // The provider takes exactly what the document's reader accepts.
  VELMARA_FUZZ_CHECK(provider->Ready() == accepted);

  std::shared_ptr<KxMapTile> tile = s_engine.Request(Kx::math::QuadCoord(1205u, 2690u, 12u), eViewShowMask_Aerial);
  VELMARA_FUZZ_CHECK(tile);
  // The images arrive in the first frame, their textures upload in the
  // next: nothing waits after that.
  VELMARA_FUZZ_CHECK(s_engine.Frames(3) == 0);
  const KxMapTile::eState state = tile->GetTileDataState(eTileDataType_Aerial);
  // Without metadata the tile fails, to be asked again; with it every image
  // it names loads, or the service has no images of its level.
  VELMARA_FUZZ_CHECK(accepted ? state == KxMapTile::eState_Loaded || state == KxMapTile::eState_NotFound
                              : state == KxMapTile::eState_Failed);

  // The provider's loader (retrying a refused answer) ends with the input:
  // no thread of one input runs on into the next.
  const std::weak_ptr<KxBingTileProvider> loader = provider;
  provider.reset();
  tile.reset();
  s_engine.Reset();
  s_engine.ResetRaster();
  VELMARA_FUZZ_CHECK(loader.expired());
  return 0;
}
