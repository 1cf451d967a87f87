#pragma once
// Draws the icons that culling placed facing the camera, each with its text
// under or beside it: per icon the icon quad (textured by the icon's file,
// through the rectangle it occupies), then the text's halo from the halo
// atlas, then the text from the glyph atlas. Used for vector tiles' icons
// with text and for traffic incident icons. Rendering thread only.
#include <memory>
#include <set>

#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Culling/KxMapCullBasedRenderInstructions.h"

class KxMapCamera;
class KxMapShaderPack;
class KxMapTexture;
class KxMapTextureLoader;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapBillboardIconRenderer {
 public:
  // Live handles, read at every draw; none may be empty.
  KxMapBillboardIconRenderer(const KxMapConfHandle<double>& alphaTestValueBillboard,
                             const KxMapConfHandle<double>& alphaTestValueText,
                             const KxMapConfHandle<bool>& usePolygonOffset,
                             const KxMapConfHandle<double>& polygonOffsetDepth);

  // Sets the depth state around the drawing: depth test (less or equal)
  // unless terrain is shown, which keeps the state earlier passes left;
  // no depth writes in 2-D mode. Nothing at all, not even a state change,
  // for an empty list or while the glyph atlas is not loaded.
  void Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const std::shared_ptr<KxMapShaderPack>& shaderPack, const KxMapBillboardIconInstructionList& instructions,
              const KxMapCamera& camera, const std::shared_ptr<KxMapTextureLoader>& textureLoader,
              const std::shared_ptr<KxMapTexture>& glyphTexture, const std::shared_ptr<KxMapTexture>& haloTexture,
              bool rendering2D, bool terrainShown) const;

  // Chooses the icon and text programs by the alpha-test thresholds: both
  // tested share the alpha-test program at the text threshold; one tested
  // uses it at its own threshold, the other the plain program.
  void Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const std::shared_ptr<KxMapShaderPack>& shaderPack, const KxMapBillboardIconInstructionList& instructions,
              const KxMapCamera& camera, const std::shared_ptr<KxMapTextureLoader>& textureLoader,
              const std::shared_ptr<KxMapTexture>& glyphTexture, const std::shared_ptr<KxMapTexture>& haloTexture) const;

  // The drawing, icon by icon. With polygon offset on, the halo is pulled
  // towards the viewer by the offset depth and the text by twice that; the
  // offset is switched off after every icon.
  template <class IconProgram, class TextProgram>
  void Render(const std::shared_ptr<IconProgram>& iconProgram, const std::shared_ptr<TextProgram>& textProgram,
              const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const KxMapBillboardIconInstructionList& instructions, const KxMapCamera& camera,
              const std::shared_ptr<KxMapTextureLoader>& textureLoader,
              const std::shared_ptr<KxMapTexture>& glyphTexture, const std::shared_ptr<KxMapTexture>& haloTexture) const;

 private:
  // The icon's texture, loaded or pending, or empty; a texture whose load
  // failed leaves the set (and is asked for again on the next frame).
  std::shared_ptr<KxMapTexture> IconTexture(const KxMapBillboardIconRenderInstruction::IconInstruction& icon,
                                            const std::shared_ptr<KxMapTextureLoader>& textureLoader) const;

  // Keeps every requested icon texture alive, so the loader's by-name cache
  // keeps handing out the same texture.
  mutable std::set<std::shared_ptr<KxMapTexture>> m_iconTextures;
  KxMapConfHandle<double> m_alphaTestValueBillboard;
  KxMapConfHandle<double> m_alphaTestValueText;
  KxMapConfHandle<bool> m_usePolygonOffset;
  KxMapConfHandle<double> m_polygonOffsetDepth;
};
