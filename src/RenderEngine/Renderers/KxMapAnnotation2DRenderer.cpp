/*
 * Draws textured screen icons as triangle strips, one draw call per icon. The public Render leaves
 * early when nothing is drawable, picks the fog or the plain program, binds it and hands over to
 * the template Render. That one collects each layer's drawable annotations, sorts them by MadeAs
 * and draws them in that order. It sets no depth state of its own.
 */
#include "RenderEngine/Renderers/KxMapAnnotation2DRenderer.h"

#include <algorithm>
#include <vector>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Overlays/KxMapAnnotation2D.h"
#include "RenderEngine/Renderers/KxMapIconTextureScope.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapShdrHelper.h"
#include "RenderEngine/Renderers/KxMapUse.h"

namespace {

// Shown, with its icon loaded and vertices to draw.
bool Drawable(const std::shared_ptr<KxMapAnnotation2D>& annotation) {
  // The drawing loop uses the vertex buffer without a check of its own, so this test is what keeps
  // null entries and null or empty buffers out of it.
  if (!annotation || !annotation->Drawn()) return false;
  const auto& vbo = annotation->GetVBO();
  return vbo && vbo->Count() != 0;
}

// Without an annotation to draw the program is not even built.
bool AnyDrawable(const KxMapAnnotation2DLayers& layers) {
  for (const auto& layer : layers) {
    if (std::any_of(layer.second.begin(), layer.second.end(), Drawable)) return true;
  }
  return false;
}

}  // namespace

void KxMapAnnotation2DRenderer::Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                       const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                       const KxMapAnnotation2DLayers& layers, const KxMapCamera& camera) const {
  if (!shaderPack || !AnyDrawable(layers)) return;
  // The fog and plain programs are different template instantiations, so each branch passes its
  // own type on.
  if (shaderPack->GetMode() & KxMapShaderPack::eMode_Fog) {
    const auto& program = shaderPack->m_fog.m_0203;
    if (!program) return;
    // Declared before the drawing call so that the binding is in place, and the object alive, for
    // the whole of it.
    KxMapUse<KxMapShdr0203<true, false>> use(program);
    Render(program, renderInterface, layers, camera);
  } else {
    const auto& program = shaderPack->m_plain.m_0203;
    if (!program) return;
    KxMapUse<KxMapShdr0203<false, false>> use(program);
    Render(program, renderInterface, layers, camera);
  }
}

template <class Program>
void KxMapAnnotation2DRenderer::Render(const std::shared_ptr<Program>& program,
                                       const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                       const KxMapAnnotation2DLayers& layers, const KxMapCamera& camera) const {
  if (!program) return;
  // One pair of matrices serves all the annotations, so both are set once, ahead of the loops.
  program->SetProjection(Kx::math::Matrix<float>());
  program->SetModelView(camera.GetAnnotation2DMatrix());
  // Holds pointers to the layer's own shared pointers, so sorting moves plain pointers and changes
  // no reference counts. The layers must not change while these are in use.
  std::vector<const std::shared_ptr<KxMapAnnotation2D>*> drawn;
  for (const auto& layer : layers) {
    // Within the layer as the host made them, the later over the earlier.
    drawn.clear();
    for (const std::shared_ptr<KxMapAnnotation2D>& annotation : layer.second) {
      if (Drawable(annotation)) drawn.push_back(&annotation);
    }
    // Annotations with MadeAs 7, 3 and 5 draw as 3, 5, 7, which leaves 7 on top.
    std::sort(drawn.begin(), drawn.end(),
              [](const auto* a, const auto* b) { return (*a)->MadeAs() < (*b)->MadeAs(); });
    for (const std::shared_ptr<KxMapAnnotation2D>* entry : drawn) {
      const std::shared_ptr<KxMapAnnotation2D>& annotation = *entry;
      const std::shared_ptr<KxMapIconTextureInfo>& icon = annotation->GetIconTextureInfo();
      const auto& vbo = annotation->GetVBO();
      // The buffer is baked before its GPU side is fetched, and set before the draw that reads
      // Count vertices from it.
      vbo->Bake();
      program->SetBufferObject(vbo->GetGpuBuffer());
      KxMapIconTextureScope scope(icon->texture, icon.get());
      KxMapShdrHelper::SetTexture(icon->texture, renderInterface, program->GetParams(), 0, true);
      program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleStrip, 0, vbo->Count());
    }
  }
}

// The template's body is in this source file, so each program variant used elsewhere needs an
// instantiation here or it will not link.
template void KxMapAnnotation2DRenderer::Render(const std::shared_ptr<KxMapShdr0203<false, false>>&,
                                                const std::shared_ptr<Kx::Graphics::RenderInterface>&,
                                                const KxMapAnnotation2DLayers&, const KxMapCamera&) const;
template void KxMapAnnotation2DRenderer::Render(const std::shared_ptr<KxMapShdr0203<true, false>>&,
                                                const std::shared_ptr<Kx::Graphics::RenderInterface>&,
                                                const KxMapAnnotation2DLayers&, const KxMapCamera&) const;
