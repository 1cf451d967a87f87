#include "RenderEngine/Engine/KxMapRenderer.h"

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Gpu/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapRendererPack.h"

KxMapRenderer::KxMapRenderer(const std::shared_ptr<KxMapConf>& conf,
                             const std::shared_ptr<KxMapRendererPack>& rendererPack,
                             const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                             const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                             const KxMapConfHandle<bool>& cullFace)
    : m_cullFace(cullFace), m_rendererPack(rendererPack), m_textureLoader(textureLoader), m_glyphServer(glyphServer) {
  const bool alphaTest = conf->GetParam<bool>("hardcodes.alpha_test").GetOr(true);
  const bool fog = conf->GetParam<bool>("hardcodes.fog").GetOr(false);
  m_rendererPack->m_shaderPack->Enable(fog, alphaTest);
}
