#include "RenderEngine/Renderers/KxMapRendererPack.h"

KxMapRendererPack::KxMapRendererPack(std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                     const std::shared_ptr<KxMapConf>& /*conf*/,
                                     const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                     const std::shared_ptr<KxMapGlyphServer>& /*glyphServer*/,
                                     const std::shared_ptr<KxMapTexture>& /*defaultTexture*/,
                                     const std::shared_ptr<KxMapTexture>& /*moonTexture*/,
                                     const KxMapConfHandle<bool>& /*cullFace*/)
    : m_renderInterface(renderInterface), m_shaderPack(shaderPack) {}
