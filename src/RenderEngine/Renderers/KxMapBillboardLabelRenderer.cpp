/*
 * Draws upright labels in two passes over the same instruction list, first the sign boards and
 * then the halos and texts. Render owns the depth and polygon offset state, and WithProgram
 * chooses the program separately for each pass and keeps it in use while the pass runs. The passes
 * are linked through the cache of sign textures: RenderBillboard requests a sign by name, and
 * RenderText only looks it up to decide whether the label may show. That makes the order of the
 * passes part of the behaviour, not just of the layering.
 */
#include "RenderEngine/Renderers/KxMapBillboardLabelRenderer.h"

#include <cassert>
#include <optional>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Renderers/KxMapAlphaTest.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapShdrHelper.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "RenderInterface/RenderInterface.h"

namespace {

using Plain = KxMapShdrU203<false, false>;
using Tested = KxMapShdrU203<false, true>;

bool Ready(const std::shared_ptr<KxMapTexture>& texture) { return texture && texture->IsLoaded(); }

// Sign, halo and text all take their alpha from the presentation's fade
// alone.
KxMapColor Faded(const KxMapColor& color, float transparency) {
  // The alpha of the given colour is ignored: a text colour with alpha 100 at full fade value 1
  // comes out as 255, and at 0.5 as 127. The fade must lie within 0..1 to fit the byte.
  return KxMapColor(color.r, color.g, color.b, static_cast<uint8_t>(transparency * 255.0f));
}

template <class Program>
void Draw(Program& program, uint32_t first, uint32_t count) {
  // A label may lack a halo or a text; its empty range ends here without a draw call.
  if (count > 0) program.DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, first, count);
}

// Runs the pass with the alpha-test program when the threshold asks for
// it, else with the plain one.
template <class Pass>
void WithProgram(const KxMapShaderPack& pack, const KxMapConfHandle<double>& threshold, const Pass& pass) {
  // The pass is a generic callable, because the two programs are different types and each branch
  // calls it with its own.
  if (const std::optional<float> value = KxMapAlphaTest::Threshold(pack, threshold)) {
    // Written before every tested pass, since both passes can use this one program object. With
    // 0.1 for signs and 0.5 for texts, each pass runs at its own value.
    pack.m_alphaTest.m_U203->m_alphaTest.m_value = *value;
    KxMapUse<Tested> use(pack.m_alphaTest.m_U203);
    pass(pack.m_alphaTest.m_U203);
  } else if (pack.m_plain.m_U203) {
    // The guard spans the call to the pass. If there is neither a threshold nor a plain program,
    // the pass is silently left out.
    KxMapUse<Plain> use(pack.m_plain.m_U203);
    pass(pack.m_plain.m_U203);
  }
}

}  // namespace

KxMapBillboardLabelRenderer::KxMapBillboardLabelRenderer(const KxMapConfHandle<double>& alphaTestValueBillboard,
                                                         const KxMapConfHandle<double>& alphaTestValueText,
                                                         const KxMapConfHandle<bool>& usePolygonOffset,
                                                         const KxMapConfHandle<double>& polygonOffsetDepth)
    : m_alphaTestValueBillboard(alphaTestValueBillboard),
      m_alphaTestValueText(alphaTestValueText),
      m_usePolygonOffset(usePolygonOffset),
      m_polygonOffsetDepth(polygonOffsetDepth) {
  // Active only in builds without NDEBUG; the texts merely name the handle in the failure message.
  assert(m_alphaTestValueBillboard && "m_alphaTestValueBillboard");
  assert(m_alphaTestValueText && "m_alphaTestValueText");
  assert(m_usePolygonOffset && "m_usePolygonOffset");
  assert(m_polygonOffsetDepth && "m_polygonOffsetDepth");
}

void KxMapBillboardLabelRenderer::Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                         const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                         const KxMapBillboardLabelInstructionList& instructions,
                                         const KxMapCamera& camera, const std::shared_ptr<KxMapTexture>& glyphTexture,
                                         const std::shared_ptr<KxMapTexture>& haloTexture,
                                         const std::shared_ptr<KxMapTextureLoader>& textureLoader) const {
  if (instructions.empty() || !renderInterface || !shaderPack) return;
  renderInterface->EnableDepthBufferTest(true);
  // Equal depth passes, so a text is not rejected merely for lying at exactly the depth its sign
  // has written.
  renderInterface->SetDepthBufferFunction(Kx::Graphics::eCompareFunction_LessEqual);
  // Has to come before the text pass: this is where missing signs are requested, and it runs even
  // while the glyph atlas is still loading.
  WithProgram(*shaderPack, m_alphaTestValueBillboard, [&](const auto& program) {
    RenderBillboard(program, renderInterface, instructions, camera, textureLoader);
  });
  // Read once into a local, so the switch-off at the end matches the switch-on even if the live
  // setting changes in between.
  const bool polygonOffset = m_usePolygonOffset.GetOr(false);
  // Enabled only after the signs, so that halos and texts are offset against their boards. Both
  // get the same offset, and the halo lies beneath its text through draw order.
  if (polygonOffset) {
    renderInterface->SetPolygonOffsetParam(true, 0.0f, static_cast<float>(m_polygonOffsetDepth.GetOr(0.0)));
  }
  if (Ready(glyphTexture)) {
    WithProgram(*shaderPack, m_alphaTestValueText, [&](const auto& program) {
      RenderText(program, renderInterface, instructions, camera, glyphTexture, haloTexture);
    });
  }
  if (polygonOffset) renderInterface->SetPolygonOffsetParam(false, 0.0f, 0.0f);
  renderInterface->EnableDepthBufferTest(false);
}

bool KxMapBillboardLabelRenderer::SignReady(
    const KxMapBillboardLabelRenderInstruction::BillboardSegment& billboard) const {
  // Uses Find, which is given no loader, where the sign pass uses Get. A sign that is not in the
  // cache yields false here.
  return billboard.iconName.empty() || Ready(m_signs.Find(billboard.iconName));
}

template <class Program>
void KxMapBillboardLabelRenderer::RenderBillboard(const std::shared_ptr<Program>& program,
                                                  const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                                  const KxMapBillboardLabelInstructionList& instructions,
                                                  const KxMapCamera& camera,
                                                  const std::shared_ptr<KxMapTextureLoader>& textureLoader) const {
  program->SetProjection(*camera.GetProjectionMatrixPtr());
  for (const auto& instruction : instructions) {
    if (!instruction || !instruction->VBO()) continue;
    instruction->VBO()->Bake();
    program->SetBufferObject(instruction->VBO()->GetGpuBuffer());
    for (const auto& sub : instruction->SubInstructions()) {
      const auto& billboard = sub.second.first;
      // A label without a sign is left to the text pass alone.
      if (billboard.count == 0 || billboard.iconName.empty() || !sub.first) continue;
      const std::shared_ptr<KxMapTexture> sign = m_signs.Get(billboard.iconName, textureLoader);
      // A pending sign is skipped for this frame, and SignReady holds back its halo and text in
      // the same way, so no text floats without its board.
      if (!Ready(sign)) continue;
      // Set per label, since neighbouring labels can carry different signs.
      KxMapShdrHelper::SetTexture(sign, renderInterface, program->GetParams(), 0, true);
      program->SetColor(Faded(KxMapColor(255, 255, 255, 255), sub.first->Transparency()));
      program->SetModelView(sub.first->ViewMatrix());
      Draw(*program, billboard.first, billboard.count);
    }
  }
}

template <class Program>
void KxMapBillboardLabelRenderer::RenderText(const std::shared_ptr<Program>& program,
                                             const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                             const KxMapBillboardLabelInstructionList& instructions,
                                             const KxMapCamera& camera,
                                             const std::shared_ptr<KxMapTexture>& glyphTexture,
                                             const std::shared_ptr<KxMapTexture>& haloTexture) const {
  program->SetProjection(*camera.GetProjectionMatrixPtr());
  const bool haloReady = Ready(haloTexture);
  for (const auto& instruction : instructions) {
    if (!instruction || !instruction->VBO()) continue;
    instruction->VBO()->Bake();
    program->SetBufferObject(instruction->VBO()->GetGpuBuffer());
    // All halos of an instruction are drawn before its texts, so no halo covers a text of the same
    // instruction. It also saves texture changes: 10 labels need 2 of them instead of 20.
    if (haloReady) {
      KxMapShdrHelper::SetTexture(haloTexture, renderInterface, program->GetParams(), 0, true);
      for (const auto& sub : instruction->SubInstructions()) {
        // The same condition as in the text loop below; the two must stay alike, or a halo could
        // appear without its text.
        if (!sub.first || !SignReady(sub.second.first)) continue;
        const auto& text = sub.second.second;
        program->SetModelView(sub.first->ViewMatrix());
        program->SetColor(Faded(text.haloColor, sub.first->Transparency()));
        Draw(*program, text.haloFirst, text.haloCount);
      }
    }
    // Needed again for every instruction, because the halo loop has put its own atlas in this
    // place.
    KxMapShdrHelper::SetTexture(glyphTexture, renderInterface, program->GetParams(), 0, true);
    for (const auto& sub : instruction->SubInstructions()) {
      if (!sub.first || !SignReady(sub.second.first)) continue;
      const auto& text = sub.second.second;
      program->SetModelView(sub.first->ViewMatrix());
      program->SetColor(Faded(text.textColor, sub.first->Transparency()));
      Draw(*program, text.textFirst, text.textCount);
    }
  }
}
