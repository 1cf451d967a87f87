/*
 * Draws the canvas's group icons through one of two variants of the same shader, chosen on each
 * call from the shader pack and the live threshold. The canvas overload only supplies the list,
 * the next one sets depth state and picks the program, and the template overload draws each render
 * data in three passes: icons, outlines, texts. The passes all walk the text segments, and an icon
 * is reached only through the index its text holds. Icon textures are requested while drawing and
 * held in m_iconTextures, the one thing that changes between calls.
 */
#include "RenderEngine/Renderers/KxMapGroupIconRenderer.h"

#include <cassert>

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapShdrU203.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "foundation/NeverDestroyed.h"

namespace {

bool Ready(const std::shared_ptr<KxMapTexture>& texture) { return texture && texture->IsLoaded(); }

// A group shows while its presentation has a cull object and is visible.
bool Shown(const KxMapGroupIconBuilder::TextSegment& text) {
  // The order matters: the null test must come before the two calls through the presentation. All
  // three passes use this test, so a hidden group loses its icon, outline and text together.
  return text.presentation && text.presentation->CullObjectModel() && text.presentation->IsVisible();
}

}  // namespace

KxMapGroupIconRenderer::KxMapGroupIconRenderer(const KxMapConfHandle<double>& alphaTestValue)
    : m_alphaTestValue(alphaTestValue) {
  // The assert is gone in builds with NDEBUG, so the caller has to pass a filled handle.
  assert(m_alphaTestValue && "m_alphaTestValue");
}

void KxMapGroupIconRenderer::Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                    const std::shared_ptr<KxMapShaderPack>& shaderPack, const KxMapCanvas& canvas,
                                    const KxMapCamera& camera, const std::shared_ptr<KxMapTexture>& glyphTexture,
                                    const std::shared_ptr<KxMapTexture>& haloTexture,
                                    KxMapTextureLoader& textureLoader) const {
  // Never destroyed: a GL thread may still draw while the process exits.
  static const Kx::Foundation::NeverDestroyed<RenderDataList> kNone;
  const auto& list = canvas.GetGroupIconRenderData();
  // A canvas without a list is treated as one with no groups: the depth state is still set and
  // reset, but nothing is drawn.
  Render(renderInterface, shaderPack, list ? *list : kNone.Get(), camera, glyphTexture, haloTexture, textureLoader);
}

void KxMapGroupIconRenderer::Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                    const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                    const RenderDataList& renderData, const KxMapCamera& camera,
                                    const std::shared_ptr<KxMapTexture>& glyphTexture,
                                    const std::shared_ptr<KxMapTexture>& haloTexture,
                                    KxMapTextureLoader& textureLoader) const {
  // Returns before any state is touched, so in this case depth testing stays as the caller had it.
  if (!renderInterface || !shaderPack) return;
  renderInterface->EnableDepthBufferTest(true);
  // Less-or-equal lets fragments of equal depth pass, so an outline or text can be drawn over
  // something at the same depth.
  renderInterface->SetDepthBufferFunction(Kx::Graphics::eCompareFunction_LessEqual);
  // With alpha test and fog both on the pack has no alpha-test set of its
  // own; the plain program draws then.
  const auto& tested = shaderPack->m_alphaTest.m_U203;
  // The plain program also draws when the alpha-test one is missing. If the chosen branch finds no
  // program, nothing is drawn, yet depth testing is still switched off below.
  if (tested && shaderPack->UsesAlphaTest(m_alphaTestValue)) {
    // The threshold is read from the handle on every call, so a changed setting takes effect at
    // the next draw.
    tested->m_alphaTest.m_value = static_cast<float>(m_alphaTestValue.Get());
    KxMapUse<KxMapShdrU203<false, true>> use(tested);
    Render(*tested, renderData, camera, glyphTexture, haloTexture, textureLoader);
  } else if (const auto& plain = shaderPack->m_plain.m_U203) {
    KxMapUse<KxMapShdrU203<false, false>> use(plain);
    Render(*plain, renderData, camera, glyphTexture, haloTexture, textureLoader);
  }
  renderInterface->EnableDepthBufferTest(false);
}

// Expects the program to be in use already; both callers hold a KxMapUse around this call. The
// projection is set once because it is the same for every group, while the view matrix, colour and
// texture change per draw.
template <class Program>
void KxMapGroupIconRenderer::Render(Program& program, const RenderDataList& renderData, const KxMapCamera& camera,
                                    const std::shared_ptr<KxMapTexture>& glyphTexture,
                                    const std::shared_ptr<KxMapTexture>& haloTexture,
                                    KxMapTextureLoader& textureLoader) const {
  program.SetProjection(*camera.GetProjectionMatrixPtr());
  for (const auto& data : renderData) {
    if (!data || !data->HasSegments() || !data->GetVBO() || data->GetVBO()->Count() == 0) continue;
    const KxMapGroupIconBuilder::Segments& segments = data->GetSegments();
    // Without texts there is nothing to draw even if icons exist, since icons are found through
    // their texts.
    if (!segments.texts) continue;
    data->GetVBO()->Bake();
    program.SetBufferObject(data->GetVBO()->GetGpuBuffer());
    // A missing icon list becomes an empty one, so every index fails the range test in RenderIcons
    // and only outlines and texts are drawn.
    static const Kx::Foundation::NeverDestroyed<IconSegments> kNoIcons;
    // All three passes read vertex ranges from the buffer set just above, so none of them may set
    // another one.
    RenderIcons(program, textureLoader, segments.icons ? *segments.icons : kNoIcons.Get(), *segments.texts);
    RenderTextOutline(program, *segments.texts, haloTexture);
    RenderText(program, *segments.texts, glyphTexture);
  }
}

// Walks the texts, not the icons: an icon that no text points to is not drawn, and one shared by
// two texts is drawn once for each, with that text's own view matrix and transparency.
template <class Program>
void KxMapGroupIconRenderer::RenderIcons(Program& program, KxMapTextureLoader& textureLoader,
                                         const IconSegments& icons, const TextSegments& texts) const {
  for (const KxMapGroupIconBuilder::TextSegment& text : texts) {
    // The sign is tested before the cast to an unsigned type. With two icons, index -1 and index 2
    // are skipped, while 0 and 1 go on.
    if (!Shown(text) || text.iconIndex < 0 || static_cast<size_t>(text.iconIndex) >= icons.size()) continue;
    const KxMapGroupIconBuilder::IconSegment& icon = icons[static_cast<size_t>(text.iconIndex)];
    if (icon.iconName.empty()) continue;
    // The loader's by-name cache makes this a look-up after the first frame.
    const std::shared_ptr<KxMapTexture> texture =
        textureLoader.AsyncLoad(icon.iconName, Kx::Graphics::eColorFormat_RGBA, true,
                                Kx::Graphics::eSamplerAddressMode_Clamp, {}, eTileDataType_End);
    if (!texture) continue;
    if (texture->Failed()) {
      // Lets go of this renderer's reference to a failed texture. The name is requested again on
      // the next call.
      m_iconTextures.erase(texture);
      continue;
    }
    // Inserted before the loaded test, so a texture still loading is kept alive between frames.
    // Inserting it again in later frames changes nothing, as the set holds each pointer once.
    m_iconTextures.insert(texture);
    if (!texture->IsLoaded() || icon.count == 0) continue;
    program.SetModelView(text.presentation->ViewMatrix());
    program.SetColor(KxMapColor(255, 255, 255, 255).Faded(text.presentation->Transparency()));
    program.SetTexture(texture);
    program.DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, icon.first, icon.count);
  }
}

template <class Program>
void KxMapGroupIconRenderer::RenderTextOutline(Program& program, const TextSegments& texts,
                                               const std::shared_ptr<KxMapTexture>& haloTexture) const {
  RenderGlyphs(program, texts, haloTexture, true);
}

template <class Program>
void KxMapGroupIconRenderer::RenderText(Program& program, const TextSegments& texts,
                                        const std::shared_ptr<KxMapTexture>& glyphTexture) const {
  RenderGlyphs(program, texts, glyphTexture, false);
}

// Both passes share this loop and differ only in vertex range, colour and atlas. The view matrix
// and transparency come from the same presentation, so outline and text stay aligned and fade
// together.
template <class Program>
void KxMapGroupIconRenderer::RenderGlyphs(Program& program, const TextSegments& texts,
                                          const std::shared_ptr<KxMapTexture>& texture, bool outline) const {
  // A missing or pending atlas drops this pass alone; the other glyph pass and the icons do not
  // depend on it.
  if (!Ready(texture)) return;
  for (const KxMapGroupIconBuilder::TextSegment& text : texts) {
    const uint32_t first = outline ? text.haloFirst : text.textFirst;
    const uint32_t count = outline ? text.haloCount : text.textCount;
    if (!Shown(text) || count == 0) continue;
    program.SetModelView(text.presentation->ViewMatrix());
    const KxMapColor& colour = outline ? text.outlineColor : text.textColor;
    program.SetColor(colour.Faded(text.presentation->Transparency()));
    program.SetTexture(texture);
    program.DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, first, count);
  }
}

// The template's body is in this source file, so code elsewhere can link only against the program
// types instantiated here. Another shader variant needs its own line.
template void KxMapGroupIconRenderer::Render(KxMapShdrU203<false, false>&, const RenderDataList&, const KxMapCamera&,
                                             const std::shared_ptr<KxMapTexture>&,
                                             const std::shared_ptr<KxMapTexture>&, KxMapTextureLoader&) const;
template void KxMapGroupIconRenderer::Render(KxMapShdrU203<false, true>&, const RenderDataList&, const KxMapCamera&,
                                             const std::shared_ptr<KxMapTexture>&,
                                             const std::shared_ptr<KxMapTexture>&, KxMapTextureLoader&) const;
