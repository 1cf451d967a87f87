// Tile data states: the state machine, retry timing on a fake steady clock,
// frame marks and the text form.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapNetworkReturns.h"
#include "support/FakeTime.h"
#include "support/FreshProcess.h"
#include "support/TestTiles.h"

namespace {

using Kx::Test::FakeTime;
using Kx::Test::FakeTimeFactory;
using State = KxMapTile::eState;

constexpr eTileDataType kKinds[] = {eTileDataType_Vector,   eTileDataType_Traffic,          eTileDataType_Route,
                                    eTileDataType_Annotation, eTileDataType_Landmark,       eTileDataType_Aerial,
                                    eTileDataType_AerialWithLabels, eTileDataType_RasterRoad, eTileDataType_Terrain};

// The steady clock, on which retries wait, at `second` seconds.
void SteadyAt(FakeTime& clock, long second) { clock.Set(int64_t(second) * 1000); }

// Fails `kind` at second `at` and returns the delay after which it reads
// not loaded again: it reads failed up to at + delay and not loaded after.
long FailAndMeasure(FakeTime& clock, KxMapTile& tile, eTileDataType kind, long at, long longest = 100) {
  SteadyAt(clock, at);
  tile.SetTileDataState(kind, KxMapTile::eState_Failed);
  for (long delay = 0; delay <= longest; ++delay) {
    SteadyAt(clock, at + delay + 1);
    if (tile.GetTileDataState(kind) == KxMapTile::eState_NotLoaded) {
      SteadyAt(clock, at + delay);
      EXPECT_EQ(KxMapTile::eState_Failed, tile.GetTileDataState(kind));
      return delay;
    }
  }
  return -1;
}

TEST(KxMapTileState, AFreshTileWantsEverything) {
  EXPECT_IN_FRESH_PROCESS({
    SteadyAt(FakeTimeFactory::Install(), 1000);
    auto tile = Kx::Test::TestTiles().Make(Kx::math::QuadCoord(1u, 2u, 5u));
    for (eTileDataType kind : kKinds)
      EXPECT_EQ(kind == eTileDataType_Traffic ? KxMapTile::eState_Loaded : KxMapTile::eState_NotLoaded,
                tile->GetTileDataState(kind))
          << kind;
    for (uint32_t bit = 1; bit <= 0x400; bit <<= 1) EXPECT_TRUE(tile->RequiresLoad(eKxMapLoadedCriteria(bit)));
    EXPECT_FALSE(tile->FramesSinceCreated(5));
    EXPECT_FALSE(tile->FramesSinceRendered(5));
    tile->SetFrameCreated(3);
    tile->SetFrameRendered(5);
    EXPECT_EQ(std::optional<uint64_t>(7), tile->FramesSinceCreated(10));
    EXPECT_EQ(std::optional<uint64_t>(0), tile->FramesSinceRendered(5));
    EXPECT_EQ(12u, tile->GetZoomLevel());
    EXPECT_EQ(1048576u, tile->GetTileSize());
    EXPECT_EQ(1048576.0, tile->GetOrigin()[0]);
  });
}

TEST(KxMapTileState, TrafficWaitsForLoadedVectorData) {
  EXPECT_IN_FRESH_PROCESS({
    SteadyAt(FakeTimeFactory::Install(), 1000);
    auto tile = Kx::Test::TestTiles().Make();
    tile->SetTileDataState(eTileDataType_Traffic, KxMapTile::eState_NotLoaded);
    for (State vector : {KxMapTile::eState_NotLoaded, KxMapTile::eState_Pending, KxMapTile::eState_NotFound,
                         KxMapTile::eState_Failed, KxMapTile::eState_Stale}) {
      tile->SetTileDataState(eTileDataType_Vector, vector);
      EXPECT_EQ(KxMapTile::eState_Loaded, tile->GetTileDataState(eTileDataType_Traffic)) << vector;
    }
    tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
    EXPECT_EQ(KxMapTile::eState_NotLoaded, tile->GetTileDataState(eTileDataType_Traffic));
    // Loaded vector data and a pending traffic request need nothing but the
    // annotations, the kind every criterion consults.
    tile->SetTileDataState(eTileDataType_Traffic, KxMapTile::eState_Pending);
    tile->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_Loaded);
    EXPECT_FALSE(tile->RequiresLoad(eKxMapLoadedCriteria(0x1 | 0x100 | 0x400)));
    EXPECT_TRUE(tile->RequiresLoad(eKxMapLoadedCriteria(0x4)));
    tile->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_Stale);
    EXPECT_TRUE(tile->RequiresLoad(eKxMapLoadedCriteria(0x400)));

    tile->CancelAllPendingData();
    EXPECT_EQ(KxMapTile::eState_NotLoaded, tile->GetTileDataState(eTileDataType_Traffic));
    EXPECT_EQ(KxMapTile::eState_Loaded, tile->GetTileDataState(eTileDataType_Vector));
  });
}

// The builder's claim of a kind, from its state as the builder reads it: a
// kind pending or answered is kept as it is; one put back to not loaded
// resumes waiting for its request when that still runs and is current; any
// other (stale, a failure past its retry time, answered though it reads not
// loaded, or without such a request) goes to pending with a new ticket.
TEST(KxMapTileState, TheBuildersClaimOfAKind) {
  EXPECT_IN_FRESH_PROCESS({
    FakeTime& clock = FakeTimeFactory::Install();
    enum Kept { kNone, kCurrent, kWithdrawn };
    const struct {
      State state;
      Kept kept;
      KxMapTile::eClaim claim;
    } cases[] = {
        {KxMapTile::eState_NotLoaded, kCurrent, KxMapTile::eClaim_Resume},
        {KxMapTile::eState_NotLoaded, kNone, KxMapTile::eClaim_New},
        {KxMapTile::eState_NotLoaded, kWithdrawn, KxMapTile::eClaim_New},
        {KxMapTile::eState_Pending, kCurrent, KxMapTile::eClaim_Keep},
        {KxMapTile::eState_Loaded, kCurrent, KxMapTile::eClaim_Keep},
        {KxMapTile::eState_NotFound, kCurrent, KxMapTile::eClaim_Keep},
        {KxMapTile::eState_Failed, kCurrent, KxMapTile::eClaim_New},
        {KxMapTile::eState_Stale, kCurrent, KxMapTile::eClaim_New},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.state << " " << c.kept);
      auto tile = Kx::Test::TestTiles().Make();
      SteadyAt(clock, 1000);
      const KxMapTile::Claim first = tile->ClaimForRequest(eTileDataType_Vector, std::nullopt);
      ASSERT_EQ(KxMapTile::eClaim_New, first.outcome);
      tile->SetTileDataState(eTileDataType_Vector, c.state);
      if (c.kept == kWithdrawn) tile->Withdraw(eTileDataType_Vector, first.ticket);
      // A failure past its retry time reads not loaded, yet was answered.
      SteadyAt(clock, 2000);
      const State read = tile->GetTileDataState(eTileDataType_Vector);
      const KxMapTile::Claim claim = tile->ClaimForRequest(
          eTileDataType_Vector, c.kept == kNone ? std::nullopt : std::optional<KxMapTile::Ticket>(first.ticket));
      EXPECT_EQ(c.claim, claim.outcome);
      EXPECT_EQ(c.claim == KxMapTile::eClaim_Keep ? read : KxMapTile::eState_Pending,
                tile->GetTileDataState(eTileDataType_Vector));
      if (c.claim == KxMapTile::eClaim_Resume) EXPECT_EQ(first.ticket, claim.ticket);
      if (c.claim == KxMapTile::eClaim_New) {
        EXPECT_NE(first.ticket, claim.ticket);
        EXPECT_TRUE(tile->IsCurrent(eTileDataType_Vector, claim.ticket));
      }
    }
  });
}

// Only the answer of a kind's current request sets its state: one that a
// reload (stale), a newer request or a cancel at its source withdrew changes
// nothing. Putting pending kinds back to not loaded withdraws nothing.
TEST(KxMapTileState, OnlyTheCurrentRequestsAnswerSetsTheState) {
  auto tile = Kx::Test::TestTiles().Make();
  EXPECT_TRUE(tile->SetAnswer(eTileDataType_Route, KxMapTile::kNoTicket, KxMapTile::eState_NotFound, false))
      << "no request of the builder is current";
  const KxMapTile::Ticket first = tile->ClaimForRequest(eTileDataType_Vector, std::nullopt).ticket;
  EXPECT_FALSE(tile->SetAnswer(eTileDataType_Vector, KxMapTile::kNoTicket, KxMapTile::eState_Loaded, false));

  tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Stale);
  EXPECT_FALSE(tile->SetAnswer(eTileDataType_Vector, first, KxMapTile::eState_Loaded, false));
  EXPECT_EQ(KxMapTile::eState_Stale, tile->GetTileDataState(eTileDataType_Vector));
  const KxMapTile::Ticket second = tile->ClaimForRequest(eTileDataType_Vector, first).ticket;
  EXPECT_FALSE(tile->SetAnswer(eTileDataType_Vector, first, KxMapTile::eState_Loaded, false));
  EXPECT_EQ(KxMapTile::eState_Pending, tile->GetTileDataState(eTileDataType_Vector));

  tile->Withdraw(eTileDataType_Vector, first);
  EXPECT_TRUE(tile->IsCurrent(eTileDataType_Vector, second)) << "an earlier ticket withdraws nothing";
  tile->Withdraw(eTileDataType_Vector, second);
  EXPECT_FALSE(tile->SetAnswer(eTileDataType_Vector, second, KxMapTile::eState_Loaded, false));
  EXPECT_EQ(KxMapTile::eState_Pending, tile->GetTileDataState(eTileDataType_Vector));

  const KxMapTile::Ticket third = tile->ClaimForRequest(eTileDataType_Vector, std::nullopt).ticket;
  tile->CancelAllPendingData();
  EXPECT_TRUE(tile->SetAnswer(eTileDataType_Vector, third, KxMapTile::eState_Loaded, false));
  EXPECT_EQ(KxMapTile::eState_Loaded, tile->GetTileDataState(eTileDataType_Vector));
}

// One answer for two kinds: the traffic request's, which brings the incident
// icons the annotation kind holds. It sets the annotation kind only while
// that kind's request is still the one it noted when it was claimed (the
// annotation request, or the traffic request itself when there was none):
// a reload or a new request of the annotations keeps their own answer.
TEST(KxMapTileState, AnAnswerForTwoKindsSetsEachOnlyForItsOwnRequest) {
  enum Meanwhile { kNothing, kReloaded, kAskedAnew };
  const struct {
    bool annotationRequest;  // the annotations answered a request of their own first
    Meanwhile meanwhile;     // what the annotations went through while the traffic was out
    State annotation;
  } cases[] = {
      {false, kNothing, KxMapTile::eState_Failed},  {false, kReloaded, KxMapTile::eState_Stale},
      {false, kAskedAnew, KxMapTile::eState_Pending}, {true, kNothing, KxMapTile::eState_Failed},
      {true, kReloaded, KxMapTile::eState_Stale},   {true, kAskedAnew, KxMapTile::eState_Pending},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.annotationRequest << " " << c.meanwhile);
    auto tile = Kx::Test::TestTiles().Make();
    tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
    if (c.annotationRequest) {
      const KxMapTile::Ticket own = tile->ClaimForRequest(eTileDataType_Annotation, std::nullopt).ticket;
      ASSERT_TRUE(tile->SetAnswer(eTileDataType_Annotation, own, KxMapTile::eState_Loaded, false));
    }
    const KxMapTile::Claim traffic = tile->ClaimForRequest(eTileDataType_Traffic, std::nullopt);
    if (c.meanwhile != kNothing) tile->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_Stale);
    if (c.meanwhile == kAskedAnew) tile->ClaimForRequest(eTileDataType_Annotation, std::nullopt);
    EXPECT_TRUE(tile->SetAnswer(eTileDataType_Traffic, traffic.ticket, KxMapTile::eState_Failed, true,
                                traffic.alsoTicket));
    EXPECT_EQ(KxMapTile::eState_Failed, tile->GetTileDataState(eTileDataType_Traffic));
    EXPECT_EQ(c.annotation, tile->GetTileDataState(eTileDataType_Annotation));
  }
}

TEST(KxMapTileState, FailuresAreRetriedAfterGrowingDelays) {
  EXPECT_IN_FRESH_PROCESS({
    FakeTime& clock = FakeTimeFactory::Install();
    auto tile = Kx::Test::TestTiles().Make();
    // Failed at T: failed up to and including T + 5, not loaded from T + 6.
    EXPECT_EQ(5, FailAndMeasure(clock, *tile, eTileDataType_Aerial, 1000));
    SteadyAt(clock, 1006);
    EXPECT_EQ(KxMapTile::eState_NotLoaded, tile->AdjustStateForRetry(eTileDataType_Aerial, KxMapTile::eState_Failed));
    EXPECT_EQ(KxMapTile::eState_Stale, tile->AdjustStateForRetry(eTileDataType_Aerial, KxMapTile::eState_Stale));
    EXPECT_EQ(10, FailAndMeasure(clock, *tile, eTileDataType_Aerial, 2000));
    EXPECT_EQ(15, FailAndMeasure(clock, *tile, eTileDataType_Aerial, 3000));
    // Success and not found restore the first delay; kinds keep their own.
    tile->SetTileDataState(eTileDataType_Aerial, KxMapTile::eState_Loaded);
    EXPECT_EQ(5, FailAndMeasure(clock, *tile, eTileDataType_Aerial, 4000));
    EXPECT_EQ(5, FailAndMeasure(clock, *tile, eTileDataType_Terrain, 4000));
    tile->SetTileDataState(eTileDataType_Aerial, KxMapTile::eState_NotFound);
    EXPECT_EQ(5, FailAndMeasure(clock, *tile, eTileDataType_Aerial, 5000));
    // Pending and stale keep the delay.
    tile->SetTileDataState(eTileDataType_Aerial, KxMapTile::eState_Pending);
    EXPECT_EQ(10, FailAndMeasure(clock, *tile, eTileDataType_Aerial, 6000));

    // A ceiling: 5, 10, 12, 12.
    KxMapTile::m_maxRetryDelayTime = 12;
    auto capped = Kx::Test::TestTiles().Make();
    long at = 10000;
    for (long expected : {5, 10, 12, 12}) {
      EXPECT_EQ(expected, FailAndMeasure(clock, *capped, eTileDataType_Vector, at));
      at += 100;
    }
  });
}

// Without a host's ceiling the delay stops growing at half a minute, so a
// tile is asked again within that of the network's return.
TEST(KxMapTileState, TheDelayStopsGrowingAtHalfAMinuteByDefault) {
  EXPECT_IN_FRESH_PROCESS({
    FakeTime& clock = FakeTimeFactory::Install();
    auto tile = Kx::Test::TestTiles().Make();
    long at = 10000;
    for (long expected : {5, 10, 15, 20, 25, 30, 30, 30}) {
      EXPECT_EQ(expected, FailAndMeasure(clock, *tile, eTileDataType_Vector, at));
      at += 100;
    }
  });
}

// A kind that failed for want of a network (its transfer found no answer
// at all) is asked again once a server answers after not answering, not
// after the rest of its back-off; one the server failed, or that failed
// before an earlier return, waits as before.
TEST(KxMapTileState, AFailureForWantOfANetworkIsDueOnceTheNetworkIsBack) {
  EXPECT_IN_FRESH_PROCESS({
    FakeTime& clock = FakeTimeFactory::Install();
    SteadyAt(clock, 1000);
    const auto fail = [](KxMapTile& tile, eTileDataType kind, std::optional<uint64_t> unanswered) {
      const KxMapTile::Claim claim = tile.ClaimForRequest(kind, std::nullopt);
      ASSERT_TRUE(tile.SetAnswer(kind, claim.ticket, KxMapTile::eState_Failed, false, claim.alsoTicket, unanswered));
    };
    auto tile = Kx::Test::TestTiles().Make();
    const uint64_t returns = KxMapNetworkReturns::Count();
    fail(*tile, eTileDataType_Vector, returns);
    fail(*tile, eTileDataType_Aerial, std::nullopt);
    fail(*tile, eTileDataType_Terrain, returns);
    EXPECT_EQ(KxMapTile::eState_Failed, tile->GetTileDataState(eTileDataType_Vector));
    // Another server's answer says nothing of this one's.
    KxMapNetworkReturns::NoteAnswer("http://127.0.0.1:1/a");
    KxMapNetworkReturns::NoteNoAnswer("http://127.0.0.1:2/a");
    KxMapNetworkReturns::NoteAnswer("http://127.0.0.1:1/b");
    EXPECT_EQ(KxMapTile::eState_Failed, tile->GetTileDataState(eTileDataType_Vector));
    KxMapNetworkReturns::NoteAnswer("http://127.0.0.1:2/b?x=1");
    EXPECT_EQ(returns + 1, KxMapNetworkReturns::Count());
    EXPECT_EQ(KxMapTile::eState_NotLoaded, tile->GetTileDataState(eTileDataType_Vector));
    EXPECT_EQ(KxMapTile::eState_NotLoaded, tile->GetTileDataState(eTileDataType_Terrain));
    EXPECT_EQ(KxMapTile::eState_Failed, tile->GetTileDataState(eTileDataType_Aerial));
    // Failed again after that return: it waits for the next.
    fail(*tile, eTileDataType_Vector, returns + 1);
    EXPECT_EQ(KxMapTile::eState_Failed, tile->GetTileDataState(eTileDataType_Vector));
    SteadyAt(clock, 1000 + 11);
    EXPECT_EQ(KxMapTile::eState_NotLoaded, tile->GetTileDataState(eTileDataType_Vector));
  });
}

// A cache that replaced the answer of a kind's current request notes the
// kind for the view once; a withdrawn or older request's replacement notes
// nothing. The host's reload marks the next claim of the kind to
// revalidate, once.
TEST(KxMapTileState, ReplacedAnswersAndRevalidations) {
  EXPECT_IN_FRESH_PROCESS({
    SteadyAt(FakeTimeFactory::Install(), 1000);
    auto tile = Kx::Test::TestTiles().Make();
    const KxMapTile::Claim first = tile->ClaimForRequest(eTileDataType_Vector, std::nullopt);
    EXPECT_FALSE(first.revalidate);
    tile->SetAnswer(eTileDataType_Vector, first.ticket, KxMapTile::eState_Loaded, false, first.alsoTicket);
    tile->MarkReplaced(eTileDataType_Vector, first.ticket);
    tile->MarkReplaced(eTileDataType_Vector, first.ticket + 100);
    EXPECT_EQ(1u << eTileDataType_Vector, tile->TakeReplaced());
    EXPECT_EQ(0u, tile->TakeReplaced());

    tile->MarkRevalidate(eTileDataType_Vector);
    tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Stale);
    // The stale kind withdrew the first request.
    tile->MarkReplaced(eTileDataType_Vector, first.ticket);
    EXPECT_EQ(0u, tile->TakeReplaced());
    const KxMapTile::Claim second = tile->ClaimForRequest(eTileDataType_Vector, std::nullopt);
    EXPECT_TRUE(second.revalidate);
    tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Stale);
    EXPECT_FALSE(tile->ClaimForRequest(eTileDataType_Vector, std::nullopt).revalidate);
  });
}

// The device's clock set back or forward while a kind waits for its retry:
// the retry still falls due 5 s after the failure, neither hours later nor
// at once.
TEST(KxMapTileState, ASetClockNeitherHoldsNorHastensARetry) {
  EXPECT_IN_FRESH_PROCESS({
    FakeTime& clock = FakeTimeFactory::Install();
    const long wall = 1800000000;
    for (long shift : {0L, -5 * 3600L, 5 * 3600L}) {
      SCOPED_TRACE(shift);
      auto tile = Kx::Test::TestTiles().Make();
      clock.SetTime(wall);
      SteadyAt(clock, 1000);
      tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Failed);
      for (long second = 0; second <= 5; ++second) {
        clock.SetTime(wall + shift + second);
        SteadyAt(clock, 1000 + second);
        EXPECT_EQ(KxMapTile::eState_Failed, tile->GetTileDataState(eTileDataType_Vector)) << second;
      }
      clock.Advance(1);
      EXPECT_EQ(KxMapTile::eState_NotLoaded, tile->GetTileDataState(eTileDataType_Vector));
    }
  });
}

// Host settings near the 32-bit limit and a clock past 2^31 seconds must not
// wrap the retry arithmetic into "retry at once".
TEST(KxMapTileState, RetryArithmeticDoesNotWrap) {
  EXPECT_IN_FRESH_PROCESS({
    FakeTime& clock = FakeTimeFactory::Install();
    KxMapTile::m_retryDelayIncrease = 2147483647;
    KxMapTile::m_maxRetryDelayTime = 2147483647;
    auto tile = Kx::Test::TestTiles().Make();
    const long late = 2147483647L + 1000;
    EXPECT_EQ(5, FailAndMeasure(clock, *tile, eTileDataType_Landmark, late));

    const long second = late + 50;
    SteadyAt(clock, second);
    tile->SetTileDataState(eTileDataType_Landmark, KxMapTile::eState_Failed);
    SteadyAt(clock, second + 2147483647L);
    EXPECT_EQ(KxMapTile::eState_Failed, tile->GetTileDataState(eTileDataType_Landmark));
    SteadyAt(clock, second + 2147483648L);
    EXPECT_EQ(KxMapTile::eState_NotLoaded, tile->GetTileDataState(eTileDataType_Landmark));
  });
}

// What a picture still waits for on a tile: kinds in flight, kinds a source
// will be asked for, and failures however often they failed; only the kinds
// the criterion selects (annotations always).
TEST(KxMapTileState, DataStillToComeForThePicture) {
  EXPECT_IN_FRESH_PROCESS({
    FakeTime& clock = FakeTimeFactory::Install();
    SteadyAt(clock, 1000);
    const auto served = [](eTileDataType) { return true; };
    const auto unserved = [](eTileDataType) { return false; };
    const auto roads = eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions);
    const struct {
      State vector;
      bool awaitsServed;
      bool awaitsUnserved;
    } rows[] = {
        {KxMapTile::eState_NotLoaded, true, false}, {KxMapTile::eState_Pending, true, true},
        {KxMapTile::eState_Loaded, false, false},   {KxMapTile::eState_NotFound, false, false},
        {KxMapTile::eState_Failed, true, false},     {KxMapTile::eState_Stale, true, false},
    };
    for (const auto& row : rows) {
      auto tile = Kx::Test::TestTiles().Make();
      tile->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_NotFound);
      tile->SetTileDataState(eTileDataType_Vector, row.vector);
      EXPECT_EQ(row.awaitsServed, tile->AwaitsData(roads, served)) << row.vector;
      EXPECT_EQ(row.awaitsUnserved, tile->AwaitsData(roads, unserved)) << row.vector;
      // Landmarks are not asked for by roads alone.
      tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
      tile->SetTileDataState(eTileDataType_Landmark, row.vector);
      EXPECT_FALSE(tile->AwaitsData(roads, served)) << row.vector;
      EXPECT_EQ(row.awaitsServed, tile->AwaitsData(eKxMapLoadedCriteria(roads | eKxMapLoadedCriteria_Landmarks),
                                                   served))
          << row.vector;
    }

    // A failure keeps the tile waiting through its back-off and after its
    // retries failed too, refused or not; only data ends the wait.
    auto tile = Kx::Test::TestTiles().Make();
    tile->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_NotFound);
    long now = 1000;
    for (int failure = 1; failure <= 5; ++failure) {
      tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Pending);
      tile->SetTileDataFailed(eTileDataType_Vector, failure % 2 == 0);
      EXPECT_TRUE(tile->AwaitsData(roads, served)) << "failure " << failure << " in its back-off";
      SteadyAt(clock, now += 100);
      EXPECT_TRUE(tile->AwaitsData(roads, served)) << "failure " << failure << " with its retry due";
    }
    tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
    EXPECT_FALSE(tile->AwaitsData(roads, served));
  });
}

// What the last answers of a tile's kinds say: a failure counts until the
// kind loads or is found missing; a refusal counts for good once every
// failed kind the criterion selects was refused three times in a row. Kinds
// not selected or without a source do not count.
TEST(KxMapTileState, FailuresAndRefusalsForGood) {
  EXPECT_IN_FRESH_PROCESS({
    FakeTime& clock = FakeTimeFactory::Install();
    SteadyAt(clock, 1000);
    const auto served = [](eTileDataType) { return true; };
    const auto vectorOnly = [](eTileDataType kind) { return kind == eTileDataType_Vector; };
    const auto roads = eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions);
    const auto roadsAndAerial = eKxMapLoadedCriteria(roads | eKxMapLoadedCriteria_Aerial);
    const auto None = KxMapTile::eFailure_None, Failed = KxMapTile::eFailure_Failed,
               Refused = KxMapTile::eFailure_Refused;
    // Answers as 'r' refused, 'f' failed otherwise, 'l' loaded, 'n' not
    // found, 'p' asked again (pending), 's' stale.
    const struct {
      const char* vector;
      const char* aerial;
      KxMapTile::eFailure roadsServed, roadsAndAerialServed, roadsAndAerialVectorOnly;
    } rows[] = {
        {"", "", None, None, None},
        {"f", "", Failed, Failed, Failed},
        {"fp", "", Failed, Failed, Failed},
        {"fps", "", Failed, Failed, Failed},
        {"ffl", "", None, None, None},
        {"ffn", "", None, None, None},
        {"rr", "", Failed, Failed, Failed},
        {"rrr", "", Refused, Refused, Refused},
        {"rrrp", "", Refused, Refused, Refused},
        {"rrrf", "", Failed, Failed, Failed},
        {"frrr", "", Refused, Refused, Refused},
        {"rrrl", "", None, None, None},
        {"rrr", "f", Refused, Failed, Refused},
        {"rrr", "rrr", Refused, Refused, Refused},
        {"l", "rr", None, Failed, None},
        {"l", "rrr", None, Refused, None},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.vector) + " / " + row.aerial);
      auto tile = Kx::Test::TestTiles().Make();
      for (const auto& [kind, answers] : {std::pair(eTileDataType_Vector, row.vector),
                                          std::pair(eTileDataType_Aerial, row.aerial)}) {
        for (const char* answer = answers; *answer; ++answer) {
          switch (*answer) {
            case 'r':
            case 'f':
              tile->SetTileDataFailed(kind, *answer == 'r');
              break;
            case 'l':
              tile->SetTileDataState(kind, KxMapTile::eState_Loaded);
              break;
            case 'n':
              tile->SetTileDataState(kind, KxMapTile::eState_NotFound);
              break;
            case 'p':
              tile->SetTileDataState(kind, KxMapTile::eState_Pending);
              break;
            case 's':
              tile->SetTileDataState(kind, KxMapTile::eState_Stale);
              break;
          }
        }
      }
      EXPECT_EQ(row.roadsServed, tile->Failure(roads, served));
      EXPECT_EQ(row.roadsAndAerialServed, tile->Failure(roadsAndAerial, served));
      EXPECT_EQ(row.roadsAndAerialVectorOnly, tile->Failure(roadsAndAerial, vectorOnly));
    }
  });
}

// A failure counts only while its kind is awaited: traffic that failed, on
// a tile whose vector data was then reloaded and found missing, is not
// asked for again, so the tile neither awaits it nor counts it failed. Once
// vector data loads again, the failed traffic waits for its retry and
// counts again.
TEST(KxMapTileState, AFailureCountsOnlyWhileItsKindIsAwaited) {
  EXPECT_IN_FRESH_PROCESS({
    SteadyAt(FakeTimeFactory::Install(), 1000);
    const auto served = [](eTileDataType) { return true; };
    const auto roadsAndTraffic = eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions |
                                                      eKxMapLoadedCriteria_TrafficFlow);
    auto tile = Kx::Test::TestTiles().Make();
    tile->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_NotFound);
    tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
    tile->SetTileDataState(eTileDataType_Traffic, KxMapTile::eState_Pending);
    tile->SetTileDataFailed(eTileDataType_Traffic, false);
    KxMapDataWait wait = tile->WaitsFor(roadsAndTraffic, served);
    EXPECT_TRUE(wait.awaits);
    EXPECT_EQ(wait.failedKinds, 1u << eTileDataType_Traffic);

    for (State vector : {KxMapTile::eState_Stale, KxMapTile::eState_Pending, KxMapTile::eState_NotFound}) {
      tile->SetTileDataState(eTileDataType_Vector, vector);
      wait = tile->WaitsFor(roadsAndTraffic, served);
      EXPECT_EQ(wait.awaits, vector != KxMapTile::eState_NotFound) << vector;
      EXPECT_EQ(wait.failedKinds, 0u) << vector;
    }
    EXPECT_FALSE(tile->AwaitsData(roadsAndTraffic, served));
    EXPECT_EQ(tile->Failure(roadsAndTraffic, served), KxMapTile::eFailure_None);

    tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
    EXPECT_TRUE(tile->AwaitsData(roadsAndTraffic, served));
    EXPECT_EQ(tile->Failure(roadsAndTraffic, served), KxMapTile::eFailure_Failed);
  });
}

// Whether a tile awaits more than kinds refused for good that wait out
// their back-off: their retry in flight, or due, is an answer to come, and
// so is any other kind still to come.
TEST(KxMapTileState, AwaitsMoreThanRefusalsForGood) {
  EXPECT_IN_FRESH_PROCESS({
    FakeTime& clock = FakeTimeFactory::Install();
    SteadyAt(clock, 1000);
    const auto served = [](eTileDataType) { return true; };
    const auto roadsAndAerial =
        eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions | eKxMapLoadedCriteria_Aerial);
    auto tile = Kx::Test::TestTiles().Make();
    tile->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_NotFound);
    tile->SetTileDataState(eTileDataType_Aerial, KxMapTile::eState_Loaded);
    for (int refusal = 0; refusal < 3; ++refusal) tile->SetTileDataFailed(eTileDataType_Vector, true);
    KxMapDataWait wait = tile->WaitsFor(roadsAndAerial, served);
    EXPECT_TRUE(wait.RefusedForGood());
    EXPECT_FALSE(wait.awaitsMore) << "refused, in its back-off";

    tile->SetTileDataState(eTileDataType_Aerial, KxMapTile::eState_Pending);
    EXPECT_TRUE(tile->WaitsFor(roadsAndAerial, served).awaitsMore) << "imagery in flight";
    tile->SetTileDataState(eTileDataType_Aerial, KxMapTile::eState_Loaded);

    SteadyAt(clock, 1000 + 16);
    EXPECT_TRUE(tile->WaitsFor(roadsAndAerial, served).awaitsMore) << "the refused kind's retry is due";
    tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Pending);
    wait = tile->WaitsFor(roadsAndAerial, served);
    EXPECT_TRUE(wait.RefusedForGood());
    EXPECT_TRUE(wait.awaitsMore) << "the refused kind's retry in flight";
  });
}

TEST(KxMapTileState, TextFormNamesTheTileAndThreeStates) {
  EXPECT_IN_FRESH_PROCESS({
    SteadyAt(FakeTimeFactory::Install(), 1000);
    auto tile = Kx::Test::TestTiles().Make();
    tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
    tile->SetTileDataState(eTileDataType_Traffic, KxMapTile::eState_Pending);
    tile->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_NotFound);
    std::ostringstream text;
    text << *tile;
    EXPECT_EQ("TILE256:0:0:17 State: V:2 T:1 A:3", text.str());
  });
}

// Completions on worker threads, the builder and the rendering thread reach
// one tile at once through its state and layer locks.
TEST(KxMapTileState, StatesFromSeveralThreads) {
  auto tile = Kx::Test::TestTiles().Make();
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < 500; ++i) tile->SetTileDataState(kKinds[i % 9], State(i % 6));
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 500; ++i) {
      tile->RequiresLoad(eKxMapLoadedCriteria(0x7ff));
      tile->CancelAllPendingData();
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 500; ++i) {
      tile->RequestAnnotationLayers({eKxMapLayer(i % 7)});
      tile->GetDirtyAnnotationLayers();
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 500; ++i) {
      tile->MarkRequestedTextZoomLevel(float(i % 4));
      tile->FlatLabelTextNeedsBuild(1.0f, true);
      tile->SetLandmarkRef(i % 5, 0, 0);
      tile->SetVersion(std::to_string(i));
    }
  });
  for (auto& thread : threads) thread.join();
  int a = 0, b = 0, c = 0;
  EXPECT_TRUE(tile->GetLandmarkRef(4, a, b, c));
  EXPECT_FALSE(tile->GetLandmarkRef(5, a, b, c));
  EXPECT_EQ(std::optional<std::string>("499"), tile->GetVersion());
}

}  // namespace
