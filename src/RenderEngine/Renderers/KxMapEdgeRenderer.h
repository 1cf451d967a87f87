#pragma once
// Draws the roads of the frame's tiles by draw group, and their traffic
// bands. Created once by the renderer pack; rendering thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "RenderEngine/Camera/RenderInstruction.h"
#include "foundation/Math/DM5Position.h"
#include "foundation/Math/KxMapCRC.h"

class KxMapBlendAnimation;
class KxMapRoute;
class KxMapRouteEdgeBuilder;
class KxMapTile;
template <class B>
class KxMapRenderData;

class KxMapCamera;
class KxMapEdgeRendererFunctions;
class KxMapPulseAnimation;
class KxMapShaderPack;
class KxMapSingleTileRenderer;
class KxMapStyleParamsFactory;
class KxMapTextureAnimation;
class KxMapTextureLoader;

class KxMapEdgeRenderer {
 public:
  // Which routes a route drawing call draws.
  enum eRouteRenderMode : int32_t {
    eRouteRenderMode_All = 0,                  // every visible route
    eRouteRenderMode_Highlighted = 1,          // the visible highlighted routes
    eRouteRenderMode_NotHighlighted = 2,       // the visible routes not highlighted
    eRouteRenderMode_NotHighlightedBlend = 3,  // those, tinted toward the highlight blend colour
  };

  // The functions share the single-tile renderer, which marks tiles in the
  // stencil buffer.
  explicit KxMapEdgeRenderer(const std::shared_ptr<KxMapSingleTileRenderer>& singleTileRenderer);
  KxMapEdgeRenderer(const KxMapEdgeRenderer&) = delete;
  KxMapEdgeRenderer& operator=(const KxMapEdgeRenderer&) = delete;

  // The "edge" layer: the draw groups before "traffic" (all of them when
  // the list has none). Stencil keeps coarser tiles off finer ones; with
  // terrain shown the strips drape over the heightmaps and, unless edges
  // are drawn behind the terrain, are depth-tested against it.
  void Render(bool stencil, const std::shared_ptr<KxMapShaderPack>& shaderPack,
              const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
              const std::deque<KxMapCRC>& drawGroups, const std::shared_ptr<KxMapTextureLoader>& loader,
              const std::shared_ptr<KxMapStyleParamsFactory>& styles, bool terrainShown, bool edgesBehindTerrain);
  // The "traffic" layer: every band faded by the fade value (0 to 1), then
  // the scrolling texture over the bands of animated roads.
  void RenderTraffic(bool stencil, const std::shared_ptr<KxMapShaderPack>& shaderPack,
                     const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                     const std::shared_ptr<KxMapTextureLoader>& loader,
                     const std::shared_ptr<KxMapStyleParamsFactory>& styles, const KxMapPulseAnimation& pulser,
                     const KxMapTextureAnimation& animator, bool terrainShown, bool edgesBehindTerrain, float fade);

  // The "route" and "highlighted_route" layers: the routes of the order
  // that the mode draws, each outline group before its inner group as the
  // draw groups list them, a later route over an earlier one; the part
  // behind the vehicle is left out. Mode 3 tints toward the blend colour of
  // "view.route.highlight_mode.route_only", its alpha faded by the
  // animation. The cull option is the frame's, set again after a strip cut
  // at the vehicle.
  void RenderRoutes(bool stencil, const std::shared_ptr<KxMapShaderPack>& shaderPack,
                    const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                    const std::deque<KxMapCRC>& drawGroups,
                    const std::deque<std::pair<KxMapCRC, std::shared_ptr<KxMapRoute>>>& routeOrder,
                    const std::shared_ptr<KxMapTextureLoader>& loader,
                    const std::shared_ptr<KxMapStyleParamsFactory>& styles, bool terrainShown,
                    bool edgesBehindTerrain, eRouteRenderMode mode, const KxMapBlendAnimation& blendAnimator,
                    const Kx::math::DM5Position& vehicle, int cullOption);

  // The texture cache and walks, shared with the route drawing.
  const std::shared_ptr<KxMapEdgeRendererFunctions>& Functions() const { return m_functions; }

 private:
  std::shared_ptr<KxMapEdgeRendererFunctions> m_functions;
};

// The tile's strips of the named route, or empty.
std::shared_ptr<KxMapRenderData<KxMapRouteEdgeBuilder>> GetRouteEdgeData(const KxMapCRC& name,
                                                                        const std::shared_ptr<KxMapTile>& tile);
