#include "RenderEngine/Builders/KxMapBasePolygonBuilder.h"

#include "foundation/Log.h"

KX_LOG_INIT();
// The area builders' base topic; hosts may set its level, nothing is logged
// under it.
static Kx::Foundation::Topic s_topic("KxMapBasePolygonBuilder");

KxMapBasePolygonBuilder::KxMapBasePolygonBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                                 const std::shared_ptr<KxMapTile>& tile)
    : m_tile(tile), m_renderInterface(renderInterface) {}

void KxMapBasePolygonBuilder::ProcessPolygons(const std::shared_ptr<Polygons>& polygons,
                                              const std::shared_ptr<KxMapStyleParamsFactory>& styles) {
  BuildPolygons(polygons, styles);
}
