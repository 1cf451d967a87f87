#include <gtest/gtest.h>

#include <ctime>
#include <future>
#include <set>
#include <thread>

#include "support/FreshProcess.h"
#include "support/TileServerFixture.h"
#include "support/UrlFetch.h"
#include "url/KxUrlStatistics.h"
#include "url/ReadHttpChunkListener.h"

using Kx::Test::Fetch;
using Kx::Tools::ScriptedResponse;
using TxRecord = KxUrlStatistics::TxRecord;

namespace {

class KxUrlStatisticsTest : public Kx::Test::TileServerTest {
 protected:
  void SetUp() override {
    TileServerTest::SetUp();
    Server().SetHandler("/n/", [](const Kx::Tools::RecordedRequest&) { return ScriptedResponse::Ok("n"); });
  }
  static std::shared_ptr<KxUrlStatistics> Statistics() { return KxUrlStatistics::GetInstance(); }
  // Runs `count` transfers on one handle, the i-th to "/n/<first + i>".
  void Transfers(int first, int count) {
    KxUrl handle;
    for (int i = first; i < first + count; ++i) ASSERT_EQ(Fetch(handle, Url("/n/" + std::to_string(i))).code, KxUrl::OK);
  }
  const TxRecord Last() { return Statistics()->RequestBuffer().back(); }
};

TEST_F(KxUrlStatisticsTest, TheRingKeepsTheLatestHundredOldestFirst) {
  EXPECT_IN_FRESH_PROCESS({
    Transfers(1, 150);
    const auto records = Statistics()->RequestBuffer();
    ASSERT_EQ(records.size(), 100u);
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].id, 51 + i);
      EXPECT_EQ(records[i].url, Url("/n/" + std::to_string(51 + i)));
    }
    EXPECT_EQ(Statistics()->TransfersEnded(), 150u) << "all of them, whatever the ring keeps";
  });
}

TEST_F(KxUrlStatisticsTest, ShrinkingKeepsTheOldest) {
  EXPECT_IN_FRESH_PROCESS({
    Transfers(1, 100);
    Statistics()->SetRequestBufferSize(10);
    auto records = Statistics()->RequestBuffer();
    ASSERT_EQ(records.size(), 10u);
    EXPECT_EQ(records.front().id, 1u);
    EXPECT_EQ(records.back().id, 10u);

    Transfers(101, 1);
    records = Statistics()->RequestBuffer();
    ASSERT_EQ(records.size(), 10u);
    EXPECT_EQ(records.front().id, 2u);
    EXPECT_EQ(records.back().id, 101u);
    EXPECT_EQ(records.back().url, Url("/n/101"));
  });
}

TEST_F(KxUrlStatisticsTest, FirstUseFromManyThreadsMakesOneInstance) {
  EXPECT_IN_FRESH_PROCESS({
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    std::vector<std::future<KxUrlStatistics*>> calls;
    for (int i = 0; i < 8; ++i) {
      calls.push_back(std::async(std::launch::async, [start] {
        start.wait();
        return KxUrlStatistics::GetInstance().get();
      }));
    }
    go.set_value();
    std::set<KxUrlStatistics*> instances;
    for (auto& call : calls) instances.insert(call.get());
    EXPECT_EQ(instances.size(), 1u);
    EXPECT_EQ(*instances.begin(), KxUrlStatistics::GetInstance().get());
  });
}

TEST_F(KxUrlStatisticsTest, ARunningTransferCountsUntilItsCancelledEnd) {
  ScriptedResponse slow = ScriptedResponse::Ok(std::string(100000, 's'));
  slow.trickleBytes = 10;
  slow.trickleInterval = std::chrono::milliseconds(20);
  Server().SetRoute("/slow", slow);
  const uint32_t before = Statistics()->Requests();
  const uint32_t startedBefore = Statistics()->TransfersStarted();
  const uint32_t endedBefore = Statistics()->TransfersEnded();

  // Cancelling once body bytes have arrived: by then the status line is read.
  struct FirstChunk : ReadHttpChunkListener {
    std::promise<void> arrived;
    bool signalled = false;
    size_t HandleChunk(char*, size_t length) override {
      if (!signalled) arrived.set_value();
      signalled = true;
      return length;
    }
  } listener;
  auto firstChunk = listener.arrived.get_future();
  KxUrl handle;
  auto transfer = std::async(std::launch::async, [&] {
    std::vector<std::string> headers;
    return handle.Post(Url("/slow"), std::vector<char>{'x'}, listener, headers);
  });
  firstChunk.wait();
  EXPECT_EQ(Statistics()->Requests(), before + 1);
  EXPECT_EQ(Statistics()->TransfersStarted(), startedBefore + 1) << "counted from its start";
  EXPECT_EQ(Statistics()->TransfersEnded(), endedBefore);
  handle.Cancel();
  EXPECT_EQ(transfer.get(), KxUrl::Canceled);
  EXPECT_EQ(Statistics()->Requests(), before);
  EXPECT_EQ(Statistics()->TransfersStarted(), startedBefore + 1);
  EXPECT_EQ(Statistics()->TransfersEnded(), endedBefore + 1);

  const TxRecord record = Last();
  EXPECT_EQ(record.url, Url("/slow"));
  EXPECT_EQ(record.errorCode, KxUrl::Canceled);
  EXPECT_EQ(record.httpStatus, 200);
  EXPECT_FALSE(TxRecord::isErrorRecord(record));
}

TEST_F(KxUrlStatisticsTest, RecordsHoldStatusSizesAndTime) {
  Server().SetRoute("/tile", ScriptedResponse::Ok(std::string(1234, 't')));
  const uint64_t before = Statistics()->BytesTransferred();
  const long start = static_cast<long>(std::time(nullptr));
  Fetch(Url("/tile"));
  const TxRecord record = Last();
  EXPECT_EQ(record.errorCode, KxUrl::OK);
  EXPECT_EQ(record.httpStatus, 200);
  EXPECT_EQ(record.bytesDownloaded, 1234);
  EXPECT_EQ(record.bytesUploaded, 0);
  EXPECT_GT(record.totalTime, 0);
  EXPECT_GE(record.endTime, start);
  EXPECT_LE(record.endTime, static_cast<long>(std::time(nullptr)));
  EXPECT_EQ(Statistics()->BytesTransferred(), before + 1234);

  Server().SetRoute("/gone", ScriptedResponse::Status(404));
  Fetch(Url("/gone"));
  EXPECT_EQ(Last().errorCode, KxUrl::HttpError);
  EXPECT_EQ(Last().httpStatus, 404);
  EXPECT_TRUE(TxRecord::isErrorRecord(Last()));
}

TEST_F(KxUrlStatisticsTest, RecordsHoldNoSecrets) {
  Server().SetRoute("/REST/v1/Imagery/Metadata/Aerial", ScriptedResponse::Ok("{}"));
  const std::string metadata = "/REST/v1/Imagery/Metadata/Aerial?output=json&include=ImageryProviders&key=AkSecret123";
  Fetch(Url(metadata));
  EXPECT_EQ(Server().Requests().at(0).query, "output=json&include=ImageryProviders&key=AkSecret123");
  EXPECT_EQ(Last().url, Url("/REST/v1/Imagery/Metadata/Aerial?output=json&include=ImageryProviders&key=***"));

  Fetch("http://navi:pass@127.0.0.1:" + std::to_string(Server().Port()) + "/n/1");
  EXPECT_EQ(Last().url, Url("/n/1"));
  for (const TxRecord& record : Statistics()->RequestBuffer()) {
    EXPECT_EQ(record.url.find("AkSecret123"), std::string::npos);
    EXPECT_EQ(record.url.find("pass"), std::string::npos);
  }
}

TEST_F(KxUrlStatisticsTest, NetworkReachableNeedsOneRecordThatIsNoError) {
  EXPECT_IN_FRESH_PROCESS({
    EXPECT_FALSE(Statistics()->NetworkReachable());
    Server().SetRoute("/gone", ScriptedResponse::Status(404));
    Fetch(Url("/gone"));
    EXPECT_FALSE(Statistics()->NetworkReachable());
    Transfers(1, 1);
    EXPECT_TRUE(Statistics()->NetworkReachable());
    // Once the ring holds errors only, the network is not reachable again.
    Statistics()->SetRequestBufferSize(1);
    EXPECT_FALSE(Statistics()->NetworkReachable());
  });
}

TEST(KxUrlStatistics, BeginAndEndOfUnusualKeys) {
  const auto statistics = KxUrlStatistics::GetInstance();
  int first = 0;
  int second = 0;
  const uint32_t before = statistics->Requests();
  statistics->Begin(&first, "http://a/1");
  statistics->Begin(&first, "http://a/2");
  EXPECT_EQ(statistics->Requests(), before + 1);

  // A key never begun is recorded all the same.
  statistics->End(&second, "http://b/", KxUrl::CouldntConnect, 0, {0.5});
  EXPECT_EQ(statistics->Requests(), before + 1);
  auto record = statistics->RequestBuffer().back();
  EXPECT_EQ(record.url, "http://b/");
  EXPECT_EQ(record.totalTime, 0.5);
  EXPECT_EQ(record.bytesDownloaded, 0);

  statistics->End(&first, "http://a/2", KxUrl::OK, 200, {1, 2, 3, 4, 5});
  EXPECT_EQ(statistics->Requests(), before);
  record = statistics->RequestBuffer().back();
  EXPECT_EQ(record.bytesDownloaded, 2);
  EXPECT_EQ(record.downloadSpeed, 3);
  EXPECT_EQ(record.bytesUploaded, 4);
  EXPECT_EQ(record.uploadSpeed, 5);
}

}  // namespace
