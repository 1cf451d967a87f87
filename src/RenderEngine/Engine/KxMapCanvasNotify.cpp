// The canvas's client events and the reloads they and the raster mode ask
// for. The engine queues these; they run on the rendering thread before the
// view's Update.
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Config/KxEnumToString.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapRasterSelection.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Overlays/KxMapBreadcrumbTrail.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::Topic;

KX_LOG_INIT();
static Topic s_canvasTopic("KxMapCanvas");

void KxMapCanvas::Notify(IKxMapEngine::eEvent event) {
  switch (event) {
    case IKxMapEngine::eEvent_ReloadRoutes:
      RouteCall([](KxMapCanvas& canvas) { canvas.ReloadRoutes(); });
      break;
    case IKxMapEngine::eEvent_ReloadTraffic:
      m_viewingAlgorithm->ReloadTraffic();
      break;
    case IKxMapEngine::eEvent_Unused2:
    case IKxMapEngine::eEvent_RecoverGlyphs:
    case IKxMapEngine::eEvent_Unused11:
      break;
    case IKxMapEngine::eEvent_ReloadAnnotations:
      ReloadAnnotations({eKxMapLayer_NoLayer, eKxMapLayer(0)});
      break;
    case IKxMapEngine::eEvent_ClearBreadcrumbs:
      m_breadcrumbTrail->Clear();
      break;
    case IKxMapEngine::eEvent_Reset:
      UpdateSky();
      ResetAnnotationFactory();
      m_viewingAlgorithm->Clear();
      m_cullSystem->Reset(m_annotation3DLayers, m_annotationModelLayers, m_annotationBillboardLabelLayers);
      m_textureLoader->Clear();
      break;
    case IKxMapEngine::eEvent_ResetAndReloadAnnotations:
      UpdateSky();
      ResetAnnotationFactory();
      m_cullSystem->Reset(m_annotation3DLayers, m_annotationModelLayers, m_annotationBillboardLabelLayers);
      m_textureLoader->Clear();
      ReloadAnnotations({eKxMapLayer_NoLayer, eKxMapLayer(0), eKxMapLayer(2), eKxMapLayer(3), eKxMapLayer(4)});
      break;
    default:
      KX_LOG(s_canvasTopic, LogLevel_Error) << "KxMapEngine::NotifyEngine: invalid client event!\n";
      break;
  }
}

void KxMapCanvas::FollowBuriedTiles() {
  // A call on some view of the configuration (a reset), or a lost context,
  // buried the tiles its views share: their objects left this view's
  // placement with them, and the labels and icons of their successors take
  // their places by rank, as in a fresh view. The group icons, which stand
  // on members gone, form again. What the host switched on this view (a
  // group off) stays as it set it.
  const uint64_t burials = m_tileCache->Burials();
  if (burials == m_burialsSeen) return;
  m_burialsSeen = burials;
  m_cullSystem->ReleaseGroupIcons();
}

void KxMapCanvas::ReloadAnnotations(const std::set<eKxMapLayer>& layers) {
  m_viewingAlgorithm->ReloadAnnotations(layers);
}

void KxMapCanvas::EnableRasterType(IKxMapEngine::eRasterEnable type) {
  KX_LOG(s_canvasTopic, LogLevel_Info) << "EnableRasterType() " << KxEnumToString::toString(type) << "\n";
  for (int mode = IKxMapEngine::eRasterEnable_Aerial; mode < IKxMapEngine::eRasterEnable_None; ++mode) {
    SetRasterConfig(*m_conf, static_cast<IKxMapEngine::eRasterEnable>(mode), false);
  }
  SetRasterConfig(*m_conf, type, true);
  RasterEnableStateChanged(type);
}

IKxMapEngine::eRasterEnable KxMapCanvas::GetRasterState() const { return m_tileCache->RasterSelection().Current(); }

void KxMapCanvas::RasterEnableStateChanged(IKxMapEngine::eRasterEnable type) {
  // The views of the configuration share the mode with its tiles: one reload
  // serves them all.
  if (std::optional<eTileDataType> data = m_tileCache->RasterSelection().Choose(type)) {
    ReloadTileData(*data);
  }
}

void KxMapCanvas::ResetAnnotationFactory() { m_styleFactory->ResetFactory(); }

void SetRasterConfig(KxMapConf& conf, IKxMapEngine::eRasterEnable type, bool value) {
  if (type == IKxMapEngine::eRasterEnable_None) return;
  conf.SetParam<bool>(KxEnumToString::toJSONLocation(type), value);
}
