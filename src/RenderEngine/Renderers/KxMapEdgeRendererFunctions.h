#pragma once
// The drawing functions the edge, traffic and route renderers share: the
// walks over a render set that draw each tile's strips once per render
// instruction, tile stencilling, the texture cache, and the style of one
// segment at the camera's zoom. Rendering thread only; nothing is locked.
//
// The walks are templates over the strip program (with or without fog, flat
// or draped over the terrain); the source files instantiate the programs of
// the shader pack's plain and fog sets.
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "RenderEngine/Builders/KxMapBaseEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/RenderInstruction.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Renderers/KxMapStyleTextureCache.h"
#include "foundation/Math/DM5Position.h"
#include "foundation/Math/KxMapCRC.h"
#include "foundation/Math/KxMapRoutePoint.h"
#include "foundation/Math/Vertex.h"

class KxMapCamera;
class KxMapEdgeParams;
class KxMapOffsetEdgeBuilder;
class KxMapPulseAnimation;
class KxMapRenderInterpolate;
class KxMapRouteEdgeBuilder;
class KxMapSingleTileRenderer;
class KxMapStencilObject;
class KxMapStyleParamsFactory;
class KxMapTexture;
class KxMapTextureAnimation;
class KxMapTextureLoader;
class KxMapTile;
namespace Kx {
namespace triangulator {
struct StripEnd;
}
}  // namespace Kx
template <typename VERTEX>
class KxMapVBO;

class KxMapEdgeRendererFunctions {
 public:
  // The run-time style of one edge segment at the camera's zoom.
  struct RunTimeRenderProperties {
    KxMapColor colour;    // opaque white unless the style gives one
    std::string texture;  // a texture name, resolved by the renderer
    float width = 0.0f;   // the vertex program's edge width multiplier
  };

  using Instructions = std::shared_ptr<std::list<RenderInstruction>>;
  // Tiles with their instructions, in the order a walk met them.
  using TileList = std::deque<std::pair<std::shared_ptr<KxMapTile>, Instructions>>;
  using EdgeData = std::shared_ptr<KxMapRenderData<KxMapOffsetEdgeBuilder>>;
  // The strips a walk draws of a tile: the roads' for the edge layer.
  using EdgeDataGetter = std::function<EdgeData(const std::shared_ptr<KxMapTile>&)>;
  using DrawGroupIterator = std::deque<KxMapCRC>::const_iterator;
  using Loader = std::shared_ptr<KxMapTextureLoader>;
  using Styles = std::shared_ptr<KxMapStyleParamsFactory>;
  using Stencil = std::shared_ptr<KxMapStencilObject>;
  using RouteData = std::shared_ptr<KxMapRenderData<KxMapRouteEdgeBuilder>>;
  // One route's strips on a tile.
  using RouteDataGetter = std::function<RouteData(const std::shared_ptr<KxMapTile>&)>;
  using RouteVertex = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 2, true, false>;

  explicit KxMapEdgeRendererFunctions(const std::shared_ptr<KxMapSingleTileRenderer>& singleTileRenderer);

  // The width blended between the zoom's level and the next, the colour of
  // the nearest level (a half level goes up) and the own level's texture, of
  // a plain, outline or traffic segment. Patterned segments have no such
  // properties (their pass resolves its own): empty for them.
  static std::optional<RunTimeRenderProperties> InterpolateParams(const KxMapEdgeParams& style,
                                                                  const KxMapRenderInterpolate& zoom,
                                                                  KxMapBaseEdgeBuilder::eEdgeType type);

  // The edge walk: per draw group of [first, end), every tile's plain and
  // outline segments, finest tiles first, then the group's patterned
  // segments. With stencil on, a coarser tile draws only outside the
  // squares of the finer tiles drawn before it. The heightmap forms drape
  // the strips over each tile's loaded heightmap (tiles without one draw
  // nothing); the blend forms tint plain segments toward the colour.
  template <class P>
  void Render(const std::shared_ptr<P>& program, const std::shared_ptr<P>& patternedProgram, bool stencil,
              const Stencil& stencilObject, const std::shared_ptr<KxMapRenderSet>& renderSet,
              const EdgeDataGetter& getter, const KxMapCamera& camera, DrawGroupIterator first,
              DrawGroupIterator end, const Loader& loader, const Styles& styles) const;
  template <class P>
  void RenderWithHeightmap(const std::shared_ptr<P>& program, const std::shared_ptr<P>& patternedProgram,
                           bool stencil, const Stencil& stencilObject,
                           const std::shared_ptr<KxMapRenderSet>& renderSet, const EdgeDataGetter& getter,
                           const KxMapCamera& camera, DrawGroupIterator first, DrawGroupIterator end,
                           const Loader& loader, const Styles& styles) const;
  template <class P>
  void RenderBlend(const std::shared_ptr<P>& program, const std::shared_ptr<P>& patternedProgram, bool stencil,
                   const Stencil& stencilObject, const std::shared_ptr<KxMapRenderSet>& renderSet,
                   const EdgeDataGetter& getter, const KxMapCamera& camera, DrawGroupIterator first,
                   DrawGroupIterator end, const Loader& loader, const Styles& styles, KxMapColor blend) const;
  template <class P>
  void RenderBlendWithHeightmap(const std::shared_ptr<P>& program, const std::shared_ptr<P>& patternedProgram,
                                bool stencil, const Stencil& stencilObject,
                                const std::shared_ptr<KxMapRenderSet>& renderSet, const EdgeDataGetter& getter,
                                const KxMapCamera& camera, DrawGroupIterator first, DrawGroupIterator end,
                                const Loader& loader, const Styles& styles, KxMapColor blend) const;

  // The patterned segments of one draw group on the listed tiles; leaves the
  // plain-data program bound.
  template <class P>
  void RenderPatternedEdges(const std::shared_ptr<P>& program, const std::shared_ptr<P>& patternedProgram,
                            bool stencil, const Stencil& stencilObject, const TileList& tiles,
                            const KxMapCamera& camera, DrawGroupIterator group, const Loader& loader,
                            const Styles& styles) const;
  template <class P>
  void RenderPatternedEdgesWithHeightmap(const std::shared_ptr<P>& program,
                                         const std::shared_ptr<P>& patternedProgram, bool stencil,
                                         const Stencil& stencilObject, const TileList& tiles,
                                         const KxMapCamera& camera, DrawGroupIterator group,
                                         const Loader& loader, const Styles& styles) const;

  // The traffic bands of every tile, finest tiles first, in the colour of
  // their level faded by the fade value (0 to 1); animated roads pulse.
  template <class P>
  void RenderTraffic(const std::shared_ptr<P>& program, bool stencil, const Stencil& stencilObject,
                     const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                     const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                     const Loader& loader, const Styles& styles, const KxMapPulseAnimation& pulser,
                     float fade) const;
  template <class P>
  void RenderTrafficWithHeightmap(const std::shared_ptr<P>& program, bool stencil, const Stencil& stencilObject,
                                  const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                  const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                                  const Loader& loader, const Styles& styles, const KxMapPulseAnimation& pulser,
                                  float fade) const;
  // The scrolling texture over the bands of animated roads.
  template <class P>
  void RenderScrollingTraffic(const std::shared_ptr<P>& program, bool stencil, const Stencil& stencilObject,
                              const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                              const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                              const Loader& loader, const Styles& styles, const KxMapTextureAnimation& animator,
                              float fade) const;
  template <class P>
  void RenderScrollingTrafficWithHeightmap(const std::shared_ptr<P>& program, bool stencil,
                                           const Stencil& stencilObject,
                                           const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                           const std::shared_ptr<KxMapRenderSet>& renderSet,
                                           const KxMapCamera& camera, const Loader& loader, const Styles& styles,
                                           const KxMapTextureAnimation& animator, float fade) const;

  // One route's walk: per draw group of [first, end), every tile's strips
  // from the point ahead of the vehicle on, finest tiles first, and a short
  // strip from the vehicle to the first drawn route point (or, when no tile
  // cut the route at the vehicle, to the farthest strip end behind it).
  // The strip's faces show from both sides while a cut strip draws; the
  // cull option (the frame's) is set again after it. The heightmap forms
  // drape over each tile's loaded heightmap; the blend forms tint toward
  // the colour by its alpha.
  template <class P>
  void RenderRoute(const std::shared_ptr<P>& program, bool stencil, const Stencil& stencilObject,
                   const std::shared_ptr<KxMapRenderSet>& renderSet, const RouteDataGetter& getter,
                   const KxMapCamera& camera, DrawGroupIterator first, DrawGroupIterator end, const Loader& loader,
                   const Styles& styles, const Kx::math::DM5Position& vehicle, uint32_t indexAhead,
                   int cullOption) const;
  template <class P>
  void RenderRouteWithHeightmap(const std::shared_ptr<P>& program, bool stencil, const Stencil& stencilObject,
                                const std::shared_ptr<KxMapRenderSet>& renderSet, const RouteDataGetter& getter,
                                const KxMapCamera& camera, DrawGroupIterator first, DrawGroupIterator end,
                                const Loader& loader, const Styles& styles, const Kx::math::DM5Position& vehicle,
                                uint32_t indexAhead, int cullOption) const;
  template <class P>
  void RenderRouteBlend(const std::shared_ptr<P>& program, bool stencil, const Stencil& stencilObject,
                        const std::shared_ptr<KxMapRenderSet>& renderSet, const RouteDataGetter& getter,
                        const KxMapCamera& camera, DrawGroupIterator first, DrawGroupIterator end,
                        const Loader& loader, const Styles& styles, KxMapColor blend,
                        const Kx::math::DM5Position& vehicle, uint32_t indexAhead, int cullOption) const;
  template <class P>
  void RenderRouteBlendWithHeightmap(const std::shared_ptr<P>& program, bool stencil, const Stencil& stencilObject,
                                     const std::shared_ptr<KxMapRenderSet>& renderSet, const RouteDataGetter& getter,
                                     const KxMapCamera& camera, DrawGroupIterator first, DrawGroupIterator end,
                                     const Loader& loader, const Styles& styles, KxMapColor blend,
                                     const Kx::math::DM5Position& vehicle, uint32_t indexAhead,
                                     int cullOption) const;

  // The capped strip from the first of exactly two points to the second, in
  // the route strips' layout (ten vertices, offsets for a half width of 1),
  // not yet uploaded.
  static std::shared_ptr<KxMapVBO<RouteVertex>> BuildDynamicRouteSegment(
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
      const std::deque<KxMapRoutePoint>& points);
  // The same strip, its end at the second point as `last` says: flush where
  // it meets a route strip that carries on from there (eight vertices).
  static std::shared_ptr<KxMapVBO<RouteVertex>> BuildDynamicRouteSegment(
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
      const std::deque<KxMapRoutePoint>& points, const Kx::triangulator::StripEnd& last);

  // Draws count strip vertices from first once per instruction, nothing
  // while the texture is missing or loading.
  template <class P>
  static void ExecuteRenderInstruction(const std::shared_ptr<P>& program, unsigned first, unsigned count,
                                       const Instructions& instructions, const std::shared_ptr<KxMapTexture>& texture,
                                       KxMapColor colour, float width);
  // Marks the tiles' squares in the stencil buffer, then lets later draws
  // pass only outside them; binds the program again.
  template <class P>
  static void StencilTiles(const std::shared_ptr<P>& program, const Stencil& stencilObject,
                           const std::shared_ptr<KxMapSingleTileRenderer>& singleTileRenderer,
                           const KxMapCamera& camera, const TileList& tiles);
  static void StencilTile(const Stencil& stencilObject,
                          const std::shared_ptr<KxMapSingleTileRenderer>& singleTileRenderer,
                          const KxMapCamera& camera, const std::shared_ptr<KxMapTile>& tile,
                          const Instructions& instructions);

  // The named texture from the cache, or asked of the loader once (then
  // cached whether it loads or fails). Empty without a loader, and then
  // nothing is cached.
  std::shared_ptr<KxMapTexture> GetTexture(const std::string& name, const Loader& loader) const;
  // The texture of the tile's first heightmap segment, or empty.
  static std::shared_ptr<KxMapTexture> Heightmap(const std::shared_ptr<KxMapTile>& tile);
  // Global grid units per metre at the tile's centre.
  static float GetMeterAtLatitudeScale(const std::shared_ptr<KxMapTile>& tile);

  const std::shared_ptr<KxMapSingleTileRenderer>& SingleTileRenderer() const { return m_singleTileRenderer; }

 private:
  // The one body of the four edge walks and of the two patterned passes.
  template <bool heightmap, class P>
  void Walk(const std::shared_ptr<P>& program, const std::shared_ptr<P>& patternedProgram, bool stencil,
            const Stencil& stencilObject, const std::shared_ptr<KxMapRenderSet>& renderSet,
            const EdgeDataGetter& getter, const KxMapCamera& camera, DrawGroupIterator first,
            DrawGroupIterator end, const Loader& loader, const Styles& styles,
            const std::optional<KxMapColor>& blend) const;
  template <bool heightmap, class P>
  void PatternedWalk(const std::shared_ptr<P>& program, const std::shared_ptr<P>& patternedProgram, bool stencil,
                     const Stencil& stencilObject, const TileList& tiles, const KxMapCamera& camera,
                     DrawGroupIterator group, const Loader& loader, const Styles& styles) const;
  // The one body of the four route walks.
  template <bool heightmap, class P>
  void RouteWalk(const std::shared_ptr<P>& program, bool stencil, const Stencil& stencilObject,
                 const std::shared_ptr<KxMapRenderSet>& renderSet, const RouteDataGetter& getter,
                 const KxMapCamera& camera, DrawGroupIterator first, DrawGroupIterator end, const Loader& loader,
                 const Styles& styles, const std::optional<KxMapColor>& blend, const Kx::math::DM5Position& vehicle,
                 uint32_t indexAhead, int cullOption) const;
  // The one body of the two traffic passes and of their heightmap forms.
  template <bool heightmap, class P>
  void TrafficWalk(const std::shared_ptr<P>& program, bool stencil, const Stencil& stencilObject,
                   const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                   const Loader& loader, const Styles& styles, const KxMapPulseAnimation& pulser, float fade) const;
  template <bool heightmap, class P>
  void ScrollingTrafficWalk(const std::shared_ptr<P>& program, bool stencil, const Stencil& stencilObject,
                            const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                            const Loader& loader, const Styles& styles, const KxMapTextureAnimation& animator,
                            float fade) const;
  // Stencil test on, buffer cleared, draws passing where nothing is marked.
  static void BeginStencil(KxMapStencilObject& stencilObject);
  // Before a tile's strips, with stencil on: when the walk reaches a coarser
  // level, the tiles listed so far (the finer ones that drew) are marked, so
  // no strip of a coarser tile lands on them. `level` is the listed tiles'.
  template <class P>
  void StencilFinerTiles(const std::shared_ptr<P>& program, const Stencil& stencilObject, const KxMapCamera& camera,
                         const KxMapTile& tile, int& level, TileList& tiles) const;

  // The draped forms' heightmap, metre scale and tile size, per segment.
  template <bool heightmap, class P>
  static void SetDraping(P& program, const std::shared_ptr<KxMapTexture>& heightmapTexture,
                         const std::shared_ptr<KxMapTile>& tile);

  mutable KxMapStyleTextureCache m_textures;
  std::shared_ptr<KxMapSingleTileRenderer> m_singleTileRenderer;
};
