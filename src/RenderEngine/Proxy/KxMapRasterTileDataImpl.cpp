#include "RenderEngine/Proxy/KxMapRasterTileDataImpl.h"

#include <algorithm>
#include <cassert>

#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Gpu/KxImage.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"
#include "url/MaskUrl.h"

KX_LOG_INIT();

KxMapRasterTileDataImpl::KxMapRasterTileDataImpl(
    std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface, const std::shared_ptr<KxMapTile>& tile,
    eProviderType provider,
    const std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>& renderPackages,
    const std::shared_ptr<KxMapTextureLoader>& textureLoader, bool mipmapped)
    : m_renderPackages(renderPackages),
      m_tile(tile),
      m_tileId(tile->GetTileId()),
      m_northEast(m_tileId.GetBounds().corner(7)),
      m_southWest(m_tileId.GetBounds().corner(0)),
      m_origin(tile->GetOrigin()),
      m_provider(provider),
      m_dataType(DataType(provider)),
      m_zoomLevel(static_cast<int>(tile->GetZoomLevel())),
      m_textureLoader(textureLoader),
      m_mipmapped(mipmapped),
      m_renderInterface(renderInterface) {
  assert(m_dataType != eTileDataType_End && "a raster provider");
}

void KxMapRasterTileDataImpl::GetTileBounds(double& north, double& east, double& south, double& west) const {
  north = Kx::math::globalToLat(m_northEast);
  east = Kx::math::globalToLon(m_northEast);
  south = Kx::math::globalToLat(m_southWest);
  west = Kx::math::globalToLon(m_southWest);
}

void KxMapRasterTileDataImpl::AddRasterTile(const std::string& url, double lat1, double lon1, double lat2,
                                            double lon2) {
  // The east edge of a tile of the world's last column is +180: a corner
  // there stays on the tile's side, not at the world's other end.
  const auto relative = [this](double lat, double lon) {
    const double x = Kx::math::lonToGlobalWithin(lon, m_southWest[0], m_northEast[0]);
    return Kx::math::Point3<double>(x - m_origin[0], Kx::math::latToGlobal(lat) - m_origin[1], -m_origin[2]);
  };
  RasterTile image;
  image.url = url;
  image.cornerA = relative(lat1, lon1);
  image.cornerB = relative(lat2, lon2);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_rasterTiles) m_rasterTiles = std::make_shared<RasterTiles>();
  m_rasterTiles->push_back(image);
}

bool KxMapRasterTileDataImpl::GetTileURL(std::string& url, int index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_rasterTiles || index < 0 || static_cast<size_t>(index) >= m_rasterTiles->size()) return false;
  url = (*m_rasterTiles)[index].url;
  return true;
}

KxMapRasterTileDataImpl::RasterTiles KxMapRasterTileDataImpl::GetRasterTiles() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_rasterTiles ? *m_rasterTiles : RasterTiles();
}

std::shared_ptr<KxBitmap> KxMapRasterTileDataImpl::Decode(const std::string& url, const KxByteArray& bytes,
                                                          unsigned int length) const {
  KxImageResult decoded = KxDecodeImage(bytes, length, false);
  if (decoded.first == eKxImageStatus_Success && decoded.second &&
      KxMapTextureLoader::AdjustTerrainFormat(*decoded.second, m_dataType))
    return decoded.second;
  // Imagery URLs may carry user-info or an access key.
  KX_LOG_HERE(Kx::Foundation::LogLevel_Error) << "Failed to load texture for raster tile @URL:"
                                              << Kx::Url::MaskUrl(url);
  return nullptr;
}

bool KxMapRasterTileDataImpl::AddTexture(const std::string& url, KxByteArray& bytes, unsigned int length) {
  const std::shared_ptr<KxMapTile> tile = m_tile.lock();
  // A withdrawn request's images would land over its replacement's; the
  // check spares the decoding, and the package lands only while the request
  // is still current, however long decoding and delivery take.
  if (!tile || Withdrawn(*tile, m_dataType)) return true;
  Landing();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_rasterTiles) return true;
  }
  // Decoding runs outside the lock: the images of one tile arrive on
  // several workers at once.
  const std::shared_ptr<KxBitmap> bitmap = Decode(url, bytes, length);
  std::shared_ptr<KxMapTexture> texture;
  const std::shared_ptr<KxMapTextureLoader> loader = m_textureLoader.lock();
  if (bitmap && loader) {
    texture = loader->AsyncLoad(bitmap->GetPixels(), bitmap->GetSize(), bitmap->GetWidth(),
                                         bitmap->GetHeight(), bitmap->GetFormat(), true,
                                         Kx::Graphics::eSamplerAddressMode_Clamp, true, m_dataType,
                                         KxMapTileOwner(m_tile));
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto image = std::find_if(m_rasterTiles->begin(), m_rasterTiles->end(),
                                  [&](const RasterTile& candidate) { return candidate.url == url; });
  if (image == m_rasterTiles->end()) return bitmap != nullptr;
  if (!texture) {
    m_undecodable = true;
    return bitmap != nullptr;
  }
  image->texture = texture;
  image->size = KxMapTexture::SizeOf(bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetFormat(), m_mipmapped);
  Queue(*m_renderPackages, m_tile, m_dataType,
        std::make_shared<KxMapRasterTileBuilder>(m_renderInterface, tile, m_provider, m_rasterTiles));
  // From here on the package holds the texture.
  image->texture.reset();
  return true;
}

void KxMapRasterTileDataImpl::SetRequestResult(eKxMapRequestResult result) {
  const std::shared_ptr<KxMapTile> tile = m_tile.lock();
  if (!tile) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  const size_t images = m_rasterTiles ? m_rasterTiles->size() : 0;
  if (images == 0) {
    if (result == eKxMapRequestResult_NotFound) ClearImagery(tile);
    if (result != eKxMapRequestResult_Complete) SetTileStateFor(m_tile, m_dataType, result);
    return;
  }
  if (!m_tally.Note(result, ServerRefused(), images)) return;
  const eKxMapRequestResult attempt = m_tally.Result();
  if (attempt != eKxMapRequestResult_Complete) {
    const bool noneArrived = std::none_of(m_rasterTiles->begin(), m_rasterTiles->end(),
                                          [](const RasterTile& image) { return image.size != 0; });
    if (attempt == eKxMapRequestResult_NotFound && noneArrived) ClearImagery(tile);
    SetTileStateFor(m_tile, m_dataType, attempt, m_tally.Refused());
    return;
  }
  m_allArrived = std::all_of(m_rasterTiles->begin(), m_rasterTiles->end(),
                             [](const RasterTile& image) { return image.size != 0; });
  // An image that did not decode never arrives; failing the kind lets the
  // tile's retry ask for it again rather than leave it pending for ever.
  if (m_undecodable) {
    SetTileStateFor(m_tile, m_dataType, eKxMapRequestResult_Fail, false);
  } else if (m_allArrived) {
    SetTileStateFor(m_tile, m_dataType, eKxMapRequestResult_Complete);
  }
}

void KxMapRasterTileDataImpl::ClearImagery(const std::shared_ptr<KxMapTile>& tile) {
  // The source has no imagery here: what the tile showed before (asked at
  // another level, or for another mode) goes, as a fresh tile shows none.
  // An image that did arrive replaces it all by itself. Queued before the
  // answer lands, so that no frame sees the tile settled with the old
  // imagery still drawn.
  std::weak_ptr<Kx::Graphics::RenderInterface> device = m_renderInterface;
  Queue(*m_renderPackages, m_tile, m_dataType,
        std::make_shared<KxMapRasterTileBuilder>(device, tile, m_provider, nullptr));
}
