/*
 * Checks that the handle map finds an object only by its number and its kind together, and that
 * numbers are issued once, counting up from 1. Most cases build a map of their own, so the exact
 * numbers they expect do not depend on other tests. The typed calls take the kind from the
 * template argument, while the threaded case passes kinds explicitly and stores plain ints under
 * them. Ownership is checked as well: removal ends the map's share of an object, not a caller's.
 */
#include "main/jni/JniHandleMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(JniHandleMapTest, TypedFormsFindTheirOwnKindOnly) {
  JniHandleMap map;
  auto conf = std::make_shared<IKxMapEngine::Conf>();
  const long long handle = map.Add(conf);
  EXPECT_EQ(1, handle);
  EXPECT_EQ(conf, map.Lookup<IKxMapEngine::Conf>(handle));
  EXPECT_EQ(conf, map.Require<IKxMapEngine::Conf>(handle));
  EXPECT_EQ(nullptr, map.Lookup<IKxMapEngine::EngineConf>(handle));
  EXPECT_THROW(map.Require<IKxMapEngine::EngineConf>(handle), jni_exception);
  // Removing under the wrong kind must return null and also leave the entry alone; the next line
  // still finds it.
  EXPECT_EQ(nullptr, map.Remove<IKxMapEngine::EngineConf>(handle));
  EXPECT_EQ(conf, map.Remove<IKxMapEngine::Conf>(handle));
  EXPECT_EQ(nullptr, map.Lookup<IKxMapEngine::Conf>(handle));
}

TEST(JniHandleMapTest, AnEmptyPointerTakesAHandleAndLooksUpAsEmpty) {
  JniHandleMap map;
  // A null pointer is stored like any other and uses up a number. Lookup cannot tell it from a
  // missing handle, and Require refuses it.
  const long long empty = map.Add(std::shared_ptr<IKxMapEngine::Conf>());
  EXPECT_EQ(nullptr, map.Lookup<IKxMapEngine::Conf>(empty));
  EXPECT_THROW(map.Require<IKxMapEngine::Conf>(empty), jni_exception);
  EXPECT_EQ(empty + 1, map.Add(std::make_shared<IKxMapEngine::Conf>()));
}

TEST(JniHandleMapTest, RemovedObjectsLiveWhileACallerHoldsThem) {
  JniHandleMap map;
  auto held = std::make_shared<IKxMapEngine::EngineConf>();
  std::weak_ptr<IKxMapEngine::EngineConf> watch = held;
  // Moved in, so the map holds the only owning pointer and the weak pointer can show exactly when
  // the object dies.
  const long long handle = map.Add(std::move(held));
  auto inCall = map.Lookup<IKxMapEngine::EngineConf>(handle);
  map.Remove<IKxMapEngine::EngineConf>(handle);
  EXPECT_FALSE(watch.expired());
  // The last owner goes here, since the map gave up its share at the removal.
  inCall.reset();
  EXPECT_TRUE(watch.expired());
}

// Eight threads add, look up and remove handles of mixed kinds at once: each
// finds its own objects under its own kind until it removes them, and no
// handle is issued twice.
TEST(JniHandleMapTest, ThreadsShareOneCounterAndSeeTheirOwnKinds) {
  const eJniHandleKind kinds[] = {eJniHandleKind_Engine, eJniHandleKind_Conf,
                                  eJniHandleKind_Graphic, eJniHandleKind_Model};
  const int threadCount = 8;
  const int rounds = 400;
  JniHandleMap map;
  // Sized before the threads start, and each thread appends only to its own inner vector, so no
  // lock is needed.
  std::vector<std::vector<long long>> issued(threadCount);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      const eJniHandleKind own = kinds[t % 4];
      const eJniHandleKind other = kinds[(t + 1) % 4];
      for (int i = 0; i < rounds; ++i) {
        // The value is unique across threads: thread 2 in round 5 stores 2 * 400 + 5 = 805.
        // Finding another thread's object would show up as a different pointer.
        auto object = std::make_shared<int>(t * rounds + i);
        const long long handle = map.Add(own, object);
        issued[t].push_back(handle);
        if (map.Lookup(own, handle) != object) ++failures;
        if (map.Lookup(other, handle) != nullptr) ++failures;
        // Even rounds remove their handle and odd rounds leave it for the check after the join.
        if (i % 2 == 0) {
          if (map.Remove(own, handle) != object) ++failures;
          if (map.Lookup(own, handle) != nullptr) ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(0, failures.load());

  std::set<long long> all;
  for (const auto& handles : issued) all.insert(handles.begin(), handles.end());
  // 8 * 400 = 3200 distinct numbers with lowest 1 and highest 3200 leave no room for a gap or a
  // repeat.
  EXPECT_EQ(size_t(threadCount * rounds), all.size());
  EXPECT_EQ(1, *all.begin());
  EXPECT_EQ(threadCount * rounds, *all.rbegin());
  // Only the odd rounds are still stored. Thread 1's handle from round 3 must still lead to 403.
  for (int t = 0; t < threadCount; ++t)
    for (int i = 1; i < rounds; i += 2)
      EXPECT_EQ(t * rounds + i, *std::static_pointer_cast<int>(map.Lookup(kinds[t % 4], issued[t][i])));
}

TEST(JniHandleMapTest, TheGlobalMapIsOneInstance) {
  EXPECT_EQ(&JniHandleMap::Global(), &JniHandleMap::Global());
}

}  // namespace
