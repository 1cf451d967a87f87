#pragma once
// The engine's frame renderer: draws one view per call in the order of the
// view's render order list, with the renderers of the pack.
#include <memory>

#include "RenderEngine/Config/KxMapConfHandle.h"

class KxMapCanvas;
class KxMapConf;
class KxMapGlyphServer;
class KxMapRendererPack;
class KxMapTextureLoader;

class KxMapRenderer {
 public:
  // Reads "hardcodes.alpha_test" and "hardcodes.fog" once and sets the shader
  // pack's mode from them.
  KxMapRenderer(const std::shared_ptr<KxMapConf>& conf, const std::shared_ptr<KxMapRendererPack>& rendererPack,
                const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                const std::shared_ptr<KxMapGlyphServer>& glyphServer, const KxMapConfHandle<bool>& cullFace);
  KxMapRenderer(const KxMapRenderer&) = delete;
  KxMapRenderer& operator=(const KxMapRenderer&) = delete;

  // Rendering thread. Draws one frame of the view into its viewport: frees
  // the GPU buffers released since the last frame, sets the frame's GL state
  // and clears to the ground colour (to transparent black under the sky).
  void Render(const std::shared_ptr<KxMapCanvas>& canvas);

 private:
  KxMapConfHandle<bool> m_cullFace;
  std::shared_ptr<KxMapRendererPack> m_rendererPack;
  std::shared_ptr<KxMapTextureLoader> m_textureLoader;
  std::shared_ptr<KxMapGlyphServer> m_glyphServer;
};
