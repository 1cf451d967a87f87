#pragma once
// Draws labels standing upright in the scene, facing the viewer: tiles'
// billboard labels and the host's billboard-label annotations. The sign
// boards of all instructions come first, then instruction by instruction
// the halos, then the texts, all depth-tested. A label whose sign is still
// loading shows nothing; a label without a sign shows its text at once.
// Rendering thread only.
#include <memory>

#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Culling/KxMapCullBasedRenderInstructions.h"
#include "RenderEngine/Renderers/KxMapStyleTextureCache.h"

class KxMapCamera;
class KxMapShaderPack;
class KxMapTexture;
class KxMapTextureLoader;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapBillboardLabelRenderer {
 public:
  // Live handles, read at every draw; none may be empty.
  KxMapBillboardLabelRenderer(const KxMapConfHandle<double>& alphaTestValueBillboard,
                              const KxMapConfHandle<double>& alphaTestValueText,
                              const KxMapConfHandle<bool>& usePolygonOffset,
                              const KxMapConfHandle<double>& polygonOffsetDepth);

  // Changes no state for an empty list. Otherwise depth test on (less or
  // equal) for the call and off after it; the text passes, drawn only with
  // a loaded glyph atlas, get the polygon offset when it is on.
  void Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const std::shared_ptr<KxMapShaderPack>& shaderPack,
              const KxMapBillboardLabelInstructionList& instructions, const KxMapCamera& camera,
              const std::shared_ptr<KxMapTexture>& glyphTexture, const std::shared_ptr<KxMapTexture>& haloTexture,
              const std::shared_ptr<KxMapTextureLoader>& textureLoader) const;

  // The passes, with the program already in use.
  template <class Program>
  void RenderBillboard(const std::shared_ptr<Program>& program,
                       const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                       const KxMapBillboardLabelInstructionList& instructions, const KxMapCamera& camera,
                       const std::shared_ptr<KxMapTextureLoader>& textureLoader) const;
  template <class Program>
  void RenderText(const std::shared_ptr<Program>& program,
                  const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                  const KxMapBillboardLabelInstructionList& instructions, const KxMapCamera& camera,
                  const std::shared_ptr<KxMapTexture>& glyphTexture,
                  const std::shared_ptr<KxMapTexture>& haloTexture) const;

 private:
  // False while the label's sign is not loaded; true for a label without one.
  bool SignReady(const KxMapBillboardLabelRenderInstruction::BillboardSegment& billboard) const;

  // The sign boards by icon name, asked for once each: RGBA, clamped.
  mutable KxMapStyleTextureCache m_signs{Kx::Graphics::eColorFormat_RGBA, Kx::Graphics::eSamplerAddressMode_Clamp};
  KxMapConfHandle<double> m_alphaTestValueBillboard;
  KxMapConfHandle<double> m_alphaTestValueText;
  KxMapConfHandle<bool> m_usePolygonOffset;
  KxMapConfHandle<double> m_polygonOffsetDepth;
};
