#pragma once
// The prefetcher's tee in a route request: passes every call on to the
// request it wraps, unchanged, and keeps each route's points and where its
// edges begin: the points of a route the store shares
// (KxSharedRouteReceiver) as the store keeps them, those of other sources
// as it collects them. On completion it hands the routes it kept to the
// prefetcher before passing the completion on.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GenericProxy/Routes/KxSharedRouteReceiver.h"
#include "RenderEngine/Proxy/IKxMapRouteData.h"
#include "foundation/Math/LatLonHeight.h"

class KxPrefetch;

class KxPrefetchRouteData : public IKxMapRouteData, public KxSharedRouteReceiver {
 public:
  // One route as the prefetcher keeps it.
  struct Data {
    // The points over all segments and edges, heights 0, without
    // consecutive duplicates.
    std::shared_ptr<std::deque<Kx::math::LatLonHeight>> points;
    // Per segment, per edge: the index in `points` of the edge's first point,
    // which is the previous edge's last point when the edge repeats it.
    std::shared_ptr<std::vector<std::vector<uint32_t>>> segments;
  };
  using Routes = std::map<std::string, Data>;

  KxPrefetchRouteData(const std::shared_ptr<IKxMapRouteData>& request, const std::shared_ptr<KxPrefetch>& prefetch);

  void ShareRoute(const KxGenericRouteProxy::SharedRoute& route) override;
  void SetRequestResult(eKxMapRequestResult result) override;
  // A second route of a name already kept is passed on but not kept.
  void NewRoute(const std::string& name, const std::string& style, const KxMapArrowParams& arrowParams) override;
  void NewSegment() override;
  void NewSegment(const KxMapArrowParams& arrowParams) override;
  void NewEdge() override;
  void NewEdge(const std::string& style) override;
  void AddPoint(double latitude, double longitude, double height) override;
  void SetStyle(const std::string& style) override;
  void SetStart(double latitude, double longitude, double height) override;
  void SetFinish(double latitude, double longitude, double height) override;
  // With the request it wraps.
  bool Withdrawn() const override { return m_request->Withdrawn(); }

 private:
  void RecordSegment();
  void RecordEdge();

  std::shared_ptr<Routes> m_routes;
  std::shared_ptr<std::vector<std::vector<uint32_t>>> m_segments;  // of the open route
  std::shared_ptr<std::deque<Kx::math::LatLonHeight>> m_points;    // of the open route
  std::shared_ptr<IKxMapRouteData> m_request;
  std::shared_ptr<KxPrefetch> m_prefetch;
  KxGenericRouteProxy::SharedRoute m_shared;  // for the next NewRoute
  bool m_openShared = false;  // the open route's lists are the store's
  // The last edge recorded has no point yet: its first point, should it
  // repeat the one before, is that kept point.
  bool m_edgeAwaitsPoint = false;
};
