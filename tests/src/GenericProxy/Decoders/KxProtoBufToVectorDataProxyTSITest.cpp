// The vector data source the engine sees: one decoder per engine request,
// handed to the protobuf tile source and remembered for cancelling.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GenericProxy/Decoders/IKxVDProtoBufProxy.h"
#include "GenericProxy/Decoders/KxProtoBufToVectorDataProxyTSI.h"
#include "map.vector.pb.h"
#include "support/MapMessageWriter.h"
#include "support/RecordingVectorData.h"

namespace {

namespace pb = com::koramex::proto::map;
namespace W = Kx::Test::MapMessageWriter;
using Kx::Test::RecordingVectorData;
using Queue = KxProtoBufToVectorDataProxyTSI::PositionQueue;

// Holds each requester as a resource request would until the test completes
// it, and records the calls.
class ManualTileSource : public IKxVDProtoBufProxy {
 public:
  // The source answers true, so a false from the proxy can only come from the proxy itself, as in
  // the test with no source.
  bool PrefetchSupported() const override { return true; }
  void RequestTilePrefetch(const KxMapTileId& id) override { prefetched.push_back(id); }
  // Holding the requester keeps the decoder behind it alive between the request and Complete().
  void RequestTile(const std::shared_ptr<IKxVDProtoBufData>& data) override { requested.push_back(data); }
  void CancelRequest(const std::shared_ptr<IKxVDProtoBufData>& data) override { cancelled.push_back(data); }

  // Delivers a tile with one road to the requester and lets it go.
  void Complete(size_t index) {
    // The tile has one road of three points and a left traffic span "T" from index 0 to 2, so a
    // decoded tile shows both as an edge and as a position in the queue.
    auto tile = std::make_shared<pb::VectorMapTile>();
    *tile->add_rf() = W::MakeRoad(1, {{1.0, 2.0}, {1.0, 2.1}, {1.0, 2.2}});
    tile->mutable_rf(0)->mutable_lines(0)->add_tfcidleft()->CopyFrom(Span());
    // The message has to be set before the result, because the result is what makes the decoder
    // fill the request. With the two calls swapped the request would complete empty.
    requested[index]->SetVectorData(tile);
    requested[index]->SetRequestResult(eKxMapRequestResult_Complete);
    // The slot is set to null but not erased, so the indexes of later requests stay valid while
    // the source's hold on the decoder ends.
    requested[index].reset();
  }

  std::vector<std::shared_ptr<IKxVDProtoBufData>> requested;
  std::vector<std::shared_ptr<IKxVDProtoBufData>> cancelled;
  std::vector<KxMapTileId> prefetched;

 private:
  static pb::TfcObj Span() {
    pb::TfcObj span;
    span.set_trafficid("T");
    span.set_startidx(0);
    span.set_endidx(2);
    return span;
  }
};

class KxProtoBufToVectorDataProxyTSITest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, and m_proxy is built from m_source and
  // m_queue. It must stay below them, or Create() would read pointers that are not yet
  // constructed.
  std::shared_ptr<ManualTileSource> m_source = std::make_shared<ManualTileSource>();
  std::shared_ptr<Queue> m_queue = std::make_shared<Queue>(100);
  std::shared_ptr<KxProtoBufToVectorDataProxyTSI> m_proxy = KxProtoBufToVectorDataProxyTSI::Create(m_source, m_queue);
  std::shared_ptr<RecordingVectorData> m_request = std::make_shared<RecordingVectorData>();
};

TEST(KxProtoBufToVectorDataProxyTSI, WithoutATileSourceNothingHappens) {
  // Only the source is null here. The queue is real, so the outcome rests on the source alone.
  const auto proxy = KxProtoBufToVectorDataProxyTSI::Create(nullptr, std::make_shared<Queue>(1));
  const auto request = std::make_shared<RecordingVectorData>();
  EXPECT_FALSE(proxy->PrefetchSupported());
  proxy->RequestTilePrefetch(request->GetTileId());
  proxy->RequestTile(request);
  proxy->CancelRequest(request);
  EXPECT_TRUE(request->results.empty());
  // The one owner left is the local variable, so neither the proxy nor a decoder has kept a
  // reference.
  EXPECT_EQ(request.use_count(), 1) << "nothing keeps the request";
}

TEST_F(KxProtoBufToVectorDataProxyTSITest, PrefetchGoesToTheTileSource) {
  EXPECT_TRUE(m_proxy->PrefetchSupported());
  m_proxy->RequestTilePrefetch(m_request->GetTileId());
  ASSERT_EQ(m_source->prefetched.size(), 1u);
  EXPECT_EQ(m_source->prefetched[0], m_request->GetTileId());
  // A prefetch carries only a tile id, so it must not make a decoder or reach the source as a
  // request.
  EXPECT_TRUE(m_source->requested.empty());
}

TEST_F(KxProtoBufToVectorDataProxyTSITest, EachRequestGetsADecoderThatFillsAndCompletesIt) {
  // A null request is dropped before the source sees it. The size of 1 checked below counts only
  // the second call.
  m_proxy->RequestTile(nullptr);
  m_proxy->RequestTile(m_request);
  ASSERT_EQ(m_source->requested.size(), 1u);
  // The source sees the decoder and not the engine's request, so the decoder has to answer with
  // the same tile id.
  EXPECT_EQ(m_source->requested[0]->GetTileId(), m_request->GetTileId());
  m_source->Complete(0);
  EXPECT_EQ(m_request->results, std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete});
  EXPECT_EQ(m_request->edges.size(), 1u);
  // The position under "T" comes from the left span of the tile that Complete() builds, and it can
  // be found only if the proxy passed its queue on to the decoder.
  EXPECT_TRUE(m_queue->find("T")) << "the decoder got the queue";
  EXPECT_TRUE(m_request->faults.empty());
}

TEST_F(KxProtoBufToVectorDataProxyTSITest, TheSameRequestTwiceMakesTwoDecodersAndKeepsTheFirstPair) {
  m_proxy->RequestTile(m_request);
  m_proxy->RequestTile(m_request);
  ASSERT_EQ(m_source->requested.size(), 2u);
  // Two different pointers show that a decoder is not shared between calls, even for the same
  // request.
  EXPECT_NE(m_source->requested[0], m_source->requested[1]);
  m_proxy->CancelRequest(m_request);
  ASSERT_EQ(m_source->cancelled.size(), 1u);
  // The cancel reaches the decoder of the first call. The second call did not replace the
  // remembered pair.
  EXPECT_EQ(m_source->cancelled[0], m_source->requested[0]);
  // The pair is gone: a second cancel reaches nothing.
  m_proxy->CancelRequest(m_request);
  // The count stays at 1, so the second decoder is not reachable by cancelling the request: only
  // the first was ever paired with it.
  EXPECT_EQ(m_source->cancelled.size(), 1u);
  EXPECT_TRUE(m_request->results.empty()) << "a cancel never completes the request";
}

TEST_F(KxProtoBufToVectorDataProxyTSITest, ACancelAfterCompletionDoesNothing) {
  m_proxy->RequestTile(m_request);
  m_source->Complete(0);
  m_proxy->CancelRequest(m_request);
  EXPECT_TRUE(m_source->cancelled.empty());
  // The single result is the one from Complete(). The late cancel neither adds a second nor
  // reaches the source.
  EXPECT_EQ(m_request->results.size(), 1u);
}

TEST(KxProtoBufToVectorDataProxyTSI, WithoutAQueueTilesDecodeAllTheSame) {
  const auto source = std::make_shared<ManualTileSource>();
  const auto proxy = KxProtoBufToVectorDataProxyTSI::Create(source, nullptr);
  const auto request = std::make_shared<RecordingVectorData>();
  proxy->RequestTile(request);
  source->Complete(0);
  EXPECT_EQ(request->results, std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete});
  ASSERT_EQ(request->edges.size(), 1u);
  // The span "T" still arrives on the edge. Without a queue only the recording of its position
  // falls away.
  EXPECT_EQ(request->edges[0].left.size(), 1u);
}

}  // namespace
