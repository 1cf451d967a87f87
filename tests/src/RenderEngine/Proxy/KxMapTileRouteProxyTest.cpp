// The tile route proxy: its store and route order, its answers to tile
// requests (also through the real tile builder and the render-package
// queue), and route picking through a real camera.
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapPickableRoute.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileBuilder.h"
#include "RouteTestData.h"
#include "support/CameraFixture.h"
#include "support/FakeTileProxies.h"
#include "support/LogCapture.h"
#include "support/TestTiles.h"

namespace {

using Kx::math::LatLonHeight;
using Kx::math::QuadCoord;
using Kx::Test::MakeRoute;
using Kx::Test::RecordingTileRouteData;

// The proxy under test is the one m_tiles owns, so a setting changed in m_tiles.conf or a tile
// built through m_tiles concerns the same routes.
class KxMapTileRouteProxyTest : public ::testing::Test {
 protected:
  std::shared_ptr<KxMapRoute> Route(const std::string& name, const std::vector<LatLonHeight>& points = {}) {
    return MakeRoute(m_tiles.styles, name, points);
  }

  // Returns the names in route order and checks on the way that each entry's key is the CRC of its
  // route's name.
  std::vector<std::string> Order() const {
    std::vector<std::string> names;
    for (const auto& entry : m_routes->GetRouteOrder()) {
      EXPECT_EQ(KxMapCRC(entry.second->GetName()), entry.first);
      names.push_back(entry.second->GetName());
    }
    return names;
  }

  // The proxy answers before RequestTile returns, so callers read results and received edges at
  // once, with no waiting.
  std::shared_ptr<RecordingTileRouteData> Request(const QuadCoord& qc) {
    auto request = std::make_shared<RecordingTileRouteData>(qc, m_tiles.baseTileSize);
    m_routes->RequestTile(request);
    return request;
  }

  Kx::Test::TestTiles m_tiles;
  // Must stay below m_tiles, from which it is initialised: members are constructed in the order of
  // their declaration.
  std::shared_ptr<KxMapTileRouteProxy> m_routes = m_tiles.routes;
};

using Names = std::vector<std::string>;

TEST_F(KxMapTileRouteProxyTest, TheOrderListsTheNewestFirstUntilReordered) {
  for (const char* name : {"A", "B", "C"}) m_routes->AddRoute(Route(name));
  EXPECT_EQ((Names{"C", "B", "A"}), Order());

  // The names given move to the front in the order given, and the rest follow: C, B, A becomes B,
  // A, C.
  m_routes->ReorderRoutes({"B", "A"});
  EXPECT_EQ((Names{"B", "A", "C"}), Order());
  // Names that are not stored are passed over and leave the order untouched.
  m_routes->ReorderRoutes({"X", "Y"});
  EXPECT_EQ((Names{"B", "A", "C"}), Order());

  // Adding a stored name replaces that route, and the new one heads the order.
  auto replacement = Route("A");
  m_routes->AddRoute(replacement);
  EXPECT_EQ((Names{"A", "B", "C"}), Order());
  // The store keeps an order of its own. Replacing A moves it to the back of the store while it
  // heads the route order, and the count stays at three.
  ASSERT_EQ(3u, m_routes->GetRoutes().size());
  EXPECT_EQ(replacement, m_routes->GetRoutes().back());
}

TEST_F(KxMapTileRouteProxyTest, ClearingMarksTheTreesStaleEvenWhenNothingMatches) {
  m_routes->AddRoute(Route("A"));
  m_routes->AddRoute(Route("B"));
  m_routes->BuildQuadTree();
  EXPECT_FALSE(m_routes->IsDirty());

  m_routes->ClearRoutes("X");
  EXPECT_TRUE(m_routes->IsDirty());
  EXPECT_EQ((Names{"B", "A"}), Order());
  // Building again resets the dirty flag, so that the next check shows the effect of the next call
  // alone.
  m_routes->BuildQuadTree();

  m_routes->ClearRoutes("A");
  EXPECT_TRUE(m_routes->IsDirty());
  EXPECT_EQ((Names{"B"}), Order());

  // Reordering leaves the trees as they are.
  m_routes->BuildQuadTree();
  m_routes->ReorderRoutes({"B"});
  EXPECT_FALSE(m_routes->IsDirty());
  // Completion marks the trees stale by itself, even though no route has changed since they were
  // built.
  m_routes->CompleteRoute();
  EXPECT_TRUE(m_routes->IsDirty());
}

TEST_F(KxMapTileRouteProxyTest, TileRequestsGetTheEdgesOfTheRoutesReachingThem) {
  // An empty request is ignored.
  m_routes->RequestTile(nullptr);

  const LatLonHeight p(1.0, 2.0, 0.0), q(1.0, 2.5, 0.0);
  m_routes->AddRoute(Route("b", {p, q}));
  m_routes->AddRoute(Route("a", {p, q}));
  m_routes->CompleteRoute();

  // Longitude 2.1 lies between the ends at 2.0 and 2.5, so the tile is picked by a spot on the
  // line and not by one of its vertices.
  const QuadCoord tile(p.Longitude() + 0.1, p.Latitude(), 8u);
  auto inside = Request(tile);
  EXPECT_EQ((std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}), inside->results);
  ASSERT_EQ((Names{"a", "b"}), inside->Names());
  const KxMapRouteEdgesPtr& edges = inside->received.front().second;
  ASSERT_EQ(1u, edges->size());
  // Relative to the tile's corner.
  for (const KxMapRoutePoint& point : *edges->front().points) {
    EXPECT_GE(point[0], 0.0);
    EXPECT_LE(point[0], KxMapTileId(tile, m_tiles.baseTileSize).TileSize());
  }

  // A tile that no route reaches is still answered, with one result and no edges.
  auto outside = Request(QuadCoord(-60.0, -30.0, 8u));
  EXPECT_EQ(1u, outside->results.size());
  EXPECT_TRUE(outside->received.empty());

  // The level-0 tile gets each route whole.
  auto root = Request(QuadCoord());
  ASSERT_EQ(2u, root->received.size());
  // Two points went in and two come out: nothing was cut or added at this level.
  EXPECT_EQ(2u, root->received.front().second->front().points->size());

  // No CompleteRoute call follows. Clearing marks the trees stale itself, and the next request
  // already finds them empty, at the root as well as at level 8.
  m_routes->ClearRoutes();
  for (const QuadCoord& qc : {tile, QuadCoord()}) {
    auto cleared = Request(qc);
    EXPECT_EQ(1u, cleared->results.size());
    EXPECT_TRUE(cleared->received.empty());
  }
}

// The engine's road: the tile builder asks the tile's proxy, whose answer
// queues one route-edge package per route and marks the route data loaded.
TEST_F(KxMapTileRouteProxyTest, TheTileBuilderLoadsRouteDataThroughTheProxy) {
  const LatLonHeight p(1.0, 2.0, 0.0), q(1.0, 2.5, 0.0);
  m_routes->AddRoute(Route("b", {p, q}));
  m_routes->AddRoute(Route("a", {p, q}));
  m_routes->CompleteRoute();

  Kx::Test::FakeTileProxies proxies;
  auto packages = std::make_shared<KxMapTileBuilder::RenderPackageQueue>();
  // No device is needed, since the packages are only popped and inspected here.
  std::weak_ptr<Kx::Graphics::RenderInterface> noDevice;
  KxMapTileBuilder builder(noDevice, proxies.factory, packages, nullptr, nullptr, BoundingBoxDisplayConfig(), -1.0);
  auto crossed = m_tiles.Make(QuadCoord(p.Longitude() + 0.1, p.Latitude(), 8u));
  auto elsewhere = m_tiles.Make(QuadCoord(-60.0, -30.0, 8u));
  builder.Request(crossed, 0);
  builder.Request(elsewhere, 0);
  builder.Build();

  EXPECT_EQ(KxMapTile::eState_Loaded, crossed->GetTileDataState(eTileDataType_Route));
  EXPECT_EQ(KxMapTile::eState_Loaded, elsewhere->GetTileDataState(eTileDataType_Route));
  Names built;
  // The loop ends when pop returns nothing. Each package has to be a route builder for the crossed
  // tile, so the other tile is loaded without having queued anything.
  while (auto package = packages->pop()) {
    auto route = std::dynamic_pointer_cast<KxMapRouteEdgeBuilder>(*package);
    ASSERT_TRUE(route);
    EXPECT_EQ(crossed, route->Tile().lock());
    EXPECT_DOUBLE_EQ(45.0, route->MaxSegmentAngle());
    built.push_back(route->RouteName());
  }
  EXPECT_EQ((Names{"a", "b"}), built);
}

// A route comes with its tree prepared, and its tiles are cut from that
// tree; other routes coming and going later leave it as it is, so that its
// tiles are not cut and smoothed again.
TEST_F(KxMapTileRouteProxyTest, ARouteKeepsItsPreparedTreeWhileOtherRoutesChange) {
  // The two messages counted below are written at the information level, so the topic has to let
  // that level through.
  Kx::Test::TopicLevelScope info("KxMapRouteQuadTree", Kx::Foundation::LogLevel_Info);
  const LatLonHeight p(1.0, 2.0, 0.0), q(1.0, 2.5, 0.0);
  auto a = Route("a", {p, q});
  const KxMapRouteQuadTree prepared = m_routes->Prepare(*a, m_routes->CurrentSmoothing());
  m_routes->AddRoute(a, prepared);
  const QuadCoord tile(p.Longitude() + 0.1, p.Latitude(), 8u);
  EXPECT_EQ((Names{"a"}), Request(tile)->Names());
  // The node is looked up in the test's own value, yet it shows the decision made while the proxy
  // served the request. The value therefore shares its nodes with the tree the proxy cuts from.
  const auto& decided = KxMapTileRouteProxy::FindNode(prepared, tile)->GetSegmentData()->front();
  EXPECT_NE(KxMapRouteSegmentData::eSmoothState_Undecided, decided.GetSmoothState());

  m_routes->AddRoute(Route("b", {p, q}));
  m_routes->ClearRoutes("c");
  // The capture starts after the first request, which keeps the first smoothing of a out of the
  // counts.
  Kx::Test::LogCapture log;
  // Here b is the newer route and still comes second, so tiles do not receive routes in the
  // newest-first route order.
  EXPECT_EQ((Names{"a", "b"}), Request(tile)->Names());
  EXPECT_EQ(1u, log.Count("smoothing before"));  // b's
  EXPECT_EQ(1u, log.Count("already dealt with"));  // a's

  // A new smoothing tolerance makes the route a new tree.
  m_tiles.conf->SetParam<double>("view.route.smoothing_tolerance", 2.0);
  m_routes->CompleteRoute();
  Request(tile);
  // The capture keeps adding up: one line for b from before, plus one each for a and b under the
  // new tolerance, makes three.
  EXPECT_EQ(3u, log.Count("smoothing before"));
}

class KxMapTileRouteProxyHitTest : public KxMapTileRouteProxyTest {
 protected:
  // Looking straight down at latitude 0, longitude 0 on a 1080 x 1920 screen.
  KxMapCamera m_camera{Kx::Test::MakeCameraAttributes(), -90.0, -45.0, 1.0};
};

TEST_F(KxMapTileRouteProxyHitTest, WithoutRoutesNothingIsHit) {
  EXPECT_TRUE(m_routes->Hit(Kx::math::Point3<double>(0.0, 0.0, 0.0), m_camera).empty());
}

TEST_F(KxMapTileRouteProxyHitTest, EachRouteGetsTheScreenDistanceOfItsNearestVertex) {
  // Touch and swapped exchange latitude and longitude. If Hit mixed the two up, the route
  // "swapped" would come out at distance zero and the route "at" would not.
  const LatLonHeight touch(0.001, 0.003, 0.0);
  const LatLonHeight swapped(0.003, 0.001, 0.0);
  const LatLonHeight aside(0.0012, 0.0034, 0.0);
  m_routes->AddRoute(Route("swapped", {swapped, LatLonHeight(0.004, 0.0, 0.0)}));
  // The nearest vertex is the middle one, so looking at the first or last point alone would give a
  // wrong distance.
  m_routes->AddRoute(Route("near", {LatLonHeight(0.002, -0.003, 0.0), aside, swapped}));
  m_routes->AddRoute(Route("at", {touch}));
  m_routes->AddRoute(Route("off screen", {LatLonHeight(10.0, 10.0, 0.0), LatLonHeight(10.0, 11.0, 0.0)}));
  m_routes->AddRoute(Route("empty"));

  // The touch is latitude, longitude, height.
  const auto results = m_routes->Hit(Kx::math::Point3<double>(touch.Latitude(), touch.Longitude(), 0.0), m_camera);
  // Each stored route yields a result, even one that is off screen or has no points. Hit measures,
  // and leaves it to the caller to decide what is close enough.
  ASSERT_EQ(5u, results.size());
  Names names;
  for (const auto& result : results) {
    auto pickable = std::dynamic_pointer_cast<const KxMapPickableRoute>(result.m_pickable);
    ASSERT_TRUE(pickable);
    names.push_back(pickable->RouteName());
    EXPECT_EQ(FLT_MAX, result.m_eyeDistance);
    EXPECT_EQ(0.0f, result.m_texelX);
    EXPECT_EQ(0.0f, result.m_texelY);
    EXPECT_EQ(0.0f, result.m_fractionX);
    EXPECT_EQ(0.0f, result.m_fractionY);
    EXPECT_EQ(-1, result.m_layer);
    EXPECT_EQ(nullptr, result.m_annotation);
  }
  // Results come in store order and are not sorted by distance: "at" is nearest with a distance of
  // about zero and stays third.
  EXPECT_EQ((Names{"swapped", "near", "at", "off screen", "empty"}), names);

  // Twice the pixel distance, as the camera projects both points.
  auto pixels = [this](const LatLonHeight& a, const LatLonHeight& b) {
    const auto pa = m_camera.WorldToViewport(a);
    const auto pb = m_camera.WorldToViewport(b);
    return std::hypot((*pa)[0] - (*pb)[0], (*pa)[1] - (*pb)[1]);
  };
  EXPECT_NEAR(2.0 * pixels(touch, swapped), results[0].m_distance, 0.5);
  // Makes sure the distance is large against the tolerance of 0.5, so that the comparison above
  // means something.
  EXPECT_GT(results[0].m_distance, 100.0f);
  EXPECT_NEAR(2.0 * pixels(touch, aside), results[1].m_distance, 0.5);
  EXPECT_NEAR(0.0, results[2].m_distance, 0.5);
  // FLT_MAX is the distance of a route that cannot be hit, so any comparison with a real pixel
  // distance ranks it last.
  EXPECT_EQ(FLT_MAX, results[3].m_distance);
  // A route without points stands at the grid's origin, far off screen.
  EXPECT_EQ(FLT_MAX, results[4].m_distance);
}

TEST_F(KxMapTileRouteProxyHitTest, EqualDistancesKeepStoreOrder) {
  // The three routes share their points, so their distances are exactly equal and only the
  // handling of ties can affect the order.
  const std::vector<LatLonHeight> points = {LatLonHeight(0.001, 0.001, 0.0), LatLonHeight(0.002, 0.001, 0.0)};
  for (const char* name : {"x", "y", "z"}) m_routes->AddRoute(Route(name, points));
  const auto results = m_routes->Hit(Kx::math::Point3<double>(0.0, 0.0, 0.0), m_camera);
  ASSERT_EQ(3u, results.size());
  Names names;
  for (const auto& result : results) {
    EXPECT_EQ(results[0].m_distance, result.m_distance);
    names.push_back(std::static_pointer_cast<const KxMapPickableRoute>(result.m_pickable)->RouteName());
  }
  EXPECT_EQ((Names{"x", "y", "z"}), names);
}

}  // namespace
