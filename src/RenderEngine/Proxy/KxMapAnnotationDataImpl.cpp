#include "RenderEngine/Proxy/KxMapAnnotationDataImpl.h"

#include "RenderEngine/Engine/KxMapTile.h"

KxMapAnnotationDataImpl::KxMapAnnotationDataImpl(
    std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface, const std::shared_ptr<KxMapTile>& tile,
    const std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>& renderPackages,
    const std::shared_ptr<KxMapGlyphServer>& glyphServer, const std::shared_ptr<KxMapStyleParamsFactory>& styles,
    bool billboardIconsAsBillboardLabels, bool lowDetail)
    : KxMapAnnotationData(lowDetail),
      m_tile(tile),
      m_tileId(tile->GetTileId()),
      m_renderPackages(renderPackages),
      m_glyphServer(glyphServer),
      m_styles(styles),
      m_billboardIconsAsBillboardLabels(billboardIconsAsBillboardLabels),
      m_renderInterface(renderInterface) {}

void KxMapAnnotationDataImpl::SetRequestResult(eKxMapRequestResult result) {
  SetTileStateFor(m_tile, eTileDataType_Annotation, result);
}
