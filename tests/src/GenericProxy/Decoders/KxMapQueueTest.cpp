#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/Decoders/KxMapQueue.h"

namespace {

using Queue = KxMapQueue<std::string, int>;

// Opens a map holding the one key.
void PushWith(Queue& queue, const std::string& key, int value = 0) {
  queue.push();
  ASSERT_TRUE(queue.insert(key, value));
}

TEST(KxMapQueue, InsertsIntoTheNewestMapAndKeepsTheFirstValue) {
  Queue queue(100);
  EXPECT_FALSE(queue.insert("a", 1)) << "before any push";
  EXPECT_FALSE(queue.find("a"));

  PushWith(queue, "a", 1);
  EXPECT_FALSE(queue.insert("a", 2));
  EXPECT_EQ(queue.find("a"), 1);

  // A newer map takes the key again; look-ups answer from the newest.
  queue.push();
  EXPECT_TRUE(queue.insert("a", 3));
  EXPECT_EQ(queue.find("a"), 3);
  EXPECT_FALSE(queue.find("b"));
}

TEST(KxMapQueue, APushEvictsTheOldestOnceMoreThanTheBoundAreHeld) {
  Queue queue(2);
  for (int i = 0; i < 5; ++i) PushWith(queue, "k" + std::to_string(i), i);
  // Up to bound + 1 maps: the newest three.
  EXPECT_FALSE(queue.find("k0"));
  EXPECT_FALSE(queue.find("k1"));
  EXPECT_EQ(queue.find("k2"), 2);
  EXPECT_EQ(queue.find("k3"), 3);
  EXPECT_EQ(queue.find("k4"), 4);
}

TEST(KxMapQueue, APushOnAnEmptyNewestMapAddsNoMap) {
  Queue queue(1);
  PushWith(queue, "old");
  queue.push();
  queue.push();
  queue.push();
  // Only one map was added, so nothing was evicted.
  EXPECT_TRUE(queue.find("old"));
  // The reused map is the newest.
  EXPECT_TRUE(queue.insert("new", 1));
  queue.push();
  EXPECT_FALSE(queue.find("old"));
  EXPECT_TRUE(queue.find("new"));
}

// Maps A (newest), B, C, D under bound 3, then a look-up of `answer` (none
// when empty), then `pushes` further pushes, each of which evicts the map at
// the back: the keys of A to D still held. Each key is looked up on a queue
// of its own, as a hit would promote its map.
std::string HeldAfter(const std::string& answer, int pushes) {
  std::string held;
  for (const std::string key : {"A", "B", "C", "D"}) {
    Queue queue(3);
    for (const char* name : {"D", "C", "B", "A"}) PushWith(queue, name);
    if (!answer.empty()) EXPECT_TRUE(queue.find(answer));
    for (int i = 0; i < pushes; ++i) PushWith(queue, "new" + std::to_string(i));
    if (queue.find(key)) held += key;
  }
  return held;
}

TEST(KxMapQueue, AMapThatAnswersMovesBehindTheNewest) {
  struct Case {
    const char* answer;
    // Held after one, two and three further pushes.
    std::vector<std::string> held;
  };
  const Case cases[] = {
      {"", {"ABC", "AB", "A"}},
      {"D", {"ABD", "AD", "A"}},  // A, D, B, C
      {"C", {"ABC", "AC", "A"}},  // A, C, B, D
      {"A", {"ABC", "AB", "A"}},  // unchanged
      {"B", {"ABC", "AB", "A"}},  // unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answered by ") + c.answer);
    for (int pushes = 1; pushes <= 3; ++pushes) EXPECT_EQ(HeldAfter(c.answer, pushes), c.held[pushes - 1]);
  }
}

TEST(KxMapQueue, WithTwoMapsAnAnswerFromTheOlderChangesNothing) {
  Queue queue(1);
  PushWith(queue, "old");
  PushWith(queue, "newer");
  EXPECT_TRUE(queue.find("old"));
  PushWith(queue, "newest");
  EXPECT_FALSE(queue.find("old"));
  EXPECT_TRUE(queue.find("newer"));
}

// Maps tagged by their tile: a look-up naming a tile answers from its map
// whatever was pushed since, else from the newest holding the key; a
// tagged insert finds its map behind newer ones; a tile pushed again starts
// its map afresh.
TEST(KxMapQueue, ALookUpNamingATileAnswersFromThatTilesMap) {
  Queue queue(100);
  queue.push(1);
  queue.push(2);
  EXPECT_TRUE(queue.insert(1, "road", 10)) << "behind the newer map";
  EXPECT_TRUE(queue.insert(2, "road", 20));
  EXPECT_FALSE(queue.insert(3, "road", 30)) << "no map of tile 3";
  EXPECT_EQ(queue.find("road", 1), 10);
  EXPECT_EQ(queue.find("road", 2), 20);
  EXPECT_EQ(queue.find("road", 3), 20) << "the newest";
  EXPECT_EQ(queue.find("road"), 20);

  queue.push(1);
  EXPECT_EQ(queue.find("road", 1), 20) << "tile 1 decoded again holds nothing yet";
  EXPECT_TRUE(queue.insert(1, "road", 11));
  EXPECT_EQ(queue.find("road", 1), 11);
}

// Decoders of several tiles push and insert while the traffic decoder looks
// ids up (run under ThreadSanitizer).
TEST(KxMapQueue, SharedByThreads) {
  Queue queue(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&queue, t] {
      for (int i = 0; i < 200; ++i) {
        queue.push();
        queue.insert("t" + std::to_string(t) + "-" + std::to_string(i), i);
        queue.find("t" + std::to_string((t + 1) % 4) + "-" + std::to_string(i));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  PushWith(queue, "after");
  EXPECT_EQ(queue.find("after"), 0);
}

}  // namespace
