/*
 * Draws each icon's quad, halo and text together before moving on to the next icon, switching
 * between an icon program and a text program that may be the same object. Control passes through
 * three Render overloads: the first sets and resets depth state, the second picks the programs and
 * stores the alpha-test threshold, and the template draws. Icon textures are requested during
 * drawing through IconTexture, which also keeps them alive in a set shared by all calls. An icon
 * whose texture is pending loses only its quad, while a glyph atlas that is not loaded stops the
 * whole pass.
 */
#include "RenderEngine/Renderers/KxMapBillboardIconRenderer.h"

#include <cassert>
#include <optional>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Renderers/KxMapAlphaTest.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapShdrHelper.h"
#include "RenderInterface/RenderInterface.h"

namespace {

using Plain = KxMapShdrU203<false, false>;
using Tested = KxMapShdrU203<false, true>;

bool Ready(const std::shared_ptr<KxMapTexture>& texture) { return texture && texture->IsLoaded(); }

// The colour's alpha faded by the presentation, truncated to a byte.
KxMapColor Faded(const KxMapColor& color, float transparency) {
  // The factor acts as opacity: 1 keeps the alpha and 0 removes it. An alpha of 200 at 0.5 gives
  // 100, and 255 at 0.5 gives 127.5, stored as 127. The factor must stay within 0..1, because
  // converting a float beyond the byte's range is undefined.
  return KxMapColor(color.r, color.g, color.b, static_cast<uint8_t>(color.a * transparency));
}

// An empty range (an icon without text, a text without halo) makes no draw.
template <class Program>
void Draw(Program& program, uint32_t first, uint32_t count) {
  if (count > 0) program.DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, first, count);
}

}  // namespace

KxMapBillboardIconRenderer::KxMapBillboardIconRenderer(const KxMapConfHandle<double>& alphaTestValueBillboard,
                                                       const KxMapConfHandle<double>& alphaTestValueText,
                                                       const KxMapConfHandle<bool>& usePolygonOffset,
                                                       const KxMapConfHandle<double>& polygonOffsetDepth)
    : m_alphaTestValueBillboard(alphaTestValueBillboard),
      m_alphaTestValueText(alphaTestValueText),
      m_usePolygonOffset(usePolygonOffset),
      m_polygonOffsetDepth(polygonOffsetDepth) {
  // These checks vanish when NDEBUG is defined. The drawing then still reads the two polygon
  // offset handles through GetOr with a fallback.
  assert(m_alphaTestValueBillboard && "m_alphaTestValueBillboard");
  assert(m_alphaTestValueText && "m_alphaTestValueText");
  assert(m_usePolygonOffset && "m_usePolygonOffset");
  assert(m_polygonOffsetDepth && "m_polygonOffsetDepth");
}

void KxMapBillboardIconRenderer::Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                        const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                        const KxMapBillboardIconInstructionList& instructions,
                                        const KxMapCamera& camera,
                                        const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                                        const std::shared_ptr<KxMapTexture>& glyphTexture,
                                        const std::shared_ptr<KxMapTexture>& haloTexture, bool rendering2D,
                                        bool terrainShown) const {
  // The halo texture is deliberately not part of this test: without it the template leaves out the
  // halos and draws the rest. The return comes before the first state change, so there is nothing
  // to undo.
  if (instructions.empty() || !Ready(glyphTexture) || !renderInterface || !shaderPack) return;
  if (!terrainShown) {
    renderInterface->EnableDepthBufferTest(true);
    renderInterface->SetDepthBufferFunction(Kx::Graphics::eCompareFunction_LessEqual);
  }
  // With writes off, these quads are still tested against the depth buffer but leave no depth
  // behind that could hide later drawing.
  if (rendering2D) renderInterface->EnableDepthBufferWrite(false);
  Render(renderInterface, shaderPack, instructions, camera, textureLoader, glyphTexture, haloTexture);
  // Switches writes on whatever they were before the call; the earlier value is not remembered.
  // The depth test below is likewise set to off, not restored.
  if (rendering2D) renderInterface->EnableDepthBufferWrite(true);
  if (!terrainShown) renderInterface->EnableDepthBufferTest(false);
}

void KxMapBillboardIconRenderer::Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                        const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                        const KxMapBillboardIconInstructionList& instructions,
                                        const KxMapCamera& camera,
                                        const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                                        const std::shared_ptr<KxMapTexture>& glyphTexture,
                                        const std::shared_ptr<KxMapTexture>& haloTexture) const {
  // An empty result means no alpha test for that part and selects the plain program below.
  const std::optional<float> iconTest = KxMapAlphaTest::Threshold(*shaderPack, m_alphaTestValueBillboard);
  const std::optional<float> textTest = KxMapAlphaTest::Threshold(*shaderPack, m_alphaTestValueText);
  const std::shared_ptr<Plain>& plain = shaderPack->m_plain.m_U203;
  const std::shared_ptr<Tested>& tested = shaderPack->m_alphaTest.m_U203;
  if (iconTest && textTest) {
    // One program for both, so the icon is tested at the text's threshold.
    tested->m_alphaTest.m_value = *textTest;
    Render(tested, tested, renderInterface, instructions, camera, textureLoader, glyphTexture, haloTexture);
  } else if (iconTest) {
    // The value lives in the program object, which outlasts this call, so it is written before
    // each tested drawing; otherwise the threshold of an earlier call would apply.
    tested->m_alphaTest.m_value = *iconTest;
    Render(tested, plain, renderInterface, instructions, camera, textureLoader, glyphTexture, haloTexture);
  } else if (textTest) {
    tested->m_alphaTest.m_value = *textTest;
    Render(plain, tested, renderInterface, instructions, camera, textureLoader, glyphTexture, haloTexture);
  } else {
    Render(plain, plain, renderInterface, instructions, camera, textureLoader, glyphTexture, haloTexture);
  }
}

std::shared_ptr<KxMapTexture> KxMapBillboardIconRenderer::IconTexture(
    const KxMapBillboardIconRenderInstruction::IconInstruction& icon,
    const std::shared_ptr<KxMapTextureLoader>& textureLoader) const {
  // An empty result makes the caller skip the quad and go on with the text.
  if (!icon.iconTextureInfo || !textureLoader) return nullptr;
  // Runs for each icon on each draw, so it depends on the loader answering a repeated name from
  // its cache. The empty weak pointer means that no tile is passed along with the request.
  std::shared_ptr<KxMapTexture> texture = textureLoader->AsyncLoad(
      icon.iconTextureInfo->iconName, Kx::Graphics::eColorFormat_RGBA, true, Kx::Graphics::eSamplerAddressMode_Clamp,
      std::weak_ptr<KxMapTile>(), eTileDataType_End);
  if (!texture) return nullptr;
  if (texture->Failed()) {
    // Erasing a texture that was never held does nothing, and inserting one already held adds no
    // second entry, so both branches can run every frame. A texture that does not fail stays held
    // for the life of the renderer.
    m_iconTextures.erase(texture);
  } else {
    m_iconTextures.insert(texture);
  }
  return texture;
}

template <class IconProgram, class TextProgram>
void KxMapBillboardIconRenderer::Render(const std::shared_ptr<IconProgram>& iconProgram,
                                        const std::shared_ptr<TextProgram>& textProgram,
                                        const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                        const KxMapBillboardIconInstructionList& instructions,
                                        const KxMapCamera& camera,
                                        const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                                        const std::shared_ptr<KxMapTexture>& glyphTexture,
                                        const std::shared_ptr<KxMapTexture>& haloTexture) const {
  if (!iconProgram || !textProgram) return;
  const bool haloReady = Ready(haloTexture);
  const Kx::math::Matrix<float>& projection = *camera.GetProjectionMatrixPtr();
  for (const auto& instruction : instructions) {
    if (!instruction || !instruction->VBO()) continue;
    const std::shared_ptr<KxMapLabelVBO>& vbo = instruction->VBO();
    for (const auto& icon : instruction->IconInstructions()) {
      // The presentation supplies both the matrix and the fade, so without it neither icon nor
      // text can be placed.
      if (!icon.presentation) continue;
      const std::shared_ptr<KxMapTexture> texture = IconTexture(icon, textureLoader);
      // Read once and used for quad, halo and text, so that the three parts of an icon share one
      // position and one fade.
      const Kx::math::Matrix<float> modelView = icon.presentation->ViewMatrix();
      const float transparency = icon.presentation->Transparency();

      // A ready texture also proves that iconTextureInfo is set, since IconTexture returns nothing
      // without it; the dereference below relies on that.
      if (Ready(texture) && icon.iconFirst != KxMapBillboardIconRenderInstruction::kNoIcon) {
        // The previous icon ended with the text program in use, so program, projection and buffer
        // are all set again here.
        iconProgram->StartUsing();
        iconProgram->SetProjection(projection);
        vbo->Bake();
        iconProgram->SetBufferObject(vbo->GetGpuBuffer());
        iconProgram->SetModelView(modelView);
        // White leaves the fade as the only thing that varies: at 0.5 the colour is 255, 255, 255
        // with alpha 127.
        iconProgram->SetColor(Faded(KxMapColor(255, 255, 255, 255), transparency));
        // The icon occupies a rectangle of its texture; the quad carries
        // the whole 0..1 range.
        const KxMapBillboardIconRenderInstruction::IconTextureInfo& rect = *icon.iconTextureInfo;
        // The texture object can be shared by several icons, so its matrix is borrowed: changed
        // before SetTexture and put back after the draw. Without that, this icon's rectangle would
        // stay on the texture for its next user.
        const Kx::math::Matrix<float> saved = texture->GetTextureMatrix();
        texture->SetTextureMatrix(texture->GetSubTextureMatrix(rect.left, rect.right, rect.bottom, rect.top));
        KxMapShdrHelper::SetTexture(texture, renderInterface, iconProgram->GetParams(), 0, true);
        Draw(*iconProgram, icon.iconFirst, icon.iconCount);
        texture->SetTextureMatrix(saved);
      }

      // The full setup is repeated because the block above may have been skipped, and because the
      // text program can be a different one with its own projection and buffer.
      textProgram->StartUsing();
      textProgram->SetProjection(projection);
      vbo->Bake();
      textProgram->SetBufferObject(vbo->GetGpuBuffer());
      const bool polygonOffset = m_usePolygonOffset.GetOr(false);
      // Halo and text share a model view, so different offsets keep their depths apart. A
      // configured depth of 3 gives the halo 3 and the text 6.
      const float depth = static_cast<float>(m_polygonOffsetDepth.GetOr(0.0));
      if (haloReady) {
        if (polygonOffset) renderInterface->SetPolygonOffsetParam(true, 0.0f, depth);
        KxMapShdrHelper::SetTexture(haloTexture, renderInterface, textProgram->GetParams(), 0, true);
        textProgram->SetColor(Faded(icon.haloColor, transparency));
        textProgram->SetModelView(modelView);
        Draw(*textProgram, icon.haloFirst, icon.haloCount);
      }
      // Set even when no halo was drawn, so the text's offset does not change once the halo atlas
      // arrives.
      if (polygonOffset) renderInterface->SetPolygonOffsetParam(true, 0.0f, 2.0f * depth);
      KxMapShdrHelper::SetTexture(glyphTexture, renderInterface, textProgram->GetParams(), 0, true);
      textProgram->SetModelView(modelView);
      textProgram->SetColor(Faded(icon.textColor, transparency));
      Draw(*textProgram, icon.textFirst, icon.textCount);
      // Must happen before the next pass of the loop, or the next icon's quad would be drawn with
      // this text's offset.
      if (polygonOffset) renderInterface->SetPolygonOffsetParam(false, 0.0f, 0.0f);
    }
  }
}
