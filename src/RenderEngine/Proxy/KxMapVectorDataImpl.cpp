#include "RenderEngine/Proxy/KxMapVectorDataImpl.h"

#include "RenderEngine/Engine/KxMapTile.h"

KxMapVectorDataImpl::KxMapVectorDataImpl(
    std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface, const std::shared_ptr<KxMapTile>& tile,
    const std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>& renderPackages,
    const std::shared_ptr<KxMapGlyphServer>& glyphServer, const std::shared_ptr<KxMapStyleParamsFactory>& styles,
    const BoundingBoxDisplayConfig& boundingBoxConfig, bool showRegions, bool showRoads, bool showText,
    bool lowDetail)
    : KxMapVectorData(showRegions, showRoads, showText, lowDetail, tile->GetZoomLevel()),
      m_tile(tile),
      m_tileId(tile->GetTileId()),
      m_renderPackages(renderPackages),
      m_glyphServer(glyphServer),
      m_styles(styles),
      m_boundingBoxConfig(boundingBoxConfig),
      m_renderInterface(renderInterface) {}

void KxMapVectorDataImpl::SetRequestResult(eKxMapRequestResult result) {
  SetTileStateFor(m_tile, eTileDataType_Vector, result);
}
