/*
 * Turns one canvas into one drawn frame and decides which layer passes run. Render builds a
 * context from the master camera, the canvas and its zoom level, sets fog and device state,
 * clears, then walks the canvas's render order through RenderLayer, which tests each layer's
 * conditions before it calls the pass. The off-screen overlay target works in three steps:
 * PrepareOverlayTarget marks it stale at frame start, OpenOverlayTarget clears it for the first
 * pass that needs it, and RenderAlphaOverlay lays it over the view when its layer comes up. The
 * route order and the set of debug-grid views outlive the frame and are shared by the canvases
 * drawn with this object.
 */
#include "RenderEngine/Renderers/KxMapRenderer.h"

#include <cassert>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Overlays/KxMapPreethamSkyDome.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"
#include "RenderEngine/Renderers/KxMapContext.h"
#include "RenderEngine/Renderers/KxMapDebugGridRenderer.h"
#include "RenderEngine/Renderers/KxMapOverlayRenderer.h"
#include "RenderEngine/Renderers/KxMapRendererPack.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderInterface/GpuBufferGraveyard.h"
#include "RenderInterface/RenderInterface.h"

namespace {

// The render set criterion of the text layers: roads and regions.
const eKxMapLoadedCriteria kTextCriteria =
    static_cast<eKxMapLoadedCriteria>(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions);

}  // namespace

// Both conf and rendererPack are dereferenced here, so they must be set, and the pack must already
// hold its shader pack. The cull-face handle is kept as a handle and not read yet, unlike the two
// settings below.
KxMapRenderer::KxMapRenderer(const std::shared_ptr<KxMapConf>& conf,
                             const std::shared_ptr<KxMapRendererPack>& rendererPack,
                             const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                             const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                             const KxMapConfHandle<bool>& cullFace)
    : m_cullFace(cullFace), m_rendererPack(rendererPack), m_textureLoader(textureLoader), m_glyphServer(glyphServer) {
  // Read once: the shader pack's mode is fixed for the engine's life.
  const bool alphaTest = conf->GetParamNoLog<bool>("hardcodes.alpha_test").GetOr(true);
  const bool fog = conf->GetParamNoLog<bool>("hardcodes.fog").GetOr(false);
  // Fog comes first and alpha test second. Both are bools, so swapped arguments would still
  // compile.
  m_rendererPack->m_shaderPack->Enable(fog, alphaTest);
}

// Decides from the setting at each call, so the answer can change from frame to frame. The double
// is narrowed to float before the test: 0.65 gives true, while 0, 1 and a value so close to 1 that
// it rounds to 1.0f give false. NaN fails both comparisons and so also means no overlay.
bool KxMapRenderer::UsingOverlay(const KxMapContext& context) {
  const KxMapConfHandle<double> alpha = context.m_canvas.Configuration()->GetParamNoLog<double>("view.overlay_alpha");
  if (!alpha) return false;
  const float value = static_cast<float>(alpha.Get());
  return value > 0.0f && value < 1.0f;
}

// Looks the setting up at each call, so a change shows in the next frame that SetFrameState
// prepares. Without a value, back faces are culled.
int KxMapRenderer::CullOption() const {
  return m_cullFace.GetOr(true) ? Kx::Graphics::eCullFaceOption_Back : Kx::Graphics::eCullFaceOption_None;
}

// The order of steps matters. SetFrameState must precede the clear, because its scissor rectangle
// keeps the clear inside this view. PrepareOverlayTarget must precede the layers, because a ready
// mark left from the last frame would let a pass draw over old content.
void KxMapRenderer::Render(const std::shared_ptr<KxMapCanvas>& canvasPointer) {
  KxMapCanvas& canvas = *canvasPointer;
  const KxMapCamera& camera = canvas.CameraManager()->GetMasterCamera();
  const KxMapContext context(camera, canvas, canvas.GetZoomLevel());
  SetFog(context);

  // Buffers released since the last frame go on this thread, before drawing.
  Kx::Graphics::RenderInterface& device = *m_rendererPack->m_renderInterface;
  // A device may have no graveyard, in which case there is nothing to prune.
  if (std::shared_ptr<Kx::Graphics::GpuBufferGraveyard> graveyard = device.GetGpuBufferGraveyard()) {
    graveyard->prune();
  }
  SetFrameState(canvas);
  // With the sky shown, the background is cleared to transparent black and the dome is drawn at
  // once, before the layers, so that they cover it. Without it, the ground colour fills the view.
  if (canvas.GetViewShowConfig().IsShown(ViewShowConfig::eFlag_Sky)) {
    device.ClearFramebuffer(0, 0, 0, 0, true);
    RenderSkyDome(context);
  } else {
    const KxMapColor ground = canvas.GroundColor();
    // Colour channels run from 0 to 255 and the clear takes 0 to 1, so a channel of 51 becomes
    // 0.2.
    device.ClearFramebuffer(ground.r / 255.0f, ground.g / 255.0f, ground.b / 255.0f, ground.a / 255.0f, true);
  }
  // A copy taken under the proxy's lock: route changes on other threads never
  // touch the order being drawn.
  SetRouteOrder(canvas.TileRouteProxy()->GetRouteOrder());
  // The copied order holds shared pointers, so its routes stay alive until the next SetRouteOrder.
  // As the member belongs to the renderer and not to a canvas, it describes the view drawn last.
  PrepareOverlayTarget(context);

  // These two sets are fetched before the loop because more than one user shares them: the raster
  // set serves the aerial and terrain layers, the text set the 2D text and the debug grid.
  // RenderLayer tests the raster set for null before it uses it.
  FrameSets sets;
  sets.text = canvas.GetRenderSet(kTextCriteria);
  sets.raster = canvas.GetRenderSet(KxMapGetRasterRenderCriteria(canvas.GetRasterState()));
  for (KxRenderable::eRenderable layer : canvas.RenderOrder()) {
    RenderLayer(layer, context, sets);
  }

  if (canvas.GetViewShowConfig().IsShown(ViewShowConfig::eFlag_DebugGrid)) {
    // Inserting the same canvas again on later frames changes nothing, as the set compares owners
    // and not addresses.
    m_debugGridViews.insert(canvasPointer);
    RenderDebugGrid(sets.text, context);
  } else {
    m_debugGridViews.erase(canvasPointer);
    // Drops canvases destroyed while their grid was still shown. They never come back to erase
    // themselves, and their entries would keep the set from becoming empty. Comparing by owner
    // keeps the ordering valid even after a canvas has expired.
    for (auto it = m_debugGridViews.begin(); it != m_debugGridViews.end();) {
      it = it->expired() ? m_debugGridViews.erase(it) : std::next(it);
    }
    if (m_debugGridViews.empty() && m_rendererPack->m_debugGridRenderer) m_rendererPack->m_debugGridRenderer->Clear();
  }
  // The graphs and the screen text come after the layers and the grid, so with the depth test off
  // they lie on top.
  if (canvas.Statistics()) RenderStatistics(canvas.Statistics());
  if (canvas.ScreenText()) RenderScreenText(canvas.ScreenText(), camera);
}

// Fog distances are fractions of the depth between the clip planes, so they follow the camera.
// With near 10, far 1010 and a begin multiplier of 0.5, the span is 1000 and the fog begins at
// 500; the near distance is not added.
void KxMapRenderer::SetFog(const KxMapContext& context) {
  const KxMapCanvas& canvas = context.m_canvas;
  const float span = context.m_camera.GetFarClipPlane() - context.m_camera.GetNearClipPlane();
  // The fog starts from the sky's horizon colour; opaque white without a sky.
  const KxMapColor sky = canvas.GetSkyDome() ? canvas.GetSkyDome()->GetFogColor() : KxMapColor();
  const float ratio = canvas.FogColorRatio();
  // The blend receives the complement of the ratio: a fog colour ratio of 0.25 is passed on as
  // 0.75.
  const KxMapColor colour = KxMapColor::BlendColors(sky, 1.0 - ratio, canvas.FogColorMultiplier());
  m_rendererPack->m_shaderPack->SetFogProperties(colour, span * canvas.FogBeginMultiplier(),
                                                 span * canvas.FogEndMultiplier());
}

// Begin comes before the state calls. The scissor and viewport use the same rectangle, so neither
// clears nor draws spill into a neighbouring view on the same surface.
void KxMapRenderer::SetFrameState(const KxMapCanvas& canvas) {
  Kx::Graphics::RenderInterface& device = *m_rendererPack->m_renderInterface;
  const int width = static_cast<int>(canvas.Width());
  const int height = static_cast<int>(canvas.Height());
  device.Begin();
  device.SetScissorTest(true, canvas.X(), canvas.Y(), width, height);
  device.SetViewPort(canvas.X(), canvas.Y(), width, height);
  device.EnableDepthBufferTest(false);
  device.SetCullFaceParam(static_cast<Kx::Graphics::eCullFaceOption>(CullOption()));
  device.SetBlendParam(true, Kx::Graphics::eBlendFactor_SrcAlpha, Kx::Graphics::eBlendFactor_OneMinusSrcAlpha);
}

// Runs once per frame, before any layer. It only disables the target or marks it stale; sizing and
// clearing are left to OpenOverlayTarget.
void KxMapRenderer::PrepareOverlayTarget(const KxMapContext& context) {
  KxMapCanvasFBO& target = context.m_canvas.OffscreenTarget();
  if (!UsingOverlay(context)) {
    target.Disable();
    return;
  }
  // Nothing is in it until a pass draws there: a frame without one neither
  // clears the view-sized target nor lays it over the view, which would
  // change no pixel.
  target.m_ready = false;
}

// A pass that draws into the target calls this first. Once the target is ready, later calls in the
// frame return at once, which keeps what earlier passes drew there.
void KxMapRenderer::OpenOverlayTarget(const KxMapContext& context) {
  KxMapCanvas& canvas = context.m_canvas;
  KxMapCanvasFBO& target = canvas.OffscreenTarget();
  if (target.m_ready) return;
  // The target's clear must reach all of it, not only the view's rectangle.
  Kx::Graphics::RenderInterface& device = *m_rendererPack->m_renderInterface;
  const int width = static_cast<int>(canvas.Width());
  const int height = static_cast<int>(canvas.Height());
  // The target has its own origin at 0, 0. For a 400 by 300 view at 100, 50, the view's scissor
  // would leave the target's first 100 columns and 50 rows uncleared.
  device.SetScissorTest(true, 0, 0, width, height);
  target.Update(canvas.Width(), canvas.Height(), *m_textureLoader);
  // Puts the view's rectangle back, as the passes that follow rely on the frame's scissor.
  device.SetScissorTest(true, canvas.X(), canvas.Y(), width, height);
}

// The conditions here are of three kinds: show flags, the presence of a render set, and the state
// of the view. Layers without a flag test, such as edges and traffic, hand the show settings on to
// their pass instead. A layer whose condition fails is skipped without touching device state.
void KxMapRenderer::RenderLayer(KxRenderable::eRenderable layer, const KxMapContext& context, const FrameSets& sets) {
  KxMapCanvas& canvas = context.m_canvas;
  const ViewShowConfig& show = canvas.GetViewShowConfig();
  const bool terrainShown = show.ShowTerrain();
  const bool renderingMode2D = canvas.CameraManager()->RenderingMode2D();
  auto shown = [&show](ViewShowConfig::eFlag flag) { return show.IsShown(flag); };
  switch (layer) {
    case KxRenderable::eRenderable_AerialImage:
      // Aerial images and terrain exclude each other: both draw from the raster set, and
      // terrainShown picks which one runs. Polygons are also left out while terrain is shown.
      if (!terrainShown && sets.raster) RenderAerialImages(sets.raster, context.m_camera, show);
      break;
    case KxRenderable::eRenderable_Polygon:
      if (terrainShown) break;
      if (auto set = canvas.GetRenderSet(eKxMapLoadedCriteria_Regions)) RenderPolygons(set, context);
      break;
    case KxRenderable::eRenderable_Edge:
      if (auto set = canvas.GetRenderSet(eKxMapLoadedCriteria_Roads)) RenderEdges(set, context, show);
      break;
    case KxRenderable::eRenderable_Route:
      if (auto set = canvas.GetRenderSet(eKxMapLoadedCriteria_Route)) RenderRoutes(set, context);
      break;
    case KxRenderable::eRenderable_HighlightedRoute:
      if (!canvas.RouteHighlighted()) break;
      if (auto set = canvas.GetRenderSet(eKxMapLoadedCriteria_Route)) RenderHighlightedRoute(set, context);
      break;
    case KxRenderable::eRenderable_Traffic:
      if (auto set = canvas.GetRenderSet(eKxMapLoadedCriteria_Roads)) RenderTraffic(set, context, show);
      break;
    case KxRenderable::eRenderable_Breadcrumb:
      if (shown(ViewShowConfig::eFlag_Breadcrumbs)) RenderBreadcrumbs(context);
      break;
    case KxRenderable::eRenderable_Text2D:
      if (shown(ViewShowConfig::eFlag_Text2D)) Render2dText(sets.text, context);
      break;
    case KxRenderable::eRenderable_Text3D:
      if (shown(ViewShowConfig::eFlag_Text3D)) Render3dText(context, renderingMode2D, terrainShown);
      break;
    case KxRenderable::eRenderable_RouteArrow:
      if (shown(ViewShowConfig::eFlag_Route)) RenderRouteArrow(context);
      break;
    case KxRenderable::eRenderable_AdiLine:
      if (shown(ViewShowConfig::eFlag_Adi)) RenderADILine(context);
      break;
    case KxRenderable::eRenderable_TrafficIncident:
      // Also the icons of the tiles' annotation source, with or without
      // traffic incidents.
      RenderIncidents(context, renderingMode2D, terrainShown);
      break;
    case KxRenderable::eRenderable_Landmark:
      if (shown(ViewShowConfig::eFlag_Landmarks)) RenderLandmarks(m_rendererPack->m_renderInterface, canvas, context);
      break;
    case KxRenderable::eRenderable_AlphaOverlay:
      if (UsingOverlay(context)) RenderAlphaOverlay(context);
      break;
    case KxRenderable::eRenderable_BlurOverlay:
      // The full-view tint belongs to one highlight method only; under the others this layer draws
      // nothing even while a route is highlighted.
      if (canvas.RouteHighlighted() && canvas.RouteHighlightMethod() == IKxMapEngine::eHighlightMethod_FullBackground) {
        RenderBlurOverlay(context);
      }
      break;
    case KxRenderable::eRenderable_Vehicle:
      if (shown(ViewShowConfig::eFlag_Car)) RenderVehicle(context);
      break;
    case KxRenderable::eRenderable_Annotation2D:
      if (shown(ViewShowConfig::eFlag_Annotations2D)) Render2dAnnotations(context);
      break;
    case KxRenderable::eRenderable_Annotation3D:
      if (shown(ViewShowConfig::eFlag_Annotations3D)) {
        Render3dAnnotations(context, shown(ViewShowConfig::eFlag_Car), renderingMode2D);
      }
      break;
    case KxRenderable::eRenderable_AnnotationModel:
      if (shown(ViewShowConfig::eFlag_ModelAnnotations)) RenderModelAnnotations(context);
      break;
    case KxRenderable::eRenderable_AnnotationScreen:
      if (shown(ViewShowConfig::eFlag_ScreenAnnotations)) RenderScreenAnnotations(context);
      break;
    case KxRenderable::eRenderable_AnnotationBillboardLabel:
      if (shown(ViewShowConfig::eFlag_BillboardLabelAnnotations)) RenderBillboardLabelAnnotations(context);
      break;
    case KxRenderable::eRenderable_ScaleBar:
      if (shown(ViewShowConfig::eFlag_MapScale)) RenderMapScale(context);
      break;
    case KxRenderable::eRenderable_Model:
      RenderShapeModels(context);
      break;
    case KxRenderable::eRenderable_Terrain:
      if (sets.raster && terrainShown) RenderTerrain(context, sets.raster, context.m_camera, show);
      break;
    case KxRenderable::eRenderable_RangeRing:
      if (shown(ViewShowConfig::eFlag_RangeRings)) RenderRangeRing(context);
      break;
    case KxRenderable::eRenderable_BoundingBox:
      RenderBoundingBox(context);
      break;
    case KxRenderable::eRenderable_Count:
      // Count is the number of layer ids and not a layer. Debug builds stop here, while builds
      // with NDEBUG ignore it.
      assert(false);
      break;
    default:
      // Only layer ids come from the view's render order.
      break;
  }
}

// RenderLayer gets here only after UsingOverlay has found a value between 0 and 1, so the fallback
// of 0.65 matters only if the setting loses its value between the two reads.
void KxMapRenderer::RenderAlphaOverlay(const KxMapContext& context) {
  const float alpha = static_cast<float>(
      context.m_canvas.Configuration()->GetParamNoLog<double>("view.overlay_alpha").GetOr(0.65));
  m_rendererPack->m_overlayRenderer->RenderFBO(context.m_canvas.OffscreenTarget(), m_rendererPack->m_shaderPack,
                                               alpha);
}

void KxMapRenderer::RenderBlurOverlay(const KxMapContext& context) {
  KxMapBlendAnimation& blend = context.m_canvas.GetBlendAnimator();
  const float value = blend.AnimationValue(KxMapBlendAnimation::kFullBackground);
  KxMapColor colour = blend.FetchBlendColor(KxMapBlendAnimation::kFullBackground);
  // Fades the tint by the animation's current value: an alpha of 200 at 0.5 becomes 100. The cast
  // drops the fraction and does not clamp, so the product has to stay within 0 to 255.
  colour.a = static_cast<unsigned char>(colour.a * value);
  m_rendererPack->m_overlayRenderer->Render(m_rendererPack->m_shaderPack, colour);
}

void KxMapRenderer::RenderShapeModels(const KxMapContext& context) {
  for (const std::shared_ptr<Kx::openGLMap::ModelVBODeliverable>& model : LiveShapeModels(context.m_canvas)) {
    RenderShapeModel(model, context);
  }
}

// Returns owning pointers, so a model released elsewhere during the pass lives until the list
// goes. Expired entries are passed over but stay in the canvas's own list.
std::vector<std::shared_ptr<Kx::openGLMap::ModelVBODeliverable>> LiveShapeModels(const KxMapCanvas& canvas) {
  std::vector<std::shared_ptr<Kx::openGLMap::ModelVBODeliverable>> models;
  for (const auto& entry : canvas.ShapeModelBuffers()) {
    if (std::shared_ptr<Kx::openGLMap::ModelVBODeliverable> model = entry.lock()) models.push_back(model);
  }
  return models;
}
