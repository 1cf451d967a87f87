#pragma once
// The owner of the engine's renderers, one of each kind, with the render
// interface (the one every new view draws with) and the shader pack; the
// landmark renderer, which keeps what its view has shown, is each view's
// own (KxMapCanvas::LandmarkRenderer). The frame renderer and its layer
// passes read the members directly. Members are created in declared order
// and never change afterwards; a renderer member left empty makes its pass
// draw nothing.
#include <memory>

#include "RenderEngine/Config/KxMapConfHandle.h"

class KxMapAnnotation2DRenderer;
class KxMapAnnotation3DRenderer;
class KxMapAnnotationModelRenderer;
class KxMapAnnotationScreenRenderer;
class KxMapArrowRenderer;
class KxMapBillboardIconRenderer;
class KxMapBillboardLabelRenderer;
class KxMapBoundingBoxRenderer;
class KxMapBreadcrumbRenderer;
class KxMapConf;
class KxMapDebugGridRenderer;
class KxMapEdgeRenderer;
class KxMapFlatLabelRenderer;
class KxMapGlyphServer;
class KxMapGroupIconRenderer;
class KxMapModelRenderer;
class KxMapOverlayRenderer;
class KxMapPolygonRenderer;
class KxMapRasterTileRenderer;
class KxMapRouteRenderer;
class KxMapScaleRenderer;
class KxMapScreenTextRenderer;
class KxMapShaderPack;
class KxMapSingleTileRenderer;
class KxMapSkyDomeRenderer;
class KxMapStatisticsRenderer;
class KxMapTerrainRenderer;
class KxMapTexture;
class KxMapVehicleRenderer;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapRendererPack {
 public:
  // The textures may still be loading; the renderers draw them once loaded.
  // Renderers given configuration handles read them at every draw; the
  // debug bounding-box settings are read once, here.
  KxMapRendererPack(std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                    const std::shared_ptr<KxMapConf>& conf, const std::shared_ptr<KxMapShaderPack>& shaderPack,
                    const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                    const std::shared_ptr<KxMapTexture>& defaultTexture,
                    const std::shared_ptr<KxMapTexture>& moonTexture, const KxMapConfHandle<bool>& cullFace);
  KxMapRendererPack(const KxMapRendererPack&) = delete;
  KxMapRendererPack& operator=(const KxMapRendererPack&) = delete;

  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::shared_ptr<KxMapShaderPack> m_shaderPack;
  std::shared_ptr<KxMapAnnotation2DRenderer> m_annotation2DRenderer;
  std::shared_ptr<KxMapAnnotation3DRenderer> m_annotation3DRenderer;
  std::shared_ptr<KxMapAnnotationModelRenderer> m_annotationModelRenderer;
  std::shared_ptr<KxMapAnnotationScreenRenderer> m_annotationScreenRenderer;
  std::shared_ptr<KxMapArrowRenderer> m_arrowRenderer;
  std::shared_ptr<KxMapBillboardIconRenderer> m_billboardIconRenderer;
  std::shared_ptr<KxMapBillboardLabelRenderer> m_billboardLabelRenderer;
  std::shared_ptr<KxMapBreadcrumbRenderer> m_breadcrumbRenderer;
  std::shared_ptr<KxMapDebugGridRenderer> m_debugGridRenderer;
  std::shared_ptr<KxMapSingleTileRenderer> m_singleTileRenderer;  // before the edge renderer, which shares it
  std::shared_ptr<KxMapEdgeRenderer> m_edgeRenderer;
  std::shared_ptr<KxMapFlatLabelRenderer> m_flatLabelRenderer;
  std::shared_ptr<KxMapGroupIconRenderer> m_groupIconRenderer;
  std::shared_ptr<KxMapPolygonRenderer> m_polygonRenderer;
  std::shared_ptr<KxMapRasterTileRenderer> m_rasterTileRenderer;
  std::shared_ptr<KxMapRouteRenderer> m_routeRenderer;
  std::shared_ptr<KxMapScaleRenderer> m_scaleRenderer;
  std::shared_ptr<KxMapSkyDomeRenderer> m_skyDomeRenderer;
  std::shared_ptr<KxMapStatisticsRenderer> m_statisticsRenderer;
  std::shared_ptr<KxMapVehicleRenderer> m_vehicleRenderer;
  std::shared_ptr<KxMapModelRenderer> m_modelRenderer;
  std::shared_ptr<KxMapBoundingBoxRenderer> m_boundingBoxRenderer;
  std::shared_ptr<KxMapScreenTextRenderer> m_screenTextRenderer;
  std::shared_ptr<KxMapTerrainRenderer> m_terrainRenderer;
  std::shared_ptr<KxMapOverlayRenderer> m_overlayRenderer;
};
