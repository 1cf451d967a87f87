/*
 * Checks how a route store gathers routes piece by piece and what it later plays back. New pieces
 * go into a staged batch, which SetRequestResult closes: Complete commits it to the stored routes,
 * while the other results tried here drop it. StageRoute fills such a batch, and the Replay
 * helpers hand the store a recorder and return the calls it received as text, so the tests check
 * their order and the closing result as well.
 */
#include "GenericProxy/KxGenericRouteProxy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/RecordingRouteData.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"

using Kx::Test::DefaultArrowParams;
using Kx::Test::LogCapture;
using Kx::Test::RecordingRouteData;
using Strings = std::vector<std::string>;

namespace {

// Stages a route of one segment and one edge through the points.
void StageRoute(KxGenericRouteProxy& store, const std::string& name, const std::vector<double>& lats) {
  store.NewRoute(name, "default", DefaultArrowParams());
  store.NewSegment();
  store.NewEdge();
  for (double lat : lats) store.AddPoint(lat, 8.5, 0);
}

Strings Replay(KxGenericRouteProxy& store) {
  auto request = std::make_shared<RecordingRouteData>();
  store.RequestRoute(request);
  // The calls are read as soon as RequestRoute returns, so this relies on the store finishing the
  // replay before it returns.
  return request->calls;
}

Strings Replay(KxGenericRouteProxy& store, const std::string& name) {
  auto request = std::make_shared<RecordingRouteData>();
  store.RequestRoute(name, request);
  return request->calls;
}

}  // namespace

TEST(KxGenericRouteProxyTest, ACommitReplacesTheRoutesOfItsNames) {
  KxGenericRouteProxy store;
  StageRoute(store, "a", {47.0, 47.1});
  StageRoute(store, "b", {48.0, 48.1});
  store.SetRequestResult(eKxMapRequestResult_Complete);
  StageRoute(store, "a", {49.0});
  store.SetRequestResult(eKxMapRequestResult_Complete);

  // The new "a" comes after "b", although the name was committed first: the old route gives up its
  // place, and neither 47 nor 47.1 remains.
  EXPECT_EQ(Replay(store), (Strings{"NewRoute b default", "NewSegment", "NewEdge()", "AddPoint 48 8.5 0",
                                    "AddPoint 48.1 8.5 0", "NewRoute a default", "NewSegment", "NewEdge()",
                                    "AddPoint 49 8.5 0", "Result 1"}));
  // Two routes of one name in one batch: the later one stays.
  StageRoute(store, "c", {1.0});
  StageRoute(store, "c", {2.0});
  store.SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_EQ(Replay(store, "c"), (Strings{"NewRoute c default", "NewSegment", "NewEdge()", "AddPoint 2 8.5 0",
                                         "Result 1"}));
}

TEST(KxGenericRouteProxyTest, AFailedBatchIsDroppedAndTheNextStartsEmpty) {
  KxGenericRouteProxy store;
  StageRoute(store, "a", {47.0});
  store.SetRequestResult(eKxMapRequestResult_Complete);
  const Strings before = Replay(store);

  // Pending drops the batch just as the two failures do. Staging the committed name "a" again
  // shows that a dropped batch neither replaces nor removes a stored route.
  for (eKxMapRequestResult result :
       {eKxMapRequestResult_Fail, eKxMapRequestResult_NotFound, eKxMapRequestResult_Pending}) {
    StageRoute(store, "a", {10.0});
    StageRoute(store, "x", {11.0});
    store.SetRequestResult(result);
    EXPECT_EQ(Replay(store), before) << result;
  }
  StageRoute(store, "y", {12.0});
  store.SetRequestResult(eKxMapRequestResult_Complete);
  // Route "x" was staged in all three dropped batches, so it would turn up here if a leftover were
  // committed along with "y".
  EXPECT_EQ(Replay(store, "x"), Strings{"Result 1"});
  EXPECT_EQ(Replay(store, "y").size(), 5u);
}

TEST(KxGenericRouteProxyTest, ClearLeavesNothingToReplayButKeepsTheStagedBatch) {
  KxGenericRouteProxy store;
  StageRoute(store, "a", {47.0});
  store.SetRequestResult(eKxMapRequestResult_Complete);
  StageRoute(store, "b", {48.0});
  // Clear comes between staging and commit: it wipes the committed "a" at once, while the open
  // batch with "b" can still be committed.
  store.Clear();
  EXPECT_EQ(Replay(store), Strings{"Result 1"});
  store.SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_EQ(Replay(store).front(), "NewRoute b default");
}

TEST(KxGenericRouteProxyTest, EmptySegmentsAndEdgesAreSkippedAndEdgeStylesReplayed) {
  KxGenericRouteProxy store;
  store.NewRoute("r", "walk", DefaultArrowParams());
  store.NewSegment();  // no edges
  store.NewSegment();
  store.NewEdge("ferry");  // no points
  store.NewEdge();
  store.AddPoint(1, 2, 3);
  store.NewEdge("ferry");
  store.AddPoint(4, 5, 6);
  store.SetRequestResult(eKxMapRequestResult_Complete);

  // Two segments and three edges were staged; one segment and two edges come back. The skipped
  // ferry edge leaves no style behind on the plain edge after it.
  EXPECT_EQ(Replay(store, "r"), (Strings{"NewRoute r walk", "NewSegment", "NewEdge()", "AddPoint 1 2 3",
                                         "NewEdge(ferry)", "AddPoint 4 5 6", "Result 1"}));
}

TEST(KxGenericRouteProxyTest, ARequestByAnUnknownNameCompletesEmpty) {
  KxGenericRouteProxy store;
  // An unknown name is no failure to the requester: it gets a Complete result without a route,
  // whether the store is empty or filled.
  EXPECT_EQ(Replay(store, "none"), Strings{"Result 1"});
  StageRoute(store, "a", {47.0});
  store.SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_EQ(Replay(store, "none"), Strings{"Result 1"});
}

TEST(KxGenericRouteProxyTest, PiecesWithNothingToHoldThemAreIgnoredWithAWarning) {
  Kx::Test::TopicLevelScope level("GenericRouteProxy", Kx::Foundation::LogLevel_Warning);
  LogCapture log;
  KxGenericRouteProxy store;
  store.AddPoint(1, 2, 3);
  store.NewEdge();
  store.NewEdge("s");
  store.NewSegment();
  store.NewRoute("r", "default", DefaultArrowParams());
  store.NewEdge();
  store.AddPoint(1, 2, 3);
  store.NewSegment();
  store.AddPoint(1, 2, 3);
  store.NewEdge();
  store.AddPoint(7, 8, 9);
  store.SetRequestResult(eKxMapRequestResult_Complete);

  // The three points are the one before any route, the one whose edge was refused for want of a
  // segment, and the one in a segment without an edge. A refused piece opens nothing for those
  // after it.
  EXPECT_EQ(log.Count("(GenericRouteProxy): AddPoint without an edge: ignored"), 3u);
  EXPECT_EQ(log.Count("(GenericRouteProxy): NewEdge without a segment: ignored"), 2u);
  EXPECT_EQ(log.Count("(GenericRouteProxy): NewEdge(style) without a segment: ignored"), 1u);
  EXPECT_EQ(log.Count("(GenericRouteProxy): NewSegment without a route: ignored"), 1u);
  EXPECT_EQ(Replay(store), (Strings{"NewRoute r default", "NewSegment", "NewEdge()", "AddPoint 7 8 9", "Result 1"}));
}

TEST(KxGenericRouteProxyTest, PointsOffTheGlobeAreDroppedWithOneWarningABatch) {
  Kx::Test::TopicLevelScope level("GenericRouteProxy", Kx::Foundation::LogLevel_Warning);
  LogCapture log;
  KxGenericRouteProxy store;
  store.NewRoute("r", "default", DefaultArrowParams());
  store.NewSegment();
  store.NewEdge();
  const double nan = std::nan("");
  const double inf = INFINITY;
  // The first and last points are kept, the last because -90 and 180 are still in range. The five
  // between fail on one value each: latitude, longitude, latitude, longitude, height.
  for (const std::vector<double> p : std::vector<std::vector<double>>{
           {1, 2, 0}, {nan, 2, 0}, {1, inf, 0}, {90.5, 2, 0}, {1, -181, 0}, {1, 2, nan}, {-90, 180, 5}}) {
    store.AddPoint(p[0], p[1], p[2]);
  }
  store.SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_EQ(Replay(store), (Strings{"NewRoute r default", "NewSegment", "NewEdge()", "AddPoint 1 2 0",
                                    "AddPoint -90 180 5", "Result 1"}));
  EXPECT_EQ(log.Count("(GenericRouteProxy): dropped 5 route points that are not finite or lie outside the latitude "
                      "and longitude ranges"),
            1u);
  // The count starts again with the next batch.
  StageRoute(store, "s", {nan});
  // Closing a batch with Fail still reports its dropped points, and a count of 1 rather than 6
  // shows that the earlier five were not carried over.
  store.SetRequestResult(eKxMapRequestResult_Fail);
  EXPECT_EQ(log.Count("dropped 1 route points"), 1u);
}

TEST(KxGenericRouteProxyTest, TheTownRouteIsReplayedPointForPoint) {
  Kx::Tools::TownManifest town;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town));
  ASSERT_GE(town.route.size(), 2u);
  KxGenericRouteProxy store;
  store.NewRoute("town", "default", DefaultArrowParams());
  store.NewSegment();
  store.NewEdge();
  for (const auto& p : town.route) store.AddPoint(p.lat, p.lon, 0);
  store.SetRequestResult(eKxMapRequestResult_Complete);

  RecordingRouteData expected;
  expected.NewRoute("town", "default", DefaultArrowParams());
  expected.NewSegment();
  // The store replays an edge staged without a style through the overload that takes one, which
  // the recorder writes as NewEdge(). The plain call is written as NewEdge and would not match.
  expected.NewEdge("");
  for (const auto& p : town.route) expected.AddPoint(p.lat, p.lon, 0);
  expected.SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_EQ(Replay(store), expected.calls);
}
