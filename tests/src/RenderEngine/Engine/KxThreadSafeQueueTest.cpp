/*
 * Tests the queue first from one thread, for order, empty pops, copying and release of its
 * elements, then with eight producers racing one consumer. The tests rely on pop returning an
 * optional at once rather than waiting.
 */
#include "RenderEngine/Engine/KxThreadSafeQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

TEST(KxThreadSafeQueue, KeepsArrivalOrderAndPopsEmptyAtOnce)
{
    KxThreadSafeQueue<std::string> q;
    EXPECT_FALSE(q.pop().has_value());
    q.push("a");
    q.push("b");
    EXPECT_EQ(*q.pop(), "a");
    q.push("c");
    EXPECT_EQ(*q.pop(), "b");
    EXPECT_EQ(*q.pop(), "c");
    EXPECT_FALSE(q.pop().has_value());
}

TEST(KxThreadSafeQueue, AnEmptyFunctionPopsAsPresentButEmpty)
{
    KxThreadSafeQueue<std::function<void()>> q;
    q.push(std::function<void()>());
    auto f = q.pop();
    // The outer optional says whether an element was there, so an empty function is still told
    // apart from an empty queue.
    ASSERT_TRUE(f.has_value());
    EXPECT_FALSE(static_cast<bool>(*f));
}

TEST(KxThreadSafeQueue, CopyTakesTheElementsAndDestructionReleasesThem)
{
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    {
        KxThreadSafeQueue<std::shared_ptr<int>> q;
        q.push(held);
        KxThreadSafeQueue<std::shared_ptr<int>> copy(q);
        EXPECT_EQ(**copy.pop(), 7);
        held.reset();
        // Popping from the copy left the original's element in place, and that is now the last
        // owner.
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

TEST(KxThreadSafeQueue, ProducersRacingAConsumerLoseNothingAndKeepTheirOwnOrder)
{
    constexpr int kProducers = 8;
    constexpr int kPerProducer = 10000;
    KxThreadSafeQueue<std::pair<int, int>> q;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&q, p] {
            for (int i = 0; i < kPerProducer; ++i)
                q.push({p, i});
        });

    // Holds the number due next from each producer. Producers may interleave freely, so (2,0),
    // (5,0), (2,1) passes, but (2,1) before (2,0) fails.
    std::vector<int> next(kProducers, 0);
    int received = 0;
    while (received < kProducers * kPerProducer) {
        auto item = q.pop();
        if (!item) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(item->second, next[item->first]) << "producer " << item->first;
        ++next[item->first];
        ++received;
    }
    for (auto& t : producers)
        t.join();
    EXPECT_FALSE(q.pop().has_value());
}
