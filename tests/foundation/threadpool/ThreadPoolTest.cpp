#include "foundation/threadpool/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tp = boost::threadpool;

namespace {

// A one-shot flag that threads can wait for; the wait is bounded only so that
// a broken pool fails the test instead of hanging it.
class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_cv.notify_all();
  }
  bool wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_open = false;
};

// Counts arrivals and lets them all go once `count` threads are inside at
// the same time.
class Barrier {
 public:
  explicit Barrier(int count) : m_count(count) {}
  bool arrive_and_wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (++m_arrived >= m_count) m_cv.notify_all();
    return m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_arrived >= m_count; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  int m_arrived = 0;
  int m_count;
};

// Occupies the pool's single worker until the returned gate opens.
template <typename Pool>
std::shared_ptr<Gate> block_worker(Pool& pool) {
  auto started = std::make_shared<Gate>();
  auto release = std::make_shared<Gate>();
  pool.schedule(tp::prio_task_func(UINT32_MAX, [started, release] {
    started->open();
    release->wait();
  }));
  EXPECT_TRUE(started->wait());
  return release;
}

template <typename Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

// A worker woken for a task has yet to get a core (held between its wake
// and its taking the pool's monitor again): the thread that queues tasks
// meanwhile (the host's) goes on at once, waiting for no worker, and every
// task runs once the worker goes on.
TEST(ThreadPool, QueueingWaitsForNoWokenWorker) {
  using Core = tp::prio_pool::pool_core_type;
  Gate woken, release;
  Core::after_wake_hook() = [&woken, &release] {
    woken.open();
    EXPECT_TRUE(release.wait());
  };
  std::atomic<int> ran{0};
  {
    tp::prio_pool pool(1);
    // The worker asleep, then woken by the first task.
    ASSERT_TRUE(eventually([&pool] { return pool.active() == 0; }));
    pool.schedule(tp::prio_task_func(1, [&ran] { ++ran; }));
    ASSERT_TRUE(woken.wait());
    auto queueing = std::async(std::launch::async, [&pool, &ran] {
      for (int i = 0; i < 100; ++i) pool.schedule(tp::prio_task_func(1, [&ran] { ++ran; }));
    });
    EXPECT_EQ(std::future_status::ready, queueing.wait_for(std::chrono::seconds(10)))
        << "queueing waited for the woken worker";
    release.open();
    queueing.wait();
    EXPECT_TRUE(eventually([&ran] { return ran.load() == 101; }));
  }
  Core::after_wake_hook() = nullptr;
}

TEST(ThreadPool, QueuedTasksRunLargestUnsignedPriorityFirst) {
  struct Case {
    std::vector<uint32_t> queued;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {{10, 50, 30}, {50, 30, 10}},
      {{1, UINT32_MAX}, {UINT32_MAX, 1}},
      {{0, 7, 7, 3}, {7, 7, 3, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> order;  // written by the single worker only
    {
      tp::prio_pool pool(1);
      auto release = block_worker(pool);
      for (uint32_t priority : c.queued)
        pool.schedule(tp::prio_task_func(priority, [&order, priority] { order.push_back(priority); }));
      EXPECT_EQ(c.queued.size(), pool.pending());
      release->open();
    }
    EXPECT_EQ(c.expected, order);
  }
}

TEST(ThreadPool, FifoPoolRunsInSubmissionOrder) {
  std::vector<int> order;
  {
    tp::fifo_pool pool(1);
    auto started = std::make_shared<Gate>();
    auto release = std::make_shared<Gate>();
    pool.schedule([started, release] {
      started->open();
      release->wait();
    });
    ASSERT_TRUE(started->wait());
    for (int i = 0; i < 5; ++i) pool.schedule([&order, i] { order.push_back(i); });
    release->open();
  }
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), order);
}

TEST(ThreadPool, EmptyTaskIsTakenAndDoesNothing) {
  std::atomic<int> ran{0};
  {
    tp::prio_pool pool(1);
    auto release = block_worker(pool);
    pool.schedule(tp::prio_task_func(9, tp::task_func()));
    pool.schedule(tp::prio_task_func(1, [&ran] { ++ran; }));
    release->open();
  }
  EXPECT_EQ(1, ran);
}

TEST(ThreadPool, ClearDropsQueuedTasksButNotTheRunningOne) {
  std::atomic<int> queuedRan{0};
  std::atomic<bool> runningDone{false};
  {
    tp::prio_pool pool(1);
    auto started = std::make_shared<Gate>();
    auto release = std::make_shared<Gate>();
    pool.schedule(tp::prio_task_func(5, [&, started, release] {
      started->open();
      release->wait();
      runningDone = true;
    }));
    ASSERT_TRUE(started->wait());
    for (int i = 0; i < 3; ++i) pool.schedule(tp::prio_task_func(1, [&queuedRan] { ++queuedRan; }));
    pool.clear();
    EXPECT_EQ(0u, pool.pending());
    release->open();
  }
  EXPECT_TRUE(runningDone);
  EXPECT_EQ(0, queuedRan);
}

TEST(ThreadPool, AllTasksShutdownRunsEveryQueuedTask) {
  std::atomic<int> ran{0};
  {
    tp::prio_pool pool(1);
    auto release = block_worker(pool);
    for (int i = 0; i < 5; ++i) pool.schedule(tp::prio_task_func(i, [&ran] { ++ran; }));
    release->open();
  }
  EXPECT_EQ(5, ran);
}

TEST(ThreadPool, ActiveTasksShutdownWaitsOnlyForRunningTasks) {
  using active_pool = tp::thread_pool<tp::prio_task_func, tp::prio_scheduler, tp::static_size,
                                      tp::resize_controller, tp::wait_for_active_tasks>;
  std::atomic<int> queuedRan{0};
  std::atomic<bool> runningDone{false};
  auto queuedGone = std::make_shared<Gate>();
  {
    active_pool pool(1);
    auto started = std::make_shared<Gate>();
    // The running task finishes only once every queued task is dropped: the
    // last copy of `token` lives in the queued tasks.
    pool.schedule(tp::prio_task_func(UINT32_MAX, [&, started, queuedGone] {
      started->open();
      EXPECT_TRUE(queuedGone->wait());
      runningDone = true;
    }));
    ASSERT_TRUE(started->wait());
    {
      std::shared_ptr<void> token(nullptr, [queuedGone](void*) { queuedGone->open(); });
      for (int i = 0; i < 5; ++i)
        pool.schedule(tp::prio_task_func(i, [&queuedRan, token] { ++queuedRan; }));
    }
  }
  EXPECT_TRUE(runningDone);
  EXPECT_EQ(0, queuedRan);
}

TEST(ThreadPool, CopyKeepsThePoolRunning) {
  auto done = std::make_shared<Gate>();
  std::optional<tp::prio_pool> first(std::in_place, 2);
  tp::prio_pool second = *first;
  first.reset();
  EXPECT_EQ(2u, second.size());
  second.schedule(tp::prio_task_func(1, [done] { done->open(); }));
  EXPECT_TRUE(done->wait());
}

TEST(ThreadPool, EmptyPoolKeepsTasksUntilResized) {
  tp::prio_pool pool(0);
  EXPECT_EQ(0u, pool.size());
  auto done = std::make_shared<Gate>();
  pool.schedule(tp::prio_task_func(1, [done] { done->open(); }));
  EXPECT_EQ(1u, pool.pending());
  EXPECT_TRUE(pool.size_controller().resize(1));
  EXPECT_TRUE(done->wait());
}

// A pool with no worker used to wait for ever in the all-tasks shutdown.
TEST(ThreadPool, ShutdownOfWorkerlessPoolRunsQueuedTasksOnDestroyingThread) {
  std::vector<std::thread::id> ranOn;
  {
    tp::prio_pool pool(0);
    for (int i = 0; i < 3; ++i)
      pool.schedule(tp::prio_task_func(i, [&ranOn] { ranOn.push_back(std::this_thread::get_id()); }));
  }
  ASSERT_EQ(3u, ranOn.size());
  for (auto id : ranOn) EXPECT_EQ(std::this_thread::get_id(), id);

  // Resized to nothing: the same holds.
  int ran = 0;
  {
    tp::prio_pool pool(2);
    ASSERT_TRUE(pool.size_controller().resize(0));
    pool.schedule(tp::prio_task_func(1, [&ran] { ++ran; }));
  }
  EXPECT_EQ(1, ran);

  using active_pool = tp::thread_pool<tp::prio_task_func, tp::prio_scheduler, tp::static_size,
                                      tp::resize_controller, tp::wait_for_active_tasks>;
  {
    active_pool pool(0);
    pool.schedule(tp::prio_task_func(1, [&ran] { ++ran; }));
  }
  EXPECT_EQ(1, ran);
}

// Shrinking used to let every woken worker leave, down to none.
TEST(ThreadPool, ShrinkingKeepsExactlyTheTargetWorkers) {
  struct Case {
    size_t from, to;
  };
  for (const Case c : {Case{4, 2}, Case{4, 1}, Case{3, 2}}) {
    tp::prio_pool pool(c.from);
    ASSERT_TRUE(eventually([&] { return pool.active() == 0; }));  // all idle, all woken by the resize
    ASSERT_TRUE(pool.size_controller().resize(c.to));
    ASSERT_TRUE(eventually([&] { return pool.size() == c.to; })) << c.from << "->" << c.to;

    // The remaining workers still run tasks side by side.
    auto together = std::make_shared<Barrier>(static_cast<int>(c.to));
    std::atomic<int> met{0};
    for (size_t i = 0; i < c.to; ++i)
      pool.schedule(tp::prio_task_func(1, [together, &met] {
        if (together->arrive_and_wait()) ++met;
      }));
    ASSERT_TRUE(eventually([&] { return met == static_cast<int>(c.to); })) << c.from << "->" << c.to;
    EXPECT_EQ(c.to, pool.size());
  }
}

TEST(ThreadPool, GrowingAfterShrinkCountsLeavingWorkers) {
  tp::prio_pool pool(3);
  auto controller = pool.size_controller();
  ASSERT_TRUE(controller.resize(1));
  ASSERT_TRUE(controller.resize(3));
  ASSERT_TRUE(eventually([&] { return pool.size() == 3; }));
  auto together = std::make_shared<Barrier>(3);
  std::atomic<int> met{0};
  for (int i = 0; i < 3; ++i)
    pool.schedule(tp::prio_task_func(1, [together, &met] {
      if (together->arrive_and_wait()) ++met;
    }));
  EXPECT_TRUE(eventually([&] { return met == 3; }));
}

// Many producers, tasks that schedule further tasks and resizes on the way:
// every task runs exactly once.
TEST(ThreadPool, TasksAreNeitherLostNorRunTwiceUnderContention) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 2000;
  std::vector<std::atomic<int>> runs(kProducers * kPerProducer * 2);
  {
    tp::prio_pool pool(4);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, p] {
        for (int i = 0; i < kPerProducer; ++i) {
          const int id = (p * kPerProducer + i) * 2;
          pool.schedule(tp::prio_task_func(static_cast<uint32_t>(i % 17), [&runs, &pool, id] {
            ++runs[id];
            pool.schedule(tp::prio_task_func(3, [&runs, id] { ++runs[id + 1]; }));
          }));
          if (p == 0 && i % 500 == 0) pool.size_controller().resize(1 + (i / 500) % 4);
        }
      });
    }
    for (auto& producer : producers) producer.join();
  }
  for (size_t id = 0; id < runs.size(); ++id) ASSERT_EQ(1, runs[id]) << "task " << id;
}
