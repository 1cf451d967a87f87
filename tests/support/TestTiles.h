#pragma once
#include <cstdint>
#include <memory>

#include "RenderEngine/Engine/KxMapTile.h"
#include "foundation/Math/QuadCoord.h"

class KxMapConf;
class KxMapStyleParamsFactory;
class KxMapTileRouteProxy;

namespace Kx {
namespace Test {

// One view configuration made from the built-in view document, with its
// style factory and tile route proxy, and tiles made from them.
class TestTiles {
 public:
  explicit TestTiles(uint32_t baseTileSize = 256);

  std::shared_ptr<KxMapTile> Make(const math::QuadCoord& qc = math::QuadCoord(),
                                  const std::weak_ptr<Graphics::RenderInterface>& renderInterface = {}) const;

  uint32_t baseTileSize;
  std::shared_ptr<KxMapConf> conf;
  std::shared_ptr<KxMapStyleParamsFactory> styles;
  std::shared_ptr<KxMapTileRouteProxy> routes;
};

}  // namespace Test
}  // namespace Kx
