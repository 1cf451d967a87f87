#include "RenderEngine/Engine/KxMapGraveyard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/Topic.h"
#include "support/FreshProcess.h"
#include "support/LogCapture.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Verbose;
using Kx::Foundation::Topic;
using Kx::Test::LogCapture;

namespace {

// Counts its own destruction.
struct Tracked {
  explicit Tracked(std::atomic<int>& destroyed) : m_destroyed(destroyed) {}
  ~Tracked() { ++m_destroyed; }
  std::atomic<int>& m_destroyed;
};

TEST(KxMapGraveyard, HoldsAnObjectOnceAndRefusesEmptyPointers) {
  KxMapGraveyard graveyard;
  auto object = std::make_shared<int>(1);
  EXPECT_EQ(graveyard.Insert(object), 1u);
  EXPECT_EQ(graveyard.Insert(object), 1u);
  // Another pointer sharing the object's ownership is the same object.
  EXPECT_EQ(graveyard.Insert(std::shared_ptr<void>(object)), 1u);
  EXPECT_EQ(object.use_count(), 2);

  Topic("KxMapGraveyard").SetLevel(LogLevel_Info);
  LogCapture log;
  EXPECT_EQ(graveyard.Insert(nullptr), 1u);
  EXPECT_TRUE(log.Contains("LogLevel_Error(KxMapGraveyard): Refusing to insert an empty object"));
  EXPECT_EQ(graveyard.Insert(std::make_shared<double>(2)), 2u);
  EXPECT_EQ(graveyard.Prune(), 1u);  // the double had no other owner
  object.reset();
  EXPECT_EQ(graveyard.Prune(), 0u);
}

TEST(KxMapGraveyard, DestroysAnObjectAtTheFirstPruneAfterItsOwnerLetsGo) {
  std::atomic<int> destroyed{0};
  KxMapGraveyard graveyard;
  auto held = std::make_shared<Tracked>(destroyed);
  graveyard.Insert(held);
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(graveyard.Prune(), 1u);
  EXPECT_EQ(destroyed, 0);
  held.reset();
  EXPECT_EQ(destroyed, 0);  // parked, not yet pruned
  EXPECT_EQ(graveyard.Prune(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(KxMapGraveyard, LogsItsInsertsAndRemovals) {
  Topic topic("KxMapGraveyard");
  topic.SetLevel(LogLevel_Verbose);
  KxMapGraveyard graveyard;
  LogCapture log;
  graveyard.Insert(std::make_shared<int>(1));
  graveyard.Prune();
  EXPECT_EQ(log.Count("LogLevel_Verbose(KxMapGraveyard): Inserting tile:0x"), 1u);
  EXPECT_EQ(log.Count(" into graveyard"), 1u);
  EXPECT_EQ(log.Count("LogLevel_Info(KxMapGraveyard): Removing tile:0x"), 1u);
  EXPECT_EQ(log.Count(" from graveyard"), 1u);
}

// The size is logged only when it differs from the last size any graveyard of
// the process logged, starting with the first prune.
TEST(KxMapGraveyard, LogsTheSizeWhenItChangesProcessWide) {
  EXPECT_IN_FRESH_PROCESS({
    EXPECT_EQ(KxMapGraveyard::LastLoggedSize(), 4294967295u);
    Topic("KxMapGraveyard").SetLevel(LogLevel_Info);
    LogCapture log;
    KxMapGraveyard first;
    first.Prune();
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"LogLevel_Info(KxMapGraveyard): Graveyard size:0\n"});
    first.Prune();
    EXPECT_EQ(log.Count("Graveyard size:"), 1u);

    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(2);
    first.Insert(a);
    first.Prune();
    EXPECT_EQ(log.Count("Graveyard size:1"), 1u);
    KxMapGraveyard second;
    second.Insert(b);
    second.Prune();  // 1 again: already logged by the first graveyard
    EXPECT_EQ(log.Count("Graveyard size:"), 2u);
    second.Insert(std::make_shared<int>(3));
    second.Insert(a);
    second.Prune();
    EXPECT_EQ(log.Count("Graveyard size:2"), 1u);
    EXPECT_EQ(KxMapGraveyard::LastLoggedSize(), 2u);
  });
}

// Dropping everything at tear-down breaks the cycle of objects that hold the
// graveyard they are parked in, and leaves objects held elsewhere alive.
TEST(KxMapGraveyard, ReleaseAllDropsEveryReference) {
  struct HoldsGraveyard {
    std::shared_ptr<KxMapGraveyard> graveyard;
    std::unique_ptr<Tracked> tracked;
  };
  std::atomic<int> destroyed{0};
  auto graveyard = std::make_shared<KxMapGraveyard>();
  std::weak_ptr<KxMapGraveyard> watch = graveyard;
  auto cyclic = std::make_shared<HoldsGraveyard>();
  cyclic->graveyard = graveyard;
  cyclic->tracked = std::make_unique<Tracked>(destroyed);
  graveyard->Insert(cyclic);
  cyclic.reset();
  auto held = std::make_shared<int>(7);
  graveyard->Insert(held);

  graveyard->ReleaseAll();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(graveyard->Prune(), 0u);
  graveyard.reset();
  EXPECT_TRUE(watch.expired());
}

// Inserts race prunes from producer threads; every object is destroyed exactly
// once, on the pruning thread or by the last pruning round.
TEST(KxMapGraveyard, ConcurrentInsertsAndPrunes) {
  constexpr int kThreads = 4;
  constexpr int kObjects = 500;
  std::atomic<int> destroyed{0};
  KxMapGraveyard graveyard;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&] {
      for (int i = 0; i < kObjects; ++i) {
        auto object = std::make_shared<Tracked>(destroyed);
        graveyard.Insert(object);
        if (i % 2 == 0) graveyard.Insert(object);
      }
      --running;
    });
  }
  while (running > 0) graveyard.Prune();
  for (auto& producer : producers) producer.join();
  EXPECT_EQ(graveyard.Prune(), 0u);
  EXPECT_EQ(destroyed, kThreads * kObjects);
}

}  // namespace
