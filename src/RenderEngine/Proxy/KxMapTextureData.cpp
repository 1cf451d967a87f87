/*
 * Takes one fetched image from its bytes to the upload queue and tells the texture and the tile
 * how it went. SetRequestResult receives the outcome: a failure marks the texture at once, while a
 * completed fetch goes through Deliver, which decodes and queues. The base class is told last,
 * after texture and tile have been informed. The flag m_cancelled, guarded by m_cancelMutex, is
 * consulted along the way, because a cancel can arrive from another thread at any moment.
 */
#include "RenderEngine/Proxy/KxMapTextureData.h"

#include <cassert>

#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Gpu/KxImage.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Gpu/KxMapTextureLoaderQueue.h"
#include "RenderEngine/Gpu/KxMapMissingTextures.h"
#include "foundation/Log.h"
#include "url/MaskUrl.h"

using Kx::Foundation::LogLevel_Error;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapTextureData");

KxMapTextureData::KxMapTextureData(const std::weak_ptr<KxMapTextureLoaderQueue>& queue,
                                   const std::shared_ptr<KxMapTexture>& texture, const char* name,
                                   Kx::Graphics::eColorFormat, const std::weak_ptr<KxMapTile>& tile,
                                   eTileDataType type, bool greyToRGB, const KxMapTileOwner& owner)
    : KxMapResourceData(name),
      m_texture(texture),
      m_queue(queue),
      m_tile(tile),
      m_dataType(type),
      m_greyToRGB(greyToRGB),
      m_owner(KxMapTileOwner::Joinable(owner)) {}

KxMapTextureData::KxMapTextureData(const std::weak_ptr<KxMapTextureLoaderQueue>& queue,
                                   const std::shared_ptr<KxMapTexture>& texture, const std::string& name,
                                   Kx::Graphics::eColorFormat format, const std::weak_ptr<KxMapTile>& tile,
                                   eTileDataType type, bool greyToRGB, const KxMapTileOwner& owner)
    : KxMapTextureData(queue, texture, name.c_str(), format, tile, type, greyToRGB, owner) {}

void KxMapTextureData::Cancel() {
  std::lock_guard<std::mutex> lock(m_cancelMutex);
  m_cancelled = true;
}

bool KxMapTextureData::Cancelled() const {
  std::lock_guard<std::mutex> lock(m_cancelMutex);
  return m_cancelled;
}

// The state travels as an int because the header only forward-declares KxMapTile and so cannot
// name its nested eState. A tile that is gone by now is skipped.
void KxMapTextureData::SetTileState(int state) const {
  if (auto tile = m_tile.lock()) {
    // Not a request of the tile builder: it answers while none of those is
    // current.
    tile->SetAnswer(m_dataType, KxMapTile::kNoTicket, static_cast<KxMapTile::eState>(state), false);
  }
}

void KxMapTextureData::SetRequestResult(eKxMapRequestResult result) {
  if (!m_texture) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapTextureData::SetRequestResult: Logic error! Invalid texture object.\n";
    return;
  }
  switch (result) {
    case eKxMapRequestResult_Fail:
      // The texture is marked failed even after a cancel; only the report to the tile is withheld.
      m_texture->SetFailed();
      if (!Cancelled()) SetTileState(KxMapTile::eState_Failed);
      break;
    case eKxMapRequestResult_NotFound:
      if (m_missing) {
        m_missing->Add(GetResourceName());
      } else {
        KX_LOG(s_topic, LogLevel_Error) << "OpenGL Map Engine: " << Kx::Url::MaskUrl(GetResourceName())
                                        << ": Decode failed, result code: Not Found";
      }
      m_texture->SetFailed();
      if (!Cancelled()) SetTileState(KxMapTile::eState_NotFound);
      break;
    case eKxMapRequestResult_Complete:
      // Deliver has already marked the texture and the tile when it returns false, so what remains
      // is to refuse the bytes and turn the result into Fail for the base class.
      if (!Deliver()) {
        RefuseResource();
        result = eKxMapRequestResult_Fail;
      }
      break;
    default:
      assert(false && "KxMapTextureData: completed without a result");
      return;
  }
  KxMapResourceData::SetRequestResult(result);
}

bool KxMapTextureData::Deliver() {
  assert(m_dataType != eTileDataType_Terrain && "terrain images come through the raster request");
  // Spares the decoding. Returning true lets a cancelled request complete normally instead of
  // having its bytes refused as a broken image.
  if (Cancelled()) return true;
  const KxMapResource resource = GetResource();
  KxImageResult decoded = KxDecodeImage(resource.data, resource.length, m_greyToRGB);
  if (decoded.first != eKxImageStatus_Success) {
    KX_LOG(s_topic, LogLevel_Error) << "OpenGL Map Engine: " << Kx::Url::MaskUrl(GetResourceName())
                                    << ": Decode failed, result code: " << static_cast<int>(decoded.first);
    m_texture->SetFailed();
    SetTileState(KxMapTile::eState_Failed);
    return false;
  }
  KxMapTextureLoader::AdjustTerrainFormat(*decoded.second, m_dataType);
  {
    // A cancel either comes first and stops the queuing, or comes after it
    // and withdraws the queued upload.
    std::lock_guard<std::mutex> lock(m_cancelMutex);
    // Asked again because the cancel may have come during the decoding, which runs without the
    // lock.
    if (m_cancelled) return true;
    if (auto queue = m_queue.lock()) queue->EnqueueLoad(m_texture, decoded.second, false, m_owner);
  }
  // Loaded means decoded and handed to the queue here; the upload itself follows on the rendering
  // thread.
  SetTileState(KxMapTile::eState_Loaded);
  return true;
}
