// The edge walk, its patterned pass, tile stencilling and the shared
// look-ups. The traffic passes are in KxMapEdgeRendererFunctionsTraffic.cpp.
#include "RenderEngine/Renderers/KxMapEdgeRendererFunctions.h"

#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Config/KxMapEdgeParams.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Gpu/KxMapStencilObject.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Renderers/KxMapRenderInterpolate.h"
#include "RenderEngine/Renderers/KxMapShdrU202Traffic.h"
#include "RenderEngine/Renderers/KxMapShdrU202TrafficTerrain.h"
#include "RenderEngine/Renderers/KxMapShdrU202VectorOffset.h"
#include "RenderEngine/Renderers/KxMapShdrU202VectorOffsetTerrain.h"
#include "RenderEngine/Renderers/KxMapTerrainRenderer.h"
#include "RenderEngine/Renderers/KxMapSingleTileRenderer.h"
#include "foundation/Math/GlobalGrid.h"

namespace {

// The accessors' argument for the style object's own level.
constexpr uint32_t kOwnLevel = 0xFFFFFFFFu;

// The square that marks a tile in the stencil buffer never reaches the
// colour buffer.
const KxMapColor kStencilColour(255, 0, 0, 255);

}  // namespace

// With heightmap false the body compiles to nothing, so flat programs need none of the three
// setters; with it true, P must provide them all. That lets both walks call this unconditionally.
template <bool heightmap, class P>
void KxMapEdgeRendererFunctions::SetDraping(P& program, const std::shared_ptr<KxMapTexture>& heightmapTexture,
                                            const std::shared_ptr<KxMapTile>& tile) {
  // This has to be a compile-time test: an ordinary if would still instantiate the setter calls
  // for flat programs that lack them.
  if constexpr (heightmap) {
    program.SetHeightmap(heightmapTexture);
    // The scale depends on latitude, so it changes from tile to tile and has to be set again along
    // with the tile's heightmap.
    program.SetMeterScaleValue(GetMeterAtLatitudeScale(tile));
    program.SetProjectedTileSize(tile->GetTileId().TileSize());
  }
}

// Both walks call this at the start of a draw group's pass, not once a frame. Marks left by an
// earlier pass would otherwise keep this pass's strips out of tiles that are only marked later on.
void KxMapEdgeRendererFunctions::BeginStencil(KxMapStencilObject& stencilObject) {
  stencilObject.StartUsing();
  stencilObject.Reset();
  // Nothing is marked yet, but the test must not start under a state an
  // earlier draw left (the device starts with one that passes nothing).
  stencilObject.SetMask(KxMapStencilObject::StencilState_Outside);
}

// A null renderer is accepted here. StencilTile then draws no squares, so nothing is marked and
// coarser strips are not held back.
KxMapEdgeRendererFunctions::KxMapEdgeRendererFunctions(
    const std::shared_ptr<KxMapSingleTileRenderer>& singleTileRenderer)
    : m_singleTileRenderer(singleTileRenderer) {}

// Width, colour and texture follow the zoom differently: the width blends continuously, the colour
// jumps halfway between levels, and the texture stays with the level the style object was fetched
// for. An empty result means the caller has to skip the segment.
std::optional<KxMapEdgeRendererFunctions::RunTimeRenderProperties> KxMapEdgeRendererFunctions::InterpolateParams(
    const KxMapEdgeParams& style, const KxMapRenderInterpolate& zoom, KxMapBaseEdgeBuilder::eEdgeType type) {
  const uint32_t next = KxMapStyleParamsUtil::TruncateToUnsigned(zoom.BlendZoomLevel());
  // Adding a half before truncating rounds to the nearest level: a view zoom of 14.4 gives 14.9
  // and so level 14, while 14.5 gives 15.0 and so level 15.
  const uint32_t colourLevel = KxMapStyleParamsUtil::TruncateToUnsigned(zoom.ViewZoomLevel() + 0.5);
  RunTimeRenderProperties properties;
  switch (type) {
    case KxMapBaseEdgeBuilder::ePlain:
      properties.width = static_cast<float>(zoom.Interpolate(style.Width1(kOwnLevel), style.Width1(next)));
      properties.colour = style.Color1(colourLevel);
      properties.texture = style.Texture1(kOwnLevel);
      return properties;
    case KxMapBaseEdgeBuilder::eOutline:
      properties.width = static_cast<float>(zoom.Interpolate(style.Width2(kOwnLevel), style.Width2(next)));
      properties.colour = style.Color2(colourLevel);
      properties.texture = style.Texture2(kOwnLevel);
      return properties;
    // No colour is set for traffic, so the result keeps the default one and the caller has to
    // supply its own. The texture is the same one a plain segment uses.
    case KxMapBaseEdgeBuilder::eTraffic:
      properties.width =
          static_cast<float>(zoom.Interpolate(style.TrafficWidth(kOwnLevel), style.TrafficWidth(next)));
      properties.texture = style.Texture1(kOwnLevel);
      return properties;
    default:
      return std::nullopt;
  }
}

// This is const although a look-up may add to the cache; m_textures is mutable for that reason.
// The walks call it when the texture name changes rather than for every segment.
std::shared_ptr<KxMapTexture> KxMapEdgeRendererFunctions::GetTexture(const std::string& name,
                                                                    const Loader& loader) const {
  return m_textures.Get(name, loader);
}

std::shared_ptr<KxMapTexture> KxMapEdgeRendererFunctions::Heightmap(const std::shared_ptr<KxMapTile>& tile) {
  return KxMapTerrainRenderer::Heightmap(tile);
}

// One metre is converted at the latitude of the tile's centre, and that single factor serves the
// whole tile. It is not corrected for points nearer the tile's upper or lower edge.
float KxMapEdgeRendererFunctions::GetMeterAtLatitudeScale(const std::shared_ptr<KxMapTile>& tile) {
  const Kx::math::BoundingBox<double> bounds = tile->GetTileId().GetBounds();
  const double latitude = Kx::math::globalToLat(bounds.center);
  return Kx::math::metersToGlobalAtLat(1.0f, latitude);
}

// The stencil object is not touched here: the squares become marks only because the caller has
// already set the mask to StencilState_Mark, as StencilTiles does. Without a renderer or
// instructions the tile stays unmarked.
void KxMapEdgeRendererFunctions::StencilTile(const Stencil& /*stencilObject*/,
                                             const std::shared_ptr<KxMapSingleTileRenderer>& singleTileRenderer,
                                             const KxMapCamera& camera, const std::shared_ptr<KxMapTile>& tile,
                                             const Instructions& instructions) {
  if (!singleTileRenderer || !instructions) return;
  for (const RenderInstruction& instruction : *instructions) {
    // An instruction without a view matrix is skipped, just as ExecuteRenderInstruction skips it,
    // so a tile gets a square exactly for those placements in which its strips can be drawn.
    if (instruction.m_viewMatrix) singleTileRenderer->RenderTile(tile, *instruction.m_viewMatrix, camera, kStencilColour);
  }
}

// The order matters: marking is switched on, the squares are drawn, and the mask goes back to
// Outside before any strip follows. The program has to be one whose projection is already set,
// since it is bound again here but given no parameters.
template <class P>
void KxMapEdgeRendererFunctions::StencilTiles(const std::shared_ptr<P>& program, const Stencil& stencilObject,
                                              const std::shared_ptr<KxMapSingleTileRenderer>& singleTileRenderer,
                                              const KxMapCamera& camera, const TileList& tiles) {
  stencilObject->SetMask(KxMapStencilObject::StencilState_Mark);
  for (const auto& entry : tiles) StencilTile(stencilObject, singleTileRenderer, camera, entry.first, entry.second);
  stencilObject->SetMask(KxMapStencilObject::StencilState_Outside);
  // The tile squares were drawn with the single-tile renderer's program.
  program->StartUsing();
}

// The list holds tiles of a single level, because it is emptied whenever the level changes. For
// tiles of levels 15, 15 and 14, the first two calls mark nothing; the third finds two tiles
// listed at level 15, marks both, empties the list and sets level to 14. Tiles of one level
// therefore never mask each other.
template <class P>
void KxMapEdgeRendererFunctions::StencilFinerTiles(const std::shared_ptr<P>& program, const Stencil& stencilObject,
                                                   const KxMapCamera& camera, const KxMapTile& tile, int& level,
                                                   TileList& tiles) const {
  const int tileLevel = static_cast<int>(tile.GetZoomLevel());
  // The list is empty at the first tile, and also when no finer tile had anything to draw. Both
  // cases skip the marking and the change of program that comes with it.
  if (!tiles.empty() && tileLevel != level) {
    StencilTiles(program, stencilObject, m_singleTileRenderer, camera, tiles);
    // The marks stay in the stencil buffer until the next reset, so a tile needs marking once.
    // Keeping it listed would draw its square again at each coarser level.
    tiles.clear();
  }
  level = tileLevel;
}

// The same vertex range is drawn once for each instruction that has a view matrix, so one tile can
// appear at several places. The caller must already have bound the program and set the vertex
// buffer that first and count refer to.
template <class P>
void KxMapEdgeRendererFunctions::ExecuteRenderInstruction(const std::shared_ptr<P>& program, unsigned first,
                                                          unsigned count, const Instructions& instructions,
                                                          const std::shared_ptr<KxMapTexture>& texture,
                                                          KxMapColor colour, float width) {
  // A segment whose texture is still loading is absent from the frame.
  if (!texture || !texture->IsLoaded() || !instructions) return;
  program->SetEdgeWidthMultiplier(width);
  program->SetColor(colour);
  program->SetTexture(texture);
  for (const RenderInstruction& instruction : *instructions) {
    if (!instruction.m_viewMatrix) continue;
    program->SetModelView(*instruction.m_viewMatrix);
    // The parameters are applied inside the loop, after the model-view matrix is set, because that
    // matrix differs between draws. Applying them once before the loop would miss it.
    program->ApplyParams();
    program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleStrip, first, count);
  }
}

// Draw groups are the outer loop and tiles the inner one, so a later group is drawn after an
// earlier group on all tiles, not just within one tile. The patterned segments of a group are
// drawn at the end of that group, before the next one starts.
template <bool heightmap, class P>
void KxMapEdgeRendererFunctions::Walk(const std::shared_ptr<P>& program, const std::shared_ptr<P>& patternedProgram,
                                      bool stencil, const Stencil& stencilObject,
                                      const std::shared_ptr<KxMapRenderSet>& renderSet, const EdgeDataGetter& getter,
                                      const KxMapCamera& camera, DrawGroupIterator first, DrawGroupIterator end,
                                      const Loader& loader, const Styles& styles,
                                      const std::optional<KxMapColor>& blend) const {
  // Returning here leaves the bound program and the stencil state as they were, since neither has
  // been touched yet.
  if (!renderSet || !program || renderSet->empty()) return;
  // The last name and its texture carry over between segments, tiles and groups, so a run of
  // segments with the same texture needs one look-up.
  std::string textureName;
  std::shared_ptr<KxMapTexture> texture;
  const KxMapRenderInterpolate zoom(camera.GetZoom());
  // This is the whole level below the zoom, for example 14 at a view zoom of 14.7. The style
  // fetched with it is the one that kOwnLevel refers to in InterpolateParams.
  const unsigned level = KxMapStyleParamsUtil::TruncateToUnsigned(zoom.ViewZoomLevel());
  program->StartUsing();
  // The projection is set once for all groups. After tile squares or a patterned pass the program
  // is only bound again, so the walk relies on it keeping this value.
  program->SetProjection(*camera.GetProjectionMatrixPtr());

  for (DrawGroupIterator group = first; group != end; ++group) {
    TileList stencilTiles;
    TileList patternedTiles;
    int stencilLevel = -1;
    // Each group starts with a cleared stencil buffer. Marks made for the previous group would cut
    // this group's strips out of the finer tiles.
    if (stencil) BeginStencil(*stencilObject);
    // Finest level first; within a level descending y, then x.
    for (auto it = renderSet->rbegin(); it != renderSet->rend(); ++it) {
      const std::shared_ptr<KxMapTile>& tile = it->second.first;
      const Instructions& instructions = it->second.second;
      if (!tile) continue;
      // This has to come before the tile's own strips are drawn, and it runs even for a tile that
      // turns out to have none, so that the level stays in step with the walk.
      if (stencil) StencilFinerTiles(program, stencilObject, camera, *tile, stencilLevel, stencilTiles);
      // The tile is collected before the checks below, because it may have patterned segments
      // while its plain data is missing or empty. The list keeps the walk's finest-first order,
      // which the patterned pass needs for its own stencilling.
      if (tile->GetOffsetPatternedEdgeRenderData()) patternedTiles.emplace_back(tile, instructions);
      const EdgeData data = getter(tile);
      std::shared_ptr<KxMapTexture> heightmapTexture;
      if constexpr (heightmap) heightmapTexture = Heightmap(tile);
      // A tile skipped from here on is not added to stencilTiles, so a coarser tile beneath it can
      // still fill its area.
      if (!data || !data->GetVBO() || data->GetVBO()->Count() == 0 || !data->HasSegments()) continue;
      // In the flat form this condition is constantly false. In the draped form a tile waits for
      // its heightmap, and until then a coarser tile may draw in its place.
      if (heightmap && (!heightmapTexture || !heightmapTexture->IsLoaded())) continue;
      // The buffer is baked before its GPU buffer is asked for on the next line; the two calls
      // have to stay in this order.
      data->GetVBO()->Bake();
      program->SetBufferObject(data->GetVBO()->GetGpuBuffer());
      // Segments are filed by draw group. A finer tile with none in this group is skipped and left
      // unmarked, so a coarser tile's segments of the group still show there, even if the finer
      // tile drew something in another group.
      const auto segments = data->GetSegments().find(*group);
      if (segments == data->GetSegments().end() || !segments->second) continue;
      for (const KxMapBaseEdgeBuilder::Segment& segment : *segments->second) {
        const std::optional<RunTimeRenderProperties> properties =
            InterpolateParams(styles->GetEdgeParams(segment.style, level), zoom, segment.type);
        // The plain data holds no patterned segments; one that did would have
        // no properties here and is left to the patterned pass.
        if (!properties) continue;
        if (properties->texture != textureName) {
          textureName = properties->texture;
          texture = GetTexture(textureName, loader);
        }
        KxMapColor colour = properties->colour;
        // The tint applies to plain and outline segments alike. The blend colour is not handed to
        // the patterned pass, so patterned segments keep the colour of their style.
        if (blend) colour = HardLightTint(colour, *blend);
        SetDraping<heightmap>(*program, heightmapTexture, tile);
        ExecuteRenderInstruction(program, segment.first, segment.count, instructions, texture, colour,
                                 properties->width);
      }
      // This line is reached only by tiles that have segments in this group. They are not marked
      // straight away but when the walk comes to a coarser level, so neighbours of the same level
      // are unaffected.
      if (stencil) stencilTiles.emplace_back(tile, instructions);
    }
    // This runs after the group's last tile, so patterned segments are drawn over the plain ones.
    // The call returns with the plain program bound, whether it draws or leaves early, and the
    // next group depends on that.
    PatternedWalk<heightmap>(program, patternedProgram, stencil, stencilObject, patternedTiles, camera, group,
                             loader, styles);
  }
  // The stencil is started again for each group but stopped once, after the last one. The
  // patterned pass clears it without stopping it.
  if (stencil) stencilObject->StopUsing();
}

// The pass mirrors one group of Walk but keeps its own texture, level and list of tiles to mark.
// The tiles must be non-null and ordered finest first: Walk filters out null tiles before listing
// them, and here they are used without a check.
template <bool heightmap, class P>
void KxMapEdgeRendererFunctions::PatternedWalk(const std::shared_ptr<P>& program,
                                               const std::shared_ptr<P>& patternedProgram, bool stencil,
                                               const Stencil& stencilObject, const TileList& tiles,
                                               const KxMapCamera& camera, DrawGroupIterator group,
                                               const Loader& loader, const Styles& styles) const {
  // With nothing to draw the pass leaves before binding anything, so the plain program is still
  // the bound one.
  if (tiles.empty() || !patternedProgram) return;
  std::string textureName;
  std::shared_ptr<KxMapTexture> texture;
  const KxMapRenderInterpolate zoom(camera.GetZoom());
  const unsigned level = KxMapStyleParamsUtil::TruncateToUnsigned(zoom.ViewZoomLevel());
  const unsigned next = KxMapStyleParamsUtil::TruncateToUnsigned(zoom.BlendZoomLevel());
  patternedProgram->StartUsing();
  // The patterned program is a separate one, so it needs its own projection; the one Walk set on
  // the plain program does not reach it.
  patternedProgram->SetProjection(*camera.GetProjectionMatrixPtr());
  TileList stencilTiles;
  int stencilLevel = -1;
  // The plain pass has marked finer tiles by now. Without a fresh start their squares would hide
  // these tiles' own patterned segments.
  if (stencil) BeginStencil(*stencilObject);
  for (const auto& [tile, instructions] : tiles) {
    if (stencil) StencilFinerTiles(patternedProgram, stencilObject, camera, *tile, stencilLevel, stencilTiles);
    const auto data = tile->GetOffsetPatternedEdgeRenderData();
    std::shared_ptr<KxMapTexture> heightmapTexture;
    if constexpr (heightmap) heightmapTexture = Heightmap(tile);
    if (!data || !data->GetVBO() || data->GetVBO()->Count() == 0 || !data->HasSegments()) continue;
    if (heightmap && (!heightmapTexture || !heightmapTexture->IsLoaded())) continue;
    data->GetVBO()->Bake();
    patternedProgram->SetBufferObject(data->GetVBO()->GetGpuBuffer());
    const auto segments = data->GetSegments().find(*group);
    if (segments == data->GetSegments().end() || !segments->second) continue;
    for (const KxMapBaseEdgeBuilder::Segment& segment : *segments->second) {
      // The style is read directly because InterpolateParams returns nothing for patterned
      // segments. It is held in a local that outlives the uses of the texture name below.
      const KxMapEdgeParams style = styles->GetEdgeParams(segment.style, level);
      // Unlike plain segments, the colour switches at the integer level.
      const float width = static_cast<float>(zoom.Interpolate(style.Width1(kOwnLevel), style.Width1(next)));
      const std::string& name = style.Texture1(kOwnLevel);
      if (name != textureName) {
        textureName = name;
        texture = GetTexture(textureName, loader);
      }
      SetDraping<heightmap>(*patternedProgram, heightmapTexture, tile);
      // At a view zoom of 14.7 a patterned segment still takes its colour from level 14, while a
      // plain one already uses level 15.
      ExecuteRenderInstruction(patternedProgram, segment.first, segment.count, instructions, texture,
                               style.Color1(kOwnLevel), width);
    }
    if (stencil) stencilTiles.emplace_back(tile, instructions);
  }
  // Only the marks are cleared. The mask stays at Outside, so later draws pass everywhere, and the
  // stencil remains in use until the caller stops it.
  if (stencil) stencilObject->Reset();
  // The walk goes on to the next group without binding its program itself, so it has to be bound
  // again here. The program must not be null; Walk checks that at its start.
  program->StartUsing();
}

// The flat, untinted walk. An empty blend value makes Walk pass the style colours through
// unchanged.
template <class P>
void KxMapEdgeRendererFunctions::Render(const std::shared_ptr<P>& program, const std::shared_ptr<P>& patternedProgram,
                                        bool stencil, const Stencil& stencilObject,
                                        const std::shared_ptr<KxMapRenderSet>& renderSet,
                                        const EdgeDataGetter& getter, const KxMapCamera& camera,
                                        DrawGroupIterator first, DrawGroupIterator end, const Loader& loader,
                                        const Styles& styles) const {
  Walk<false>(program, patternedProgram, stencil, stencilObject, renderSet, getter, camera, first, end, loader,
              styles, std::nullopt);
}

// P has to be a draped program here, since Walk<true> calls the heightmap setters through
// SetDraping.
template <class P>
void KxMapEdgeRendererFunctions::RenderWithHeightmap(const std::shared_ptr<P>& program,
                                                     const std::shared_ptr<P>& patternedProgram, bool stencil,
                                                     const Stencil& stencilObject,
                                                     const std::shared_ptr<KxMapRenderSet>& renderSet,
                                                     const EdgeDataGetter& getter, const KxMapCamera& camera,
                                                     DrawGroupIterator first, DrawGroupIterator end,
                                                     const Loader& loader, const Styles& styles) const {
  Walk<true>(program, patternedProgram, stencil, stencilObject, renderSet, getter, camera, first, end, loader,
             styles, std::nullopt);
}

// The flat walk with a tint. The blend colour takes effect even if it equals a default colour,
// because its mere presence switches the tint on.
template <class P>
void KxMapEdgeRendererFunctions::RenderBlend(const std::shared_ptr<P>& program,
                                             const std::shared_ptr<P>& patternedProgram, bool stencil,
                                             const Stencil& stencilObject,
                                             const std::shared_ptr<KxMapRenderSet>& renderSet,
                                             const EdgeDataGetter& getter, const KxMapCamera& camera,
                                             DrawGroupIterator first, DrawGroupIterator end, const Loader& loader,
                                             const Styles& styles, KxMapColor blend) const {
  Walk<false>(program, patternedProgram, stencil, stencilObject, renderSet, getter, camera, first, end, loader,
              styles, blend);
}

template <class P>
void KxMapEdgeRendererFunctions::RenderBlendWithHeightmap(const std::shared_ptr<P>& program,
                                                          const std::shared_ptr<P>& patternedProgram, bool stencil,
                                                          const Stencil& stencilObject,
                                                          const std::shared_ptr<KxMapRenderSet>& renderSet,
                                                          const EdgeDataGetter& getter, const KxMapCamera& camera,
                                                          DrawGroupIterator first, DrawGroupIterator end,
                                                          const Loader& loader, const Styles& styles,
                                                          KxMapColor blend) const {
  Walk<true>(program, patternedProgram, stencil, stencilObject, renderSet, getter, camera, first, end, loader,
             styles, blend);
}

// A patterned pass for callers that hold their own tile list, which must be finest first and free
// of null tiles. With stencil on, the caller has to stop the stencil object afterwards, as Walk
// does.
template <class P>
void KxMapEdgeRendererFunctions::RenderPatternedEdges(const std::shared_ptr<P>& program,
                                                      const std::shared_ptr<P>& patternedProgram, bool stencil,
                                                      const Stencil& stencilObject, const TileList& tiles,
                                                      const KxMapCamera& camera, DrawGroupIterator group,
                                                      const Loader& loader, const Styles& styles) const {
  PatternedWalk<false>(program, patternedProgram, stencil, stencilObject, tiles, camera, group, loader, styles);
}

template <class P>
void KxMapEdgeRendererFunctions::RenderPatternedEdgesWithHeightmap(
    const std::shared_ptr<P>& program, const std::shared_ptr<P>& patternedProgram, bool stencil,
    const Stencil& stencilObject, const TileList& tiles, const KxMapCamera& camera, DrawGroupIterator group,
    const Loader& loader, const Styles& styles) const {
  PatternedWalk<true>(program, patternedProgram, stencil, stencilObject, tiles, camera, group, loader, styles);
}

// The strip programs of the shader pack's plain and fog sets.
#define KX_EDGE_WALKS(P)                                                                                          \
  template void KxMapEdgeRendererFunctions::Render<P>(                                                            \
      const std::shared_ptr<P>&, const std::shared_ptr<P>&, bool, const Stencil&,                                 \
      const std::shared_ptr<KxMapRenderSet>&, const EdgeDataGetter&, const KxMapCamera&, DrawGroupIterator,       \
      DrawGroupIterator, const Loader&, const Styles&) const;                                                     \
  template void KxMapEdgeRendererFunctions::RenderBlend<P>(                                                       \
      const std::shared_ptr<P>&, const std::shared_ptr<P>&, bool, const Stencil&,                                 \
      const std::shared_ptr<KxMapRenderSet>&, const EdgeDataGetter&, const KxMapCamera&, DrawGroupIterator,       \
      DrawGroupIterator, const Loader&, const Styles&, KxMapColor) const;                                         \
  template void KxMapEdgeRendererFunctions::RenderPatternedEdges<P>(                                              \
      const std::shared_ptr<P>&, const std::shared_ptr<P>&, bool, const Stencil&, const TileList&,                \
      const KxMapCamera&, DrawGroupIterator, const Loader&, const Styles&) const;
// These walks are kept apart from the flat ones because they compile only for programs that have
// the heightmap setters. Each macro instantiates the public entry points; Walk and PatternedWalk
// follow implicitly.
#define KX_EDGE_WALKS_HEIGHTMAP(P)                                                                                \
  template void KxMapEdgeRendererFunctions::RenderWithHeightmap<P>(                                               \
      const std::shared_ptr<P>&, const std::shared_ptr<P>&, bool, const Stencil&,                                 \
      const std::shared_ptr<KxMapRenderSet>&, const EdgeDataGetter&, const KxMapCamera&, DrawGroupIterator,       \
      DrawGroupIterator, const Loader&, const Styles&) const;                                                     \
  template void KxMapEdgeRendererFunctions::RenderBlendWithHeightmap<P>(                                          \
      const std::shared_ptr<P>&, const std::shared_ptr<P>&, bool, const Stencil&,                                 \
      const std::shared_ptr<KxMapRenderSet>&, const EdgeDataGetter&, const KxMapCamera&, DrawGroupIterator,       \
      DrawGroupIterator, const Loader&, const Styles&, KxMapColor) const;                                         \
  template void KxMapEdgeRendererFunctions::RenderPatternedEdgesWithHeightmap<P>(                                 \
      const std::shared_ptr<P>&, const std::shared_ptr<P>&, bool, const Stencil&, const TileList&,                \
      const KxMapCamera&, DrawGroupIterator, const Loader&, const Styles&) const;
// The helpers' bodies are in this source file, so other source files can link against them only
// for the programs named below. SetDraping<false> is valid for draped programs too, as it is
// empty.
#define KX_STENCIL(P)                                                                                             \
  template void KxMapEdgeRendererFunctions::SetDraping<false, P>(P&, const std::shared_ptr<KxMapTexture>&,        \
                                                                 const std::shared_ptr<KxMapTile>&);               \
  template void KxMapEdgeRendererFunctions::StencilTiles<P>(const std::shared_ptr<P>&, const Stencil&,            \
                                                            const std::shared_ptr<KxMapSingleTileRenderer>&,      \
                                                            const KxMapCamera&, const TileList&);                 \
  template void KxMapEdgeRendererFunctions::StencilFinerTiles<P>(const std::shared_ptr<P>&, const Stencil&,       \
                                                                 const KxMapCamera&, const KxMapTile&, int&,      \
                                                                 TileList&) const;                                \
  template void KxMapEdgeRendererFunctions::ExecuteRenderInstruction<P>(                                          \
      const std::shared_ptr<P>&, unsigned, unsigned, const Instructions&, const std::shared_ptr<KxMapTexture>&,   \
      KxMapColor, float);

// The true form is separate from KX_STENCIL because flat programs could not compile it.
#define KX_DRAPING(P)                                                                                             \
  template void KxMapEdgeRendererFunctions::SetDraping<true, P>(P&, const std::shared_ptr<KxMapTexture>&,         \
                                                                const std::shared_ptr<KxMapTile>&);

namespace {
using Strip = KxMapShdrU202VectorOffset<false, false>;
using StripFog = KxMapShdrU202VectorOffset<true, false>;
using DrapedStrip = KxMapShdrU202VectorOffsetTerrain<false, false>;
using DrapedStripFog = KxMapShdrU202VectorOffsetTerrain<true, false>;
using Band = KxMapShdrU202Traffic<false, false>;
using BandFog = KxMapShdrU202Traffic<true, false>;
using DrapedBand = KxMapShdrU202TrafficTerrain<false, false>;
using DrapedBandFog = KxMapShdrU202TrafficTerrain<true, false>;
}  // namespace

// A new program needs its lines here, or its callers in other source files fail to link. The strip
// programs get the edge walks and the helpers; the band programs get only the helpers, with the
// draping form just for the draped ones.
KX_EDGE_WALKS(Strip)
KX_EDGE_WALKS(StripFog)
KX_EDGE_WALKS_HEIGHTMAP(DrapedStrip)
KX_EDGE_WALKS_HEIGHTMAP(DrapedStripFog)
KX_STENCIL(Strip)
KX_STENCIL(StripFog)
KX_STENCIL(DrapedStrip)
KX_STENCIL(DrapedStripFog)
KX_DRAPING(DrapedStrip)
KX_DRAPING(DrapedStripFog)
KX_DRAPING(DrapedBand)
KX_DRAPING(DrapedBandFog)
KX_STENCIL(Band)
KX_STENCIL(BandFog)
KX_STENCIL(DrapedBand)
KX_STENCIL(DrapedBandFog)
