#pragma once
// The handle through which views create tiles and reach the engine's single
// tile builder: create, request again, cancel, and the two per-frame builds.
// Copies share the builder; everything but Build only queues work.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/Engine/KxTileDataTypes.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/QuadCoord.h"

struct BoundingBoxDisplayConfig;
class IKxMapProxyFactory;
class KxMapConf;
class KxMapGlyphServer;
class KxMapRenderPackage;
class KxMapStyleParamsFactory;
class KxMapTextureLoader;
class KxMapTile;
class KxMapTileBuilder;
class KxMapTileRouteProxy;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapTileFactory {
 public:
  // Creates the tile builder from the same values.
  KxMapTileFactory(std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                   const std::shared_ptr<IKxMapProxyFactory>& proxyFactory,
                   const std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>& renderPackageQueue,
                   const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                   const std::shared_ptr<KxMapTextureLoader>& textureLoader, uint32_t baseTileSize,
                   double rasterZoomBias, const BoundingBoxDisplayConfig& boundingBoxConfig);

  // A new tile whose first request is queued; empty when qc lies deeper
  // than the maximum zoom.
  std::shared_ptr<KxMapTile> Create(const Kx::math::QuadCoord& qc, const std::shared_ptr<KxMapConf>& conf,
                                    const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                    const std::shared_ptr<KxMapTileRouteProxy>& routes, ViewShowConfigMask mask,
                                    const std::optional<Kx::math::Point3<double>>& vehiclePosition) const;
  // Queues a request of the tile's missing or stale kinds.
  void Refurbish(const std::shared_ptr<KxMapTile>& tile, ViewShowConfigMask mask) const;
  // Queues a cancel of the tile's requests.
  void Cancel(const std::shared_ptr<KxMapTile>& tile) const;

  // Hands the builder's queued requests to the data sources; true.
  bool Build();
  // Serves at most one flat, one point and one billboard label rebuild.
  void BuildText();
  // Queues the rebuilds the flags ask for, and those of labels the tile
  // built without glyphs for want of atlas cells when more cells are free
  // now than then, and clears the rebuild marks of the kinds queued; nothing
  // for an empty tile.
  void RequestTextBuild(const std::shared_ptr<KxMapTile>& tile, bool flat, bool point, bool billboard);

  // Whether a request of the kind would reach a data source
  // (KxMapTileBuilder::Serves).
  bool Serves(const KxMapTile& tile, eTileDataType kind, ViewShowConfigMask mask) const;
  // Some label rebuild of a tile `needed` names waits to be served.
  bool HasLabelRebuilds(const std::function<bool(const KxMapTile&)>& needed) const;

  const std::shared_ptr<KxMapTileBuilder>& GetTileBuilder() const { return m_tileBuilder; }
  uint32_t GetBaseTileSize() const { return m_baseTileSize; }

 private:
  std::shared_ptr<KxMapTileBuilder> m_tileBuilder;
  uint32_t m_baseTileSize;
};
