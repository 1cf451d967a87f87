// The layer passes of the frame renderer and the view settings they turn
// into renderer parameters. A pass tests what its layer needs beyond the
// frame renderer's gate, then calls its renderer; a pass whose renderer the
// pack does not hold draws nothing.
#include <cctype>
#include <string>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/ViewBehaviorConfig.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Culling/KxMapCullRenderInstructions.h"
#include "RenderEngine/Culling/KxMapVisibleObjectList.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Overlays/KxMapBreadcrumbTrail.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "RenderEngine/Renderers/KxMapAnnotation2DRenderer.h"
#include "RenderEngine/Renderers/KxMapAnnotation3DRenderer.h"
#include "RenderEngine/Renderers/KxMapAnnotationModelRenderer.h"
#include "RenderEngine/Renderers/KxMapAnnotationScreenRenderer.h"
#include "RenderEngine/Renderers/KxMapArrowRenderer.h"
#include "RenderEngine/Renderers/KxMapBillboardIconRenderer.h"
#include "RenderEngine/Renderers/KxMapBillboardLabelRenderer.h"
#include "RenderEngine/Renderers/KxMapBoundingBoxRenderer.h"
#include "RenderEngine/Renderers/KxMapBreadcrumbRenderer.h"
#include "RenderEngine/Renderers/KxMapContext.h"
#include "RenderEngine/Renderers/KxMapDebugGridRenderer.h"
#include "RenderEngine/Renderers/KxMapEdgeRenderer.h"
#include "RenderEngine/Renderers/KxMapFlatLabelRenderer.h"
#include "RenderEngine/Renderers/KxMapGroupIconRenderer.h"
#include "RenderEngine/Renderers/KxMapLandmarkRenderer.h"
#include "RenderEngine/Renderers/KxMapModelRenderer.h"
#include "RenderEngine/Renderers/KxMapPolygonRenderer.h"
#include "RenderEngine/Renderers/KxMapRasterTileRenderer.h"
#include "RenderEngine/Renderers/KxMapRenderer.h"
#include "RenderEngine/Renderers/KxMapRendererPack.h"
#include "RenderEngine/Renderers/KxMapRouteRenderer.h"
#include "RenderEngine/Renderers/KxMapScaleRenderer.h"
#include "RenderEngine/Renderers/KxMapScreenTextRenderer.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapSkyDomeRenderer.h"
#include "RenderEngine/Renderers/KxMapStatisticsRenderer.h"
#include "RenderEngine/Renderers/KxMapVehicleRenderer.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderInterface/RenderInterface.h"

namespace {

// A view value read at the call; a key without a value of its type acts as
// the built-in value.
template <typename T>
T ViewValue(const KxMapContext& context, const char* key, const T& builtIn) {
  // The result is returned by value, so nothing refers to the built-in value after the call.
  // Callers can therefore pass a literal such as "wireframe", whose temporary string lives only
  // until the calling expression ends.
  return context.m_canvas.Configuration()->GetParamNoLog<T>(key).GetOr(builtIn);
}

}  // namespace

// The flags are tested in a fixed order and the first match wins, since a view may have several
// set: with both Aerial and RasterRoad shown, the result is the aerial photos. RenderAerialImages
// and RenderTerrain both choose through this function, so the same flags give both layers the same
// provider.
KxMapRasterTileData::eProviderType toRasterTileProviderType(const ViewShowConfig& show) {
  if (show.IsShown(ViewShowConfig::eFlag_TerrainAerial) || show.IsShown(ViewShowConfig::eFlag_Aerial)) {
    return KxMapRasterTileData::eProviderType_AerialPhotos;
  }
  // Reached only when neither aerial flag is set. As above, the terrain flag and its flat
  // counterpart lead to the same provider.
  if (show.IsShown(ViewShowConfig::eFlag_TerrainRasterRoad) || show.IsShown(ViewShowConfig::eFlag_RasterRoad)) {
    return KxMapRasterTileData::eProviderType_RasterRoad;
  }
  // Last in the order, so the heightmap appears as a raster only when no aerial or road raster
  // flag is set.
  if (show.IsShown(ViewShowConfig::eFlag_HeightmapAsRaster)) return KxMapRasterTileData::eProviderType_Heightmap;
  // With none of the flags set the callers still need a provider, and they get the same one as for
  // the aerial flags.
  return KxMapRasterTileData::eProviderType_AerialPhotos;
}

// Only the first letter of the configured word counts, in either case: "None" gives 'N', lowered
// to 'n', and selects no fallback, while "colormap" selects the colour map. A new mode therefore
// needs a first letter that no other mode uses.
KxMapTerrainRenderer::eNoTextureFallback TerrainFallbackMode(const KxMapContext& context) {
  const std::string mode = ViewValue<std::string>(context, "view.terrain.render_textureless_terrain", "wireframe");
  // An empty string has no first character to read, so it becomes '\0' and falls to the default.
  // The cast matters because std::tolower is undefined for negative values other than EOF, which a
  // plain char can hold for non-ASCII text.
  switch (mode.empty() ? '\0' : std::tolower(static_cast<unsigned char>(mode[0]))) {
    case 'n':
      return KxMapTerrainRenderer::eNoTextureFallback_None;
    case 'c':
      return KxMapTerrainRenderer::eNoTextureFallback_ColorMap;
    default:
      // "wireframe", and the built-in choice for what names no mode.
      return KxMapTerrainRenderer::eNoTextureFallback_Wireframe;
  }
}

// The built-in colour stands in only when the key has no string value. A string that is present
// goes to KxMapColor as it is, without a check here.
KxMapColor WireframeGridColor(const KxMapContext& context) {
  return KxMapColor(ViewValue<std::string>(context, "view.terrain.wireframe_wire_color", "#c8c8c8ff"));
}

KxMapColor WireframeBackgroundColor(const KxMapContext& context) {
  return KxMapColor(ViewValue<std::string>(context, "view.terrain.wireframe_background_color", "#64ff64ff"));
}

// Roads, routes and traffic all ask here instead of reading the key themselves, so the three
// layers share one key and one built-in value and treat terrain alike.
bool RenderEdgesBehindTerrain(const KxMapContext& context) {
  return ViewValue<bool>(context, "view.terrain.render_edges_behind_terrain", true);
}

// The edge renderer gets this as its first argument for roads, routes and traffic alike. Any
// behaviour other than the stencil one yields false.
bool FillsTilesByStencil(const KxMapCanvas& canvas) {
  return canvas.GetViewBehaviorConfig().RenderBehavior() == ViewBehaviorConfig::eRenderBehavior_Stencil;
}

// Picks what the ordinary route pass draws. Without a highlight it takes everything; with one it
// leaves the highlighted part to RenderHighlightedRoute, and the highlight method decides between
// the plain and the blending variant.
KxMapEdgeRenderer::eRouteRenderMode RouteRenderMode(const KxMapCanvas& canvas) {
  if (!canvas.RouteHighlighted()) return KxMapEdgeRenderer::eRouteRenderMode_All;
  if (canvas.RouteHighlightMethod() == IKxMapEngine::eHighlightMethod_FullBackground) {
    return KxMapEdgeRenderer::eRouteRenderMode_NotHighlighted;
  }
  // Each highlight method other than FullBackground ends here, including one added later.
  return KxMapEdgeRenderer::eRouteRenderMode_NotHighlightedBlend;
}

// The sky dome and the ephemeris are handed on without a test, so only the renderer's presence is
// decided here.
void KxMapRenderer::RenderSkyDome(const KxMapContext& context) {
  if (!m_rendererPack->m_skyDomeRenderer) return;
  m_rendererPack->m_skyDomeRenderer->Render(context.m_camera, context.m_canvas.GetSkyDome(),
                                            context.m_canvas.GetEphemeris());
}

// The camera is a parameter of its own and no context is passed, so the caller decides which
// camera the tiles are drawn with. RenderTerrain takes its camera the same way.
void KxMapRenderer::RenderAerialImages(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                                       const ViewShowConfig& show) {
  if (!m_rendererPack->m_rasterTileRenderer) return;
  m_rendererPack->m_rasterTileRenderer->Render(m_rendererPack->m_renderInterface, m_rendererPack->m_shaderPack,
                                               renderSet, camera, toRasterTileProviderType(show));
}

void KxMapRenderer::RenderPolygons(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapContext& context) {
  if (!m_rendererPack->m_polygonRenderer) return;
  m_rendererPack->m_polygonRenderer->Render(m_rendererPack->m_shaderPack, renderSet, context.m_camera,
                                            m_textureLoader, context.m_canvas.StyleFactory());
}

// The roads flag governs the whole pass: when it is off, the arrows and label lines of the tiles
// are left out together with the edges.
void KxMapRenderer::RenderEdges(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapContext& context,
                                const ViewShowConfig& show) {
  if (!show.IsShown(ViewShowConfig::eFlag_Roads)) return;
  const KxMapCanvas& canvas = context.m_canvas;
  // A missing edge renderer skips only this step and does not return, because the arrow renderer
  // below is a separate member of the pack and is tested by itself.
  if (m_rendererPack->m_edgeRenderer) {
    m_rendererPack->m_edgeRenderer->Render(FillsTilesByStencil(canvas), m_rendererPack->m_shaderPack, renderSet,
                                           context.m_camera, canvas.EdgeDrawGroups(), m_textureLoader,
                                           canvas.StyleFactory(), show.ShowTerrain(), RenderEdgesBehindTerrain(context));
  }
  // The tiles' arrows and label lines lie on the roads, in the state the
  // edge renderer leaves.
  if (m_rendererPack->m_arrowRenderer) {
    m_rendererPack->m_arrowRenderer->Render(m_rendererPack->m_renderInterface, m_rendererPack->m_shaderPack, renderSet,
                                            context.m_camera, canvas.ArrowTexture(), canvas.LabelLineTexture());
  }
}

// Shares RenderRouteLayer with the highlighted pass, so the two differ only in the mode they hand
// over.
void KxMapRenderer::RenderRoutes(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapContext& context) {
  RenderRouteLayer(renderSet, context, RouteRenderMode(context.m_canvas));
}

// The mode is fixed here and RouteHighlighted() is not consulted, so it is up to the caller to run
// this pass only when a highlight is wanted.
void KxMapRenderer::RenderHighlightedRoute(const std::shared_ptr<KxMapRenderSet>& renderSet,
                                           const KxMapContext& context) {
  RenderRouteLayer(renderSet, context, KxMapEdgeRenderer::eRouteRenderMode_Highlighted);
}

// The common body of both route passes. It takes no show settings from its caller and reads the
// terrain flag from the canvas's own view configuration instead.
void KxMapRenderer::RenderRouteLayer(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapContext& context,
                                     KxMapEdgeRenderer::eRouteRenderMode mode) {
  KxMapCanvas& canvas = context.m_canvas;
  // The vehicle is required even for a plain route, since its position is read through the pointer
  // in the call below. A view without a vehicle therefore draws no routes in either pass.
  if (!m_rendererPack->m_edgeRenderer || !canvas.GetVehicle()) return;
  // The frame's cull option goes back after a strip cut at the vehicle.
  m_rendererPack->m_edgeRenderer->RenderRoutes(
      FillsTilesByStencil(canvas), m_rendererPack->m_shaderPack, renderSet, context.m_camera, canvas.RouteDrawGroups(),
      m_routeOrder, m_textureLoader, canvas.StyleFactory(), canvas.GetViewShowConfig().ShowTerrain(),
      RenderEdgesBehindTerrain(context), mode, canvas.GetBlendAnimator(), canvas.GetVehicle()->GetPositionDM5(),
      CullOption());
}

void KxMapRenderer::RenderTraffic(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapContext& context,
                                  const ViewShowConfig& show) {
  KxMapCanvas& canvas = context.m_canvas;
  // Written as a negated comparison so that a NaN blend is turned away as well as zero and
  // negative values. A blend of 0.25 passes and goes on to the renderer as its last argument.
  if (!(canvas.TrafficBlend() > 0.0f) || !m_rendererPack->m_edgeRenderer) return;
  m_rendererPack->m_edgeRenderer->RenderTraffic(FillsTilesByStencil(canvas), m_rendererPack->m_shaderPack, renderSet,
                                                context.m_camera, m_textureLoader, canvas.StyleFactory(),
                                                canvas.GetPulser(), canvas.GetTextureAnimator(), show.ShowTerrain(),
                                                RenderEdgesBehindTerrain(context), canvas.TrafficBlend());
}

void KxMapRenderer::RenderBreadcrumbs(const KxMapContext& context) {
  const std::shared_ptr<KxMapBreadcrumbTrail>& trail = context.m_canvas.GetBreadcrumbTrail();
  // The trail is dereferenced in the call below, so a view without one has to leave here.
  if (!trail || !m_rendererPack->m_breadcrumbRenderer) return;
  m_rendererPack->m_breadcrumbRenderer->Render(m_rendererPack->m_renderInterface, *trail, context.m_camera);
}

// The labels come from the cull instructions and not from the render set, which is why that
// parameter is unnamed. Both label lists are passed on even when empty, unlike in Render3dText.
void KxMapRenderer::Render2dText(const std::shared_ptr<KxMapRenderSet>& /*renderSet*/, const KxMapContext& context) {
  const std::shared_ptr<KxMapCullRenderInstructions>& instructions = context.m_canvas.CullRenderInstructions();
  // The glyph server is needed as well as the renderer, because both atlas textures are fetched
  // through it. Before the first cull result there may be no instructions, and then nothing is
  // drawn.
  if (!instructions || !m_rendererPack->m_flatLabelRenderer || !m_glyphServer) return;
  m_rendererPack->m_flatLabelRenderer->Render(instructions->FlatLabelRenderInstructions(),
                                              instructions->FlatPointLabelRenderInstructions(), context.m_camera,
                                              m_glyphServer->GetTexture(), m_glyphServer->GetHaloTexture());
}

void KxMapRenderer::Render3dText(const KxMapContext& context, bool renderingMode2D, bool terrainShown) {
  // Up to three calls, in this order, each only when its input is not
  // empty: the icons with text, the billboard labels, the group icons.
  const std::shared_ptr<KxMapCullRenderInstructions>& instructions = context.m_canvas.CullRenderInstructions();
  // This test covers the icons and the labels only. The group icons below do not come from the
  // cull instructions and can still draw when there are none.
  if (instructions && m_glyphServer) {
    // Both textures are fetched once and held in local pointers, so the icons and the labels of
    // this frame use the same atlases.
    const std::shared_ptr<KxMapTexture> glyphTexture = m_glyphServer->GetTexture();
    const std::shared_ptr<KxMapTexture> haloTexture = m_glyphServer->GetHaloTexture();
    if (m_rendererPack->m_billboardIconRenderer && !instructions->TextIconRenderInstructions().empty()) {
      m_rendererPack->m_billboardIconRenderer->Render(
          m_rendererPack->m_renderInterface, m_rendererPack->m_shaderPack, instructions->TextIconRenderInstructions(),
          context.m_camera, m_textureLoader, glyphTexture, haloTexture, renderingMode2D, terrainShown);
    }
    // Independent of the icon step: a pack without the icon renderer, or a frame without text
    // icons, still gets its labels.
    if (m_rendererPack->m_billboardLabelRenderer && !instructions->BillboardLabelRenderInstructions().empty()) {
      m_rendererPack->m_billboardLabelRenderer->Render(
          m_rendererPack->m_renderInterface, m_rendererPack->m_shaderPack,
          instructions->BillboardLabelRenderInstructions(), context.m_camera, glyphTexture, haloTexture,
          m_textureLoader);
    }
  }
  const auto& groupIcons = context.m_canvas.GetGroupIconRenderData();
  // The texture loader is tested here because this renderer takes it by reference, so the call
  // dereferences it. The two calls above pass the shared pointer itself.
  if (groupIcons && !groupIcons->empty() && m_rendererPack->m_groupIconRenderer && m_glyphServer && m_textureLoader) {
    m_rendererPack->m_groupIconRenderer->Render(m_rendererPack->m_renderInterface, m_rendererPack->m_shaderPack,
                                                context.m_canvas, context.m_camera, m_glyphServer->GetTexture(),
                                                m_glyphServer->GetHaloTexture(), *m_textureLoader);
  }
}

// The arrowhead texture may still be loading: RenderArrows tests for that itself and draws nothing
// until it is ready, so no test is made here.
void KxMapRenderer::RenderRouteArrow(const KxMapContext& context) {
  if (!m_rendererPack->m_routeRenderer) return;
  m_rendererPack->m_routeRenderer->RenderArrows(context.m_canvas.GetRoutes(), context.m_camera,
                                                context.m_canvas.ArrowHeadTexture());
}

// The vehicle pointer is passed on untested, so a view without a vehicle is left for RenderADI to
// deal with.
void KxMapRenderer::RenderADILine(const KxMapContext& context) {
  if (!m_rendererPack->m_vehicleRenderer) return;
  m_rendererPack->m_vehicleRenderer->RenderADI(m_rendererPack->m_shaderPack, context.m_canvas.GetVehicle(),
                                               context.m_camera);
}

// Uses the same billboard icon renderer as the text icons of Render3dText, but with the incident
// list, so that incidents can be drawn as a layer of their own.
void KxMapRenderer::RenderIncidents(const KxMapContext& context, bool renderingMode2D, bool terrainShown) {
  const std::shared_ptr<KxMapCullRenderInstructions>& instructions = context.m_canvas.CullRenderInstructions();
  // The list's member is looked at first, so a frame without incidents leaves before the accessor
  // or the glyph server is used.
  if (!instructions || instructions->m_incidentIconInstructions.empty()) return;
  if (!m_rendererPack->m_billboardIconRenderer || !m_glyphServer) return;
  m_rendererPack->m_billboardIconRenderer->Render(
      m_rendererPack->m_renderInterface, m_rendererPack->m_shaderPack, instructions->IncidentIconRenderInstructions(),
      context.m_camera, m_textureLoader, m_glyphServer->GetTexture(), m_glyphServer->GetHaloTexture(),
      renderingMode2D, terrainShown);
}

// Draws the buildings either straight into the view or, when the overlay is in use, into the
// canvas's off-screen target. The landmark renderer belongs to the canvas and not to the pack,
// because it remembers which sets this view has shown.
void KxMapRenderer::RenderLandmarks(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                    KxMapCanvas& canvas, const KxMapContext& context) {
  std::shared_ptr<KxMapRenderSet> landmarks = canvas.GetRenderSet(eKxMapLoadedCriteria_Landmarks);
  // A frame in which no tile has buildings still fades out those the view
  // showed before.
  if (!landmarks && canvas.LandmarkRenderer().ShownSets().empty()) return;
  // An empty set stands in for the missing one, so the renderer has a valid object to work with
  // while it fades out the earlier buildings. The pointer is a local copy, and the canvas keeps
  // its own state.
  if (!landmarks) landmarks = std::make_shared<KxMapRenderSet>();
  // The night colour is read and passed even when night mode is off; the flag travels beside it
  // and tells the renderer which case applies.
  const bool night = ViewValue<bool>(context, "view.defaults.landmark_night_mode", false);
  const KxMapColor nightColor(ViewValue<std::string>(context, "view.defaults.landmark_night_color", "#ffffffff"));
  const auto draw = [&] {
    canvas.LandmarkRenderer().Render(renderInterface, m_rendererPack->m_shaderPack, landmarks, context.m_camera,
                                     nightColor, night);
  };
  // Both paths run the same lambda, so the direct and the off-screen drawing cannot drift apart in
  // their arguments.
  if (!UsingOverlay(context)) {
    draw();
    return;
  }
  // Into the off-screen target, which covers the view from its own origin;
  // "alpha_overlay" lays it over the view.
  const int width = static_cast<int>(canvas.Width());
  const int height = static_cast<int>(canvas.Height());
  KxMapCanvasFBO& target = canvas.OffscreenTarget();
  // The target is opened before it is put to use, and the rectangles are set only after that, so
  // the drawing falls between StartUsing and StopUsing.
  OpenOverlayTarget(context);
  target.StartUsing();
  // Scissor and viewport must move together. For a view of 800 by 600 at (100, 50), both become
  // (0, 0, 800, 600) here; keeping the offset would shift the buildings within the target and cut
  // some of them off.
  renderInterface->SetScissorTest(true, 0, 0, width, height);
  renderInterface->SetViewPort(0, 0, width, height);
  draw();
  // Puts the view's own place back, (100, 50, 800, 600) in the same example. Without this, later
  // layers would be drawn and clipped at the window's origin.
  renderInterface->SetScissorTest(true, canvas.X(), canvas.Y(), width, height);
  renderInterface->SetViewPort(canvas.X(), canvas.Y(), width, height);
  target.StopUsing();
}

// The whole context goes to the renderer, which finds the vehicle by itself; RenderRangeRing works
// in the same way.
void KxMapRenderer::RenderVehicle(const KxMapContext& context) {
  if (!m_rendererPack->m_vehicleRenderer) return;
  m_rendererPack->m_vehicleRenderer->Render(m_rendererPack->m_renderInterface, m_rendererPack->m_shaderPack, context);
}

void KxMapRenderer::Render2dAnnotations(const KxMapContext& context) {
  if (!m_rendererPack->m_annotation2DRenderer) return;
  m_rendererPack->m_annotation2DRenderer->Render(m_rendererPack->m_renderInterface, m_rendererPack->m_shaderPack,
                                                 context.m_canvas.GetAnnotation2DLayers(), context.m_camera);
}

// The two flags come from the caller and are passed on unchanged, so this pass does not look up
// the vehicle or the view mode itself.
void KxMapRenderer::Render3dAnnotations(const KxMapContext& context, bool vehicleShown, bool renderingMode2D) {
  if (!m_rendererPack->m_annotation3DRenderer) return;
  m_rendererPack->m_annotation3DRenderer->Render(m_rendererPack->m_renderInterface, m_rendererPack->m_shaderPack,
                                                 context.m_canvas.GetAnnotation3DLayers(), context.m_camera,
                                                 vehicleShown, renderingMode2D);
}

// Missing cull instructions do not end the pass: the renderer is still called, with an empty model
// list.
void KxMapRenderer::RenderModelAnnotations(const KxMapContext& context) {
  if (!m_rendererPack->m_annotationModelRenderer) return;
  const std::shared_ptr<KxMapCullRenderInstructions>& instructions = context.m_canvas.CullRenderInstructions();
  m_rendererPack->m_annotationModelRenderer->Render(
      m_rendererPack->m_renderInterface, m_rendererPack->m_shaderPack,
      instructions ? instructions->ModelRenderInstructions() : KxMapCullRenderInstructions::ModelList(),
      context.m_camera);
}

// Unlike the other passes with text, this one goes on without a glyph server and hands over null
// textures, so annotations are not held back by missing glyphs. The frame's cull option is passed
// along, cast to the render interface's own enumeration.
void KxMapRenderer::RenderScreenAnnotations(const KxMapContext& context) {
  if (!m_rendererPack->m_annotationScreenRenderer) return;
  m_rendererPack->m_annotationScreenRenderer->Render(
      m_rendererPack->m_renderInterface, m_rendererPack->m_shaderPack, context.m_canvas.GetAnnotationScreenLayers(),
      context.m_camera, static_cast<Kx::Graphics::eCullFaceOption>(CullOption()),
      m_glyphServer ? m_glyphServer->GetTexture() : nullptr, m_glyphServer ? m_glyphServer->GetHaloTexture() : nullptr);
}

// Draws through the same renderer as the labels of Render3dText but from a separate instruction
// list, so map labels and label annotations can be placed at different points of the frame.
void KxMapRenderer::RenderBillboardLabelAnnotations(const KxMapContext& context) {
  const std::shared_ptr<KxMapCullRenderInstructions>& instructions = context.m_canvas.CullRenderInstructions();
  if (!instructions || instructions->m_billboardLabelAnnotationInstructions.empty()) return;
  if (!m_rendererPack->m_billboardLabelRenderer || !m_glyphServer) return;
  m_rendererPack->m_billboardLabelRenderer->Render(
      m_rendererPack->m_renderInterface, m_rendererPack->m_shaderPack,
      instructions->BillboardLabelAnnotationInstructions(), context.m_camera, m_glyphServer->GetTexture(),
      m_glyphServer->GetHaloTexture(), m_textureLoader);
}

void KxMapRenderer::RenderMapScale(const KxMapContext& context) {
  if (!m_rendererPack->m_scaleRenderer) return;
  m_rendererPack->m_scaleRenderer->Render(context.m_canvas.GetMapScale(), context.m_camera);
}

void KxMapRenderer::RenderTerrain(const KxMapContext& context, const std::shared_ptr<KxMapRenderSet>& renderSet,
                                  const KxMapCamera& camera, const ViewShowConfig& show) {
  KxMapTerrainRenderer* terrain = m_rendererPack->m_terrainRenderer.get();
  if (!terrain) return;
  // The fallback is stored in the renderer, not passed to Render, so it must be set before the
  // draw. Setting it on each call lets a changed configuration value take effect at the next
  // terrain pass.
  terrain->SetNoTextureFallbackMode(TerrainFallbackMode(context), WireframeGridColor(context),
                                    WireframeBackgroundColor(context));
  terrain->Render(m_rendererPack->m_renderInterface, renderSet, camera, toRasterTileProviderType(show));
}

void KxMapRenderer::RenderRangeRing(const KxMapContext& context) {
  if (!m_rendererPack->m_vehicleRenderer) return;
  m_rendererPack->m_vehicleRenderer->RenderRangeRings(m_rendererPack->m_shaderPack, context);
}

void KxMapRenderer::RenderBoundingBox(const KxMapContext& context) {
  // The list is held by a local shared pointer, which keeps it alive for the whole draw while the
  // renderer works on a plain reference.
  const std::shared_ptr<KxMapVisibleObjectList> visible = context.m_canvas.GetVisibleObjectList();
  if (!visible || !m_rendererPack->m_boundingBoxRenderer) return;
  m_rendererPack->m_boundingBoxRenderer->Render(m_rendererPack->m_renderInterface, *visible);
}

void KxMapRenderer::RenderShapeModel(const std::shared_ptr<Kx::openGLMap::ModelVBODeliverable>& model,
                                     const KxMapContext& context) {
  if (!m_rendererPack->m_modelRenderer) return;
  m_rendererPack->m_modelRenderer->Render(m_rendererPack->m_shaderPack, model, context);
}

// No debug switch is tested here, so the caller decides whether the grid is wanted.
void KxMapRenderer::RenderDebugGrid(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapContext& context) {
  if (!m_rendererPack->m_debugGridRenderer) return;
  m_rendererPack->m_debugGridRenderer->Render(renderSet, context.m_camera, m_textureLoader);
}

void KxMapRenderer::RenderStatistics(const std::shared_ptr<KxMapStatisticsGraphs>& graphs) {
  // The graphs draw in the frame's state whatever the layers left.
  Kx::Graphics::RenderInterface& device = *m_rendererPack->m_renderInterface;
  // With the depth test on, the graphs could be hidden by geometry already in the depth buffer.
  // These three settings are made even when the pack has no statistics renderer, and they are not
  // put back afterwards.
  device.EnableDepthBufferTest(false);
  device.SetCullFaceParam(static_cast<Kx::Graphics::eCullFaceOption>(CullOption()));
  // Ordinary alpha blending: a graph pixel with alpha 0.25 contributes a quarter of its colour and
  // leaves three quarters of what is already there.
  device.SetBlendParam(true, Kx::Graphics::eBlendFactor_SrcAlpha, Kx::Graphics::eBlendFactor_OneMinusSrcAlpha);
  if (m_rendererPack->m_statisticsRenderer) m_rendererPack->m_statisticsRenderer->Render(graphs);
}

// Takes only a camera and the text instead of a context, so it can be called without a canvas at
// hand.
void KxMapRenderer::RenderScreenText(const std::shared_ptr<KxMapScreenText>& screenText, const KxMapCamera& camera) {
  if (!m_rendererPack->m_screenTextRenderer) return;
  m_rendererPack->m_screenTextRenderer->Render(m_rendererPack->m_renderInterface, screenText, camera);
}
