#include "GenericProxy/Routes/KxGenericRouteProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/Prefetch/KxPrefetch.h"
#include "GenericProxy/Routes/KxNavSimulator.h"
#include "support/LogCapture.h"
#include "support/RecordingRouteData.h"
#include "support/ReplayRouteProxy.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"

using Kx::Test::DefaultArrowParams;
using Kx::Test::LogCapture;
using Kx::Test::RecordingRouteData;
using Kx::math::LatLonHeight;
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

  for (eKxMapRequestResult result :
       {eKxMapRequestResult_Fail, eKxMapRequestResult_NotFound, eKxMapRequestResult_Pending}) {
    StageRoute(store, "a", {10.0});
    StageRoute(store, "x", {11.0});
    store.SetRequestResult(result);
    EXPECT_EQ(Replay(store), before) << result;
  }
  StageRoute(store, "y", {12.0});
  store.SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_EQ(Replay(store, "x"), Strings{"Result 1"});
  EXPECT_EQ(Replay(store, "y").size(), 5u);
}

TEST(KxGenericRouteProxyTest, ClearLeavesNothingToReplayButKeepsTheStagedBatch) {
  KxGenericRouteProxy store;
  StageRoute(store, "a", {47.0});
  store.SetRequestResult(eKxMapRequestResult_Complete);
  StageRoute(store, "b", {48.0});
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

  EXPECT_EQ(Replay(store, "r"), (Strings{"NewRoute r walk", "NewSegment", "NewEdge()", "AddPoint 1 2 3",
                                         "NewEdge(ferry)", "AddPoint 4 5 6", "Result 1"}));
}

TEST(KxGenericRouteProxyTest, ARequestByAnUnknownNameCompletesEmpty) {
  KxGenericRouteProxy store;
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
  expected.NewEdge("");
  for (const auto& p : town.route) expected.AddPoint(p.lat, p.lon, 0);
  expected.SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_EQ(Replay(store), expected.calls);
}

// The store keeps a route once, as the route chain follows it, and gives it
// back call for call: a point repeated (joints of edges and segments, and
// points differing in height alone), heights from the first that is not 0
// on, -0 among them.
TEST(KxGenericRouteProxyTest, RepeatedPointsAndHeightsAreReplayedAsTheHostGaveThem) {
  KxGenericRouteProxy store;
  RecordingRouteData host;
  store.NewRoute("r", "default", DefaultArrowParams());
  host.NewRoute("r", "default", DefaultArrowParams());
  const std::vector<std::vector<std::vector<double>>> segments = {
      {{1, 2, 0, 1, 2, 0, 1.5, 2, 0}, {1.5, 2, 0, 1.5, 2, 7, 3, 4, -0.0}},
      {{3, 4, 2.5, 5, 6, 0}},
  };
  for (const auto& segment : segments) {
    store.NewSegment();
    host.NewSegment();
    for (const auto& edge : segment) {
      store.NewEdge();
      host.NewEdge("");
      for (size_t i = 0; i < edge.size(); i += 3) {
        store.AddPoint(edge[i], edge[i + 1], edge[i + 2]);
        host.AddPoint(edge[i], edge[i + 1], edge[i + 2]);
      }
    }
  }
  store.SetRequestResult(eKxMapRequestResult_Complete);
  host.SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_EQ(Replay(store), host.calls);
}

// What the simulator and the prefetcher keep of a route is the store's own
// copy, one for both, and the same as they collect from a source that
// replays call by call: points without repeats, their numbers, and where
// the edges and segments begin.
TEST(KxGenericRouteProxyTest, TheRouteChainsTeesShareTheStoresCopyOfARoute) {
  const std::vector<std::vector<std::vector<LatLonHeight>>> segments = {
      {{LatLonHeight(47.0, 8.5, 0), LatLonHeight(47.001, 8.5, 0), LatLonHeight(47.002, 8.5, 3)},
       {},
       {LatLonHeight(47.002, 8.5, 0), LatLonHeight(47.003, 8.5, 0)}},
      {},
      {{LatLonHeight(47.003, 8.5, 0), LatLonHeight(47.003, 8.5, 9), LatLonHeight(47.004, 8.5, 0)},
       {LatLonHeight(47.2, 8.6, 0), LatLonHeight(47.3, 8.6, 0)}},
  };
  auto store = std::make_shared<KxGenericRouteProxy>();
  Kx::Test::ReplayRouteProxy::Route byCalls{"r", "default", DefaultArrowParams(), {}};
  store->NewRoute("r", "default", DefaultArrowParams());
  for (const auto& segment : segments) {
    store->NewSegment();
    byCalls.segments.emplace_back();
    for (const auto& edge : segment) {
      store->NewEdge();
      byCalls.segments.back().push_back({"", edge});
      for (const LatLonHeight& p : edge) store->AddPoint(p.Latitude(), p.Longitude(), p.HeightMeters());
    }
  }
  store->SetRequestResult(eKxMapRequestResult_Complete);
  auto replay = std::make_shared<Kx::Test::ReplayRouteProxy>();
  replay->Add(byCalls);

  struct Chain {
    std::shared_ptr<KxPrefetch> prefetch;
    std::shared_ptr<KxNavSimulator> simulator;
  };
  auto chainOver = [](const std::shared_ptr<IKxMapRouteProxy>& source) {
    Chain chain{KxPrefetch::Create(source, nullptr, nullptr), nullptr};
    chain.simulator = KxNavSimulator::Create(chain.prefetch);
    auto request = std::make_shared<RecordingRouteData>();
    chain.simulator->RequestRoute(request);
    return chain;
  };
  Kx::Test::TopicLevelScope quiet("KxPrefetch", Kx::Foundation::LogLevel_Error);
  const Chain shared = chainOver(store);
  const Chain collected = chainOver(replay);

  const KxNavSimRouteData::Data driven = shared.simulator->GetRoutes().at("r");
  const KxPrefetchRouteData::Data walked = shared.prefetch->GetRoutes()->at("r");
  EXPECT_EQ(driven.points, walked.points);
  const KxNavSimRouteData::Data drivenByCalls = collected.simulator->GetRoutes().at("r");
  const KxPrefetchRouteData::Data walkedByCalls = collected.prefetch->GetRoutes()->at("r");
  EXPECT_NE(drivenByCalls.points, walkedByCalls.points);
  EXPECT_EQ(*driven.points, *drivenByCalls.points);
  EXPECT_EQ(driven.points->size(), 7u);
  EXPECT_EQ(*driven.pointNumbers, *drivenByCalls.pointNumbers);
  EXPECT_EQ(*driven.edgeStarts, *drivenByCalls.edgeStarts);
  EXPECT_EQ(*driven.segmentStarts, *drivenByCalls.segmentStarts);
  EXPECT_EQ(*walked.points, *walkedByCalls.points);
  EXPECT_EQ(*walked.segments, *walkedByCalls.segments);
}

// A requester woken by the answer of a store with a worker, held in its
// completion on the worker's thread, finds the simulator and the
// prefetcher following the routes it was answered with.
TEST(KxGenericRouteProxyTest, TheRouteChainsTeesHoldTheRoutesBeforeTheirRequesterIsAnswered) {
  auto worker = KxGenericRouteProxy::NewWorker();
  auto store = std::make_shared<KxGenericRouteProxy>(worker);
  StageRoute(*store, "r", {47.0, 47.1});
  store->SetRequestResult(eKxMapRequestResult_Complete);
  const auto prefetch = KxPrefetch::Create(store, nullptr, nullptr);
  const auto simulator = KxNavSimulator::Create(prefetch);

  struct Held : RecordingRouteData {
    std::mutex mutex;
    std::condition_variable changed;
    bool answered = false, letGo = false;
    void SetRequestResult(eKxMapRequestResult result) override {
      {
        std::unique_lock<std::mutex> lock(mutex);
        answered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return letGo; });
      }
      RecordingRouteData::SetRequestResult(result);
    }
  };
  auto request = std::make_shared<Held>();
  simulator->RequestRoute(request);
  {
    std::unique_lock<std::mutex> lock(request->mutex);
    request->changed.wait(lock, [&] { return request->answered; });
  }
  const auto walked = prefetch->GetRoutes();
  EXPECT_TRUE(walked && walked->count("r") == 1) << prefetch->QuotedRouteNames();
  EXPECT_EQ(simulator->GetRoutes().count("r"), 1u);
  {
    std::lock_guard<std::mutex> lock(request->mutex);
    request->letGo = true;
    request->changed.notify_all();
  }
  EXPECT_TRUE(request->Wait());
}

// A store with a worker answers there, later, in the order asked. A worker
// that goes waits for no replay: those not begun go unanswered and are let
// go at once, and the one under way, held in its hook while the worker
// ends, stops unanswered once let on and lets go of its request there.
TEST(KxGenericRouteProxyTest, AStoreWithAWorkerAnswersOnItInTheOrderAskedAndItsEndWaitsForNoReplay) {
  auto worker = KxGenericRouteProxy::NewWorker();
  auto store = std::make_shared<KxGenericRouteProxy>(worker);
  StageRoute(*store, "a", {47.0, 47.1});
  store->SetRequestResult(eKxMapRequestResult_Complete);
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, letGo = false;
  std::thread::id replaying;
  store->SetReplayHook([&](const IKxMapRouteData&) {
    std::unique_lock<std::mutex> lock(mutex);
    replaying = std::this_thread::get_id();
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return letGo; });
  });
  // Tells when it is let go, on which thread, and whether anything reached it.
  struct Watched : RecordingRouteData {
    std::function<void(bool)> onGone;
    ~Watched() override { onGone(!calls.empty()); }
  };
  struct Fate {
    bool gone = false;
    bool answered = true;
    std::thread::id on;
  } thirdFate, secondFate;
  const auto watch = [&](Fate& fate) {
    auto request = std::make_shared<Watched>();
    request->onGone = [&](bool answered) {
      std::lock_guard<std::mutex> lock(mutex);
      fate = Fate{true, answered, std::this_thread::get_id()};
      changed.notify_all();
    };
    return request;
  };
  auto first = std::make_shared<RecordingRouteData>();
  store->RequestRoute(first);
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return entered; });
  }
  // Held before its first call: nothing reached the request yet, and a
  // commit meanwhile is not what it replays.
  EXPECT_TRUE(first->calls.empty());
  EXPECT_NE(replaying, std::this_thread::get_id());
  StageRoute(*store, "a", {50.0});
  store->SetRequestResult(eKxMapRequestResult_Complete);
  auto second = watch(secondFate);
  store->RequestRoute(second);
  second.reset();
  // The first answers in full once let on: a worker that stays finishes
  // what it began.
  {
    std::lock_guard<std::mutex> lock(mutex);
    letGo = true;
    changed.notify_all();
  }
  ASSERT_TRUE(first->Wait());
  EXPECT_EQ(first->calls, (Strings{"NewRoute a default", "NewSegment", "NewEdge()", "AddPoint 47 8.5 0",
                                   "AddPoint 47.1 8.5 0", "Result 1"}));
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return secondFate.gone; });
    EXPECT_TRUE(secondFate.answered);
    letGo = false;
    entered = false;
  }

  // A third request held in the hook, a fourth waiting behind it: the
  // worker's end returns while the third is still held.
  auto third = watch(thirdFate);
  store->RequestRoute(third);
  third.reset();
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return entered; });
  }
  Fate fourthFate;
  auto fourth = watch(fourthFate);
  store->RequestRoute(fourth);
  fourth.reset();
  const std::thread::id ender = std::this_thread::get_id();
  worker.reset();
  {
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(fourthFate.gone) << "the request not begun was let go by the end";
    EXPECT_FALSE(fourthFate.answered);
    EXPECT_EQ(fourthFate.on, ender);
    EXPECT_FALSE(thirdFate.gone) << "the held replay still holds its request";
    letGo = true;
    changed.notify_all();
    changed.wait(lock, [&] { return thirdFate.gone; });
    EXPECT_FALSE(thirdFate.answered) << "the replay went on after its worker ended";
    EXPECT_EQ(thirdFate.on, replaying);
  }

  // Without its worker the store answers on the caller's thread.
  EXPECT_EQ(Replay(*store, "a").size(), 5u);
}

// A request its requester withdrew is let go, unanswered, at the worker's
// next look whether or not the worker ends: the replay under way stops at
// the first look after the withdrawal, and one waiting behind another's
// replay goes at that replay's next look rather than once it has ended.
TEST(KxGenericRouteProxyTest, AWithdrawnRequestIsLetGoUnansweredAtTheWorkersNextLook) {
  auto worker = KxGenericRouteProxy::NewWorker();
  auto store = std::make_shared<KxGenericRouteProxy>(worker);
  std::vector<double> lats;
  for (int i = 0; i < 20000; ++i) lats.push_back(47.0 + i * 1e-5);
  StageRoute(*store, "long", lats);
  store->SetRequestResult(eKxMapRequestResult_Complete);

  // Withdrawn by the test; counts the points it was given and tells what
  // it had when it goes.
  struct Withdrawable : RecordingRouteData {
    std::atomic<bool> withdrawn{false};
    int points = 0;
    std::function<void(int)> onPoint;
    std::function<void(const Withdrawable&)> onGone;
    bool Withdrawn() const override { return withdrawn; }
    void AddPoint(double latitude, double longitude, double height) override {
      RecordingRouteData::AddPoint(latitude, longitude, height);
      if (onPoint) onPoint(++points);
    }
    ~Withdrawable() override {
      if (onGone) onGone(*this);
    }
  };
  std::mutex mutex;
  std::condition_variable changed;
  bool queued = false, runningGone = false;
  int runningPoints = -1, pointsWhenTheWaitingWent = -1;
  std::string runningLastCall;
  auto running = std::make_shared<Withdrawable>();
  auto waiting = std::make_shared<Withdrawable>();
  const IKxMapRouteData* const first = running.get();
  running->onPoint = [&, waiter = waiting.get(), self = running.get()](int points) {
    if (points == 1) waiter->withdrawn = true;
    if (points == 6000) self->withdrawn = true;
  };
  waiting->onGone = [&, counted = running.get()](const Withdrawable&) {
    std::lock_guard<std::mutex> lock(mutex);
    pointsWhenTheWaitingWent = counted->points;
  };
  running->onGone = [&](const Withdrawable& gone) {
    std::lock_guard<std::mutex> lock(mutex);
    runningPoints = gone.points;
    runningLastCall = gone.calls.empty() ? "" : gone.calls.back();
    runningGone = true;
    changed.notify_all();
  };
  // The first replay waits at its start until the second is queued.
  store->SetReplayHook([&](const IKxMapRouteData& request) {
    if (&request != first) return;
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return queued; });
  });
  store->RequestRoute(running);
  store->RequestRoute(waiting);
  running.reset();
  waiting.reset();
  {
    std::lock_guard<std::mutex> lock(mutex);
    queued = true;
    changed.notify_all();
  }
  std::unique_lock<std::mutex> lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, Kx::Test::TimeLimit(std::chrono::seconds(30)), [&] { return runningGone; }));
  EXPECT_EQ(runningPoints, 8192) << "stops at the first look after point 6,000";
  EXPECT_EQ(runningLastCall.rfind("AddPoint", 0), 0u) << "unanswered: " << runningLastCall;
  EXPECT_EQ(pointsWhenTheWaitingWent, 4096) << "the waiting one goes at the next look after point 1";
}
