/*
 * Hands the same configuration, style factory and route proxy to each tile that Make builds, so
 * the tiles of one object differ just in quad coordinate and render device.
 */
#include "support/TestTiles.h"

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"

namespace Kx {
namespace Test {

// conf has to stay declared before styles and routes, because members are initialised in
// declaration order and both are built from it.
TestTiles::TestTiles(uint32_t baseTileSize_)
    : baseTileSize(baseTileSize_),
      conf(std::make_shared<KxMapConf>(configs_default_view_json)),
      styles(std::make_shared<KxMapStyleParamsFactory>(conf)),
      routes(std::make_shared<KxMapTileRouteProxy>(conf, baseTileSize_)) {}

std::shared_ptr<KxMapTile> TestTiles::Make(const math::QuadCoord& qc,
                                           const std::weak_ptr<Graphics::RenderInterface>& renderInterface) const {
  return std::make_shared<KxMapTile>(KxMapTileId(qc, baseTileSize), renderInterface, conf, styles, routes,
                                     std::nullopt);
}

}  // namespace Test
}  // namespace Kx
