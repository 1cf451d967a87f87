/*
 * Checks how KxMapStatistics counts GPU bytes and map requests. The first two tests use their own
 * object on the stack, so their expected totals are absolute. The last one works on the shared
 * object behind Instance(), whose counters outlive a test, so it measures against a starting
 * value.
 */
#include "RenderEngine/Gpu/KxMapStatistics.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

const eKxMapRequestResult kResults[] = {eKxMapRequestResult_Pending, eKxMapRequestResult_Complete,
                                        eKxMapRequestResult_Fail, eKxMapRequestResult_NotFound};

// Eight threads of 10000 rounds make 80000 rounds. At 3 buffer bytes and -1 texture byte each, the
// footprints end at 240000 and -80000, and the total is their sum, 160000. A lost update in any
// counter would leave it short of its exact value.
TEST(KxMapStatisticsTest, CountersAddUpFromManyThreads) {
  KxMapStatistics statistics;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&statistics] {
      for (int i = 0; i < 10000; ++i) {
        statistics.LogVbo(3);
        statistics.LogTexture(-1);
        statistics.LogDataRequestCreated();
        statistics.LogDataRequestResult(eKxMapRequestResult_Complete);
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(statistics.GPUVboFootprint(), 240000);
  EXPECT_EQ(statistics.GPUTextureFootprint(), -80000);
  EXPECT_EQ(statistics.GPUFootprint(), 160000);
  // Logging a result does not lower the pending count. Only the Destroyed calls do that, as the
  // next test shows with traffic requests.
  EXPECT_EQ(statistics.DataPending(), 80000);
  EXPECT_EQ(statistics.DataResults(eKxMapRequestResult_Complete), 80000);
}

TEST(KxMapStatisticsTest, EachKindKeepsItsOwnAliveAndResultCounters) {
  KxMapStatistics statistics;
  statistics.LogTrafficRequestCreated();
  statistics.LogTrafficRequestCreated();
  statistics.LogTrafficRequestDestroyed();
  statistics.LogResourceRequestCreated();
  statistics.LogDataRequestResult(eKxMapRequestResult_Pending);
  statistics.LogTrafficRequestResult(eKxMapRequestResult_Fail);
  statistics.LogResourceRequestResult(eKxMapRequestResult_NotFound);
  statistics.LogResourceRequestResult(eKxMapRequestResult_NotFound);
  EXPECT_EQ(statistics.DataPending(), 0);
  EXPECT_EQ(statistics.TrafficPending(), 1);
  EXPECT_EQ(statistics.ResourcePending(), 1);
  // Each column belongs to the result at the same index in kResults, so the two orders must stay
  // in step.
  const int64_t data[] = {1, 0, 0, 0}, traffic[] = {0, 0, 1, 0}, resource[] = {0, 0, 0, 2};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(statistics.DataResults(kResults[r]), data[r]) << r;
    EXPECT_EQ(statistics.TrafficResults(kResults[r]), traffic[r]) << r;
    EXPECT_EQ(statistics.ResourceResults(kResults[r]), resource[r]) << r;
  }
  EXPECT_EQ(statistics.GPUFootprint(), 0);
}

TEST(KxMapStatisticsTest, SnapshotIsACopyThatLaterCountsLeaveAlone) {
  KxMapStatistics* instance = KxMapStatistics::Instance();
  EXPECT_EQ(instance, KxMapStatistics::Instance());
  const int64_t start = instance->GPUTextureFootprint();
  instance->LogTexture(1 << 20);
  const KxMapStatistics snapshot = instance->Snapshot();
  instance->LogTexture(1 << 20);
  EXPECT_EQ(snapshot.GPUTextureFootprint(), start + (1 << 20));
  EXPECT_EQ(instance->GPUTextureFootprint(), start + (2 << 20));
  KxMapStatistics previous;
  previous = *instance;
  // Takes back both 1 << 20 steps, which returns the shared counter to its starting value. The
  // assigned copy still holds the higher figure, so the difference is 2 << 20.
  instance->LogTexture(-(2 << 20));
  EXPECT_EQ(previous.GPUTextureFootprint() - instance->GPUTextureFootprint(), 2 << 20);
}

}  // namespace
