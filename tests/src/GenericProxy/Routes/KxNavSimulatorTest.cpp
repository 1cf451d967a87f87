/*
 * Drives a simulated vehicle along small routes and checks where it stands at given times. Routes
 * are written to a route store, and a request passed through the simulator brings them out of the
 * store, by way of the prefetch stage, to both the simulator and a recording request. A drive can
 * start only on a route that such a request has brought, so the tests commit first, then start and
 * update. Times are absolute milliseconds: Update moves the drive to a time, while Get reads it
 * where it stands.
 */
#include "GenericProxy/Routes/KxNavSimulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GenericProxy/Prefetch/KxPrefetch.h"
#include "GenericProxy/Routes/KxGenericRouteProxy.h"
#include "support/LogCapture.h"
#include "support/RecordingRouteData.h"

using Kx::math::LatLonHeight;
using Kx::math::RoutePos;
using Kx::Test::DefaultArrowParams;
using Kx::Test::RecordingRouteData;

namespace {

struct Point {
  double lat, lon, height;
};
using Edge = std::vector<Point>;
using Segment = std::vector<Edge>;

class KxNavSimulatorTest : public ::testing::Test {
 protected:
  // Commits the route to the store and lets a request of all routes pass
  // the chain; returns what reached the engine's request.
  std::vector<std::string> Commit(const std::string& name, const std::vector<Segment>& segments) {
    // The calls nest as the route does: a segment is opened before its edges, and an edge before
    // its points.
    m_store->NewRoute(name, "default", DefaultArrowParams());
    for (const Segment& segment : segments) {
      m_store->NewSegment();
      for (const Edge& edge : segment) {
        m_store->NewEdge();
        for (const Point& p : edge) m_store->AddPoint(p.lat, p.lon, p.height);
      }
    }
    // The store is given its result before the request is made, so the request finds a completed
    // route set.
    m_store->SetRequestResult(eKxMapRequestResult_Complete);
    auto request = std::make_shared<RecordingRouteData>();
    m_simulator->RequestRoute(request);
    return request->calls;
  }

  // Declared before the simulator because members are initialised in declaration order and the
  // chain below is built on this store.
  std::shared_ptr<KxGenericRouteProxy> m_store = std::make_shared<KxGenericRouteProxy>();
  std::shared_ptr<KxNavSimulator> m_simulator =
      KxNavSimulator::Create(KxPrefetch::Create(m_store, nullptr, nullptr));
};

// About 1.1 km north along a meridian, then 1.1 km east.
const std::vector<Segment> kNorthThenEast{{{{47.0, 8.5, 0}, {47.01, 8.5, 0}}}, {{{47.01, 8.5, 0}, {47.01, 8.515, 0}}}};

// Where the route's points lie `metres` from its start.
LatLonHeight Along(const std::vector<LatLonHeight>& points, double metres) {
  // Expected places come from walking the points with RoutePos, so the tests need no hand-computed
  // coordinates.
  auto route = std::make_shared<std::deque<LatLonHeight>>(points.begin(), points.end());
  return (RoutePos(route, 0, 0.0) + metres).getLatLon();
}

void ExpectNear(const LatLonHeight& a, const LatLonHeight& b) {
  // 1e-9 degrees of latitude is about 0.1 mm on the ground; heights are not interpolated here and
  // must match exactly.
  EXPECT_NEAR(a.Latitude(), b.Latitude(), 1e-9);
  EXPECT_NEAR(a.Longitude(), b.Longitude(), 1e-9);
  EXPECT_EQ(a.HeightMeters(), b.HeightMeters());
}

}  // namespace

TEST_F(KxNavSimulatorTest, ASecondOfDrivingAt36KmhCoversTenMetres) {
  Commit("r", kNorthThenEast);
  m_simulator->SetSpeed(36);
  // The speed is set in km/h and read back in m/s: 36 / 3.6 = 10.
  EXPECT_DOUBLE_EQ(m_simulator->GetSpeed(), 10.0);
  ASSERT_TRUE(m_simulator->Start("r", 5000));
  // One second after the start time of 5000, so 10 m are covered; the start time itself counts for
  // nothing.
  const auto data = m_simulator->Update(6000);
  ASSERT_TRUE(data);
  ExpectNear(data->position, Along({LatLonHeight(47.0, 8.5, 0), LatLonHeight(47.01, 8.5, 0)}, 10.0));
  EXPECT_NEAR(data->heading, 0.0, 1e-6);
}

TEST_F(KxNavSimulatorTest, AheadAndBehindPointsNeedMoreThanFourMetres) {
  Commit("r", kNorthThenEast);
  m_simulator->SetSpeed(36);
  ASSERT_TRUE(m_simulator->Start("r", 0));
  m_simulator->SetAhead(2);
  m_simulator->SetBehind(2);
  auto data = m_simulator->Update(1000);
  ASSERT_TRUE(data);
  // The two distances count together: 2 + 2 = 4 is not enough, while 3 + 2 = 5 below sets both
  // points.
  EXPECT_FALSE(data->aheadBehindSet);
  EXPECT_EQ(data->ahead, LatLonHeight());
  EXPECT_EQ(data->behind, LatLonHeight());

  m_simulator->SetAhead(3);
  // Get applies the new distance without moving the drive: it still stands at 10 m, so the points
  // lie at 10 + 3 = 13 and 10 - 2 = 8.
  data = m_simulator->Get();
  EXPECT_TRUE(data->aheadBehindSet);
  const std::vector<LatLonHeight> leg{LatLonHeight(47.0, 8.5, 0), LatLonHeight(47.01, 8.5, 0)};
  ExpectNear(data->ahead, Along(leg, 13.0));
  ExpectNear(data->behind, Along(leg, 8.0));
}

TEST_F(KxNavSimulatorTest, IndicesFollowTheHostsNumberingAcrossRepeatedJoins) {
  // Edges and segments repeat their joining points; each position keeps one.
  const Point p0{47.0, 8.5, 0}, p1{47.001, 8.5, 0}, p2{47.002, 8.5, 0}, p3{47.003, 8.5, 0}, p4{47.004, 8.5, 0};
  // Seven points are committed but only five places differ, since p2 and p3 each end one edge and
  // begin the next. The points lie at about 0, 111, 222, 333 and 444 m, so 300 s at 1 m/s falls
  // between p2 and p3.
  Commit("r", {{{p0, p1, p2}, {p2, p3}}, {{p3, p4}}});
  m_simulator->SetSpeed(3.6);  // 1 m/s
  ASSERT_TRUE(m_simulator->Start("r", 0));
  struct Case {
    uint64_t time;  // ms: 1 m a second, points about 111 m apart
    uint32_t segment, edge, point;
  } cases[] = {
      {50000, 0, 0, 1},   // towards p1, point 1 of edge 0
      {200000, 0, 0, 2},  // towards p2
      {300000, 0, 1, 1},  // towards p3: point 1 of edge 1 (its point 0 repeats p2)
      {400000, 1, 0, 1},  // towards p4: segment 1, edge 0, point 1
  };
  for (const Case& c : cases) {
    const auto data = m_simulator->Update(c.time);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->segmentIndex, c.segment) << c.time;
    EXPECT_EQ(data->edgeIndex, c.edge) << c.time;
    EXPECT_EQ(data->pointIndex, c.point) << c.time;
  }
}

TEST_F(KxNavSimulatorTest, HeightsReachTheEngineButNotTheDrive) {
  const std::vector<std::string> calls = Commit("r", {{{{47.0, 8.5, 120.5}, {47.01, 8.5, 130.0}}}});
  // The first point is the fourth call, after those for the route, the segment and the edge.
  EXPECT_EQ(calls[3], "AddPoint 47 8.5 120.5");
  // Start without a name takes just the time and needs exactly one known route.
  ASSERT_TRUE(m_simulator->Start(0));
  EXPECT_EQ(m_simulator->Get().position, LatLonHeight(47.0, 8.5, 0));
  EXPECT_EQ(*m_simulator->GetDestination(), LatLonHeight(47.01, 8.5, 0));
}

TEST_F(KxNavSimulatorTest, APauseHoldsThePositionAndResumeGoesOnFromItsTime) {
  Commit("r", kNorthThenEast);
  m_simulator->SetSpeed(36);
  ASSERT_TRUE(m_simulator->Start("r", 0));
  const LatLonHeight at = m_simulator->Update(1000)->position;
  m_simulator->Pause();
  EXPECT_EQ(m_simulator->GetState(), KxNavSimulator::ePaused);
  EXPECT_EQ(m_simulator->Update(5000)->position, at);
  EXPECT_EQ(m_simulator->Update(9000)->position, at);
  m_simulator->Resume(20000);
  const std::vector<LatLonHeight> leg{LatLonHeight(47.0, 8.5, 0), LatLonHeight(47.01, 8.5, 0)};
  // 10 m were driven before the pause and 10 m in the second after resuming; the 19 s in between
  // add nothing.
  ExpectNear(m_simulator->Update(21000)->position, Along(leg, 20.0));
}

TEST_F(KxNavSimulatorTest, AtTheEndTheDriveStopsOnTheLastPoint) {
  Commit("r", kNorthThenEast);
  m_simulator->SetSpeed(3600);  // 1 km/s
  ASSERT_TRUE(m_simulator->Start("r", 0));
  // At 1000 m/s ten seconds make 10 km, far beyond the route's 2.2 km. The second time shows that
  // later updates still give the last point.
  for (uint64_t time : {10000u, 20000u}) {
    const auto data = m_simulator->Update(time);
    ASSERT_TRUE(data);
    EXPECT_EQ(m_simulator->GetState(), KxNavSimulator::ePastEnd);
    EXPECT_EQ(data->position, LatLonHeight(47.01, 8.515, 0));
    EXPECT_NEAR(data->heading, 90.0, 1e-6);
    EXPECT_EQ(data->segmentIndex + data->edgeIndex + data->pointIndex, 0u);
  }
  EXPECT_FALSE(m_simulator->GetDestination());
}

TEST_F(KxNavSimulatorTest, AFailedStartStopsTheDrive) {
  Commit("a", kNorthThenEast);
  Commit("b", kNorthThenEast);
  ASSERT_TRUE(m_simulator->Start("a", 0));
  // The failed call also ends the drive already running on "a", which is why the state is idle and
  // Update gives nothing.
  EXPECT_FALSE(m_simulator->Start(0));  // two routes: none is the only one
  EXPECT_EQ(m_simulator->GetState(), KxNavSimulator::eIdle);
  EXPECT_FALSE(m_simulator->Update(1000));
  ASSERT_TRUE(m_simulator->Start("b", 0));
  EXPECT_FALSE(m_simulator->Start("c", 0));
  EXPECT_FALSE(m_simulator->Update(1000));
  EXPECT_FALSE(m_simulator->GetDestination());
}

TEST_F(KxNavSimulatorTest, PauseAndResumeWithoutADriveLeaveItIdle) {
  m_simulator->Pause();
  EXPECT_FALSE(m_simulator->Update(1000));
  m_simulator->Resume(2000);
  EXPECT_EQ(m_simulator->GetState(), KxNavSimulator::eIdle);
  EXPECT_FALSE(m_simulator->Update(3000));
  // Without a drive Update returns nothing, but Get still returns a Data with default values.
  const KxNavSimulator::Data data = m_simulator->Get();
  EXPECT_EQ(data.position, LatLonHeight());
  EXPECT_EQ(data.heading, 0.0);
  EXPECT_EQ(data.segmentIndex + data.edgeIndex + data.pointIndex, 0u);
}

TEST_F(KxNavSimulatorTest, ARequestByNameLeavesOnlyThatRoute) {
  Commit("a", kNorthThenEast);
  Commit("b", kNorthThenEast);
  Kx::Test::TopicLevelScope level("KxMapVehicle", Kx::Foundation::LogLevel_Info);
  Kx::Test::LogCapture log;
  m_simulator->RequestRoute("b", std::make_shared<RecordingRouteData>());
  EXPECT_TRUE(log.Contains("(KxMapVehicle): Set routes: \"b\"\n"));
  // The request by name replaced the earlier set of both routes, so "a" is unknown and the
  // nameless start below finds a single route.
  EXPECT_FALSE(m_simulator->Start("a", 0));
  EXPECT_TRUE(m_simulator->Start(0));
}

TEST_F(KxNavSimulatorTest, TheTeeReportsMissingPartners) {
  Kx::Test::TopicLevelScope level("KxNavSimulator", Kx::Foundation::LogLevel_Error);
  Kx::Test::LogCapture log;
  KxNavSimRouteData tee(nullptr, nullptr);
  // Called before NewRoute on purpose, to draw the message about a missing route.
  tee.NewSegment();
  tee.NewRoute("r", "s", DefaultArrowParams());
  // With a route open but no partner to pass the calls to, the remaining calls need only return.
  tee.AddPoint(1, 2, 3);
  tee.SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_TRUE(log.Contains("KxNavSimRouteData created with null route data pointer"));
  EXPECT_TRUE(log.Contains("KxNavSimRouteData created with null KxNavSimulator pointer"));
  EXPECT_TRUE(log.Contains("NewSegment called without route."));
}
