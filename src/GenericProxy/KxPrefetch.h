#pragma once
// Loads the vector and traffic tiles of one quad level ahead of need, around
// a point or along a stretch of a route, into the download cache. It only
// names the tiles; the vector and traffic sources fetch them.
//
// It is a link of the route chain: every route request passes it wrapped in
// a KxPrefetchRouteData, and the routes of the last completed request are
// the ones a prefetch by name can follow.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "GenericProxy/KxPrefetchRouteData.h"
#include "RenderEngine/Proxy/IKxMapRouteProxy.h"
#include "foundation/Math/RoutePos.h"

class IKxMapTrafficProxy;
class IKxMapVectorDataProxy;
class KxMapTileId;

class KxPrefetch : public IKxMapRouteProxy, public std::enable_shared_from_this<KxPrefetch> {
 public:
  // `next` (the route store) is required; either source may be null.
  static std::shared_ptr<KxPrefetch> Create(const std::shared_ptr<IKxMapRouteProxy>& next,
                                            const std::shared_ptr<IKxMapVectorDataProxy>& vectorData,
                                            const std::shared_ptr<IKxMapTrafficProxy>& traffic);
  ~KxPrefetch() override;

  void RequestRoute(const std::shared_ptr<IKxMapRouteData>& request) override;
  void RequestRoute(const std::string& name, const std::shared_ptr<IKxMapRouteData>& request) override;

  // The routes a prefetch by name follows from now on.
  void SetRoutes(const std::shared_ptr<KxPrefetchRouteData::Routes>& routes);
  // The names in name order, each after a space and in double quotes;
  // "<no routes>" when there is none.
  std::string QuotedRouteNames();

  // Asks both sources to fetch the tile.
  void RequestPrefetch(const KxMapTileId& id);
  // The tiles of `level` within `radius` metres of the point: its own tile
  // and whole tiles further out on each side the radius reaches. A point
  // outside the grid is brought into it (longitude wrapped, latitude
  // clamped); a radius that is negative or not finite requests nothing.
  void PrefetchArea(uint32_t baseTileSize, const Kx::math::LatLonHeight& point, double radius, uint32_t level);
  // Areas of `radius` along the points from `startIndex` on, one every
  // `radius` metres, until `distance` metres are covered or the route ends.
  // The radius must be finite and positive and the distance finite.
  void PrefetchRoute(uint32_t baseTileSize, const Kx::math::RoutePtr& points, double radius, uint32_t level,
                     uint32_t startIndex, double distance);
  // The same along a route of the last request, from the first point of an edge.
  void PrefetchRoute(uint32_t baseTileSize, const std::string& name, double radius, uint32_t level,
                     uint32_t beginSegmentIndex, uint32_t beginEdgeIndex, double distance);

 private:
  KxPrefetch(const std::shared_ptr<IKxMapRouteProxy>& next, const std::shared_ptr<IKxMapVectorDataProxy>& vectorData,
             const std::shared_ptr<IKxMapTrafficProxy>& traffic);
  std::string QuotedRouteNamesLocked() const;
  // The walk itself, once the arguments are known to be sound.
  void Walk(uint32_t baseTileSize, const Kx::math::RoutePos& start, double radius, uint32_t level, double distance);

  std::shared_ptr<KxPrefetchRouteData::Routes> m_routes;  // null until a request completes
  const std::shared_ptr<IKxMapRouteProxy> m_next;
  const std::shared_ptr<IKxMapVectorDataProxy> m_vectorData;
  const std::shared_ptr<IKxMapTrafficProxy> m_traffic;
  std::mutex m_mutex;  // guards m_routes
};
