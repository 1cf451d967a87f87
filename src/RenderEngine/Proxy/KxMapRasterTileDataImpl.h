#pragma once
// The engine's raster request of one tile and provider. Each downloaded
// image is decoded, its texture upload started, and a render package of the
// tile's quads queued in which that image carries its texture. The request
// is one attempt of the tile, however many images it takes: the kind's state
// is set once, when every image has answered, so that a failed attempt
// counts once in the tile's retry delay. An image that does not decode fails
// the kind, so that the tile asks again after its retry delay. Nothing of a
// request the tile has withdrawn (a raster type switch, a terrain grid
// change) lands: neither its state nor, however long they wait for
// delivery, its packages.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/Proxy/KxMapAttemptTally.h"
#include "RenderEngine/Proxy/KxMapRasterTileData.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/Point.h"

class KxBitmap;
class KxMapRenderPackage;
class KxMapTexture;
class KxMapTextureLoader;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapRasterTileDataImpl : public KxMapRasterTileData {
 public:
  // One source image. Corners are global-grid points relative to the tile's
  // origin: corner A the north-east one as registered, corner B the
  // south-west one.
  struct RasterTile {
    std::shared_ptr<KxMapTexture> texture;  // only while its package is made
    std::string url;
    Kx::math::Point3<double> cornerA;
    Kx::math::Point3<double> cornerB;
    uint32_t size = 0;  // the texture's bytes; 0 until the image arrived
  };
  using RasterTiles = std::vector<RasterTile>;

  // The tile must be given; the provider must not be the count. mipmapped
  // only counts in the texture sizes.
  KxMapRasterTileDataImpl(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                          const std::shared_ptr<KxMapTile>& tile, eProviderType provider,
                          const std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>& renderPackages,
                          const std::shared_ptr<KxMapTextureLoader>& textureLoader, bool mipmapped);

  const KxMapTileId& GetTileId() const override { return m_tileId; }
  eProviderType GetProviderType() const override { return m_provider; }
  void GetTileBounds(double& north, double& east, double& south, double& west) const override;
  int GetTileZoomLevel() const override { return m_zoomLevel; }
  void AddRasterTile(const std::string& url, double lat1, double lon1, double lat2, double lon2) override;
  bool GetTileURL(std::string& url, int index) override;
  bool AddTexture(const std::string& url, KxByteArray& bytes, unsigned int length) override;
  // Once per image; the provider's own Fail or NotFound, before any image,
  // sets the kind at once. With the last image's answer: failed when some
  // image failed (refused when every failed one was refused by its server),
  // else not found when some image was, else loaded when every image has
  // arrived, failed when one did not decode, and pending otherwise. A
  // request the tile has withdrawn decodes no image and sets nothing.
  void SetRequestResult(eKxMapRequestResult result) override;
  std::function<void()> ReplacedHook() const override { return ReplacedHookFor(m_dataType); }

  // A copy of the registered images, in order.
  RasterTiles GetRasterTiles() const;

 private:
  // The decoded image, ready for upload; empty (logged) when the bytes are
  // not a usable image of this kind.
  std::shared_ptr<KxBitmap> Decode(const std::string& url, const KxByteArray& bytes, unsigned int length) const;
  // Queues the package that empties the tile's imagery of this provider.
  void ClearImagery(const std::shared_ptr<KxMapTile>& tile);

  std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>> m_renderPackages;
  std::weak_ptr<KxMapTile> m_tile;
  KxMapTileId m_tileId;
  Kx::math::Point3<double> m_northEast;
  Kx::math::Point3<double> m_southWest;
  std::shared_ptr<RasterTiles> m_rasterTiles;  // empty until the first image
  Kx::math::Point3<double> m_origin;
  eProviderType m_provider;
  eTileDataType m_dataType;
  int m_zoomLevel;
  // Weak: the loader owns the data sources this request is queued at.
  std::weak_ptr<KxMapTextureLoader> m_textureLoader;
  bool m_mipmapped;
  bool m_allArrived = true;
  bool m_undecodable = false;  // some image's bytes were not a usable image
  // The images' answers so far.
  KxMapAttemptTally m_tally;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  mutable std::mutex m_mutex;
};
