/*
 * Converts latitude/longitude points into a one-edge route, and supplies a tile route sink that
 * only appends what it is handed to public vectors. A test passes the sink to the code that
 * answers tile requests, then reads the vectors to check which routes arrived, in what order and
 * with which results.
 */
#pragma once
// Routes and tile route requests for the route tests, in global points.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Overlays/KxMapRoute.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "RenderEngine/Proxy/KxMapTileRouteData.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/LatLonHeight.h"

namespace Kx {
namespace Test {

// A route of one edge through the given points, indices 0, 1, ...
inline std::shared_ptr<KxMapRoute> MakeRoute(const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                             const std::string& name, const std::vector<math::LatLonHeight>& points) {
  auto edges = std::make_shared<KxMapRouteEdges>();
  edges->emplace_back("route.default");
  float index = 0.0f;
  for (const math::LatLonHeight& p : points) {
    // The post-increment gives the first point index 0, so three points get 0, 1 and 2.
    edges->back().points->emplace_back(math::latLonToGlobal(p.Latitude(), p.Longitude(), p.HeightMeters()), index++);
  }
  // front() and back() are undefined on an empty vector, so a route without points starts and
  // finishes at a default point; with one point, both ends are that point.
  const math::Point3<double> start = points.empty() ? math::Point3<double>() : edges->back().points->front();
  const math::Point3<double> finish = points.empty() ? math::Point3<double>() : edges->back().points->back();
  return std::make_shared<KxMapRoute>(nullptr, styles, name, styles->GetArrowParams("route_arrows.default"), edges,
                                      std::make_shared<std::vector<KxMapRoute::Segment>>(),
                                      std::make_shared<std::vector<uint32_t>>(), start, finish);
}

// What a tile route source did with a request.
class RecordingTileRouteData : public KxMapTileRouteData {
 public:
  RecordingTileRouteData(const math::QuadCoord& qc, uint32_t baseTileSize) : m_tileId(qc, baseTileSize) {}

  const KxMapTileId& GetTileId() const override { return m_tileId; }
  void SetEdges(const std::string& routeName, const KxMapRouteEdgesPtr& edges) override {
    // Appends without merging: a route set twice gives two entries, so repeated calls stay visible
    // to the test.
    received.emplace_back(routeName, edges);
  }
  void SetRequestResult(eKxMapRequestResult result) override { results.push_back(result); }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : received) names.push_back(entry.first);
    return names;
  }

  // No lock guards these vectors, so read them only once the writing thread has finished.
  std::vector<std::pair<std::string, KxMapRouteEdgesPtr>> received;
  std::vector<eKxMapRequestResult> results;

 private:
  KxMapTileId m_tileId;
};

}  // namespace Test
}  // namespace Kx
