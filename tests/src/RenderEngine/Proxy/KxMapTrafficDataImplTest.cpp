// The traffic request of a tile whose vector data is loaded, written and
// completed on a worker thread while the test thread reads the tile as the
// frame does.
#include "RenderEngine/Proxy/KxMapTrafficDataImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Camera/KxMapPickableTrafficIncident.h"
#include "RenderEngine/Gpu/KxMapStatistics.h"
#include "TileDataFixture.h"
#include "support/LogCapture.h"

namespace {

using Kx::Test::LogCapture;

// One of the three layers, 2 to 4, that a not-found answer empties.
const eKxMapLayer kIncidentLayer = static_cast<eKxMapLayer>(3);
// Both bits are set, so IsTrafficRenderable is asked about flow and incidents together.
const auto kTraffic =
    static_cast<eKxMapLoadedCriteria>(eKxMapLoadedCriteria_TrafficFlow | eKxMapLoadedCriteria_TrafficIncidents);

class KxMapTrafficDataImplTest : public Kx::Test::TileDataFixture {
 protected:
  void SetUp() override {
    TileDataFixture::SetUp();
    m_tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
  }

  // A request pending as the tile builder leaves it.
  std::shared_ptr<KxMapTrafficDataImpl> MakeData() {
    // One request serves two kinds of data, so traffic and annotations both start pending and both
    // get their state from the one result.
    m_tile->SetTileDataState(eTileDataType_Traffic, KxMapTile::eState_Pending);
    m_tile->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_Pending);
    return std::make_shared<KxMapTrafficDataImpl>(m_renderInterface, m_tile, m_queue, m_glyphServer,
                                                  m_tile->StyleParamsFactory(), false, false);
  }

  // One incident icon with its pick result.
  static void AddIncident(KxMapTrafficData& data, const std::string& style = "billboard_icon") {
    KxMapAnnotationParams params = data.GetDefaultAnnotationParams("billboard_labels.street", 0);
    params.SetStyle(style).SetText("!").SetLatitudeLongitude(10.0, 20.0);
    data.CreateAnnotation(params, std::make_shared<KxMapPickableTrafficIncident>(3, false, "7", kIncidentLayer,
                                                                                 "Main St", "", "Crash", 0));
  }

  // Puts the four values into one string, so that a failed check shows them together. For the
  // contents, 0 means no answer so far, 1 an answer without such data and 2 an answer with it. For
  // the states, 2 is loaded, 3 not found and 4 failed.
  std::string Status() const {
    std::ostringstream text;
    text << "flow " << m_tile->m_trafficFlowContent << ", incidents " << m_tile->m_trafficIncidentContent
         << ", traffic " << m_tile->GetTileDataState(eTileDataType_Traffic) << ", annotations "
         << m_tile->GetTileDataState(eTileDataType_Annotation);
    return text.str();
  }

  // Its lines are what several tests check.
  Kx::Test::TopicLevelScope m_errors{"KxMapTrafficDataImpl", Kx::Foundation::LogLevel_Error};
};

TEST_F(KxMapTrafficDataImplTest, CompleteRecordsWhatTheAnswerHeldAndQueuesOneIconBuilder) {
  // The cases run on the same tile. The flow status has to fall from 2 to 1 between the first and
  // the second, so a completion overwrites both statuses and does not only raise them.
  const struct {
    bool flows;
    bool incidents;
    const char* status;
  } cases[] = {{true, false, "flow 2, incidents 1, traffic 2, annotations 2"},
               {false, true, "flow 1, incidents 2, traffic 2, annotations 2"},
               {false, false, "flow 1, incidents 1, traffic 2, annotations 2"}};
  for (const auto& c : cases) {
    auto data = MakeData();
    OnWorker([&] {
      if (c.flows) data->NewTrafficFlow("segment-1", "slow");
      // Called in each case, with or without an incident, so the builder's set of cleared layers
      // holds this layer alone.
      data->ClearAnnotationLayer(kIncidentLayer);
      if (c.incidents) AddIncident(*data);
      data->SetRequestResult(eKxMapRequestResult_Complete);
    });
    EXPECT_EQ(c.status, Status());
    EXPECT_TRUE(m_tile->IsTrafficRenderable(kTraffic));

    // Even without incidents: the builder empties the cleared layer.
    const Packages packages = Drain();
    ASSERT_EQ(1u, packages.size());
    auto builder = std::dynamic_pointer_cast<KxMapBillboardIconBuilder>(packages[0]);
    ASSERT_TRUE(builder);
    EXPECT_EQ(KxMapBillboardIconBuilder::eAnnotationIcons, builder->GetDestination());
    EXPECT_EQ(std::set<eKxMapLayer>({kIncidentLayer}), *builder->ClearedLayers());
    // Asserted rather than expected, because front() on an empty list below would be undefined.
    ASSERT_EQ(c.incidents ? 1u : 0u, builder->GetBillboards()->size());
    if (c.incidents) {
      auto incident = std::dynamic_pointer_cast<const KxMapPickableTrafficIncident>(
          builder->GetBillboards()->front().pickable);
      ASSERT_TRUE(incident);
      EXPECT_EQ("Crash", incident->Message());
    }
  }
}

// The icons an earlier answer brought go with it: the one builder queued
// empties the traffic layers.
TEST_F(KxMapTrafficDataImplTest, NotFoundLeavesTheTileDrawableWithoutTraffic) {
  auto data = MakeData();
  LogCapture log;
  OnWorker([&] { data->SetRequestResult(eKxMapRequestResult_NotFound); });
  // Both contents become 1, not 0: having no traffic is an answer too, and that is what makes the
  // tile renderable in the next check.
  EXPECT_EQ("flow 1, incidents 1, traffic 3, annotations 3", Status());
  EXPECT_TRUE(m_tile->IsTrafficRenderable(kTraffic));
  const Packages packages = Drain();
  ASSERT_EQ(1u, packages.size());
  auto builder = std::dynamic_pointer_cast<KxMapBillboardIconBuilder>(packages[0]);
  ASSERT_TRUE(builder);
  EXPECT_EQ(KxMapBillboardIconBuilder::eAnnotationIcons, builder->GetDestination());
  // The request cleared no layer itself. The completion supplies the whole set, so icons on any of
  // the three layers are removed.
  EXPECT_EQ(std::set<eKxMapLayer>({eKxMapLayer(2), eKxMapLayer(3), eKxMapLayer(4)}), *builder->ClearedLayers());
  EXPECT_TRUE(builder->GetBillboards()->empty());
  // An answer, no fault: said at the information level alone (before: as
  // an error).
  EXPECT_TRUE(log.Lines().empty());
  // The topic's level is opened step by step, from errors to warnings to information. The message
  // has to stay out of the first two and appear once in the third.
  Kx::Test::TopicLevelScope warnings("KxMapTrafficDataImpl", Kx::Foundation::LogLevel_Warning);
  OnWorker([&] { MakeData()->SetRequestResult(eKxMapRequestResult_NotFound); });
  EXPECT_TRUE(log.Lines().empty());
  Kx::Test::TopicLevelScope information("KxMapTrafficDataImpl", Kx::Foundation::LogLevel_Info);
  OnWorker([&] { MakeData()->SetRequestResult(eKxMapRequestResult_NotFound); });
  std::ostringstream line;
  line << "SetRequestResult(" << m_tile->GetTileId() << "): Not Found";
  ASSERT_EQ(1u, log.Lines().size());
  EXPECT_NE(log.Lines()[0].text.find(line.str()), std::string::npos) << line.str();
  EXPECT_EQ(log.Lines()[0].priority, Kx::Foundation::PlatformLog_Info);
}

TEST_F(KxMapTrafficDataImplTest, FailIsLoggedAndKeepsWhatTheTileHad) {
  // A first failure leaves nothing to draw.
  auto data = MakeData();
  Kx::Test::TopicLevelScope warnings("KxMapTrafficDataImpl", Kx::Foundation::LogLevel_Warning);
  LogCapture log;
  OnWorker([&] {
    // Flow and incident are written before the failure to show that they are thrown away: both
    // contents are still 0 afterwards.
    data->NewTrafficFlow("segment-1", "slow");
    AddIncident(*data);
    data->SetRequestResult(eKxMapRequestResult_Fail);
  });
  EXPECT_EQ("flow 0, incidents 0, traffic 4, annotations 4", Status());
  EXPECT_FALSE(m_tile->IsTrafficRenderable(kTraffic));
  // Unlike a not-found answer, a failure queues no builder, so icons already on the tile are not
  // emptied.
  EXPECT_TRUE(Drain().empty());
  std::ostringstream line;
  line << "SetRequestResult(" << m_tile->GetTileId() << "): Fail";
  EXPECT_TRUE(log.Contains(line.str())) << line.str();
  // A warning: the transfer's own line says why, and a retry may mend it.
  for (const LogCapture::Line& said : log.Lines()) EXPECT_EQ(said.priority, Kx::Foundation::PlatformLog_Warn);

  // A failed reload keeps the statuses of the last answer.
  data = MakeData();
  OnWorker([&] {
    data->NewTrafficFlow("segment-1", "slow");
    data->SetRequestResult(eKxMapRequestResult_Complete);
  });
  Drain();
  data = MakeData();
  OnWorker([&] { data->SetRequestResult(eKxMapRequestResult_Fail); });
  // Flow 2 and incidents 1 are left from the completed request, and only the two states move to 4.
  // A failed reload thus does not take away what can be drawn.
  EXPECT_EQ("flow 2, incidents 1, traffic 4, annotations 4", Status());
}

TEST_F(KxMapTrafficDataImplTest, OtherStylesAreLoggedAndDropped) {
  auto data = MakeData();
  LogCapture log;
  OnWorker([&] {
    // The incident is dropped when it is created, so it does not count as content either: the
    // completion below records incidents as 1.
    AddIncident(*data, "flat_point");
    data->SetRequestResult(eKxMapRequestResult_Complete);
  });
  EXPECT_TRUE(log.Contains("KxMapTrafficDataImpl::CreateAnnotation: unknown style: \"flat_point\""));
  EXPECT_EQ("flow 1, incidents 1, traffic 2, annotations 2", Status());
}

TEST_F(KxMapTrafficDataImplTest, AReleasedTileChangesOnlyTheStatistics) {
  KxMapStatistics* statistics = KxMapStatistics::Instance();
  // The statistics are one instance shared by the whole process, so the checks compare against
  // this copy and not against fixed numbers.
  const KxMapStatistics before = statistics->Snapshot();
  auto data = MakeData();
  // Creating the request counts it as pending, before anything is written or completed.
  EXPECT_EQ(before.TrafficPending() + 1, statistics->TrafficPending());
  const std::weak_ptr<KxMapTile> released = m_tile;
  m_tile.reset();
  LogCapture log;
  OnWorker([&] {
    data->NewTrafficFlow("segment-1", "slow");
    AddIncident(*data);
    // With the tile gone there is nothing to derive layers from, and the call answers with an
    // empty result.
    EXPECT_TRUE(data->RequestedLayers().empty());
    data->SetRequestResult(eKxMapRequestResult_NotFound);
  });
  EXPECT_TRUE(released.expired()) << "the request does not keep its tile alive";
  EXPECT_TRUE(Drain().empty());
  EXPECT_FALSE(log.Contains("SetRequestResult("));
  EXPECT_EQ(before.TrafficResults(eKxMapRequestResult_NotFound) + 1,
            statistics->TrafficResults(eKxMapRequestResult_NotFound));
  // The pending count is checked once the request is destroyed, so making and releasing a request
  // must balance, even when its tile went first.
  data.reset();
  EXPECT_EQ(before.TrafficPending(), statistics->TrafficPending());
}

// The frame thread reads the statuses and states while a worker completes:
// whenever it sees the traffic loaded, the annotations are loaded and both
// statuses are set. Run under ThreadSanitizer, the status fields race here
// unless they are atomic.
TEST_F(KxMapTrafficDataImplTest, TheFrameSeesTheStatusesBeforeTheStates) {
  // Repeated because a single round may miss the moment in which the worker changes the tile.
  for (int round = 0; round < 20; ++round) {
    auto data = MakeData();
    std::atomic<bool> done{false};
    std::thread worker([&] {
      data->NewTrafficFlow("segment-1", "slow");
      AddIncident(*data);
      data->SetRequestResult(eKxMapRequestResult_Complete);
      done = true;
    });
    bool finished = false;
    bool early = false;  // traffic seen loaded before what must precede it
    bool renderableAtEnd = false;
    while (!finished) {
      // Read before the tile is looked at. The last pass therefore starts after the worker has
      // finished, and its view of the tile is the final one.
      finished = done.load();
      const bool renderable = m_tile->IsTrafficRenderable(kTraffic);
      if (m_tile->GetTileDataState(eTileDataType_Traffic) == KxMapTile::eState_Loaded) {
        // The traffic state is read first and the rest after it. Since traffic is set last,
        // whatever is read later must already be in place; reading in the opposite order could
        // report a fault where there is none.
        early |= m_tile->GetTileDataState(eTileDataType_Annotation) != KxMapTile::eState_Loaded ||
                 !m_tile->IsTrafficRenderable(kTraffic);
      }
      if (finished) renderableAtEnd = renderable;
    }
    // Joined before any expectation, so the worker no longer uses the tile or the locals it
    // captured by reference.
    worker.join();
    EXPECT_FALSE(early) << round;
    EXPECT_TRUE(renderableAtEnd) << round;
    Drain();
    // MakeData resets the states but not the contents. Without this, the next round would start
    // with both statuses set and could not notice them arriving late.
    m_tile->m_trafficFlowContent = 0;
    m_tile->m_trafficIncidentContent = 0;
  }
}

}  // namespace
