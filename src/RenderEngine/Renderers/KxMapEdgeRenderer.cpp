/*
 * Draws road edges, traffic bands and routes by choosing programs and a data source, then handing
 * the walk over the render set to the shared KxMapEdgeRendererFunctions. Each public pass first
 * sets the depth state through a TerrainDepth guard that lasts until the pass returns. Traffic and
 * routes then pick the fog or plain program set from the shader pack's mode, and within it the
 * terrain or flat programs. Routes are walked one at a time, each with a getter that fetches that
 * route's strips from a tile.
 */
#include "RenderEngine/Renderers/KxMapEdgeRenderer.h"

#include <algorithm>

#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Overlays/KxMapBlendAnimation.h"
#include "RenderEngine/Overlays/KxMapRoute.h"
#include "RenderEngine/Renderers/EdgeRendererHelpers.h"
#include "RenderEngine/Renderers/KxMapEdgeRendererFunctions.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderInterface/RenderInterface.h"

namespace {

// While terrain is drawn and edges are not drawn behind it, the strips are
// hidden where the terrain is nearer, without changing its depth.
class TerrainDepth {
 public:
  // The device is kept only when the guard has work to do; a null m_device tells both constructor
  // and destructor to leave the depth state alone. So terrain shown with edges behind it changes
  // nothing, just like no terrain at all.
  TerrainDepth(const std::shared_ptr<Kx::Graphics::RenderInterface>& device, bool terrainShown,
               bool edgesBehindTerrain)
      : m_device(terrainShown && !edgesBehindTerrain ? device : nullptr) {
    if (!m_device) return;
    m_device->EnableDepthBufferTest(true);
    // With writes off, strips are tested against the terrain but not against each other, so among
    // themselves the drawing order decides which one is on top.
    m_device->EnableDepthBufferWrite(false);
  }
  // Sets fixed values instead of those found on entry: test off and writes on is the state the
  // code around a pass is expected to use. Guards must therefore not be nested, as the inner one
  // would end the outer one's effect.
  ~TerrainDepth() {
    if (!m_device) return;
    m_device->EnableDepthBufferTest(false);
    m_device->EnableDepthBufferWrite(true);
  }
  TerrainDepth(const TerrainDepth&) = delete;
  TerrainDepth& operator=(const TerrainDepth&) = delete;

 private:
  std::shared_ptr<Kx::Graphics::RenderInterface> m_device;
};

// The traffic passes of one program set.
template <class Set>
void RenderTrafficWith(const Set& set, const KxMapEdgeRendererFunctions& functions, bool stencil,
                       const std::shared_ptr<KxMapShaderPack>& shaderPack,
                       const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                       const std::shared_ptr<KxMapTextureLoader>& loader,
                       const std::shared_ptr<KxMapStyleParamsFactory>& styles, const KxMapPulseAnimation& pulser,
                       const KxMapTextureAnimation& animator, bool terrainShown, float fade) {
  // Two walks in a fixed order: the bands, driven by the pulse animation, then the scrolling
  // texture, driven by the texture animation, which must come second to lie over them. Both take
  // the same fade.
  const auto& stencilObject = shaderPack->StencilObject();
  const auto& device = shaderPack->GetRenderInterface();
  // With terrain the heightmap walks replace the flat ones, each with the terrain program of the
  // same set, so a band is never drawn in both ways.
  if (terrainShown) {
    functions.RenderTrafficWithHeightmap(set.m_U202TrafficTerrain, stencil, stencilObject, device, renderSet, camera,
                                         loader, styles, pulser, fade);
    functions.RenderScrollingTrafficWithHeightmap(set.m_U202TrafficTerrainFloat, stencil, stencilObject, device,
                                                  renderSet, camera, loader, styles, animator, fade);
    return;
  }
  functions.RenderTraffic(set.m_U202Traffic, stencil, stencilObject, device, renderSet, camera, loader, styles, pulser,
                          fade);
  functions.RenderScrollingTraffic(set.m_U202TrafficFloat, stencil, stencilObject, device, renderSet, camera, loader,
                                   styles, animator, fade);
}

// The route walk of one program set, by terrain and blend colour.
template <class Set>
void RenderRouteWith(const Set& set, const KxMapEdgeRendererFunctions& functions, bool stencil,
                     const std::shared_ptr<KxMapShaderPack>& shaderPack,
                     const std::shared_ptr<KxMapRenderSet>& renderSet,
                     const KxMapEdgeRendererFunctions::RouteDataGetter& getter, const KxMapCamera& camera,
                     const std::deque<KxMapCRC>& drawGroups, const std::shared_ptr<KxMapTextureLoader>& loader,
                     const std::shared_ptr<KxMapStyleParamsFactory>& styles, bool heightmap,
                     const std::optional<KxMapColor>& blend, const Kx::math::DM5Position& vehicle,
                     uint32_t indexAhead, int cullOption) {
  // Picks one of four walks, by heightmap and by whether a blend colour is given. The blend and
  // plain walks use the same program; the blend walk only takes the colour as an extra argument.
  const auto& stencilObject = shaderPack->StencilObject();
  // Routes use the whole list of draw groups, unlike the edge layer, which stops at "traffic".
  const auto first = drawGroups.begin();
  const auto end = drawGroups.end();
  if (heightmap) {
    if (blend) {
      functions.RenderRouteBlendWithHeightmap(set.m_U202VectorOffsetTerrain, stencil, stencilObject, renderSet, getter,
                                              camera, first, end, loader, styles, *blend, vehicle, indexAhead,
                                              cullOption);
    } else {
      functions.RenderRouteWithHeightmap(set.m_U202VectorOffsetTerrain, stencil, stencilObject, renderSet, getter,
                                         camera, first, end, loader, styles, vehicle, indexAhead, cullOption);
    }
    return;
  }
  if (blend) {
    functions.RenderRouteBlend(set.m_U202VectorOffset, stencil, stencilObject, renderSet, getter, camera, first, end,
                               loader, styles, *blend, vehicle, indexAhead, cullOption);
  } else {
    functions.RenderRoute(set.m_U202VectorOffset, stencil, stencilObject, renderSet, getter, camera, first, end,
                          loader, styles, vehicle, indexAhead, cullOption);
  }
}

// Visibility is checked before the mode, so a hidden route is drawn in no mode. A visible route
// that is not highlighted passes in every mode but Highlighted. Highlighted and NotHighlighted
// thus split the visible routes between them without overlap.
bool Draws(const KxMapRoute& route, KxMapEdgeRenderer::eRouteRenderMode mode) {
  if (!route.IsVisible()) return false;
  switch (mode) {
    case KxMapEdgeRenderer::eRouteRenderMode_Highlighted:
      return route.IsHighlighted();
    case KxMapEdgeRenderer::eRouteRenderMode_NotHighlighted:
    case KxMapEdgeRenderer::eRouteRenderMode_NotHighlightedBlend:
      return !route.IsHighlighted();
    // Covers All, and also any value outside the enum.
    default:
      return true;
  }
}

}  // namespace

// A null tile gives null rather than a failure, so the getters built in RenderRoutes can be called
// with an empty tile pointer.
KxMapEdgeRendererFunctions::RouteData GetRouteEdgeData(const KxMapCRC& name, const std::shared_ptr<KxMapTile>& tile) {
  return tile ? tile->GetOffsetRouteRenderData(name) : nullptr;
}

// The functions object is created once here and used by all three passes; Functions() hands out
// the same one.
KxMapEdgeRenderer::KxMapEdgeRenderer(const std::shared_ptr<KxMapSingleTileRenderer>& singleTileRenderer)
    : m_functions(std::make_shared<KxMapEdgeRendererFunctions>(singleTileRenderer)) {}

void KxMapEdgeRenderer::Render(bool stencil, const std::shared_ptr<KxMapShaderPack>& shaderPack,
                               const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                               const std::deque<KxMapCRC>& drawGroups,
                               const std::shared_ptr<KxMapTextureLoader>& loader,
                               const std::shared_ptr<KxMapStyleParamsFactory>& styles, bool terrainShown,
                               bool edgesBehindTerrain) {
  if (!shaderPack) return;
  // Must be a named local: an unnamed temporary would be destroyed at the end of this statement
  // and undo the depth state before anything is drawn. It comes after the null check because it
  // reads the device from the pack.
  const TerrainDepth depth(shaderPack->GetRenderInterface(), terrainShown, edgesBehindTerrain);
  // The traffic layer draws the groups from "traffic" on, without groups.
  const auto end = std::find(drawGroups.begin(), drawGroups.end(), KxMapCRC("traffic"));
  // The range is half-open, so "traffic" itself is left out: of the groups A, "traffic", B only A
  // is drawn. If the name is absent, the search returns the end of the list and all groups are
  // drawn.
  EdgeRendererHelpers::Render(shaderPack, stencil, renderSet, EdgeRendererHelpers::GetEdgeData, camera,
                              drawGroups.begin(), end, loader, styles, terrainShown, m_functions, std::nullopt);
}

void KxMapEdgeRenderer::RenderTraffic(bool stencil, const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                      const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                                      const std::shared_ptr<KxMapTextureLoader>& loader,
                                      const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                      const KxMapPulseAnimation& pulser, const KxMapTextureAnimation& animator,
                                      bool terrainShown, bool edgesBehindTerrain, float fade) {
  if (!shaderPack) return;
  const TerrainDepth depth(shaderPack->GetRenderInterface(), terrainShown, edgesBehindTerrain);
  // Tests a single bit, so fog is recognized whatever other mode bits are set. The two program
  // sets have different types, which is why the helper is a template called from two branches.
  if (shaderPack->GetMode() & KxMapShaderPack::eMode_Fog) {
    RenderTrafficWith(shaderPack->m_fog, *m_functions, stencil, shaderPack, renderSet, camera, loader, styles, pulser,
                      animator, terrainShown, fade);
  } else {
    RenderTrafficWith(shaderPack->m_plain, *m_functions, stencil, shaderPack, renderSet, camera, loader, styles,
                      pulser, animator, terrainShown, fade);
  }
}

void KxMapEdgeRenderer::RenderRoutes(bool stencil, const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                     const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                                     const std::deque<KxMapCRC>& drawGroups,
                                     const std::deque<std::pair<KxMapCRC, std::shared_ptr<KxMapRoute>>>& routeOrder,
                                     const std::shared_ptr<KxMapTextureLoader>& loader,
                                     const std::shared_ptr<KxMapStyleParamsFactory>& styles, bool terrainShown,
                                     bool edgesBehindTerrain, eRouteRenderMode mode,
                                     const KxMapBlendAnimation& blendAnimator, const Kx::math::DM5Position& vehicle,
                                     int cullOption) {
  if (!shaderPack) return;
  const TerrainDepth depth(shaderPack->GetRenderInterface(), terrainShown, edgesBehindTerrain);
  // The order of the list is the drawing order, so a later route covers an earlier one where they
  // overlap.
  for (const auto& [name, route] : routeOrder) {
    if (!route || !Draws(*route, mode)) continue;
    // Stays empty in every mode but NotHighlightedBlend, and RenderRouteWith takes an empty value
    // as the choice of the plain walk.
    std::optional<KxMapColor> blend;
    if (mode == eRouteRenderMode_NotHighlightedBlend) {
      KxMapColor colour = blendAnimator.FetchBlendColor(KxMapBlendAnimation::kRouteOnly);
      // The animation value scales the colour's own alpha and the fraction is cut off: alpha 255
      // at value 0.5 gives 127. The product has to stay within 0 to 255 to fit the byte.
      colour.a = static_cast<uint8_t>(colour.a * blendAnimator.AnimationValue(KxMapBlendAnimation::kRouteOnly));
      blend = colour;
    }
    // A named copy, because a structured binding cannot be captured by a lambda in C++17. The
    // getter holds the name by value and so does not depend on the list entry.
    const KxMapCRC routeName = name;
    const KxMapEdgeRendererFunctions::RouteDataGetter getter = [routeName](const std::shared_ptr<KxMapTile>& tile) {
      return GetRouteEdgeData(routeName, tile);
    };
    // Read for each route, as every route has its own points, while the vehicle position is the
    // same for all of them. Both go to the walk, which leaves out the part behind the vehicle.
    const uint32_t ahead = route->GetIndexOfPointAheadOfVehicle();
    if (shaderPack->GetMode() & KxMapShaderPack::eMode_Fog) {
      RenderRouteWith(shaderPack->m_fog, *m_functions, stencil, shaderPack, renderSet, getter, camera, drawGroups,
                      loader, styles, terrainShown, blend, vehicle, ahead, cullOption);
    } else {
      RenderRouteWith(shaderPack->m_plain, *m_functions, stencil, shaderPack, renderSet, getter, camera, drawGroups,
                      loader, styles, terrainShown, blend, vehicle, ahead, cullOption);
    }
  }
}
