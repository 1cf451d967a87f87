#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Engine/KxMapTile.h"

KxMapRouteEdgeBuilder::KxMapRouteEdgeBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                             const std::shared_ptr<KxMapTile>& tile,
                                             const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                             const std::string& routeName, const KxMapRouteEdgesPtr& edges,
                                             double maxSegmentAngle)
    : KxMapBaseEdgeBuilder(renderInterface, tile, eRoute, styles, false),
      m_routeName(routeName),
      m_edges(edges),
      m_maxSegmentAngle(maxSegmentAngle),
      m_routeSegments(std::make_shared<Segments>()),
      m_geometryPtr(std::make_shared<std::vector<VertexType> >()),
      m_routeIndices(std::make_shared<std::vector<float> >()) {}

bool KxMapRouteEdgeBuilder::Deliver() {
  const std::shared_ptr<KxMapTile> tile = Tile().lock();
  const std::shared_ptr<Kx::Graphics::RenderInterface> device = RenderInterface().lock();
  if (!tile || !device) return true;
  tile->SetOffsetRouteRenderData(KxMapCRC(m_routeName), std::make_shared<KxMapRenderData<KxMapRouteEdgeBuilder> >(
                                                            device, m_routeSegments, m_geometryPtr));
  return true;
}

uint32_t KxMapRouteEdgeBuilder::Count() { return static_cast<uint32_t>(m_geometryPtr->size()); }
