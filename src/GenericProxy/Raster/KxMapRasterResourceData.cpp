/*
 * Passes a finished download on to the engine's raster request, then to the base class. Both see
 * the same result, which becomes Fail when the request does not take the bytes as a texture.
 */
#include "GenericProxy/Raster/KxMapRasterResourceData.h"

#include "RenderEngine/Proxy/KxMapRasterTileData.h"

KxMapRasterResourceData::KxMapRasterResourceData(const std::string& url,
                                                 const std::shared_ptr<KxMapRasterTileData>& target,
                                                 const std::string& cacheName)
    : KxMapResourceData(url), m_target(target) {
  SetCacheName(cacheName);
}

void KxMapRasterResourceData::SetRequestResult(eKxMapRequestResult result) {
  if (m_target) {
    if (result == eKxMapRequestResult_Complete) {
      KxMapResource resource = GetResource();
      if (!m_target->AddTexture(GetResourceName(), resource.data, resource.data ? resource.length : 0)) {
        // Comes before either result is passed on, so the refusal is already in place when they
        // are handled.
        RefuseResource();
        result = eKxMapRequestResult_Fail;
      }
    }
    CompleteNext(*m_target, result);
  }
  KxMapResourceData::SetRequestResult(result);
}

std::function<void()> KxMapRasterResourceData::ReplacedHook() const { return m_target ? m_target->ReplacedHook() : nullptr; }
