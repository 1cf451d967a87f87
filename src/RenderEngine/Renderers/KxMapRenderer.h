#pragma once
// The engine's frame renderer: draws one view per call. It sets the fog and
// the frame's GL state once, clears, prepares the view's off-screen target,
// then runs one layer pass per id of the view's render order, with the
// renderers of the pack, and ends with the debug grid, the statistics graphs
// and the screen text. Rendering thread only.
//
// Frame state: scissor and viewport on the view, no depth test, face culling
// from "enable_cull_face" (read every frame), blending with source alpha and
// one minus source alpha. Passes inherit it; a renderer that needs depth
// testing or another cull setting puts it back before it returns.
#include <deque>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "RenderEngine/Camera/RenderInstruction.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Engine/KxRenderable.h"
#include "RenderEngine/Proxy/KxMapRasterTileData.h"
#include "RenderEngine/Renderers/KxMapEdgeRenderer.h"
#include "RenderEngine/Renderers/KxMapTerrainRenderer.h"
#include "foundation/Math/KxMapCRC.h"

class KxMapCamera;
class KxMapCanvas;
class KxMapConf;
class KxMapGlyphServer;
class KxMapRendererPack;
class KxMapRoute;
class KxMapStatisticsGraphs;
class KxMapScreenText;
class KxMapTextureLoader;
class ViewShowConfig;
struct KxMapContext;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
namespace openGLMap {
class ModelVBODeliverable;
}
}  // namespace Kx

class KxMapRenderer {
 public:
  // The routes by name in drawing order, as the view's tile route proxy
  // keeps them.
  using RouteOrder = std::deque<std::pair<KxMapCRC, std::shared_ptr<KxMapRoute>>>;

  // Reads "hardcodes.alpha_test" (true unless a bool says otherwise) and
  // "hardcodes.fog" (false unless a bool says otherwise) once and sets the
  // shader pack's mode from them.
  KxMapRenderer(const std::shared_ptr<KxMapConf>& conf, const std::shared_ptr<KxMapRendererPack>& rendererPack,
                const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                const std::shared_ptr<KxMapGlyphServer>& glyphServer, const KxMapConfHandle<bool>& cullFace);
  KxMapRenderer(const KxMapRenderer&) = delete;
  KxMapRenderer& operator=(const KxMapRenderer&) = delete;

  // Draws one frame of the view into its viewport.
  void Render(const std::shared_ptr<KxMapCanvas>& canvas);
  void SetRouteOrder(const RouteOrder& routeOrder) { m_routeOrder = routeOrder; }
  const RouteOrder& GetRouteOrder() const { return m_routeOrder; }

  // Whether the view composes an off-screen overlay: its "view.overlay_alpha"
  // lies strictly between 0 and 1 (a value that is no number means no overlay).
  static bool UsingOverlay(const KxMapContext& context);

 private:
  // The render sets fetched once per frame: the text set (roads and
  // regions) and the raster set of the view's raster mode. Other sets are
  // fetched when their layer comes up.
  struct FrameSets {
    std::shared_ptr<KxMapRenderSet> text;
    std::shared_ptr<KxMapRenderSet> raster;
  };

  void SetFog(const KxMapContext& context);
  void SetFrameState(const KxMapCanvas& canvas);
  void PrepareOverlayTarget(const KxMapContext& context);
  // Sizes and clears the off-screen target for the first pass of the frame
  // that draws into it.
  void OpenOverlayTarget(const KxMapContext& context);
  // Tests the layer's gate and runs its pass.
  void RenderLayer(KxRenderable::eRenderable layer, const KxMapContext& context, const FrameSets& sets);
  void RenderAlphaOverlay(const KxMapContext& context);
  void RenderBlurOverlay(const KxMapContext& context);
  void RenderShapeModels(const KxMapContext& context);
  void RenderShapeModel(const std::shared_ptr<Kx::openGLMap::ModelVBODeliverable>& model,
                        const KxMapContext& context);

  // The layer passes: each gathers what its renderer needs and calls it.
  void RenderSkyDome(const KxMapContext& context);
  void RenderAerialImages(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                          const ViewShowConfig& show);
  void RenderPolygons(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapContext& context);
  void RenderEdges(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapContext& context,
                   const ViewShowConfig& show);
  void RenderRoutes(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapContext& context);
  void RenderHighlightedRoute(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapContext& context);
  void RenderRouteLayer(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapContext& context,
                        KxMapEdgeRenderer::eRouteRenderMode mode);
  void RenderTraffic(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapContext& context,
                     const ViewShowConfig& show);
  void RenderBreadcrumbs(const KxMapContext& context);
  void Render2dText(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapContext& context);
  void Render3dText(const KxMapContext& context, bool renderingMode2D, bool terrainShown);
  void RenderRouteArrow(const KxMapContext& context);
  void RenderADILine(const KxMapContext& context);
  void RenderIncidents(const KxMapContext& context, bool renderingMode2D, bool terrainShown);
  void RenderLandmarks(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, KxMapCanvas& canvas,
                       const KxMapContext& context);
  void RenderVehicle(const KxMapContext& context);
  void Render2dAnnotations(const KxMapContext& context);
  void Render3dAnnotations(const KxMapContext& context, bool vehicleShown, bool renderingMode2D);
  void RenderModelAnnotations(const KxMapContext& context);
  void RenderScreenAnnotations(const KxMapContext& context);
  void RenderBillboardLabelAnnotations(const KxMapContext& context);
  void RenderMapScale(const KxMapContext& context);
  void RenderTerrain(const KxMapContext& context, const std::shared_ptr<KxMapRenderSet>& renderSet,
                     const KxMapCamera& camera, const ViewShowConfig& show);
  void RenderRangeRing(const KxMapContext& context);
  void RenderBoundingBox(const KxMapContext& context);
  void RenderDebugGrid(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapContext& context);
  void RenderStatistics(const std::shared_ptr<KxMapStatisticsGraphs>& graphs);
  void RenderScreenText(const std::shared_ptr<KxMapScreenText>& screenText, const KxMapCamera& camera);

  // 2 (cull back faces) while "enable_cull_face" is on, else 0.
  int CullOption() const;

  KxMapConfHandle<bool> m_cullFace;
  // The views that show the debug grid: its digits, which all views share,
  // go only once none does.
  std::set<std::weak_ptr<const KxMapCanvas>, std::owner_less<std::weak_ptr<const KxMapCanvas>>> m_debugGridViews;
  std::shared_ptr<KxMapRendererPack> m_rendererPack;
  std::shared_ptr<KxMapTextureLoader> m_textureLoader;
  std::shared_ptr<KxMapGlyphServer> m_glyphServer;
  RouteOrder m_routeOrder;
};

// View settings turned into renderer parameters; each reads the context's
// view configuration at every call, and a key without a value of its type
// acts as its built-in value.

// The raster provider the view's show flags ask for: aerial photos (0),
// raster road (2) or the heightmap (3), terrain forms first.
KxMapRasterTileData::eProviderType toRasterTileProviderType(const ViewShowConfig& show);
// "view.terrain.render_textureless_terrain" by its first letter, in either
// case: n none, w wireframe, c colour map; anything else wireframe.
KxMapTerrainRenderer::eNoTextureFallback TerrainFallbackMode(const KxMapContext& context);
KxMapColor WireframeGridColor(const KxMapContext& context);
KxMapColor WireframeBackgroundColor(const KxMapContext& context);
bool RenderEdgesBehindTerrain(const KxMapContext& context);
// The canvas's delivered shape models that are still on the view, in order.
std::vector<std::shared_ptr<Kx::openGLMap::ModelVBODeliverable>> LiveShapeModels(const KxMapCanvas& canvas);
// Whether the view fills tiles by stencil ("view.tile_filling.rendering"):
// then roads and routes stencil each tile's area before drawing into it.
bool FillsTilesByStencil(const KxMapCanvas& canvas);
// The route drawing of the "route" layer: every route without a highlight,
// the others than the highlighted ones under the full-background highlight,
// and those tinted toward its colour under any other highlight.
KxMapEdgeRenderer::eRouteRenderMode RouteRenderMode(const KxMapCanvas& canvas);
