#pragma once
// The request for one image texture by path or URL. When the resource
// arrives, a worker decodes it and queues the bitmap for upload on the
// rendering thread; failures mark the texture failed. The tile of the
// texture, when it has one, learns the outcome as its data state. The fetch
// and the upload are the work of the tiles that asked for the texture
// (joined as they ask), or of no tile.
#include <memory>
#include <mutex>
#include <string>

#include "RenderEngine/Config/KxTileDataType.h"
#include "RenderEngine/Gpu/KxMapTileOwner.h"
#include "RenderEngine/Proxy/KxMapResourceData.h"
#include "RenderInterface/ColorFormat.h"

class KxMapMissingTextures;
class KxMapTexture;
class KxMapTextureLoaderQueue;
class KxMapTile;

class KxMapTextureData : public KxMapResourceData {
 public:
  // The colour format is not kept: the decoded image has its own. `tile`
  // learns the outcome; `owner` is whom the work is for, joinable.
  KxMapTextureData(const std::weak_ptr<KxMapTextureLoaderQueue>& queue, const std::shared_ptr<KxMapTexture>& texture,
                   const char* name, Kx::Graphics::eColorFormat format, const std::weak_ptr<KxMapTile>& tile,
                   eTileDataType type, bool greyToRGB, const KxMapTileOwner& owner = {});
  KxMapTextureData(const std::weak_ptr<KxMapTextureLoaderQueue>& queue, const std::shared_ptr<KxMapTexture>& texture,
                   const std::string& name, Kx::Graphics::eColorFormat format, const std::weak_ptr<KxMapTile>& tile,
                   eTileDataType type, bool greyToRGB, const KxMapTileOwner& owner = {});

  // Decodes and queues the image (Complete) or marks the texture failed,
  // reports to the tile, then completes the request; bytes that are no image
  // are refused and complete it with Fail.
  void SetRequestResult(eKxMapRequestResult result) override;

  // A path not found is added to `missing`, which says it, rather than said
  // here on every request.
  void RememberMissing(const std::shared_ptr<KxMapMissingTextures>& missing) { m_missing = missing; }

  // After this returns, a completion queues nothing and leaves the tile alone.
  void Cancel();
  bool Cancelled() const;

  // Whom the fetch and its upload are for; a later asker joins it.
  const KxMapTileOwner& Owner() const { return m_owner; }

 private:
  void SetTileState(int state) const;
  // Complete: decodes the resource and queues the bitmap for upload; false
  // when the bytes are no image.
  bool Deliver();

  const std::shared_ptr<KxMapTexture> m_texture;
  const std::weak_ptr<KxMapTextureLoaderQueue> m_queue;
  const std::weak_ptr<KxMapTile> m_tile;
  const eTileDataType m_dataType;
  const bool m_greyToRGB;
  const KxMapTileOwner m_owner;  // joinable, shared with the queued upload
  std::shared_ptr<KxMapMissingTextures> m_missing;
  // Orders a cancel against the queuing of the decoded image.
  mutable std::mutex m_cancelMutex;
  bool m_cancelled = false;
};
