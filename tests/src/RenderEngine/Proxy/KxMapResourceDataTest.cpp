#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "RenderEngine/Gpu/KxMapStatistics.h"
#include "RenderEngine/Proxy/KxMapResourceData.h"
#include "support/LogCapture.h"

using Kx::Test::LogCapture;
using Clock = std::chrono::steady_clock;

namespace {

std::string Text(int value) {
  std::ostringstream out;
  out << static_cast<eKxMapRequestResult>(value);
  return out.str();
}

TEST(eKxMapRequestResult, CompletionTexts) {
  EXPECT_EQ(Text(0), "eKxMapRequestResult_Pending");
  EXPECT_EQ(Text(1), "eKxMapRequestResult_Complete");
  EXPECT_EQ(Text(2), "eKxMapRequestResult_Fail");
  EXPECT_EQ(Text(3), "eKxMapRequestResult_NotFound");
  EXPECT_EQ(Text(7), "eKxMapRequestResult_Pending");
  EXPECT_EQ(Text(-1), "eKxMapRequestResult_Pending");
}

TEST(KxMapResourceData, NewRequestSettings) {
  KxMapResourceData request("textures/road.png");
  EXPECT_EQ(request.GetResourceName(), "textures/road.png");
  EXPECT_EQ(request.GetRequestSource(), "default");
  EXPECT_FALSE(request.GetExpirationDate());
  EXPECT_EQ(request.GetCacheName(), "cache.db");
  EXPECT_FALSE(request.Ready());
  EXPECT_EQ(request.GetResult(), eKxMapRequestResult_Pending);

  request.UseNoCache();
  EXPECT_EQ(request.GetCacheName(), "");
  request.UseDefaultCache();
  EXPECT_EQ(request.GetCacheName(), "cache.db");
  request.SetExpirationDate(1234);
  EXPECT_EQ(request.GetExpirationDate(), 1234L);
}

TEST(KxMapResourceData, CompletionLogsAndRecordsTheResult) {
  struct Case {
    eKxMapRequestResult result;
    const char* line;
  };
  const Case cases[] = {
      {eKxMapRequestResult_NotFound, "LogLevel_Info(KxMapResourceData): KxMapResourceData: x: NotFound"},
      {eKxMapRequestResult_Fail, "LogLevel_Warning(KxMapResourceData): KxMapResourceData: x: Fail"},
  };
  Kx::Test::TopicLevelScope info("KxMapResourceData", Kx::Foundation::LogLevel_Info);
  for (const Case& c : cases) {
    LogCapture log;
    KxMapResourceData request(std::string("x"));
    request.SetRequestResult(c.result);
    EXPECT_TRUE(log.Contains(c.line)) << c.line;
    EXPECT_EQ(request.GetResult(), c.result);
    EXPECT_TRUE(request.Ready());
    EXPECT_EQ(request.Wait(0), c.result);
  }
}

TEST(KxMapResourceData, CompletionLinesHideSecretsOfUrls) {
  LogCapture log;
  KxMapResourceData request(std::string("https://navi:pw@maps.example/meta?key=Secret7&o=json"));
  request.SetRequestResult(eKxMapRequestResult_Fail);
  EXPECT_TRUE(log.Contains("KxMapResourceData: https://maps.example/meta?key=***&o=json: Fail"));
  EXPECT_FALSE(log.Contains("Secret7"));
  EXPECT_FALSE(log.Contains("pw@"));
}

TEST(KxMapResourceData, WaitOnARequestThatNeverCompletesFailsAfterItsTimeout) {
  KxMapResourceData request("never");
  const auto start = Clock::now();
  EXPECT_EQ(request.Wait(50), eKxMapRequestResult_Fail);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_FALSE(request.Ready());
  EXPECT_EQ(request.Wait(-5), eKxMapRequestResult_Fail);
}

TEST(KxMapResourceData, CompletionWakesTheWaiter) {
  KxMapResourceData request("later");
  std::atomic<bool> waiting{false};
  eKxMapRequestResult seen = eKxMapRequestResult_Pending;
  std::thread waiter([&] {
    waiting = true;
    seen = request.Wait(60000);
  });
  while (!waiting) std::this_thread::yield();
  const auto start = Clock::now();
  request.SetRequestResult(eKxMapRequestResult_Complete);
  waiter.join();
  EXPECT_EQ(seen, eKxMapRequestResult_Complete);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
}

// A consumer polls the result while a worker completes the request.
TEST(KxMapResourceData, PollingWhileAWorkerCompletesIsRaceFree) {
  for (int round = 0; round < 50; ++round) {
    KxMapResourceData request("polled");
    std::thread worker([&] { request.SetRequestResult(eKxMapRequestResult_NotFound); });
    while (!request.Ready()) {
    }
    EXPECT_EQ(request.GetResult(), eKxMapRequestResult_NotFound);
    worker.join();
  }
}

TEST(KxMapResourceData, DeliveredBytesAreShared) {
  struct Exposed : KxMapResourceData {
    using KxMapResourceData::GetResource;
    using KxMapResourceData::KxMapResourceData;
  } request("bytes");
  KxMapResource resource;
  resource.data = std::shared_ptr<unsigned char[]>(new unsigned char[3]{1, 2, 3});
  resource.size = resource.length = 3;
  request.SetResource(resource);
  KxMapResource copy = request.GetResource();
  EXPECT_EQ(copy.data.get(), resource.data.get());
  EXPECT_EQ(copy.length, 3u);
}

TEST(KxMapResourceData, CountedInTheStatisticsWhileAlive) {
  const KxMapStatistics before = KxMapStatistics::Instance()->Snapshot();
  {
    KxMapResourceData request("textures/a.png");
    EXPECT_EQ(KxMapStatistics::Instance()->ResourcePending(), before.ResourcePending() + 1);
    request.SetRequestResult(eKxMapRequestResult_NotFound);
    EXPECT_EQ(KxMapStatistics::Instance()->ResourceResults(eKxMapRequestResult_NotFound),
              before.ResourceResults(eKxMapRequestResult_NotFound) + 1);
  }
  EXPECT_EQ(KxMapStatistics::Instance()->ResourcePending(), before.ResourcePending());
}

}  // namespace
