// Route receivers on a real view: what they stage from a replay, and how
// their completion replaces the view's routes in its tile route proxy and
// has the view's tiles reload their route data.
#include "RenderEngine/Proxy/KxMapRouteData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Proxy/KxMapRouteAnswers.h"
#include "RenderEngine/Proxy/KxMapRouteByNameDataImpl.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"
#include "RouteTestData.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/EngineFixture.h"
#include "support/LogCapture.h"
#include "support/ReplayRouteProxy.h"
#include "support/TestTiles.h"

namespace {

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Warning;
using Kx::math::LatLonHeight;
using Kx::Test::LogCapture;
using Kx::Test::ReplayRouteProxy;
using Kx::Test::TopicLevelScope;
using Names = std::vector<std::string>;

const LatLonHeight P1(10.0, 20.0, 0.0), P2(10.001, 20.002, 5.0), P3(10.003, 20.002, 0.0), P4(10.004, 20.005, 0.0);

Kx::math::Point3<double> Global(const LatLonHeight& p) {
  return Kx::math::latLonToGlobal(p.Latitude(), p.Longitude(), p.HeightMeters());
}

std::vector<float> Indices(const KxMapRouteEdge& edge) {
  std::vector<float> indices;
  for (const KxMapRoutePoint& p : *edge.points) indices.push_back(p.index);
  return indices;
}

class KxMapRouteDataTest : public Kx::Test::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    if (HasFatalFailure()) return;
    m_engine = CreateEngine();
    ASSERT_TRUE(m_engine);
    const IKxMapEngine::View* view = m_engine->CreateView(m_engine->GetDefaultConfig(), 0, 0, 64, 64, 160, 1);
    m_canvas = m_engine->ViewIdToCanvas(view);
    ASSERT_TRUE(m_canvas);
    m_routes = m_canvas->TileRouteProxy();
  }

  std::shared_ptr<KxMapRouteData> Receiver() { return std::make_shared<KxMapRouteData>(m_canvas, m_tiles.styles); }

  void AddPoint(IKxMapRouteData& receiver, const LatLonHeight& p) {
    receiver.AddPoint(p.Latitude(), p.Longitude(), p.HeightMeters());
  }

  KxMapArrowParams Arrows() { return m_tiles.styles->GetArrowParams("route_arrows.default"); }

  ReplayRouteProxy::Route Replayed(const std::string& name, const std::vector<LatLonHeight>& points) {
    return ReplayRouteProxy::Route{name, "default", Arrows(), {{{"", points}}}};
  }

  // What the view holds once it took in the answers that came, as its
  // Update does.
  Names Stored() const {
    m_canvas->TakeRouteAnswers();
    Names names;
    for (const auto& route : m_routes->GetRoutes()) names.push_back(route->GetName());
    return names;
  }

  std::shared_ptr<KxMapEngine> m_engine;
  std::shared_ptr<KxMapCanvas> m_canvas;
  std::shared_ptr<KxMapTileRouteProxy> m_routes;
  Kx::Test::TestTiles m_tiles;
};

TEST_F(KxMapRouteDataTest, ARouteOfThreePointsIsOneEdgeBetweenItsStartAndFinish) {
  auto receiver = Receiver();
  receiver->NewRoute("r", "default", Arrows());
  for (const LatLonHeight& p : {P1, P2, P3}) AddPoint(*receiver, p);
  receiver->SetRequestResult(eKxMapRequestResult_Complete);

  ASSERT_EQ(1u, receiver->GetRoutes().size());
  const KxMapRouteData::Route& route = receiver->GetRoutes().front();
  EXPECT_EQ("r", route.m_name);
  EXPECT_EQ("route.default", route.m_style);
  ASSERT_EQ(1u, route.m_edges->size());
  const KxMapRouteEdge& edge = route.m_edges->front();
  EXPECT_EQ("route.default", edge.style);
  EXPECT_EQ((std::vector<float>{0, 1, 2}), Indices(edge));
  EXPECT_EQ(Global(P2), (*edge.points)[1]);
  EXPECT_TRUE(route.m_segments->empty());
  EXPECT_TRUE(route.m_edgeStartIndices->empty());

  // Handed to the view with its ends.
  ASSERT_EQ((Names{"r"}), Stored());
  const auto stored = m_routes->GetRoutes().front();
  EXPECT_EQ(route.m_edges, stored->GetEdges());
  EXPECT_EQ(Global(P1), stored->GetStartPoint());
  EXPECT_EQ(Global(P3), stored->GetFinishPoint());
}

TEST_F(KxMapRouteDataTest, AnEdgeContinuesThePreviousOneOnlyFromItsLastPointInItsStyle) {
  const struct {
    const char* secondStyle;
    LatLonHeight secondStart;
    size_t edges;
    const char* routeStyle;
  } cases[] = {{"a", P2, 1, "route.a"}, {"a", P4, 2, "route.a"}, {"b", P2, 2, "route.b"}, {"", P2, 1, "route.a"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.secondStyle) + (c.edges == 1 ? " joined" : " apart"));
    auto receiver = Receiver();
    receiver->NewRoute("r", "default", Arrows());
    receiver->NewEdge("a");
    AddPoint(*receiver, P1);
    AddPoint(*receiver, P2);
    receiver->NewEdge(c.secondStyle);
    AddPoint(*receiver, c.secondStart);
    AddPoint(*receiver, P3);
    receiver->SetRequestResult(eKxMapRequestResult_Complete);

    const KxMapRouteData::Route& route = receiver->GetRoutes().front();
    EXPECT_EQ(c.routeStyle, route.m_style);
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), *route.m_edgeStartIndices);
    ASSERT_EQ(c.edges, route.m_edges->size());
    if (c.edges == 1) {
      EXPECT_EQ((std::vector<float>{0, 1, 2, 3}), Indices(route.m_edges->front()));
      EXPECT_EQ(Global(P2), (*route.m_edges->front().points)[2]);
    } else {
      EXPECT_EQ((std::vector<float>{0, 1}), Indices((*route.m_edges)[0]));
      EXPECT_EQ((std::vector<float>{2, 3}), Indices((*route.m_edges)[1]));
      EXPECT_EQ("route.a", (*route.m_edges)[0].style);
      EXPECT_EQ(c.routeStyle, (*route.m_edges)[1].style);
    }
  }
}

TEST_F(KxMapRouteDataTest, ASegmentRecordsTheEdgesSoFarAndForcesANewEdge) {
  auto receiver = Receiver();
  receiver->NewRoute("r", "default", Arrows());
  receiver->NewSegment();
  receiver->NewEdge();
  AddPoint(*receiver, P1);
  AddPoint(*receiver, P2);
  KxMapArrowParams own = Arrows();
  own.SetLengthForward(77.0);
  receiver->NewSegment(own);
  receiver->NewEdge();
  AddPoint(*receiver, P2);
  AddPoint(*receiver, P3);
  receiver->NewEdge();
  AddPoint(*receiver, P3);
  receiver->SetRequestResult(eKxMapRequestResult_Complete);

  const KxMapRouteData::Route& route = receiver->GetRoutes().front();
  // The repeated P2 after the segment starts a new edge; P3 after NewEdge joins.
  ASSERT_EQ(2u, route.m_edges->size());
  EXPECT_EQ((std::vector<float>{2, 3, 4}), Indices((*route.m_edges)[1]));
  EXPECT_EQ((std::vector<uint32_t>{0, 2, 4}), *route.m_edgeStartIndices);
  ASSERT_EQ(2u, route.m_segments->size());
  const KxMapRoute::Segment& first = (*route.m_segments)[0];
  const KxMapRoute::Segment& second = (*route.m_segments)[1];
  EXPECT_EQ(0u, first.m_firstEdge);
  EXPECT_EQ(0u, first.m_firstEdgeEntry);
  EXPECT_FALSE(first.m_arrowParams);
  EXPECT_EQ(1u, second.m_firstEdge);
  EXPECT_EQ(1u, second.m_firstEdgeEntry);
  ASSERT_TRUE(second.m_arrowParams);
  EXPECT_DOUBLE_EQ(77.0, second.m_arrowParams->LengthForward());
}

TEST_F(KxMapRouteDataTest, AGivenStartStaysWhileTheFinishComesFromTheLastPoint) {
  auto receiver = Receiver();
  receiver->NewRoute("r", "default", Arrows());
  AddPoint(*receiver, P1);
  receiver->SetStart(P4.Latitude(), P4.Longitude(), P4.HeightMeters());
  AddPoint(*receiver, P2);
  receiver->SetRequestResult(eKxMapRequestResult_Complete);

  const KxMapRouteData::Route& route = receiver->GetRoutes().front();
  EXPECT_EQ(Global(P4), *route.m_start);
  EXPECT_EQ(Global(P2), *route.m_finish);
  ASSERT_EQ((Names{"r"}), Stored());
  EXPECT_EQ(Global(P4), m_routes->GetRoutes().front()->GetStartPoint());
}

TEST_F(KxMapRouteDataTest, RoutesWithoutEndsAreDroppedUnlessBothAreGiven) {
  auto receiver = Receiver();
  receiver->NewRoute("bare", "default", Arrows());
  receiver->NewRoute("given", "default", Arrows());
  receiver->SetStart(P1.Latitude(), P1.Longitude(), 0.0);
  receiver->SetFinish(P2.Latitude(), P2.Longitude(), 0.0);
  receiver->SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_EQ((Names{"given"}), Stored());
}

TEST_F(KxMapRouteDataTest, TwoRoutesOfOneNameAreBothHandedOverAndTheSecondStays) {
  ReplayRouteProxy source;
  source.Add(Replayed("r", {P1, P2}));
  source.Add(Replayed("r", {P3, P4}));
  auto receiver = Receiver();
  source.RequestRoute(receiver);
  ASSERT_EQ(2u, receiver->GetRoutes().size());
  ASSERT_EQ((Names{"r"}), Stored());
  EXPECT_EQ(receiver->GetRoutes()[1].m_edges, m_routes->GetRoutes().front()->GetEdges());
}

// A failed or not-found transfer empties the receiver's scope all the same,
// and the view still rebuilds its route trees and reloads its tiles' routes.
TEST_F(KxMapRouteDataTest, AFailedReplayRemovesTheRoutesAndStillReloadsTheTiles) {
  ReplayRouteProxy source;
  source.Add(Replayed("old", {P1, P2}));
  source.RequestRoute(Receiver());
  ASSERT_EQ((Names{"old"}), Stored());

  const auto tile = m_canvas->TileCache()
                        ->GetAndLoad(1, Kx::math::QuadCoord(P1.Longitude(), P1.Latitude(), 9u), m_tiles.styles, 0)
                        .first;
  for (eKxMapRequestResult result : {eKxMapRequestResult_Fail, eKxMapRequestResult_NotFound}) {
    SCOPED_TRACE(result);
    tile->SetTileDataState(eTileDataType_Route, KxMapTile::eState_Loaded);
    m_routes->BuildQuadTree();
    ASSERT_FALSE(m_routes->IsDirty());

    source.Clear();
    source.Add(Replayed("new", {P3, P4}));
    source.SetResult(result);
    source.RequestRoute(Receiver());

    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(m_routes->IsDirty());
    EXPECT_EQ(KxMapTile::eState_Stale, tile->GetTileDataState(eTileDataType_Route));
    auto request = std::make_shared<Kx::Test::RecordingTileRouteData>(tile->GetTileId().GetQuadCoord(), 256u);
    m_routes->RequestTile(request);
    EXPECT_TRUE(request->received.empty());
  }
}

TEST_F(KxMapRouteDataTest, AByNameReceiverReplacesOnlyRoutesOfItsName) {
  ReplayRouteProxy source;
  source.Add(Replayed("a", {P1, P2}));
  source.Add(Replayed("b", {P2, P3}));
  source.RequestRoute(Receiver());
  ASSERT_EQ((Names{"a", "b"}), Stored());
  const auto b = m_routes->GetRoutes().back();

  source.Clear();
  source.Add(Replayed("a", {P3, P4}));
  source.Add(Replayed("b", {P1, P4}));
  source.RequestRoute("a", std::make_shared<KxMapRouteByNameDataImpl>("a", m_canvas, m_tiles.styles));
  ASSERT_EQ((Names{"b", "a"}), Stored());
  EXPECT_EQ(b, m_routes->GetRoutes().front());
  EXPECT_EQ(Global(P3), m_routes->GetRoutes().back()->GetStartPoint());
}

TEST_F(KxMapRouteDataTest, CallsBeforeTheFirstRouteAreRefusedAndLogged) {
  TopicLevelScope errors("KxMapRouteData", LogLevel_Error);
  TopicLevelScope defaults("default", LogLevel_Error);
  LogCapture log;
  auto receiver = Receiver();
  receiver->NewSegment();
  receiver->NewEdge("a");
  receiver->SetStyle("a");
  AddPoint(*receiver, P1);
  receiver->SetStart(P1.Latitude(), P1.Longitude(), 0.0);
  receiver->SetFinish(P2.Latitude(), P2.Longitude(), 0.0);
  receiver->SetRequestResult(eKxMapRequestResult_Complete);

  EXPECT_TRUE(receiver->GetRoutes().empty());
  EXPECT_TRUE(Stored().empty());
  EXPECT_TRUE(log.Contains("(KxMapRouteData): called NewSegment without first calling NewRoute"));
  EXPECT_TRUE(log.Contains("(KxMapRouteData): called NewEdge without first calling NewRoute(style)"));
  EXPECT_TRUE(log.Contains("(KxMapRouteData): called SetStyle without first calling NewRoute"));
  // The default topic's line names the file and line of the statement.
  bool pointLine = false;
  for (const std::string& text : log.Texts()) {
    if (text.find("KxMapRouteData.cpp:") != std::string::npos &&
        text.find("): No route added yet to add a point to in KxMapRouteData::AddPoint().  Must call NewRoute "
                  "first!") != std::string::npos) {
      pointLine = true;
    }
  }
  EXPECT_TRUE(pointLine);
}

TEST_F(KxMapRouteDataTest, ARouteStyleTheViewLacksIsReportedOnce) {
  LogCapture log;
  auto receiver = Receiver();
  receiver->NewRoute("r", "default", Arrows());
  receiver->NewEdge("FREE_FLOW_EDGE");
  EXPECT_EQ(0u, log.Count("Warning(KxMapConf)"));
  receiver->NewRoute("s", "nosuch", Arrows());
  receiver->NewEdge("nosuch");
  receiver->SetStyle("nosuch");
  EXPECT_EQ(1u, log.Count("Warning(KxMapConf): Route style: no style \"nosuch\" in section \"route\" of the view "
                          "configuration; its styles: \"CLOSED_EDGE\", "));
  EXPECT_EQ(1u, log.Count("Warning(KxMapConf)"));
}

TEST_F(KxMapRouteDataTest, ASecondCompletionIsIgnoredWithAWarning) {
  TopicLevelScope warnings("KxMapRouteData", LogLevel_Warning);
  auto receiver = Receiver();
  receiver->NewRoute("r", "default", Arrows());
  AddPoint(*receiver, P1);
  receiver->SetRequestResult(eKxMapRequestResult_Complete);
  ASSERT_EQ((Names{"r"}), Stored());
  m_routes->ClearRoutes();
  m_routes->BuildQuadTree();

  LogCapture log;
  receiver->SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_TRUE(Stored().empty());
  EXPECT_FALSE(m_routes->IsDirty());
  EXPECT_TRUE(log.Contains(
      "Warning(KxMapRouteData): SetRequestResult(eKxMapRequestResult_Complete) on a completed route request"));
}

// Once no view of the configuration is left (its answers cleared), a
// receiver is withdrawn: one completed after builds nothing and hands in
// nothing, and one completed before has its answer dropped.
TEST_F(KxMapRouteDataTest, OnceItsViewsAreGoneAReceiversAnswerIsDropped) {
  for (const bool completedFirst : {false, true}) {
    SCOPED_TRACE(completedFirst ? "completed, then the views gone" : "the views gone, then completed");
    // A view of a configuration of its own, whose answers go.
    const auto canvas =
        m_engine->ViewIdToCanvas(m_engine->CreateView(m_engine->GetDefaultConfig(), 0, 0, 64, 64, 160, 1));
    ASSERT_TRUE(canvas);
    auto receiver = std::make_shared<KxMapRouteData>(canvas, m_tiles.styles);
    receiver->NewRoute("r", "default", Arrows());
    for (const LatLonHeight& p : {P1, P2, P3}) AddPoint(*receiver, p);
    if (completedFirst) receiver->SetRequestResult(eKxMapRequestResult_Complete);
    const std::vector<std::weak_ptr<const void>> lives = canvas->RouteAnswers()->Clear();
    EXPECT_TRUE(receiver->Withdrawn());
    if (!completedFirst) {
      ASSERT_EQ(lives.size(), 1u);
      EXPECT_FALSE(lives.front().expired());
      receiver->SetRequestResult(eKxMapRequestResult_Complete);
    }
    receiver.reset();
    canvas->TakeRouteAnswers();
    EXPECT_TRUE(canvas->GetRoutes().empty());
    for (const auto& life : lives) EXPECT_TRUE(life.expired());
  }
}

}  // namespace
