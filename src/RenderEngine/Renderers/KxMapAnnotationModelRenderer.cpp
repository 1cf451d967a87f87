/*
 * Draws textured triangle models from the frame's instruction list, one draw call per model, in
 * list order and without sorting. The public Render picks one of four program variants from the
 * fog bit and the alpha-test decision. RenderWith binds it only if at least one instruction is
 * drawable, then calls the template Render, which sets the projection, switches the depth test on,
 * draws, and switches it off again.
 */
#include "RenderEngine/Renderers/KxMapAnnotationModelRenderer.h"

#include <algorithm>
#include <cassert>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Culling/KxMapCullBasedRenderInstructions.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapShdrHelper.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "RenderInterface/RenderInterface.h"

namespace {

// The instruction has triangles to draw, and a place for them.
bool Drawable(const std::shared_ptr<KxMapModelRenderInstruction>& instruction) {
  // The same test decides whether to bind the program and which instructions the loop draws, so
  // binding is skipped exactly when the loop would draw nothing. The two uses must stay in step.
  return instruction && instruction->VBO() && instruction->VBO()->Count() != 0 && instruction->Presentation();
}

template <bool fog, bool alphaTest>
void RenderWith(const KxMapAnnotationModelRenderer& renderer,
                const std::shared_ptr<KxMapShdr0203<fog, alphaTest>>& program, float threshold,
                const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                const KxMapAnnotationModelRenderer::Instructions& instructions, const KxMapCamera& camera) {
  // A missing variant ends the pass without touching the depth test, unlike an empty instruction
  // list.
  if (!program) return;
  if constexpr (alphaTest) program->m_alphaTest.m_value = threshold;
  // Without a model to draw the pass only switches the depth test: the
  // program is not even built.
  if (std::none_of(instructions.begin(), instructions.end(), Drawable)) {
    // The loop skips each instruction, but the call still leaves the depth test off, so later
    // passes find the same state whether or not a model was drawn.
    renderer.Render(program, renderInterface, instructions, camera);
    return;
  }
  // The program stays in use for the scope of this object, which therefore has to enclose the
  // drawing call.
  KxMapUse<KxMapShdr0203<fog, alphaTest>> use(program);
  renderer.Render(program, renderInterface, instructions, camera);
}

}  // namespace

KxMapAnnotationModelRenderer::KxMapAnnotationModelRenderer(const KxMapConfHandle<double>& alphaTestValue)
    : m_alphaTestValue(alphaTestValue) {
  // Checked only in builds with asserts; otherwise GetOr in Render turns an empty handle into
  // threshold 0.
  assert(m_alphaTestValue && "m_alphaTestValue");
}

void KxMapAnnotationModelRenderer::Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                          const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                          const Instructions& instructions, const KxMapCamera& camera) const {
  if (!shaderPack) return;
  const uint32_t mode = shaderPack->GetMode();
  const float threshold = static_cast<float>(m_alphaTestValue.GetOr(0.0));
  // Decided once for the pass, then combined with the fog bit: fog with the test takes
  // m_alphaTestFog, fog without it m_fog.
  const bool test = shaderPack->UsesAlphaTest(m_alphaTestValue);
  if (mode & KxMapShaderPack::eMode_Fog) {
    if (test) {
      RenderWith(*this, shaderPack->m_alphaTestFog.m_0203, threshold, renderInterface, instructions, camera);
    } else {
      RenderWith(*this, shaderPack->m_fog.m_0203, threshold, renderInterface, instructions, camera);
    }
  } else if (test) {
    RenderWith(*this, shaderPack->m_alphaTest.m_0203, threshold, renderInterface, instructions, camera);
  } else {
    RenderWith(*this, shaderPack->m_plain.m_0203, threshold, renderInterface, instructions, camera);
  }
}

template <class Program>
void KxMapAnnotationModelRenderer::Render(const std::shared_ptr<Program>& program,
                                          const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                          const Instructions& instructions, const KxMapCamera& camera) const {
  if (!program || !renderInterface) return;
  // The projection is common to the frame; only the model-view matrix changes from model to model.
  program->SetProjection(*camera.GetProjectionMatrixPtr());
  renderInterface->EnableDepthBufferTest(true);
  for (const std::shared_ptr<KxMapModelRenderInstruction>& instruction : instructions) {
    if (!Drawable(instruction)) continue;
    KxMapShdrHelper::SetTexture(instruction->Texture(), renderInterface, program->GetParams(), 0, true);
    const std::shared_ptr<KxMapLabelVBO>& vbo = instruction->VBO();
    vbo->Bake();
    program->SetBufferObject(vbo->GetGpuBuffer());
    program->SetModelView(instruction->Presentation()->ViewMatrix());
    // A triangle list takes three vertices for each triangle, so a count of 36 draws 12 triangles.
    // The buffer must be baked and set by now.
    program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, 0, vbo->Count());
  }
  // Switched off whatever it was on entry; a following pass that needs it must enable it itself.
  renderInterface->EnableDepthBufferTest(false);
}

// The template is defined in this source file, so the fog and alpha-test combinations are
// instantiated here for callers elsewhere.
#define KX_ANNOTATION_MODEL_RENDER(fog, alphaTest)                                                        \
  template void KxMapAnnotationModelRenderer::Render(const std::shared_ptr<KxMapShdr0203<fog, alphaTest>>&, \
                                                     const std::shared_ptr<Kx::Graphics::RenderInterface>&, \
                                                     const Instructions&, const KxMapCamera&) const;
KX_ANNOTATION_MODEL_RENDER(false, false)
KX_ANNOTATION_MODEL_RENDER(false, true)
KX_ANNOTATION_MODEL_RENDER(true, false)
KX_ANNOTATION_MODEL_RENDER(true, true)
#undef KX_ANNOTATION_MODEL_RENDER
