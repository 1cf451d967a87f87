#pragma once
// The owner of the engine's renderer objects, which the frame renderer reads
// directly. Its first member is the render interface that every new view
// draws with.
#include <memory>

#include "RenderEngine/Config/KxMapConfHandle.h"

class KxMapConf;
class KxMapGlyphServer;
class KxMapShaderPack;
class KxMapTexture;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapRendererPack {
 public:
  // The textures may still be loading; the renderers draw them once loaded.
  KxMapRendererPack(std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                    const std::shared_ptr<KxMapConf>& conf, const std::shared_ptr<KxMapShaderPack>& shaderPack,
                    const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                    const std::shared_ptr<KxMapTexture>& defaultTexture,
                    const std::shared_ptr<KxMapTexture>& moonTexture, const KxMapConfHandle<bool>& cullFace);
  KxMapRendererPack(const KxMapRendererPack&) = delete;
  KxMapRendererPack& operator=(const KxMapRendererPack&) = delete;

  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::shared_ptr<KxMapShaderPack> m_shaderPack;
};
