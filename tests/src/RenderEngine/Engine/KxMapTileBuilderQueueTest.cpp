#include "RenderEngine/Engine/KxMapTileBuilderQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "RenderEngine/Engine/KxMapTile.h"
#include "support/TestTiles.h"

namespace {

using Kx::math::QuadCoord;
using Entry = KxMapTileBuilderQueue::Entry;

class KxMapTileBuilderQueueTest : public ::testing::Test {
 protected:
  std::shared_ptr<KxMapTile> Tile(uint32_t x) { return m_tiles.Make(QuadCoord(x, 1u, 9u)); }

  // Pops until the queue is empty.
  std::vector<Entry> Drain() {
    std::vector<Entry> entries;
    for (Entry e = m_queue.Pop(); e.Valid(); e = m_queue.Pop()) entries.push_back(e);
    return entries;
  }

  Kx::Test::TestTiles m_tiles;
  KxMapTileBuilderQueue m_queue;
};

TEST_F(KxMapTileBuilderQueueTest, NewestFirstAndRepeatedRequestsMerge) {
  auto a = Tile(1), b = Tile(2), c = Tile(3);
  m_queue.PushRequest(a, 0x1);
  m_queue.PushRequest(b, 0x2);
  m_queue.PushRequest(c, 0x4);
  auto entries = Drain();
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ(c, entries[0].tile);
  EXPECT_EQ(b, entries[1].tile);
  EXPECT_EQ(a, entries[2].tile);
  EXPECT_TRUE(entries[2].request);
  EXPECT_EQ(m_tiles.conf, entries[2].conf);

  // A merged request keeps its place behind B, with both masks.
  m_queue.PushRequest(a, 0x10);
  m_queue.PushRequest(b, 0x20);
  m_queue.PushRequest(a, 0x40);
  entries = Drain();
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ(b, entries[0].tile);
  EXPECT_EQ(a, entries[1].tile);
  EXPECT_EQ(0x50u, entries[1].mask);
}

TEST_F(KxMapTileBuilderQueueTest, CancelsAndRequestsReplaceEachOther) {
  auto a = Tile(1), b = Tile(2);
  a->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Pending);
  // A cancel replaces a queued request and goes to the front: the tile's
  // requests sent earlier are withdrawn all the same.
  m_queue.PushRequest(a, 0x1);
  m_queue.PushRequest(b, 0x2);
  m_queue.PushCancel(a);
  EXPECT_EQ(KxMapTile::eState_NotLoaded, a->GetTileDataState(eTileDataType_Vector));
  auto entries = Drain();
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ(a, entries[0].tile);
  EXPECT_FALSE(entries[0].request);
  EXPECT_EQ(0u, entries[0].mask);

  // A request replaces a queued cancel and goes to the front.
  m_queue.PushCancel(a);
  m_queue.PushRequest(b, 0x2);
  m_queue.PushRequest(a, 0x4);
  entries = Drain();
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ(a, entries[0].tile);
  EXPECT_TRUE(entries[0].request);
  EXPECT_EQ(0x4u, entries[0].mask);

  // Cancelling twice queues one cancel and resets pending kinds both times.
  m_queue.PushCancel(a);
  a->SetTileDataState(eTileDataType_Route, KxMapTile::eState_Pending);
  m_queue.PushCancel(a);
  EXPECT_EQ(KxMapTile::eState_NotLoaded, a->GetTileDataState(eTileDataType_Route));
  entries = Drain();
  ASSERT_EQ(1u, entries.size());
  EXPECT_FALSE(entries[0].request);
  EXPECT_EQ(0u, entries[0].mask);
}

TEST_F(KxMapTileBuilderQueueTest, ConfigurationsQueueApartAndUnusableTilesAreIgnored) {
  Kx::Test::TestTiles otherView;
  auto here = m_tiles.Make(QuadCoord(5u, 5u, 9u));
  auto there = otherView.Make(QuadCoord(5u, 5u, 9u));
  ASSERT_EQ(here->GetTileId(), there->GetTileId());
  m_queue.PushRequest(here, 0x1);
  m_queue.PushRequest(there, 0x2);
  m_queue.PushCancel(there);
  auto entries = Drain();
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ(there, entries[0].tile);
  EXPECT_FALSE(entries[0].request);
  EXPECT_EQ(here, entries[1].tile);
  EXPECT_TRUE(entries[1].request);

  // A tile of the same id and configuration is the same entry.
  m_queue.PushRequest(here, 0x1);
  m_queue.PushRequest(m_tiles.Make(QuadCoord(5u, 5u, 9u)), 0x8);
  entries = Drain();
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(0x9u, entries[0].mask);

  auto noStyles = std::make_shared<KxMapTile>(KxMapTileId(QuadCoord(), 256), std::weak_ptr<Kx::Graphics::RenderInterface>(),
                                              m_tiles.conf, nullptr, nullptr, std::nullopt);
  m_queue.PushRequest(noStyles, 0x1);
  m_queue.PushCancel(noStyles);
  m_queue.PushRequest(nullptr, 0x1);
  m_queue.PushCancel(nullptr);
  const Entry empty = m_queue.Pop();
  EXPECT_FALSE(empty.Valid());
  EXPECT_EQ(nullptr, empty.tile);
  EXPECT_EQ(0u, empty.mask);
}

// Several threads request and cancel while the builder pops and the data
// sources set states: the queue's lock comes before each tile's state lock.
TEST_F(KxMapTileBuilderQueueTest, PushersAndAPopperRunTogether) {
  std::vector<std::shared_ptr<KxMapTile> > tiles;
  for (uint32_t x = 0; x < 32; ++x) tiles.push_back(Tile(x));
  std::atomic<int> running{4};
  std::atomic<int> popped{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        const auto& tile = tiles[(round * 7 + t) % tiles.size()];
        if ((round + t) % 3 == 0) {
          m_queue.PushCancel(tile);
        } else {
          m_queue.PushRequest(tile, 1u << t);
          tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Pending);
        }
      }
      --running;
    });
  }
  threads.emplace_back([&] {
    for (;;) {
      const bool pushersDone = running == 0;  // read first: nothing is pushed after it
      const Entry e = m_queue.Pop();
      if (e.Valid()) {
        ++popped;
        EXPECT_EQ(m_tiles.conf, e.conf);
      } else if (pushersDone) {
        break;
      } else {
        std::this_thread::yield();
      }
    }
  });
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(m_queue.Pop().Valid());
  EXPECT_GT(popped.load(), 0);
}

}  // namespace
