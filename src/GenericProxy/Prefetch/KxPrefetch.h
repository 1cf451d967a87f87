#pragma once
// Loads the vector and traffic tiles of one quad level ahead of need, around
// a point or along a stretch of a route, into the download cache. It only
// names the tiles; the vector and traffic sources fetch them.
//
// One call keeps no more than the download cache holds. Its tiles are
// counted before the first is asked for: each kind of data a tile has
// (vector, traffic) is one entry of the cache, and once earlier answers
// have shown the entries' average size, their bytes count too; a call over
// either capacity asks for none and says so in one error line. While the
// answers come in, the call's budget (KxPrefetchBudget) stores them up to
// the cache's capacities and stops the call, with one error line saying how
// much it kept, before it would evict what it fetched itself. Each tile is
// named once a call. Once the sources are released (the engine or its
// factory going), a prefetch under way stops at its next tile and later
// calls name nothing.
//
// It is a link of the route chain: every route request passes it wrapped in
// a KxPrefetchRouteData, and the routes of the last completed request are
// the ones a prefetch by name can follow.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "GenericProxy/Prefetch/KxPrefetchBudget.h"
#include "GenericProxy/Prefetch/KxPrefetchRouteData.h"
#include "RenderEngine/Proxy/IKxMapRouteProxy.h"
#include "foundation/Math/QuadCoord.h"
#include "foundation/Math/RoutePos.h"

class IKxMapTrafficProxy;
class IKxMapVectorDataProxy;
class KxCache;
class KxMapTileId;

class KxPrefetch : public IKxMapRouteProxy, public std::enable_shared_from_this<KxPrefetch> {
 public:
  // `next` (the route store) is required; either source may be null.
  // `cache`, the download cache the sources fill, gives the capacities a
  // call keeps within; without one, a cache's default capacities.
  static std::shared_ptr<KxPrefetch> Create(const std::shared_ptr<IKxMapRouteProxy>& next,
                                            const std::shared_ptr<IKxMapVectorDataProxy>& vectorData,
                                            const std::shared_ptr<IKxMapTrafficProxy>& traffic,
                                            const std::shared_ptr<KxCache>& cache = nullptr);
  ~KxPrefetch() override;

  void RequestRoute(const std::shared_ptr<IKxMapRouteData>& request) override;
  void RequestRoute(const std::string& name, const std::shared_ptr<IKxMapRouteData>& request) override;

  // The routes a prefetch by name follows from now on. A walk under way
  // goes on along the route it took.
  void SetRoutes(const std::shared_ptr<KxPrefetchRouteData::Routes>& routes);
  // The routes a prefetch by name follows; null before the first request
  // completed.
  std::shared_ptr<const KxPrefetchRouteData::Routes> GetRoutes();
  // The names in name order, each after a space and in double quotes;
  // "<no routes>" when there is none.
  std::string QuotedRouteNames();

  // Asks both sources to fetch the tile; false, asking nothing, once they
  // are released.
  bool RequestPrefetch(const KxMapTileId& id);
  // The tiles of `level` within `radius` metres of the point (KxPrefetchArea).
  // A radius that is negative or not finite requests nothing.
  void PrefetchArea(uint32_t baseTileSize, const Kx::math::LatLonHeight& point, double radius, uint32_t level);
  // Areas of `radius` along the points from `startIndex` on, one every
  // `radius` metres (but at most four a tile), until `distance` metres
  // are covered or the route ends. The radius must be finite and positive
  // and the distance finite.
  void PrefetchRoute(uint32_t baseTileSize, const Kx::math::RoutePtr& points, double radius, uint32_t level,
                     uint32_t startIndex, double distance);
  // The same along a route of the last request, from the first point of an
  // edge. The route is taken under the lock and walked without it.
  void PrefetchRoute(uint32_t baseTileSize, const std::string& name, double radius, uint32_t level,
                     uint32_t beginSegmentIndex, uint32_t beginEdgeIndex, double distance);

  // Lets go of the sources and the cache: a prefetch under way stops at its
  // next tile, and later ones name nothing. Waits only for a tile being
  // asked for at that moment, so that no source is called once it returns.
  void ReleaseSources();
  // For tests: called on the releasing thread once a prefetch under way has
  // been told to stop, before the release waits for the tile it may be
  // asking for. Set before the release.
  void SetStopHook(std::function<void()> hook) { m_stopHook = std::move(hook); }

 private:
  KxPrefetch(const std::shared_ptr<IKxMapRouteProxy>& next, const std::shared_ptr<IKxMapVectorDataProxy>& vectorData,
             const std::shared_ptr<IKxMapTrafficProxy>& traffic, const std::shared_ptr<KxCache>& cache);
  std::string QuotedRouteNamesLocked() const;
  // Where a walk along the named route starts; none, with the refusal
  // logged, when it cannot.
  std::optional<Kx::math::RoutePos> RouteStart(const std::string& name, uint32_t beginSegmentIndex,
                                               uint32_t beginEdgeIndex);
  // True, with a line for `call`, once the sources are released.
  bool Released(const std::string& call) const;
  // What one call may keep: the cache's capacities, and the kinds of data
  // each tile stores (the sources that prefetch).
  struct Limits {
    KxPrefetchBudget::Capacity capacity;
    uint32_t kinds = 1;
    uint64_t Tiles() const { return capacity.entries / kinds; }
  };
  Limits CurrentLimits();
  // The budget of a call of `tiles` tiles of `level`; none, with the
  // refusal logged, when they cannot fit.
  std::shared_ptr<KxPrefetchBudget> Budget(const std::string& call, uint64_t tiles, uint32_t level,
                                           const Limits& limits);
  // Names the tiles of the areas along the route, once the arguments are
  // known to be sound; `call` heads its refusals.
  void Walk(uint32_t baseTileSize, const Kx::math::RoutePos& start, double radius, uint32_t level, double distance,
            const std::string& call);
  // The distinct tiles of the walk in the order first met, or none once
  // there are more than `limit` (`count` then holds how many at least) or
  // the sources are released.
  std::optional<std::vector<Kx::math::QuadCoord>> WalkTiles(const Kx::math::RoutePos& start, double radius,
                                                            uint32_t level, double distance, uint64_t limit,
                                                            uint64_t& count) const;

  std::shared_ptr<KxPrefetchRouteData::Routes> m_routes;  // null until a request completes
  const std::shared_ptr<IKxMapRouteProxy> m_next;
  std::mutex m_mutex;  // guards m_routes; never held during a walk
  // The sources, until released. A tile is asked for under the sources'
  // mutex, so that the release waits for it and no later one.
  std::shared_ptr<IKxMapVectorDataProxy> m_vectorData;
  std::shared_ptr<IKxMapTrafficProxy> m_traffic;
  std::shared_ptr<KxCache> m_cache;
  std::mutex m_sourcesMutex;
  std::atomic<bool> m_released{false};
  const std::shared_ptr<KxPrefetchBudget::Sizes> m_sizes = std::make_shared<KxPrefetchBudget::Sizes>();
  std::function<void()> m_stopHook;
};
