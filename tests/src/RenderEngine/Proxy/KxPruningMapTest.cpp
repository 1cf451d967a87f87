#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RenderEngine/Proxy/KxPruningMap.h"

namespace {

using Key = std::shared_ptr<int>;
using Value = std::weak_ptr<int>;

// Key tests run once per entry examined, so counting them shows how far a
// prune step looked.
std::atomic<int> g_keyTests{0};
bool CountingHeldElsewhere(const Key& key) {
  ++g_keyTests;
  return KxPruning::HeldElsewhere(key);
}

using Map = KxPruningMap<Key, Value>;

// One step of a scenario over keys k0..k3 and values v0..v3 that the test
// holds, so both start live. `index` names a key or value; `expect` is the
// insert's outcome (1 stored), the value index returned (-1 none), the size,
// or the number of entries examined since the last Examined step.
struct Step {
  enum Kind { Insert, InsertLoneKey, Extract, Find, KillValue, DropKey, Size, Examined } kind;
  int key;
  int value;
  int expect;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

TEST(KxPruningMap, EdgeCasesOverSharedKeysAndWeakValues) {
  using S = Step;
  const Case cases[] = {
      {"an expired value is refused", {{S::KillValue, 0, 0, 0}, {S::Insert, 0, 0, 0}, {S::Size, 0, 0, 0}}},
      {"a key that only the caller holds is refused", {{S::InsertLoneKey, 0, 0, 0}, {S::Size, 0, 0, 0}}},
      {"a live entry keeps its value",
       {{S::Insert, 0, 0, 1}, {S::Insert, 0, 1, 0}, {S::Extract, 0, 0, 0}, {S::Size, 0, 0, 0}}},
      {"a stale entry is replaced",
       {{S::Insert, 0, 0, 1}, {S::KillValue, 0, 0, 0}, {S::Insert, 0, 1, 1}, {S::Extract, 0, 0, 1}}},
      {"extracting an expired value returns nothing and removes the entry",
       {{S::Insert, 0, 0, 1}, {S::KillValue, 0, 0, 0}, {S::Extract, 0, 0, -1}, {S::Size, 0, 0, 0}}},
      {"extracting an absent key still prunes",
       {{S::Insert, 0, 0, 1},
        {S::Insert, 1, 1, 1},
        {S::KillValue, 0, 0, 0},
        {S::KillValue, 0, 1, 0},
        {S::Extract, 2, 0, -1},
        {S::Size, 0, 0, 0}}},
      {"find returns a live value and keeps it",
       {{S::Insert, 0, 0, 1}, {S::Find, 0, 0, 0}, {S::Find, 0, 0, 0}, {S::Size, 0, 0, 1}}},
      {"find removes a stale entry",
       {{S::Insert, 0, 0, 1}, {S::KillValue, 0, 0, 0}, {S::Find, 0, 0, -1}, {S::Size, 0, 0, 0}}},
      {"an entry whose key only the map holds is stale",
       {{S::Insert, 0, 0, 1}, {S::DropKey, 0, 0, 0}, {S::Find, 1, 0, -1}, {S::Find, 1, 0, -1}, {S::Size, 0, 0, 0}}},
      // Whichever entry the cursor holds, two steps sweep to the end and
      // then from the first entry.
      {"a map of stale entries only is emptied",
       {{S::Insert, 0, 0, 1},
        {S::Insert, 1, 1, 1},
        {S::Insert, 2, 2, 1},
        {S::Insert, 3, 3, 1},
        {S::KillValue, 0, 0, 0},
        {S::KillValue, 0, 1, 0},
        {S::KillValue, 0, 2, 0},
        {S::KillValue, 0, 3, 0},
        {S::Extract, 0, 0, -1},
        {S::Extract, 0, 0, -1},
        {S::Size, 0, 0, 0}}},
      // One live entry: its insert's step passes it and leaves the cursor at
      // the end, so the next step only wraps.
      {"a step from the end examines nothing and wraps",
       {{S::Insert, 0, 0, 1},
        {S::Examined, 0, 0, 2},
        {S::Extract, 1, 0, -1},
        {S::Examined, 0, 0, 0},
        {S::Extract, 1, 0, -1},
        {S::Examined, 0, 0, 1},
        {S::Size, 0, 0, 1}}},
      {"removing the entry under the cursor leaves no dangling cursor",
       {{S::Insert, 0, 0, 1},
        {S::Insert, 1, 1, 1},
        {S::Extract, 0, 0, 0},
        {S::Extract, 1, 0, 1},
        {S::Insert, 2, 2, 1},
        {S::Find, 3, 0, -1},
        {S::Find, 2, 0, 2},
        {S::Size, 0, 0, 1}}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Key> keys;
    std::vector<std::shared_ptr<int>> values;
    for (int i = 0; i < 4; ++i) {
      keys.push_back(std::make_shared<int>(i));
      values.push_back(std::make_shared<int>(100 + i));
    }
    // The map copies the keys; dropped keys are looked up by a copy kept here.
    std::vector<Key> lookup = keys;
    auto valueIndex = [&](const std::optional<Value>& found) {
      if (!found) return -1;
      const auto value = found->lock();
      for (int i = 0; i < 4; ++i)
        if (value && value == values[i]) return i;
      return -2;
    };
    Map map(CountingHeldElsewhere, KxPruning::NotExpired<int>);
    g_keyTests = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      switch (s.kind) {
        case S::Insert:
          EXPECT_EQ(map.insert(keys[s.key], values[s.value]), s.expect == 1);
          break;
        case S::InsertLoneKey:
          EXPECT_EQ(map.insert(std::make_shared<int>(7), values[s.value]), s.expect == 1);
          break;
        case S::Extract:
          EXPECT_EQ(valueIndex(map.extract(lookup[s.key])), s.expect);
          break;
        case S::Find:
          EXPECT_EQ(valueIndex(map.find(lookup[s.key])), s.expect);
          break;
        case S::KillValue:
          values[s.value].reset();
          break;
        case S::DropKey:
          keys[s.key].reset();
          lookup[s.key] = std::make_shared<int>(-1);
          break;
        case S::Size:
          EXPECT_EQ(map.size(), static_cast<size_t>(s.expect));
          break;
        case S::Examined:
          EXPECT_EQ(g_keyTests.exchange(0), s.expect);
          break;
      }
    }
  }
}

// The tile builder's shape: keys with an order of their own, always valid.
using RunMap = KxPruningMap<int, std::weak_ptr<int>>;

struct RunOnSmallStack {
  RunMap* map;
  size_t sizeAfter = 0;
};

void* SweepTwice(void* arg) {
  auto* run = static_cast<RunOnSmallStack*>(arg);
  run->map->extract(-1);
  run->map->extract(-1);
  run->sizeAfter = run->map->size();
  return nullptr;
}

TEST(KxPruningMap, LongStaleRunsAreRemovedWithoutStack) {
  // Two steps sweep the map from the cursor and from the first entry, so one
  // of them removes a run of at least 100,000 stale entries.
  constexpr int kEntries = 200000;
  RunMap map(KxPruning::Always<int>, KxPruning::NotExpired<int>);
  {
    const auto value = std::make_shared<int>(1);
    for (int i = 0; i < kEntries; ++i) ASSERT_TRUE(map.insert(i, value));
  }
  ASSERT_EQ(map.size(), static_cast<size_t>(kEntries));

  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  RunOnSmallStack run{&map};
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, &SweepTwice, &run), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(run.sizeAfter, 0u);
}

TEST(KxPruningMap, OwnersTests) {
  const auto held = std::make_shared<int>(1);
  const auto alias = held;
  EXPECT_TRUE(KxPruning::HeldElsewhere(held));
  EXPECT_FALSE(KxPruning::HeldElsewhere(std::make_shared<int>(1)));
  EXPECT_FALSE(KxPruning::HeldElsewhere(std::shared_ptr<int>()));
  EXPECT_TRUE(KxPruning::UseCountNotOne(std::shared_ptr<int>()));
  EXPECT_FALSE(KxPruning::UseCountNotOne(std::make_shared<int>(1)));
  EXPECT_TRUE(KxPruning::NotNull(held));
  EXPECT_FALSE(KxPruning::NotNull(std::shared_ptr<int>()));
  std::weak_ptr<int> weak = held;
  EXPECT_TRUE(KxPruning::NotExpired(weak));
  weak = std::make_shared<int>(2);
  EXPECT_FALSE(KxPruning::NotExpired(weak));
  EXPECT_TRUE(KxPruning::Always(std::string("url")));
}

}  // namespace
