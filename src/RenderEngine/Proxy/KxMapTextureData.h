#pragma once
// The request for one image texture by path or URL. When the resource
// arrives, a worker decodes it and queues the bitmap for upload on the
// rendering thread; failures mark the texture failed. The tile of the
// texture, when it has one, learns the outcome as its data state.
#include <memory>
#include <mutex>
#include <string>

#include "RenderEngine/Engine/KxTileDataTypes.h"
#include "RenderEngine/Proxy/KxMapResourceData.h"
#include "RenderInterface/ColorFormat.h"

class KxMapTexture;
class KxMapTextureLoaderQueue;
class KxMapTile;

class KxMapTextureData : public KxMapResourceData {
 public:
  // The colour format is not kept: the decoded image has its own.
  KxMapTextureData(const std::weak_ptr<KxMapTextureLoaderQueue>& queue, const std::shared_ptr<KxMapTexture>& texture,
                   const char* name, Kx::Graphics::eColorFormat format, const std::weak_ptr<KxMapTile>& tile,
                   eTileDataType type, bool greyToRGB);
  KxMapTextureData(const std::weak_ptr<KxMapTextureLoaderQueue>& queue, const std::shared_ptr<KxMapTexture>& texture,
                   const std::string& name, Kx::Graphics::eColorFormat format, const std::weak_ptr<KxMapTile>& tile,
                   eTileDataType type, bool greyToRGB);

  // Decodes and queues the image (Complete) or marks the texture failed,
  // reports to the tile, then completes the request; bytes that are no image
  // are refused and complete it with Fail.
  void SetRequestResult(eKxMapRequestResult result) override;

  // After this returns, a completion queues nothing and leaves the tile alone.
  void Cancel();
  bool Cancelled() const;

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
  // Orders a cancel against the queuing of the decoded image.
  mutable std::mutex m_cancelMutex;
  bool m_cancelled = false;
};
