/*
 * Checks a parking place for shared GPU buffers, which lets go of a buffer at a prune once nobody
 * else holds it. The tests park CountedBuffer objects and read s_destroyed, which their destructor
 * raises and SetUp resets.
 */
#include "RenderInterface/GpuBufferGraveyard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using Kx::Graphics::GpuBuffer;
using Kx::Graphics::GpuBufferGraveyard;

namespace {

// Atomic because in the threaded test the last reference can be dropped on the pruning thread.
std::atomic<int> s_destroyed{0};

// Stands in for a GL buffer: only its destruction matters here.
struct CountedBuffer : GpuBuffer {
  ~CountedBuffer() override { ++s_destroyed; }
};

class GpuBufferGraveyardTest : public ::testing::Test {
 protected:
  void SetUp() override { s_destroyed = 0; }
};

TEST_F(GpuBufferGraveyardTest, ReleasesABufferOnceOnlyTheGraveyardHoldsIt) {
  GpuBufferGraveyard graveyard;
  graveyard.prune();  // empty: nothing happens
  std::shared_ptr<GpuBuffer> buffer = std::make_shared<CountedBuffer>();
  std::shared_ptr<GpuBuffer> other = buffer;
  graveyard.push(buffer);
  graveyard.push(buffer);
  buffer.reset();
  graveyard.prune();
  EXPECT_EQ(s_destroyed, 0);  // still referenced elsewhere
  // The two owners are other and the graveyard; had the second push been stored as well, the count
  // would be 3.
  EXPECT_EQ(other.use_count(), 2);  // parked once
  other.reset();
  graveyard.prune();
  EXPECT_EQ(s_destroyed, 1);
}

TEST_F(GpuBufferGraveyardTest, DestructionReleasesWhatIsLeftAndKeepsEmptyPointersHarmless) {
  std::shared_ptr<GpuBuffer> held = std::make_shared<CountedBuffer>();
  {
    GpuBufferGraveyard graveyard;
    graveyard.push(std::shared_ptr<GpuBuffer>());
    graveyard.push(std::make_shared<CountedBuffer>());
    graveyard.push(held);
    graveyard.prune();
    EXPECT_EQ(s_destroyed, 1);
  }
  // The graveyard's destructor gave up its own reference to held, which doesn't destroy a buffer
  // that still has an owner.
  EXPECT_EQ(s_destroyed, 1);
  EXPECT_EQ(held.use_count(), 1);
}

TEST_F(GpuBufferGraveyardTest, PushesFromSeveralThreadsDuringPrunesAreAllReleased) {
  GpuBufferGraveyard graveyard;
  const int kThreads = 4, kPerThread = 250;
  std::atomic<bool> done{false};
  std::thread pruner([&] {
    while (!done) graveyard.prune();
  });
  std::vector<std::thread> pushers;
  for (int t = 0; t < kThreads; ++t)
    pushers.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) graveyard.push(std::make_shared<CountedBuffer>());
    });
  for (auto& thread : pushers) thread.join();
  done = true;
  pruner.join();
  // Picks up buffers pushed after the pruner's last pass; only then must all 4 * 250 = 1000 be
  // gone.
  graveyard.prune();
  EXPECT_EQ(s_destroyed, kThreads * kPerThread);
}

}  // namespace
