/*
 * Feeds a list of points into the route store, opening a new segment and edge at each manoeuvre,
 * and then marks the request complete.
 */
#include "support/HostRoute.h"

#include <algorithm>

#include "GenericProxy/Routes/KxGenericRouteProxy.h"
#include "support/RecordingRouteData.h"

namespace Kx {
namespace Test {

void CommitRoute(KxGenericRouteProxy& store, const std::string& name,
                 const std::vector<std::array<double, 2>>& points, size_t turn) {
  CommitRoute(store, name, points, std::vector<size_t>{turn});
}

void CommitRoute(KxGenericRouteProxy& store, const std::string& name,
                 const std::vector<std::array<double, 2>>& points, const std::vector<size_t>& turns) {
  store.NewRoute(name, "default", DefaultArrowParams());
  store.NewSegment();
  store.NewEdge();
  for (size_t i = 0; i < points.size(); ++i) {
    store.AddPoint(points[i][0], points[i][1], 0);
    // Turns are indices into points; one beyond the end matches nothing. With four points and a
    // turn at 1, the edges hold points 0, 1 and 1, 2, 3.
    if (std::find(turns.begin(), turns.end(), i) == turns.end()) continue;
    store.NewSegment();
    store.NewEdge();
    store.AddPoint(points[i][0], points[i][1], 0);
  }
  store.SetRequestResult(eKxMapRequestResult_Complete);
}

}  // namespace Test
}  // namespace Kx
