#pragma once
// The tiles of one view configuration, keyed by quad coordinate and shared by
// the views made from it. Each view's viewing algorithm asks it for the tiles
// it wants, creating and requesting missing ones, and prunes it once a frame:
// tiles no view wants and none drew go at once, as do wanted ones that
// waited too long to be drawn; tiles drawn and wanted by no view go oldest
// first while the cache is over its tile or byte budget. Dropped tiles go to the engine
// graveyard, which frees them on the rendering thread. Only the rendering
// thread uses a cache, so it has no lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory_resource>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Engine/KxMapTileFactory.h"
#include "RenderEngine/Engine/KxMapTileQuadTree.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/QuadCoord.h"

class KxMapConf;
class KxMapGraveyard;
class KxMapRasterSelection;
class KxMapStyleParamsFactory;
class KxMapTile;
class KxMapTileRouteProxy;

class KxMapTileCache {
 public:
  // Its nodes come from a pool of their own, so that the walk over every
  // tile each frame stays within few memory pages as the cache grows.
  using TileMap = std::pmr::map<Kx::math::QuadCoord, std::shared_ptr<KxMapTile>>;
  // A tile to drop: frames since it was drawn, or kDropAlways.
  using Candidate = std::pair<uint64_t, Kx::math::QuadCoord>;
  static constexpr uint64_t kDropAlways = UINT64_MAX;

  // Orders the candidates to drop first: kDropAlways, then the tiles unseen
  // longest; equal ages coarser level, then lower row, then lower column.
  struct CompareTimeSince {
    bool operator()(const Candidate& a, const Candidate& b) const;
  };

  KxMapTileCache(const KxMapTileFactory& factory, const std::shared_ptr<KxMapGraveyard>& graveyard,
                 const std::shared_ptr<KxMapConf>& conf, const std::shared_ptr<KxMapTileRouteProxy>& routes);
  ~KxMapTileCache();
  KxMapTileCache(const KxMapTileCache&) = delete;
  KxMapTileCache& operator=(const KxMapTileCache&) = delete;

  // The tile of qc, or an empty pointer.
  const std::shared_ptr<KxMapTile>& Get(const Kx::math::QuadCoord& qc) const;
  // The tile of qc and whether it was created now, with its first request
  // queued and frame as its creation frame. qc must not lie deeper than the
  // maximum zoom.
  std::pair<std::shared_ptr<KxMapTile>, bool> GetAndLoad(uint64_t frame, const Kx::math::QuadCoord& qc,
                                                         const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                                         ViewShowConfigMask mask);
  // Hands the tile of qc to the graveyard; its requests stay.
  void Remove(const Kx::math::QuadCoord& qc);
  // Cancels every tile's requests and hands all tiles to the graveyard.
  void BuryTiles();
  // How many calls of BuryTiles found tiles to bury. A view that compares
  // it with the count it saw learns that some view's call took the tiles
  // they share. Any thread.
  uint64_t Burials() const { return m_burials.load(); }
  // Whether a view wants the tile of a quad coordinate now. Rendering
  // thread only, as pruning is.
  using Wants = std::function<bool(const Kx::math::QuadCoord&)>;
  // A view of the cache, asked while `viewer` lives: a tile it wants is
  // kept whichever view prunes. Any thread.
  void AddViewer(const std::shared_ptr<const void>& viewer, Wants wants);
  // Drops tiles by the rules above; at most maxDeletions drawn tiles a call,
  // and nothing at all when it is 0 (unwanted never-drawn tiles still have
  // their requests cancelled). root is the pruning view's quad tree; timeout
  // and the minimum are in frames.
  void PruneTiles(uint32_t maxTiles, uint64_t maxBytes, uint64_t frame, uint64_t minFramesSinceRendered,
                  uint64_t timeout, const KxMapTileQuadTree& root, uint32_t maxDeletions);
  void UpdateTimer(float dt, uint64_t frame);
  // Where the vehicle is, as a view reports it each frame: its position
  // while the view follows the vehicle, else none. Tiles created from now
  // on get the position of a view that follows (VehiclePosition), whichever
  // view asks for them, so that views sharing tiles agree.
  void UpdateVehiclePos(const std::shared_ptr<const void>& viewer,
                        const std::optional<Kx::math::Point3<double>>& position);
  // The position the latest reports give while a view still living follows
  // the vehicle; none when no view does.
  std::optional<Kx::math::Point3<double>> VehiclePosition() const;

  uint32_t TilesTotal() const { return static_cast<uint32_t>(m_tiles.size()); }
  // The GPU bytes of all tiles; saturates rather than wrapping.
  uint32_t BytesTotal() const;
  const TileMap& Tiles() const { return m_tiles; }
  KxMapTileFactory& TileFactory() { return m_factory; }
  std::shared_ptr<KxMapTileRouteProxy> TileRouteProxy() const { return m_routes; }
  // Whether the configuration's documents changed since the tiles were last
  // built in them (KxMapConf::DocumentRevision): true once per change, for
  // the first view that asks.
  bool TakeDocumentRevision(uint64_t revision);
  // The raster imagery of every view of the configuration.
  KxMapRasterSelection& RasterSelection() const { return *m_rasterSelection; }

 private:
  // Whether some view of the cache wants the tile. Under m_viewersLock.
  bool WantedByAViewer(const Kx::math::QuadCoord& qc) const;

  // A view is made on a host's thread while the rendering thread prunes.
  std::mutex m_viewersLock;
  std::vector<std::pair<std::weak_ptr<const void>, Wants>> m_viewers;
  // The views' latest vehicle reports, in the order the views first made one.
  std::vector<std::pair<std::weak_ptr<const void>, std::optional<Kx::math::Point3<double>>>> m_vehicleReports;
  std::pmr::unsynchronized_pool_resource m_tilePool;
  TileMap m_tiles{&m_tilePool};
  KxMapTileFactory m_factory;
  std::shared_ptr<KxMapGraveyard> m_graveyard;
  std::shared_ptr<KxMapConf> m_conf;
  std::shared_ptr<KxMapTileRouteProxy> m_routes;
  const std::unique_ptr<KxMapRasterSelection> m_rasterSelection;
  uint64_t m_documentRevision;
  std::atomic<uint64_t> m_burials{0};
};
