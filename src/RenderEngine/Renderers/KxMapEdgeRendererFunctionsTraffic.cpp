// The traffic passes of the edge renderer's functions: the bands in their
// level's colour, then a scrolling texture over the bands of animated roads.
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "RenderEngine/Builders/KxMapIBO.h"
#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Config/KxMapEdgeParams.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Config/KxMapTrafficParams.h"
#include "RenderEngine/Gpu/KxMapStencilObject.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Overlays/KxMapPulseAnimation.h"
#include "RenderEngine/Overlays/KxMapTextureAnimation.h"
#include "RenderEngine/Renderers/KxMapEdgeRendererFunctions.h"
#include "RenderEngine/Renderers/KxMapRenderInterpolate.h"
#include "RenderEngine/Renderers/KxMapShdrU202Traffic.h"
#include "RenderEngine/Renderers/KxMapShdrU202TrafficTerrain.h"

namespace {

// Passed to the style's getters in place of a level. The walks read a width or shift once with
// this and once with the blend level, then interpolate between the two.
constexpr uint32_t kOwnLevel = 0xFFFFFFFFu;

// The low byte of value truncated toward zero to an unsigned integer.
uint8_t LowByte(float value) { return static_cast<uint8_t>(KxMapStyleParamsUtil::TruncateToUnsigned(value) & 0xFFu); }

// Whether a tile's traffic data can draw: a vertex buffer with vertices and
// bands to draw from it.
template <class Data>
bool Drawable(const Data& data, const KxMapTile::TrafficIBOMap& bands) {
  // The order matters: each test guards the one after it, so missing data or a missing buffer
  // gives false without being dereferenced.
  return data && data->GetVBO() && data->GetVBO()->Count() > 0 && !bands.empty();
}

// Each instruction's placement, then the whole band as one strip.
template <class P>
void DrawBand(P& program, const KxMapIBO& band, const KxMapEdgeRendererFunctions::Instructions& instructions) {
  // Null instructions draw nothing. Otherwise the band is drawn once for every instruction that
  // has a matrix: three instructions, one of them without a matrix, give two draws.
  if (!instructions) return;
  for (const RenderInstruction& instruction : *instructions) {
    if (!instruction.m_viewMatrix) continue;
    // The matrix has to be in place before ApplyParams, and the draw follows it. Width, colour,
    // texture and buffers are the same for all placements, so the caller sets them beforehand.
    program.SetModelView(*instruction.m_viewMatrix);
    program.ApplyParams();
    program.DrawIndexed(Kx::Graphics::ePrimitiveTopology_TriangleStrip, 0, band.Count());
  }
}

}  // namespace

// Walks the tiles from the last in the render set to the first, binds each drawable tile's
// vertices once, then draws its bands from their own index buffers. A band's look comes from two
// places: texture, width and shift from the edge style, colour from the traffic key, with the
// pulser replacing the colour and scaling the width on animated roads. fade scales the final
// alpha. stencilObject must be set when stencil is.
template <bool heightmap, class P>
void KxMapEdgeRendererFunctions::TrafficWalk(const std::shared_ptr<P>& program, bool stencil,
                                             const Stencil& stencilObject,
                                             const std::shared_ptr<KxMapRenderSet>& renderSet,
                                             const KxMapCamera& camera, const Loader& loader, const Styles& styles,
                                             const KxMapPulseAnimation& pulser, float fade) const {
  if (!renderSet || !program || renderSet->empty()) return;
  std::string textureName;
  std::shared_ptr<KxMapTexture> texture;
  const KxMapRenderInterpolate zoom(camera.GetZoom());
  const unsigned level = KxMapStyleParamsUtil::TruncateToUnsigned(zoom.ViewZoomLevel());
  // The level to blend towards; it is used only to read the second value of width and shift, while
  // the style itself is looked up with level.
  const unsigned next = KxMapStyleParamsUtil::TruncateToUnsigned(zoom.BlendZoomLevel());
  auto start = [&program, &camera, started = false]() mutable {
    // exchange returns the old flag while setting it, so the first call goes on and all later ones
    // return at once. That makes it cheap to call for every band.
    if (std::exchange(started, true)) return;
    program->StartUsing();
    // The scrolling walk runs on the same shader types and sets its own offset and divisor, so the
    // plain values are set here rather than assumed.
    program->SetTextureXOffset(0.0f);
    program->SetTextureXDivisor(1.0f);
    program->SetProjection(*camera.GetProjectionMatrixPtr());
  };
  // The stencil draws with it from the first tile on; otherwise it is taken
  // up at the first band it draws, and a view without traffic does not even
  // build it.
  if (stencil) start();
  TileList stencilTiles;
  int stencilLevel = -1;
  // Comes after start, so the program is in use and has its projection before the stencil begins.
  if (stencil) BeginStencil(*stencilObject);
  for (auto it = renderSet->rbegin(); it != renderSet->rend(); ++it) {
    const std::shared_ptr<KxMapTile>& tile = it->second.first;
    const Instructions& instructions = it->second.second;
    if (!tile) continue;
    // Called for every tile that exists, before its data is looked at, with the tiles already
    // drawn in this pass.
    if (stencil) StencilFinerTiles(program, stencilObject, camera, *tile, stencilLevel, stencilTiles);
    const auto data = tile->GetOffsetTrafficRenderData();
    std::shared_ptr<KxMapTexture> heightmapTexture;
    if constexpr (heightmap) heightmapTexture = Heightmap(tile);
    const KxMapTile::TrafficIBOMap& bands = tile->GetTrafficIBOMap();
    // A tile skipped here or for its heightmap is not added to stencilTiles, so it is not counted
    // as covering the coarser tiles after it.
    if (!Drawable(data, bands)) continue;
    if (heightmap && (!heightmapTexture || !heightmapTexture->IsLoaded())) continue;
    data->GetVBO()->Bake();
    // The vertices are shared by all the tile's bands; each band adds only its index buffer
    // further down.
    program->SetBufferObject(data->GetVBO()->GetGpuBuffer());
    for (const auto& [keys, band] : bands) {
      const std::string& trafficKey = keys.first;
      const KxMapEdgeParams style = styles->GetEdgeParams(keys.second, level);
      // Bands that share a texture name in a row reuse the texture, also across tiles. Name and
      // texture must be replaced together.
      if (style.TrafficTexture(kOwnLevel) != textureName) {
        textureName = style.TrafficTexture(kOwnLevel);
        texture = GetTexture(textureName, loader);
      }
      // A band whose texture is still loading is left out of this frame, yet its tile still enters
      // the stencil list, because the tile did have traffic to draw.
      if (!texture || !texture->IsLoaded() || !band) continue;
      const float width =
          static_cast<float>(zoom.Interpolate(style.TrafficWidth(kOwnLevel), style.TrafficWidth(next)));
      const float shift =
          static_cast<float>(zoom.Interpolate(style.TrafficShift(kOwnLevel), style.TrafficShift(next)));
      // Starts from the traffic level's fixed colour, which stays in use unless the road's style
      // turns animation on.
      KxMapColor colour = styles->GetTrafficParams(trafficKey).Color();
      double widthFactor = 1.0;
      if (style.AnimationEnabled(kOwnLevel)) {
        const std::pair<double, KxMapColor> pulse = pulser.PulseValue(trafficKey);
        // The pulse depends on the traffic key alone, so all animated bands of one key swell and
        // change colour in step. Its colour replaces the fixed one completely, alpha included.
        widthFactor = pulse.first;
        colour = pulse.second;
      }
      // Fading rounds down: alpha 255 at fade 0.5 is 127.5 and becomes 127. Computed after the
      // pulse, so it fades the pulsing colour too.
      const uint8_t alpha = LowByte(static_cast<float>(colour.a) * fade);
      // An invisible band is dropped before start, so without the stencil a fully faded view never
      // takes up the program. Alpha 255 at fade 0.003 is 0.765, which already counts as 0.
      if (alpha == 0) continue;
      start();
      SetDraping<heightmap>(*program, heightmapTexture, tile);
      band->Bake();
      program->SetBufferObject(band->GetGpuBuffer());
      // Interpolated width times pulse: a width of 6 with a factor of 1.5 draws at 9. Without
      // animation the factor stays 1.
      program->SetEdgeWidthMultiplier(static_cast<float>(width * widthFactor));
      program->SetEdgeShiftMultiplier(shift);
      // Only now does the faded alpha replace the original one, just before the colour is handed
      // to the program.
      colour.a = alpha;
      program->SetColor(colour);
      program->SetTexture(texture);
      DrawBand(*program, *band, instructions);
    }
    if (stencil) stencilTiles.emplace_back(tile, instructions);
  }
  if (stencil) stencilObject->StopUsing();
}

// The same walk over the tiles' separate patterned data and bands, with three differences: bands
// without animation are skipped, the texture comes from the traffic parameters instead of the edge
// style, and the animator moves that texture along the band. The pulser plays no part here.
template <bool heightmap, class P>
void KxMapEdgeRendererFunctions::ScrollingTrafficWalk(const std::shared_ptr<P>& program, bool stencil,
                                                      const Stencil& stencilObject,
                                                      const std::shared_ptr<KxMapRenderSet>& renderSet,
                                                      const KxMapCamera& camera, const Loader& loader,
                                                      const Styles& styles, const KxMapTextureAnimation& animator,
                                                      float fade) const {
  if (!renderSet || !program || renderSet->empty()) return;
  std::string textureName;
  std::shared_ptr<KxMapTexture> texture;
  const KxMapRenderInterpolate zoom(camera.GetZoom());
  const unsigned level = KxMapStyleParamsUtil::TruncateToUnsigned(zoom.ViewZoomLevel());
  const unsigned next = KxMapStyleParamsUtil::TruncateToUnsigned(zoom.BlendZoomLevel());
  // The colour is set once, since it is white for all bands and only fade varies its alpha: fade
  // 0.5 gives 127. The texture offset and divisor are left out because every band sets its own.
  auto start = [&program, &camera, fade, started = false]() mutable {
    if (std::exchange(started, true)) return;
    program->StartUsing();
    program->SetProjection(*camera.GetProjectionMatrixPtr());
    program->SetColor(KxMapColor(255, 255, 255, LowByte(fade * 255.0f)));
  };
  // As in the walk above: a view without animated traffic does not build it.
  if (stencil) start();
  TileList stencilTiles;
  int stencilLevel = -1;
  // As above, the program is already started at this point when the stencil is on.
  if (stencil) BeginStencil(*stencilObject);
  for (auto it = renderSet->rbegin(); it != renderSet->rend(); ++it) {
    const std::shared_ptr<KxMapTile>& tile = it->second.first;
    const Instructions& instructions = it->second.second;
    if (!tile) continue;
    if (stencil) StencilFinerTiles(program, stencilObject, camera, *tile, stencilLevel, stencilTiles);
    const auto data = tile->GetOffsetPatternedTrafficRenderData();
    std::shared_ptr<KxMapTexture> heightmapTexture;
    if constexpr (heightmap) heightmapTexture = Heightmap(tile);
    const KxMapTile::TrafficIBOMap& bands = tile->GetPatternedTrafficIBOMap();
    // A tile can have plain traffic and no patterned bands; it is then skipped here and does not
    // enter this pass's stencil list.
    if (!Drawable(data, bands)) continue;
    if (heightmap && (!heightmapTexture || !heightmapTexture->IsLoaded())) continue;
    data->GetVBO()->Bake();
    program->SetBufferObject(data->GetVBO()->GetGpuBuffer());
    for (const auto& [keys, band] : bands) {
      const std::string& trafficKey = keys.first;
      const KxMapEdgeParams style = styles->GetEdgeParams(keys.second, level);
      // Tested before the traffic parameters and texture are fetched, so a road that is not
      // animated costs no texture lookup.
      if (!style.AnimationEnabled(kOwnLevel) || !band) continue;
      const KxMapTrafficParams traffic = styles->GetTrafficParams(trafficKey);
      if (traffic.AnimationTexture() != textureName) {
        textureName = traffic.AnimationTexture();
        texture = GetTexture(textureName, loader);
      }
      if (!texture || !texture->IsLoaded()) continue;
      // A tile above the grid's finest zoom has no pattern scale.
      const std::optional<uint32_t> tileZoom = tile->GetTileId().GetZoom();
      // Checked before start, so a band that cannot be scaled does not take up the program.
      if (!tileZoom) continue;
      start();
      // This width also sets the pattern's scale below: a width of 8 on a tile of zoom 14 gives a
      // divisor of 8 / 65536, about 0.000122. The shift is the same style value as in the plain
      // walk, which keeps the pattern on its band.
      const float width = static_cast<float>(
          zoom.Interpolate(style.AnimatedTrafficWidth(kOwnLevel), style.AnimatedTrafficWidth(next)));
      const float shift =
          static_cast<float>(zoom.Interpolate(style.TrafficShift(kOwnLevel), style.TrafficShift(next)));
      band->Bake();
      program->SetBufferObject(band->GetGpuBuffer());
      program->SetEdgeWidthMultiplier(width);
      program->SetEdgeShiftMultiplier(shift);
      program->SetTexture(texture);
      // Looked up by traffic key, so bands of one key get the same offset whichever tile they are
      // in.
      program->SetTextureXOffset(animator.AnimationValue(trafficKey));
      // The pattern repeats every 2^(z + 2) of the band's width; a float
      // power keeps every tile zoom defined.
      program->SetTextureXDivisor(width / std::ldexp(1.0f, static_cast<int>(static_cast<float>(*tileZoom) + 2.0f)));
      SetDraping<heightmap>(*program, heightmapTexture, tile);
      DrawBand(*program, *band, instructions);
    }
    // Reached even if none of the tile's bands was drawn, as long as the tile had patterned data
    // and, when draped, a loaded heightmap.
    if (stencil) stencilTiles.emplace_back(tile, instructions);
  }
  // Matches the begin before the loop; the early return at the top comes before both.
  if (stencil) stencilObject->StopUsing();
}

template <class P>
void KxMapEdgeRendererFunctions::RenderTraffic(const std::shared_ptr<P>& program, bool stencil,
                                               const Stencil& stencilObject,
                                               const std::shared_ptr<Kx::Graphics::RenderInterface>& /*device*/,
                                               const std::shared_ptr<KxMapRenderSet>& renderSet,
                                               const KxMapCamera& camera, const Loader& loader, const Styles& styles,
                                               const KxMapPulseAnimation& pulser, float fade) const {
  // The flat form: no heightmap is looked up, so tiles draw as soon as their traffic data is
  // there.
  TrafficWalk<false>(program, stencil, stencilObject, renderSet, camera, loader, styles, pulser, fade);
}

template <class P>
void KxMapEdgeRendererFunctions::RenderTrafficWithHeightmap(
    const std::shared_ptr<P>& program, bool stencil, const Stencil& stencilObject,
    const std::shared_ptr<Kx::Graphics::RenderInterface>& /*device*/, const std::shared_ptr<KxMapRenderSet>& renderSet,
    const KxMapCamera& camera, const Loader& loader, const Styles& styles, const KxMapPulseAnimation& pulser,
    float fade) const {
  // The draped form, in which a tile's bands wait for its heightmap.
  TrafficWalk<true>(program, stencil, stencilObject, renderSet, camera, loader, styles, pulser, fade);
}

template <class P>
void KxMapEdgeRendererFunctions::RenderScrollingTraffic(
    const std::shared_ptr<P>& program, bool stencil, const Stencil& stencilObject,
    const std::shared_ptr<Kx::Graphics::RenderInterface>& /*device*/, const std::shared_ptr<KxMapRenderSet>& renderSet,
    const KxMapCamera& camera, const Loader& loader, const Styles& styles, const KxMapTextureAnimation& animator,
    float fade) const {
  // Draws the flat pattern with the same kind of program as the flat bands, which is why both
  // walks set the texture offset and divisor themselves.
  ScrollingTrafficWalk<false>(program, stencil, stencilObject, renderSet, camera, loader, styles, animator, fade);
}

template <class P>
void KxMapEdgeRendererFunctions::RenderScrollingTrafficWithHeightmap(
    const std::shared_ptr<P>& program, bool stencil, const Stencil& stencilObject,
    const std::shared_ptr<Kx::Graphics::RenderInterface>& /*device*/, const std::shared_ptr<KxMapRenderSet>& renderSet,
    const KxMapCamera& camera, const Loader& loader, const Styles& styles, const KxMapTextureAnimation& animator,
    float fade) const {
  // The draped pattern; it waits for the same heightmaps as the draped bands.
  ScrollingTrafficWalk<true>(program, stencil, stencilObject, renderSet, camera, loader, styles, animator, fade);
}

namespace {
using Band = KxMapShdrU202Traffic<false, false>;
using BandFog = KxMapShdrU202Traffic<true, false>;
using DrapedBand = KxMapShdrU202TrafficTerrain<false, false>;
using DrapedBandFog = KxMapShdrU202TrafficTerrain<true, false>;
using Device = std::shared_ptr<Kx::Graphics::RenderInterface>;
using RenderSet = std::shared_ptr<KxMapRenderSet>;
}  // namespace

// Instantiates both passes for one shader type, so that other sources can link to templates whose
// bodies are here. It relies on the Device and RenderSet aliases above, and its parameter lists
// have to follow any change to the methods.
#define KX_TRAFFIC_PASSES(P, FIRST, SCROLLING)                                                                     \
  template void KxMapEdgeRendererFunctions::FIRST<P>(const std::shared_ptr<P>&, bool, const Stencil&,              \
                                                     const Device&, const RenderSet&, const KxMapCamera&,          \
                                                     const Loader&, const Styles&, const KxMapPulseAnimation&,     \
                                                     float) const;                                                 \
  template void KxMapEdgeRendererFunctions::SCROLLING<P>(const std::shared_ptr<P>&, bool, const Stencil&,          \
                                                         const Device&, const RenderSet&, const KxMapCamera&,      \
                                                         const Loader&, const Styles&,                             \
                                                         const KxMapTextureAnimation&, float) const;

// Each shader type serves both the bands and the scrolling pattern. The terrain types get the
// heightmap methods and the others the flat ones, each with and without fog.
KX_TRAFFIC_PASSES(Band, RenderTraffic, RenderScrollingTraffic)
KX_TRAFFIC_PASSES(BandFog, RenderTraffic, RenderScrollingTraffic)
KX_TRAFFIC_PASSES(DrapedBand, RenderTrafficWithHeightmap, RenderScrollingTrafficWithHeightmap)
KX_TRAFFIC_PASSES(DrapedBandFog, RenderTrafficWithHeightmap, RenderScrollingTrafficWithHeightmap)
