/*
 * Prepares the device for one view's frame: it frees released buffers, begins the frame, confines
 * drawing to the canvas's rectangle, sets culling and blending, then clears. The shader mode is
 * fixed at construction, while the culling setting is read through its handle on each frame.
 */
#include "RenderEngine/Engine/KxMapRenderer.h"

#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Gpu/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapRendererPack.h"
#include "RenderInterface/GpuBufferGraveyard.h"
#include "RenderInterface/RenderInterface.h"

KxMapRenderer::KxMapRenderer(const std::shared_ptr<KxMapConf>& conf,
                             const std::shared_ptr<KxMapRendererPack>& rendererPack,
                             const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                             const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                             const KxMapConfHandle<bool>& cullFace)
    : m_cullFace(cullFace), m_rendererPack(rendererPack), m_textureLoader(textureLoader), m_glyphServer(glyphServer) {
  // Without configured values, alpha testing is on and fog is off.
  const bool alphaTest = conf->GetParam<bool>("hardcodes.alpha_test").GetOr(true);
  const bool fog = conf->GetParam<bool>("hardcodes.fog").GetOr(false);
  m_rendererPack->m_shaderPack->Enable(fog, alphaTest);
}

void KxMapRenderer::Render(const std::shared_ptr<KxMapCanvas>& canvas) {
  Kx::Graphics::RenderInterface& device = *m_rendererPack->m_renderInterface;
  const int x = canvas->X();
  const int y = canvas->Y();
  const int width = static_cast<int>(canvas->Width());
  const int height = static_cast<int>(canvas->Height());

  // Buffers released since the last frame go on this thread, before drawing.
  if (std::shared_ptr<Kx::Graphics::GpuBufferGraveyard> graveyard = device.GetGpuBufferGraveyard()) {
    graveyard->prune();
  }

  device.Begin();
  // GL clears obey the scissor rectangle but not the viewport, so this must come before the clear
  // below to keep it inside this view's part of the target.
  device.SetScissorTest(true, x, y, width, height);
  device.SetViewPort(x, y, width, height);
  device.EnableDepthBufferTest(false);
  device.SetCullFaceParam(m_cullFace.GetOr(true) ? Kx::Graphics::eCullFaceOption_Back
                                                 : Kx::Graphics::eCullFaceOption_None);
  // Ordinary source-over blending: an alpha of 0.25 takes a quarter of the new colour and three
  // quarters of what is already there.
  device.SetBlendParam(true, Kx::Graphics::eBlendFactor_SrcAlpha, Kx::Graphics::eBlendFactor_OneMinusSrcAlpha);

  if (canvas->GetViewShowConfig().IsShown(ViewShowConfig::eFlag_Sky)) {
    device.ClearFramebuffer(0, 0, 0, 0, true);
  } else {
    const KxMapColor ground = canvas->GroundColor();
    // Scales the channels from 0-255 to 0-1, so 51 becomes 0.2; the float divisor avoids an
    // integer division.
    device.ClearFramebuffer(ground.r / 255.0f, ground.g / 255.0f, ground.b / 255.0f, ground.a / 255.0f, true);
  }
}
