/*
 * Runs a Timer through short schedules and checks which entries run, in what order, and when they
 * let go of their task. Each test installs the FakeTimeFactory clock before it constructs the
 * Timer. Until Set is called the clock is the real one; afterwards it stands still, so a due time
 * is the set value plus the delay and passes only when the test moves the clock. Entries add their
 * names to a RunLog, and tests that expect runs block in WaitFor before comparing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Timer.h"
#include "support/FakeTime.h"
#include "support/FreshProcess.h"

using namespace Kx::Foundation;
using Kx::Test::FakeTimeFactory;

namespace {

struct Tag : Task {};

// Records the order in which entries run and lets the test await them.
class RunLog {
 public:
  // The closure keeps its own copy of the name but only a pointer to the log, so the log must
  // outlive the timer. The tests declare it before the Timer, which is therefore destroyed first.
  std::function<void()> Entry(const std::string& name) {
    return [this, name] {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_runs.push_back(name);
      m_changed.notify_all();
    };
  }
  // Returns at once if enough entries have already run, and false on timeout. The count is a lower
  // bound, so compare Runs() to rule out extra entries.
  bool WaitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_runs.size() >= count; });
  }
  std::vector<std::string> Runs() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_runs;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_runs;
};

}  // namespace

TEST(TimerTest, EntriesRunInDueOrderAndEqualDueTimesInScheduleOrder) {
  EXPECT_IN_FRESH_PROCESS({
    FakeTimeFactory::Install();  // the real clock
    RunLog log;
    Timer timer;
    auto task = std::make_shared<Tag>();
    timer.Schedule(log.Entry("300"), 300, task);
    timer.Schedule(log.Entry("100a"), 100, task);
    timer.Schedule(log.Entry("100b"), 100, task);
    ASSERT_TRUE(log.WaitFor(3));
    EXPECT_EQ(log.Runs(), (std::vector<std::string>{"100a", "100b", "300"}));
  });
}

// The first entry is due in ten minutes but WaitFor gives up after ten seconds, so "soon" is
// logged in time only if scheduling it cuts the longer wait short.
TEST(TimerTest, AnEarlierEntryWakesTheTimerThread) {
  EXPECT_IN_FRESH_PROCESS({
    FakeTimeFactory::Install();
    RunLog log;
    Timer timer;
    timer.Schedule(log.Entry("late"), 600000, nullptr);
    timer.Schedule(nullptr, 0, nullptr);  // an entry without a function is skipped
    timer.Schedule(log.Entry("soon"), 5, nullptr);
    ASSERT_TRUE(log.WaitFor(1));
    EXPECT_EQ(log.Runs(), std::vector<std::string>{"soon"});
  });
}

// Use counts show who still holds a task: 1 is the test's own pointer alone, 2 means one entry
// remains.
TEST(TimerTest, CancelErasesTheFrontmostEntryOfTheTaskAndStopDropsTheRest) {
  EXPECT_IN_FRESH_PROCESS({
    auto& clock = FakeTimeFactory::Install();
    clock.Set(1000);  // frozen: nothing falls due during the test
    RunLog log;
    Timer timer;
    auto task = std::make_shared<Tag>();
    auto other = std::make_shared<Tag>();
    timer.Schedule(log.Entry("task 200"), 200, task);
    timer.Schedule(log.Entry("task 100"), 100, task);
    timer.Schedule(log.Entry("other"), 150, other);
    EXPECT_TRUE(timer.Cancel(task));   // the one due at 1100
    EXPECT_TRUE(timer.Cancel(task));   // then the one due at 1200
    EXPECT_FALSE(timer.Cancel(task));  // none left
    EXPECT_FALSE(timer.Cancel(nullptr));
    EXPECT_EQ(task.use_count(), 1);  // the entries released it
    EXPECT_EQ(other.use_count(), 2);

    timer.Stop();
    EXPECT_EQ(other.use_count(), 1);
    clock.Set(5000);
    timer.Schedule(log.Entry("after stop"), 0, task);
    timer.Stop();  // again: nothing
    EXPECT_TRUE(log.Runs().empty());
  });
}

// Due times are 1200 and 1100. Had Cancel taken the entry scheduled first, the log would read
// "100" once the clock reaches 1300.
TEST(TimerTest, CancelOfTheEarlierEntryLeavesTheLaterToRun) {
  EXPECT_IN_FRESH_PROCESS({
    auto& clock = FakeTimeFactory::Install();
    clock.Set(1000);
    RunLog log;
    Timer timer;
    auto task = std::make_shared<Tag>();
    timer.Schedule(log.Entry("200"), 200, task);
    timer.Schedule(log.Entry("100"), 100, task);
    EXPECT_TRUE(timer.Cancel(task));
    clock.Set(1300);
    ASSERT_TRUE(log.WaitFor(1));
    EXPECT_EQ(log.Runs(), std::vector<std::string>{"200"});
  });
}

// The entries fall due at 0x80000054 and 0x7FFFFFFA. Advancing by 20 gives 0x80000004, past the
// second but 80 ms short of the first.
TEST(TimerTest, DueTimesAcrossTheSignBitKeepTheirOrder) {
  EXPECT_IN_FRESH_PROCESS({
    // About 24.8 days after load the count passes 2^31.
    auto& clock = FakeTimeFactory::Install();
    clock.Set(0x7FFFFFF0u);
    RunLog log;
    Timer timer;
    timer.Schedule(log.Entry("+100"), 100, nullptr);  // due past the sign bit
    timer.Schedule(log.Entry("+10"), 10, nullptr);
    clock.Advance(20);
    ASSERT_TRUE(log.WaitFor(1));
    EXPECT_EQ(log.Runs(), std::vector<std::string>{"+10"});  // "+100" is not due yet
    clock.Advance(200);
    ASSERT_TRUE(log.WaitFor(2));
    EXPECT_EQ(log.Runs(), (std::vector<std::string>{"+10", "+100"}));
  });
}

TEST(TimerTest, StopWaitsForTheRunningEntry) {
  EXPECT_IN_FRESH_PROCESS({
    FakeTimeFactory::Install();
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> finished{false};
    Timer timer;
    auto gate = release.get_future().share();
    timer.Schedule(
        [&, gate] {
          entered.set_value();
          gate.wait();
          finished = true;
        },
        0, nullptr);
    entered.get_future().wait();
    std::thread opener([&] {
      // Gives the main thread time to enter Stop() while the entry is still held at the gate.
      // Stop() blocks that thread, so another one has to open it.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      release.set_value();
    });
    timer.Stop();
    EXPECT_TRUE(finished);
    opener.join();
  });
}
