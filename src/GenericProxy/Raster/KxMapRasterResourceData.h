#pragma once
// The download of one raster image for the engine's raster request: on
// completion the request receives the bytes (when complete) and the result
// with the server's refusal mark, Fail when the bytes are no image (refused,
// so no cache keeps them).
#include <memory>
#include <string>

#include "RenderEngine/Proxy/KxMapResourceData.h"

class KxMapRasterTileData;

class KxMapRasterResourceData : public KxMapResourceData {
 public:
  // Keeps the engine's request alive until this download is destroyed.
  KxMapRasterResourceData(const std::string& url, const std::shared_ptr<KxMapRasterTileData>& target,
                          const std::string& cacheName);

  void SetRequestResult(eKxMapRequestResult result) override;
  // The requester's.
  std::function<void()> ReplacedHook() const override;

 private:
  const std::shared_ptr<KxMapRasterTileData> m_target;
};
