/*
 * Fills the areas of the render set's tiles in two passes, so that patterned areas land on top of
 * plain ones. The first pass draws the plain areas and, on the same walk, collects the tiles that
 * have patterned ones; the second pass works through that list. Both look up colours by style key
 * at a level taken from the camera zoom, and both take up their program at the first group they
 * really draw. The texture cache is the one state that lasts between calls.
 */
#include "RenderEngine/Renderers/KxMapPolygonRenderer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "RenderEngine/Builders/KxMapPolygonBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Config/KxMapPolygonParams.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"

namespace {

// The accessors' argument for the style object's own level.
constexpr uint32_t kOwnLevel = 0xFFFFFFFFu;

KxMapColor StyleColour(const KxMapPolygonParams& style) {
  return KxMapColor(style.GetColorRed(), style.GetColorGreen(), style.GetColorBlue(), style.GetColorAlpha());
}

// Every range of a style group, once per instruction, as triangles.
template <class P, class Segments>
void DrawGroup(P& program, const Segments& segments, const std::list<RenderInstruction>& instructions) {
  // Instructions form the outer loop, so the model-view is set once for a whole group of ranges,
  // while the parameters are applied again before each draw. A tile with two instructions has its
  // ranges drawn twice, at two places.
  for (const RenderInstruction& instruction : instructions) {
    if (!instruction.m_viewMatrix) continue;
    program.SetModelView(*instruction.m_viewMatrix);
    for (const auto& segment : segments) {
      program.ApplyParams();
      program.DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, segment.first, segment.count);
    }
  }
}

// Area render data with vertices and style groups to draw.
template <class Data>
bool Drawable(const Data& data) {
  // The order matters: each test guards the dereference in the next. The second pass relies on
  // this check having been made and does not repeat it.
  return data && data->GetVBO() && data->GetVBO()->Count() != 0 && data->HasSegments();
}

}  // namespace

// A zoom of 15.9 gives level 15, and 18.2 gives 16. Zero and negative zooms leave at the first
// test, because converting a negative float to unsigned is not defined in general.
unsigned KxMapPolygonRenderer::StyleLevel(float zoom) {
  if (!(zoom > 0.0f)) return 0;  // also a zoom that is not a number
  return static_cast<unsigned>(std::min(zoom, 16.0f));
}

void KxMapPolygonRenderer::Render(const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                  const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                                  const std::shared_ptr<KxMapTextureLoader>& loader,
                                  const std::shared_ptr<KxMapStyleParamsFactory>& styles) {
  if (!shaderPack) return;
  // The mode is a set of bits, so fog is tested by mask and other bits do not affect the choice.
  if (shaderPack->GetMode() & KxMapShaderPack::eMode_Fog) {
    RenderPolygon(shaderPack->m_fog.m_U003, shaderPack->m_fog.m_U203Float, renderSet, camera, loader, styles);
  } else {
    RenderPolygon(shaderPack->m_plain.m_U003, shaderPack->m_plain.m_U203Float, renderSet, camera, loader, styles);
  }
}

// The caller need not bind anything beforehand. A missing plain program ends the call before the
// tile walk, so the patterned areas are not drawn either.
template <class Plain, class Patterned>
void KxMapPolygonRenderer::RenderPolygon(const std::shared_ptr<Plain>& plain,
                                         const std::shared_ptr<Patterned>& patterned,
                                         const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                                         const std::shared_ptr<KxMapTextureLoader>& loader,
                                         const std::shared_ptr<KxMapStyleParamsFactory>& styles) {
  if (!renderSet) return;
  const unsigned level = StyleLevel(camera.GetZoom());
  if (!plain) return;
  // Taken up at the first area it draws: a view without plain areas does
  // not even build it.
  bool started = false;
  TileList patternedTiles;
  for (const auto& [coord, entry] : *renderSet) {
    const auto& [tile, instructions] = entry;
    if (!tile || !instructions) continue;
    // Tested before the plain data, since the continue below would otherwise lose tiles that have
    // patterned areas alone. A tile with both kinds is drawn here and listed as well.
    if (Drawable(tile->GetPatternedPolygonRenderData())) patternedTiles.emplace_back(tile, instructions);
    const auto& data = tile->GetPlainPolygonRenderData();
    if (!Drawable(data)) continue;
    // The exchange returns the old value, so this block runs for the first drawable tile and is
    // skipped for later ones. The projection is the same for the whole pass and is set once.
    if (!std::exchange(started, true)) {
      plain->StartUsing();
      plain->SetProjection(*camera.GetProjectionMatrixPtr());
    }
    // Baking comes first because it uploads the vertices that the GPU buffer fetched next must
    // hold.
    data->GetVBO()->Bake();
    plain->SetBufferObject(data->GetVBO()->GetGpuBuffer());
    for (const auto& [styleKey, segments] : data->GetSegments()) {
      plain->SetColor(StyleColour(styles->GetPolygonParams(styleKey, level)));
      DrawGroup(*plain, segments, *instructions);
    }
  }
  RenderPatternedPolygon(plain, patterned, patternedTiles, camera, loader, styles);
}

// Expects tiles that passed the drawable check, with instructions present: neither is tested again
// here. The last texture name and texture are carried across style groups and tiles, so
// neighbouring groups with the same texture share one lookup.
template <class Plain, class Patterned>
void KxMapPolygonRenderer::RenderPatternedPolygon(const std::shared_ptr<Plain>& plain,
                                                  const std::shared_ptr<Patterned>& patterned, const TileList& tiles,
                                                  const KxMapCamera& camera,
                                                  const std::shared_ptr<KxMapTextureLoader>& loader,
                                                  const std::shared_ptr<KxMapStyleParamsFactory>& styles) {
  if (tiles.empty()) return;
  const unsigned level = StyleLevel(camera.GetZoom());
  std::string textureName;
  std::shared_ptr<KxMapTexture> texture;
  // Taken up at the first area it draws, once its texture has loaded.
  bool started = false;
  if (patterned) {
    for (const auto& [tile, instructions] : tiles) {
      const auto& data = tile->GetPatternedPolygonRenderData();
      data->GetVBO()->Bake();
      patterned->SetBufferObject(data->GetVBO()->GetGpuBuffer());
      for (const auto& [styleKey, segments] : data->GetSegments()) {
        const KxMapPolygonParams style = styles->GetPolygonParams(styleKey, level);
        const std::string& name = style.Texture1(kOwnLevel);
        // With groups named A, A, B the lookup runs twice: at the first A and at B. Returning to A
        // later asks the cache again.
        if (name != textureName) {
          textureName = name;
          texture = GetTexture(name, loader);
        }
        const bool loaded = texture && texture->IsLoaded();
        // Still loading (or failed): drawn once it has loaded, never with
        // whatever texture an earlier pass left on the unit.
        if (!loaded && !textureName.empty()) continue;
        // Reached after the loading test, so a pass in which all textures are still loading never
        // takes up the patterned program, and the rebinding at the end is skipped too.
        if (!std::exchange(started, true)) {
          patterned->StartUsing();
          patterned->SetProjection(*camera.GetProjectionMatrixPtr());
        }
        patterned->SetColor(StyleColour(style));
        if (loaded) patterned->SetTexture(texture);
        DrawGroup(*patterned, segments, *instructions);
      }
    }
  }
  // The plain program is bound again where the patterned one took over; it
  // is not built for that alone.
  if (plain && started && plain->IsLoaded()) plain->StartUsing();
}

std::shared_ptr<KxMapTexture> KxMapPolygonRenderer::GetTexture(const std::string& name,
                                                               const std::shared_ptr<KxMapTextureLoader>& loader) {
  // The cache outlives the call, so later frames find a texture requested earlier.
  return m_textures.Get(name, loader);
}

// The template bodies live in this source file, so other callers can link against just the program
// pairs instantiated here. A new pair needs its own entry; the patterned pass is instantiated
// along with it.
template void KxMapPolygonRenderer::RenderPolygon(const std::shared_ptr<KxMapShdrU003<false, false>>&,
                                                  const std::shared_ptr<KxMapShdrU203<false, false>>&,
                                                  const std::shared_ptr<KxMapRenderSet>&, const KxMapCamera&,
                                                  const std::shared_ptr<KxMapTextureLoader>&,
                                                  const std::shared_ptr<KxMapStyleParamsFactory>&);
template void KxMapPolygonRenderer::RenderPolygon(const std::shared_ptr<KxMapShdrU003<true, false>>&,
                                                  const std::shared_ptr<KxMapShdrU203<true, false>>&,
                                                  const std::shared_ptr<KxMapRenderSet>&, const KxMapCamera&,
                                                  const std::shared_ptr<KxMapTextureLoader>&,
                                                  const std::shared_ptr<KxMapStyleParamsFactory>&);
