// The route request of a tile, written and completed on a worker thread as
// the tile route proxy does on the tile builder's thread.
#include "RenderEngine/Proxy/KxMapTileRouteDataImpl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"
#include "TileDataFixture.h"

namespace {

// The tests write and complete requests inside OnWorker, then call Drain to take what was queued
// and State to read what the tile was left with. Queue and tile are checked separately because a
// result can change the one without the other.
class KxMapTileRouteDataImplTest : public Kx::Test::TileDataFixture {
 protected:
  // A request pending as the tile builder leaves it.
  std::shared_ptr<KxMapTileRouteDataImpl> MakeData() {
    // The state is put back to pending with each request, so a state left by an earlier one cannot
    // pass for the result of this one.
    m_tile->SetTileDataState(eTileDataType_Route, KxMapTile::eState_Pending);
    return std::make_shared<KxMapTileRouteDataImpl>(m_renderInterface, m_tile, m_queue, 30.0,
                                                    m_tile->StyleParamsFactory());
  }

  // One edge of two points 100 apart in x, with the last value running from 0 to 1 along it.
  // Callers tell lists apart by pointer.
  static KxMapRouteEdgesPtr Edges(double x) {
    auto edges = std::make_shared<KxMapRouteEdges>();
    edges->emplace_back("route.default");
    edges->back().points->emplace_back(x, 10.0, 0.0, 0.0f);
    edges->back().points->emplace_back(x + 100.0, 10.0, 0.0, 1.0f);
    return edges;
  }

  // Empties the queue. A package of another type fails the test but is left out, so callers can
  // use each entry without a null check.
  std::vector<std::shared_ptr<KxMapRouteEdgeBuilder>> RouteBuilders() {
    std::vector<std::shared_ptr<KxMapRouteEdgeBuilder>> builders;
    for (const auto& package : Drain()) {
      auto builder = std::dynamic_pointer_cast<KxMapRouteEdgeBuilder>(package);
      EXPECT_TRUE(builder);
      if (builder) builders.push_back(builder);
    }
    return builders;
  }

  KxMapTile::eState State() const { return m_tile->GetTileDataState(eTileDataType_Route); }
};

TEST_F(KxMapTileRouteDataImplTest, CompletionQueuesOnePackagePerRouteInNameOrder) {
  auto data = MakeData();
  const KxMapRouteEdgesPtr a = Edges(1.0), b = Edges(2.0);
  OnWorker([&] {
    // B is written before A, so the order checked below can only come from the names and not from
    // the order of the calls.
    data->SetEdges("B", b);
    data->SetEdges("A", a);
    data->SetRequestResult(eKxMapRequestResult_Complete);
  });
  EXPECT_EQ(KxMapTile::eState_Loaded, State());
  auto builders = RouteBuilders();
  ASSERT_EQ(2u, builders.size());
  EXPECT_EQ("A", builders[0]->RouteName());
  // The pointers are compared: the builder carries the very list that was handed in, not a copy of
  // it.
  EXPECT_EQ(a, builders[0]->Edges());
  EXPECT_EQ("B", builders[1]->RouteName());
  EXPECT_EQ(b, builders[1]->Edges());
  for (const auto& builder : builders) {
    EXPECT_EQ(m_tile, builder->Tile().lock());
    EXPECT_DOUBLE_EQ(30.0, builder->MaxSegmentAngle());
    EXPECT_EQ(KxMapBaseEdgeBuilder::eRoute, builder->Destination());
  }
}

TEST_F(KxMapTileRouteDataImplTest, ATileWithoutRoutesIsLoadedWithNothingQueued) {
  auto data = MakeData();
  OnWorker([&] { data->SetRequestResult(eKxMapRequestResult_Complete); });
  EXPECT_EQ(KxMapTile::eState_Loaded, State());
  EXPECT_TRUE(Drain().empty());
}

TEST_F(KxMapTileRouteDataImplTest, ALaterListForANameReplacesTheEarlierOne) {
  auto data = MakeData();
  const KxMapRouteEdgesPtr first = Edges(1.0), second = Edges(2.0);
  OnWorker([&] {
    data->SetEdges("A", first);
    data->SetEdges("A", second);
    data->SetRequestResult(eKxMapRequestResult_Complete);
  });
  auto builders = RouteBuilders();
  ASSERT_EQ(1u, builders.size());
  // The earlier list is dropped rather than merged: one package results, and it holds the second
  // pointer.
  EXPECT_EQ(second, builders[0]->Edges());
}

TEST_F(KxMapTileRouteDataImplTest, FailuresSetTheirStatesAndQueueNothing) {
  // The pending result is listed too: it leaves the state where MakeData put it and, like the two
  // failures, discards the edges written before it.
  const struct {
    eKxMapRequestResult result;
    KxMapTile::eState state;
  } cases[] = {{eKxMapRequestResult_Fail, KxMapTile::eState_Failed},
               {eKxMapRequestResult_NotFound, KxMapTile::eState_NotFound},
               {eKxMapRequestResult_Pending, KxMapTile::eState_Pending}};
  for (const auto& c : cases) {
    auto data = MakeData();
    OnWorker([&] {
      data->SetEdges("A", Edges(1.0));
      data->SetRequestResult(c.result);
    });
    EXPECT_EQ(c.state, State()) << c.result;
    EXPECT_TRUE(Drain().empty()) << c.result;
  }
}

// A reroute reloads the tile's route: before the completion checks its
// request, while it lands (between that check and the queueing of its
// packages) or after it queued them. The packages of the withdrawn request
// land in none of these orders; those of the current one do.
TEST_F(KxMapTileRouteDataImplTest, APackageLandsOnlyWhileItsRequestIsCurrent) {
  enum Reroute { kNone, kBefore, kWhileLanding, kAfter };
  for (const Reroute reroute : {kNone, kBefore, kWhileLanding, kAfter}) {
    SCOPED_TRACE(reroute);
    // Claimed for a new request as the tile builder claims it.
    m_tile->SetTileDataState(eTileDataType_Route, KxMapTile::eState_NotLoaded);
    const KxMapTile::Claim claim = m_tile->ClaimForRequest(eTileDataType_Route, std::nullopt);
    ASSERT_EQ(KxMapTile::eClaim_New, claim.outcome);
    auto data = std::make_shared<KxMapTileRouteDataImpl>(m_renderInterface, m_tile, m_queue, 30.0,
                                                         m_tile->StyleParamsFactory());
    // The ticket ties the request to the claim just made. Once reload marks the route stale, the
    // ticket is out of date, and Lands() answers false for packages queued under it.
    data->SetTicket(claim.ticket);
    data->SetEdges("A", Edges(1.0));
    const auto reload = [this] { m_tile->SetTileDataState(eTileDataType_Route, KxMapTile::eState_Stale); };
    // The hook runs within SetRequestResult on the worker, which makes the narrow moment between
    // check and queueing repeatable without timing.
    if (reroute == kWhileLanding) data->SetLandingHook(reload);
    if (reroute == kBefore) reload();
    OnWorker([&] { data->SetRequestResult(eKxMapRequestResult_Complete); });
    if (reroute == kAfter) reload();
    const Packages packages = Drain();
    // Only a reload before the completion keeps the queue empty. In the two later orders one
    // package is already on its way, so it has to be refused when it is about to land.
    EXPECT_EQ(reroute == kBefore ? 0u : 1u, packages.size());
    for (const auto& package : packages) EXPECT_EQ(reroute == kNone, package->Lands());
    // A completion must not write loaded over stale, or the reload asked for in between would be
    // lost.
    EXPECT_EQ(reroute == kNone ? KxMapTile::eState_Loaded : KxMapTile::eState_Stale, State());
  }
}

TEST_F(KxMapTileRouteDataImplTest, AReleasedTileGetsNothing) {
  auto data = MakeData();
  data->SetEdges("A", Edges(1.0));
  // Expiry after the reset proves that the request holds no owning pointer to its tile. The
  // completion then has to cope with a tile that is gone.
  const std::weak_ptr<KxMapTile> tile = m_tile;
  m_tile.reset();
  ASSERT_TRUE(tile.expired());
  OnWorker([&] { data->SetRequestResult(eKxMapRequestResult_Complete); });
  EXPECT_TRUE(Drain().empty());
}

}  // namespace
