/*
 * Draws screen annotations, each in up to three draw calls from one vertex buffer: icon, then
 * halo, then glyphs. The public Render binds the plain program only when something is drawable;
 * the template Render does the drawing and also accepts a null program, in which case it only sets
 * the face culling. Each annotation brings its own icon texture, while the halo and glyph textures
 * come from the caller and serve them all. Culling is off during the draws and ends at the option
 * the caller passed.
 */
#include "RenderEngine/Renderers/KxMapAnnotationScreenRenderer.h"

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"
#include "RenderEngine/Renderers/KxMapIconTextureScope.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapShdrHelper.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "RenderInterface/RenderInterface.h"

namespace {

// Asked separately for icon, halo and glyph textures, so one that is still loading holds back only
// its own part: the text can show before the icon does.
bool Ready(const std::shared_ptr<KxMapTexture>& texture) { return texture && texture->IsLoaded(); }

// Shown, with vertices to draw.
bool Drawable(const std::shared_ptr<KxMapAnnotationScreen>& annotation) {
  // Textures are left out of this test on purpose of the per-part checks in the drawing loop; an
  // annotation that passes may still draw nothing this frame.
  if (!annotation || !annotation->IsEnabled() || !annotation->GetDrawMe()) return false;
  const auto& vbo = annotation->GetVBO();
  return vbo && vbo->Count() != 0;
}

bool AnyDrawable(const KxMapAnnotationScreenLayers& layers) {
  for (const auto& layer : layers) {
    for (const auto& entry : layer.second) {
      if (Drawable(entry.second)) return true;
    }
  }
  return false;
}

}  // namespace

void KxMapAnnotationScreenRenderer::Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                           const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                           const KxMapAnnotationScreenLayers& layers, const KxMapCamera& camera,
                                           Kx::Graphics::eCullFaceOption cullFaceOption,
                                           const std::shared_ptr<KxMapTexture>& glyphTexture,
                                           const std::shared_ptr<KxMapTexture>& haloTexture) const {
  using Program = KxMapShdr4203<false, false>;
  // The pack's mode is not consulted: these annotations take the plain program even while the pack
  // fogs. A missing pack is treated like a missing program.
  const std::shared_ptr<Program> program = shaderPack ? shaderPack->m_plain.m_4203 : nullptr;
  // Without an annotation to draw the program is not even built; the pass
  // still sets its face culling.
  if (!program || !AnyDrawable(layers)) {
    // The null pointer is given its full type because the template parameter could not be deduced
    // from a bare nullptr.
    Render(std::shared_ptr<Program>(), renderInterface, layers, camera, cullFaceOption, glyphTexture, haloTexture);
    return;
  }
  // Must outlive the call below, which expects its program already bound.
  KxMapUse<Program> use(program);
  Render(program, renderInterface, layers, camera, cullFaceOption, glyphTexture, haloTexture);
}

template <class Program>
void KxMapAnnotationScreenRenderer::Render(const std::shared_ptr<Program>& program,
                                           const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                           const KxMapAnnotationScreenLayers& layers, const KxMapCamera& camera,
                                           Kx::Graphics::eCullFaceOption cullFaceOption,
                                           const std::shared_ptr<KxMapTexture>& glyphTexture,
                                           const std::shared_ptr<KxMapTexture>& haloTexture) const {
  if (!renderInterface) return;
  // The quads are built in pixels with y up; whichever way they wind, all show.
  renderInterface->SetCullFaceParam(Kx::Graphics::eCullFaceOption_None);
  if (program) {
    // Set once for the pass; what differs between annotations is the placement, which goes into
    // the model-view matrix.
    program->SetProjection(Kx::math::Matrix<float>());
    for (const auto& layer : layers) {
      for (const auto& entry : layer.second) {
        const std::shared_ptr<KxMapAnnotationScreen>& annotation = entry.second;
        if (!Drawable(annotation)) continue;
        const auto& vbo = annotation->GetVBO();
        // Baked once for the three parts, which are ranges of this one buffer.
        vbo->Bake();
        program->SetBufferObject(vbo->GetGpuBuffer());
        // Empty when the point lies outside the depth range: nothing of it draws.
        const std::optional<Kx::math::Matrix<float>> placement = camera.GetAnnotationScreenMatrix(annotation);
        if (!placement) continue;
        program->SetModelView(*placement);
        // Three pairs of first vertex and end vertex, for icon, halo and glyphs. With 0, 4, 4, 28,
        // 28, 52 the icon is a strip of 4 vertices, the halo 24 vertices from 4, and the glyphs 24
        // vertices from 28, which is 8 triangles each.
        const KxMapAnnotationScreen::Segments& segments = annotation->GetSegment();
        const std::shared_ptr<KxMapIconTextureInfo>& icon = annotation->GetIconTextureInfo();
        // A pair with equal ends, such as 4 and 4, is an empty part and is skipped, so the count
        // passed on is above zero. The icon info may be null, as for an annotation with text
        // alone.
        if (segments[1] > segments[0] && icon && Ready(icon->texture)) {
          // The scope closes with this block, before the halo and glyph textures are set.
          KxMapIconTextureScope scope(icon->texture, icon.get());
          KxMapShdrHelper::SetTexture(icon->texture, renderInterface, program->GetParams(), 0, true);
          program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleStrip, segments[0], segments[1] - segments[0]);
        }
        // The halo goes before the glyphs so that the letters lie over it; in the other order it
        // would cover them. Both are triangle lists, whose triangles need not connect as those of
        // the icon's strip do.
        if (segments[3] > segments[2] && Ready(haloTexture)) {
          KxMapShdrHelper::SetTexture(haloTexture, renderInterface, program->GetParams(), 0, true);
          program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, segments[2], segments[3] - segments[2]);
        }
        // Does not depend on the halo: without a halo range or texture the glyphs still draw.
        if (segments[5] > segments[4] && Ready(glyphTexture)) {
          KxMapShdrHelper::SetTexture(glyphTexture, renderInterface, program->GetParams(), 0, true);
          program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, segments[4], segments[5] - segments[4]);
        }
      }
    }
  }
  // Reached with a null program too, so the culling ends the same whether or not anything was
  // drawn. The option is the caller's, not one read back from the interface.
  renderInterface->SetCullFaceParam(cullFaceOption);
}

// The only variant the public Render uses; another program type would need its own instantiation
// here.
template void KxMapAnnotationScreenRenderer::Render(const std::shared_ptr<KxMapShdr4203<false, false>>&,
                                                    const std::shared_ptr<Kx::Graphics::RenderInterface>&,
                                                    const KxMapAnnotationScreenLayers&, const KxMapCamera&,
                                                    Kx::Graphics::eCullFaceOption,
                                                    const std::shared_ptr<KxMapTexture>&,
                                                    const std::shared_ptr<KxMapTexture>&) const;
