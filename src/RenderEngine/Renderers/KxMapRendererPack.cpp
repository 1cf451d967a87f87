/*
 * Builds the whole set of renderers in one initialiser list and wires each to what it draws with:
 * shaders out of the shader pack, configuration handles, shared textures, the glyph server or the
 * render interface. Nothing is created later, so whatever a renderer needs at construction must
 * exist before the pack does. Renderers built without arguments hold nothing from here and depend
 * on what their pass hands them at draw time.
 */
#include "RenderEngine/Renderers/KxMapRendererPack.h"

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"
#include "RenderEngine/Renderers/KxMapAnnotation2DRenderer.h"
#include "RenderEngine/Renderers/KxMapAnnotation3DRenderer.h"
#include "RenderEngine/Renderers/KxMapAnnotationModelRenderer.h"
#include "RenderEngine/Renderers/KxMapAnnotationScreenRenderer.h"
#include "RenderEngine/Renderers/KxMapArrowRenderer.h"
#include "RenderEngine/Renderers/KxMapBillboardIconRenderer.h"
#include "RenderEngine/Renderers/KxMapBillboardLabelRenderer.h"
#include "RenderEngine/Renderers/KxMapBoundingBoxRenderer.h"
#include "RenderEngine/Renderers/KxMapBreadcrumbRenderer.h"
#include "RenderEngine/Renderers/KxMapDebugGridRenderer.h"
#include "RenderEngine/Renderers/KxMapEdgeRenderer.h"
#include "RenderEngine/Renderers/KxMapFlatLabelRenderer.h"
#include "RenderEngine/Renderers/KxMapGroupIconRenderer.h"
#include "RenderEngine/Renderers/KxMapModelRenderer.h"
#include "RenderEngine/Renderers/KxMapOverlayRenderer.h"
#include "RenderEngine/Renderers/KxMapPolygonRenderer.h"
#include "RenderEngine/Renderers/KxMapRasterTileRenderer.h"
#include "RenderEngine/Renderers/KxMapRouteRenderer.h"
#include "RenderEngine/Renderers/KxMapScaleRenderer.h"
#include "RenderEngine/Renderers/KxMapScreenTextRenderer.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapSingleTileRenderer.h"
#include "RenderEngine/Renderers/KxMapSkyDomeRenderer.h"
#include "RenderEngine/Renderers/KxMapStatisticsRenderer.h"
#include "RenderEngine/Renderers/KxMapTerrainRenderer.h"
#include "RenderEngine/Renderers/KxMapVehicleRenderer.h"

// The shader pack is dereferenced for its m_plain members while the list runs, so it must be set
// and its shaders already in place. Most renderers are built from the parameters, which makes
// their order free. The edge renderer is the exception: it takes the m_singleTileRenderer member,
// which must be declared earlier in the class, since C++ initialises members in declaration order
// whatever order this list uses. The two billboard renderers share the polygon offset settings but
// have separate alpha-test settings for icon or label and for text. The render interface is
// copied, so the caller's pointer stays as it was.
KxMapRendererPack::KxMapRendererPack(std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                     const std::shared_ptr<KxMapConf>& conf,
                                     const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                     const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                                     const std::shared_ptr<KxMapTexture>& defaultTexture,
                                     const std::shared_ptr<KxMapTexture>& moonTexture,
                                     const KxMapConfHandle<bool>& cullFace)
    : m_renderInterface(renderInterface),
      m_shaderPack(shaderPack),
      m_annotation2DRenderer(std::make_shared<KxMapAnnotation2DRenderer>()),
      m_annotation3DRenderer(std::make_shared<KxMapAnnotation3DRenderer>(
          conf->GetParam<double>("renderers.alpha_test_annotation_3d"))),
      m_annotationModelRenderer(std::make_shared<KxMapAnnotationModelRenderer>(
          conf->GetParam<double>("renderers.alpha_test_annotation_model"))),
      m_annotationScreenRenderer(std::make_shared<KxMapAnnotationScreenRenderer>()),
      m_arrowRenderer(std::make_shared<KxMapArrowRenderer>()),
      m_billboardIconRenderer(
          conf ? std::make_shared<KxMapBillboardIconRenderer>(
                     conf->GetParam<double>("renderers.alpha_test_billboard_icon"),
                     conf->GetParam<double>("renderers.alpha_test_billboard_icon_text"),
                     conf->GetParam<bool>("use_polygon_offset"), conf->GetParam<double>("polygon_offset_depth"))
               : nullptr),
      m_billboardLabelRenderer(
          conf ? std::make_shared<KxMapBillboardLabelRenderer>(
                     conf->GetParam<double>("renderers.alpha_test_billboard_label"),
                     conf->GetParam<double>("renderers.alpha_test_billboard_label_text"),
                     conf->GetParam<bool>("use_polygon_offset"), conf->GetParam<double>("polygon_offset_depth"))
               : nullptr),
      m_breadcrumbRenderer(std::make_shared<KxMapBreadcrumbRenderer>(shaderPack->m_plain.m_0203)),
      m_debugGridRenderer(
          std::make_shared<KxMapDebugGridRenderer>(renderInterface, glyphServer, shaderPack->m_plain.m_U203)),
      m_singleTileRenderer(std::make_shared<KxMapSingleTileRenderer>(renderInterface, shaderPack->m_plain.m_U003)),
      m_edgeRenderer(std::make_shared<KxMapEdgeRenderer>(m_singleTileRenderer)),
      m_flatLabelRenderer(std::make_shared<KxMapFlatLabelRenderer>(
          shaderPack->m_plain.m_U203, shaderPack->m_plain.m_4003,
          BoundingBoxDisplayConfig::Read(*conf).m_showBoundingBoxForFlatFeature)),
      m_groupIconRenderer(
          std::make_shared<KxMapGroupIconRenderer>(conf->GetParam<double>("renderers.alpha_test_group_icon"))),
      m_polygonRenderer(std::make_shared<KxMapPolygonRenderer>()),
      m_rasterTileRenderer(std::make_shared<KxMapRasterTileRenderer>()),
      m_routeRenderer(std::make_shared<KxMapRouteRenderer>(shaderPack->m_plain.m_U203, defaultTexture)),
      m_scaleRenderer(std::make_shared<KxMapScaleRenderer>(shaderPack->m_plain.m_U203)),
      m_skyDomeRenderer(std::make_shared<KxMapSkyDomeRenderer>(shaderPack->m_plain.m_4203, shaderPack->m_plain.m_4003,
                                                               shaderPack->m_plain.m_0203, moonTexture)),
      m_statisticsRenderer(std::make_shared<KxMapStatisticsRenderer>(renderInterface, shaderPack->m_plain.m_0203)),
      m_vehicleRenderer(std::make_shared<KxMapVehicleRenderer>(defaultTexture)),
      m_modelRenderer(std::make_shared<KxMapModelRenderer>()),
      // Read once: a later change of the setting has no effect.
      m_boundingBoxRenderer(std::make_shared<KxMapBoundingBoxRenderer>(
          shaderPack->m_plain.m_4003, BoundingBoxDisplayConfig::Read(*conf).m_projectedBoxColor)),
      m_screenTextRenderer(std::make_shared<KxMapScreenTextRenderer>(shaderPack->m_plain.m_U203)),
      m_terrainRenderer(std::make_shared<KxMapTerrainRenderer>(shaderPack, cullFace)),
      m_overlayRenderer(std::make_shared<KxMapOverlayRenderer>(renderInterface)) {}
