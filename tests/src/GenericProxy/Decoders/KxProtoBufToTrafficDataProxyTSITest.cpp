// The traffic source the engine sees: one decoder per engine request,
// carrying the speed icon settings, handed to the protobuf tile source and
// remembered for cancelling.
#include "GenericProxy/Decoders/KxProtoBufToTrafficDataProxyTSI.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GenericProxy/Decoders/IKxTrafficProtoBufProxy.h"
#include "map.traffic.pb.h"
#include "support/MapMessageWriter.h"
#include "support/RecordingTrafficData.h"

namespace {

namespace pb = com::koramex::proto::map;
namespace W = Kx::Test::MapMessageWriter;
using Kx::Test::RecordingTrafficData;
using Queue = KxProtoBufToTrafficDataProxyTSI::PositionQueue;

// Holds each decoder as a resource request would until the test completes
// it, and records the calls.
class ManualTrafficSource : public IKxTrafficProtoBufProxy {
 public:
  bool PrefetchSupported() const override { return true; }
  void RequestTilePrefetch(const KxMapTileId& id) override { prefetched.push_back(id); }
  // The copy kept here is what holds the decoder alive after the call returns, as the proxy has
  // only a weak reference to it. Without it the decoder would expire before Complete could reach
  // it.
  void RequestTile(const std::shared_ptr<IKxTrafficProtoBufData>& data) override { requested.push_back(data); }
  void CancelRequest(const std::shared_ptr<IKxTrafficProtoBufData>& data) override { cancelled.push_back(data); }

  // Delivers `response` to the decoder and lets it go.
  void Complete(size_t index, const pb::TrafficResponse& response) {
    // The message has to go in before the result, because the decoder decodes when it is told
    // Complete; a result that arrives first finds nothing to decode and completes the request
    // empty.
    requested[index]->SetTrafficData(std::make_shared<pb::TrafficResponse>(response));
    requested[index]->SetRequestResult(eKxMapRequestResult_Complete);
    // The slot is emptied, not erased, so the indices of the other requests stay valid. Dropping
    // the reference also lets a test see whether anything else still owns the decoder.
    requested[index].reset();
  }

  std::vector<std::shared_ptr<IKxTrafficProtoBufData>> requested;
  std::vector<std::shared_ptr<IKxTrafficProtoBufData>> cancelled;
  std::vector<KxMapTileId> prefetched;
};

// A congested flow of 30 mph on a road of 45 mph free flow.
pb::TrafficResponse Jam() {
  pb::TrafficResponse response;
  // The flow below names level 3, so this entry must carry the same number: a flow whose level the
  // dictionary lacks is neither recorded nor given an icon.
  W::AddTrafficLevel(response, 3, "CONGESTED");
  *response.add_traffic_flow() = W::MakeTrafficFlow(
      "J", toMetersPerSecond(30, eKxSpeedUnits_MilesPerHour), 3, toMetersPerSecond(45, eKxSpeedUnits_MilesPerHour));
  return response;
}

class KxProtoBufToTrafficDataProxyTSITest : public ::testing::Test {
 protected:
  KxProtoBufToTrafficDataProxyTSITest() {
    // An insert before the first push is refused, so the map is opened first. The id equals the
    // one of the flow in Jam(); without a position for it no speed icon could be placed. The point
    // is longitude 2, latitude 1.
    m_queue->push();
    m_queue->insert("J", Kx::math::Point2<double>(2.0, 1.0));
  }

  // The speed icons a jam gets through the proxy as it is set now.
  std::vector<std::string> IconsOfAJam() {
    const auto request = std::make_shared<RecordingTrafficData>();
    m_proxy->RequestTile(request);
    // RequestTile has just appended its decoder, so the last index is the one that belongs to this
    // request, however many were made before.
    m_source->Complete(m_source->requested.size() - 1, Jam());
    std::vector<std::string> icons;
    for (const auto& annotation : request->annotations) icons.push_back(annotation.styleKey + " " + annotation.text);
    return icons;
  }

  // The source and the queue are declared ahead of the proxy because members are initialised in
  // declaration order and Create takes both. The constructor body fills the queue afterwards,
  // which works because the proxy shares that same queue.
  std::shared_ptr<ManualTrafficSource> m_source = std::make_shared<ManualTrafficSource>();
  std::shared_ptr<Queue> m_queue = std::make_shared<Queue>(100);
  std::shared_ptr<KxProtoBufToTrafficDataProxyTSI> m_proxy =
      KxProtoBufToTrafficDataProxyTSI::Create(m_source, m_queue, eKxSpeedUnits_MilesPerHour);
};

TEST(KxProtoBufToTrafficDataProxyTSI, WithoutATileSourceNothingHappens) {
  const auto proxy = KxProtoBufToTrafficDataProxyTSI::Create(nullptr, std::make_shared<Queue>(1),
                                                              eKxSpeedUnits_MilesPerHour);
  const auto request = std::make_shared<RecordingTrafficData>();
  EXPECT_FALSE(proxy->PrefetchSupported());
  proxy->RequestTilePrefetch(request->GetTileId());
  proxy->RequestTile(request);
  proxy->CancelRequest(request);
  // The request gets no result at all, not even a failure, so a caller can't wait for one here.
  EXPECT_TRUE(request->results.empty());
  EXPECT_EQ(request.use_count(), 1) << "nothing keeps the request";
}

TEST_F(KxProtoBufToTrafficDataProxyTSITest, PrefetchGoesToTheTileSource) {
  EXPECT_TRUE(m_proxy->PrefetchSupported());
  const KxMapTileId id(Kx::math::QuadCoord(3u, 4u, 5u), 256);
  m_proxy->RequestTilePrefetch(id);
  ASSERT_EQ(m_source->prefetched.size(), 1u);
  EXPECT_EQ(m_source->prefetched[0], id);
  // A prefetch passes on the tile id alone and creates no decoder.
  EXPECT_TRUE(m_source->requested.empty());
}

TEST_F(KxProtoBufToTrafficDataProxyTSITest, TheSettingsReachTheRequestsMadeAfterThem) {
  EXPECT_EQ(m_proxy->getUnits(), eKxSpeedUnits_MilesPerHour);
  // A threshold of 0 lets any congested flow have its icon.
  EXPECT_EQ(IconsOfAJam(), std::vector<std::string>{"traffic_annotation.traffic_speed_icon_mph_CONGESTED 30"});
  m_proxy->setTSIFreeFlowThreshold(49.0);
  EXPECT_TRUE(IconsOfAJam().empty()) << "45 mph is below 49 mph";
  // A free flow equal to the threshold qualifies: the jam's 45 mph failed against 49 and passes
  // against 45.
  m_proxy->setTSIFreeFlowThreshold(45.0);
  EXPECT_EQ(IconsOfAJam().size(), 1u);

  // New units change the icon, not the threshold already stored.
  m_proxy->setUnits(eKxSpeedUnits_KilometresPerHour);
  // 30 mph is 48.28 km/h, shown as 48, and the style key changes from mph to kph with it.
  EXPECT_EQ(IconsOfAJam(), std::vector<std::string>{"traffic_annotation.traffic_speed_icon_kph_CONGESTED 48"});
  m_proxy->setTSIFreeFlowThreshold(73.0);  // km/h, just above 45 mph
  EXPECT_TRUE(IconsOfAJam().empty());

  const auto waiting = std::make_shared<RecordingTrafficData>();
  m_proxy->RequestTile(waiting);
  // The order matters: the request was made under 73 km/h, and a decoder that looked the threshold
  // up on completion would now find 0 and add the icon.
  m_proxy->setTSIFreeFlowThreshold(0.0);
  m_source->Complete(m_source->requested.size() - 1, Jam());
  EXPECT_TRUE(waiting->annotations.empty()) << "a request keeps the settings it was made with";
}

TEST_F(KxProtoBufToTrafficDataProxyTSITest, EachRequestGetsADecoderThatFillsAndCompletesIt) {
  const auto request = std::make_shared<RecordingTrafficData>();
  request->SetVersion("v3");
  // A null request is ignored. That only one decoder is counted below shows it, and makes index 0
  // the real request's.
  m_proxy->RequestTile(nullptr);
  m_proxy->RequestTile(request);
  ASSERT_EQ(m_source->requested.size(), 1u);
  EXPECT_EQ(m_source->requested[0]->GetTileId(), request->GetTileId());
  EXPECT_EQ(m_source->requested[0]->GetVersion(), std::optional<std::string>("v3"));
  // The reference is weak so that the test itself doesn't keep the decoder alive; after Complete
  // empties its slot, only an owner inside the proxy could.
  const std::weak_ptr<IKxTrafficProtoBufData> decoder = m_source->requested[0];
  m_source->Complete(0, Jam());
  EXPECT_EQ(request->results, std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete});
  EXPECT_EQ(request->flows.size(), 1u);
  EXPECT_TRUE(decoder.expired()) << "the proxy holds its decoders weakly";
}

TEST_F(KxProtoBufToTrafficDataProxyTSITest, CancellingReachesTheDecoderOnceAndNeverCompletesTheRequest) {
  const auto request = std::make_shared<RecordingTrafficData>();
  m_proxy->RequestTile(request);
  m_proxy->CancelRequest(request);
  // The first cancel has already forgotten the request, so the second finds no decoder to pass on.
  m_proxy->CancelRequest(request);
  ASSERT_EQ(m_source->cancelled.size(), 1u);
  EXPECT_EQ(m_source->cancelled[0], m_source->requested[0]);
  EXPECT_TRUE(request->results.empty());

  // Once its decoder has finished, a cancel only forgets the request.
  const auto finished = std::make_shared<RecordingTrafficData>();
  m_proxy->RequestTile(finished);
  // Index 1, as the cancelled decoder still occupies slot 0. Completing it releases the last
  // strong reference, so the cancel that follows has nothing to hand to the source and the count
  // stays at 1.
  m_source->Complete(1, Jam());
  m_proxy->CancelRequest(finished);
  EXPECT_EQ(m_source->cancelled.size(), 1u);
}

}  // namespace
