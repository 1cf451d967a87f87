/*
 * Checks how TaskManagerImpl admits tasks by priority, parks the ones over the limit, and starts
 * parked ones as running tasks complete. Completions are reported to the singleton manager, so
 * tests that follow a task to its end use GetInstance, and each test runs in a fresh process to
 * get a singleton with no history. The checks lean on the trace lines that the manager writes to a
 * TraceCapture. Gate holds tasks running until the test releases them and Counter counts runs, so
 * tests wait on conditions or trace counts to steer the order of events.
 */
#include <gtest/gtest.h>
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/TaskImpl.h"
#include "foundation/TaskManagerImpl.h"
#include "foundation/WatchDog.h"
#include "support/FakeTime.h"
#include "support/FreshProcess.h"
#include "support/LogCapture.h"
#include "support/TraceCapture.h"

using namespace Kx::Foundation;
using Kx::Test::FakeTimeFactory;
using Kx::Test::LogCapture;
using Kx::Test::TraceCapture;

namespace {

// Upper bound of a wait: a met condition returns at once, so the ten seconds pass only when
// something is broken.
constexpr std::chrono::seconds kPatience(10);

// Task functions that block until the test lets them finish, one permit
// per task.
class Gate {
 public:
  // Each run reports its start, sleeps until a permit is there, takes it and reports its end. The
  // function holds a pointer to this Gate, which must therefore outlive the tasks. The finish is
  // counted before the manager learns of it, so tests wait for kChecked when they need the
  // manager's count to have changed.
  std::function<void()> Blocker() {
    return [this] {
      std::unique_lock<std::mutex> lock(m_mutex);
      ++m_started;
      m_changed.notify_all();
      // wait gives up the mutex while it sleeps, so other tasks can start and Release can get in.
      m_changed.wait(lock, [this] { return m_permits > 0; });
      --m_permits;
      ++m_finished;
      m_changed.notify_all();
    };
  }
  // Permits add up and are kept, so a release may come before the task that uses it.
  void Release(int count = 1) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_permits += count;
    m_changed.notify_all();
  }
  void OpenAll() { Release(1 << 20); }
  bool WaitStarted(int count) { return WaitFor(m_started, count); }
  bool WaitFinished(int count) { return WaitFor(m_finished, count); }
  int Started() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_started;
  }

 private:
  // counter is a reference so that the condition reads the live member under the lock; a copy
  // would keep its first value and the wait would run out.
  bool WaitFor(const int& counter, int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, kPatience, [&] { return counter >= count; });
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_started = 0;
  int m_finished = 0;
  int m_permits = 0;
};

// Counts calls and lets the test await a number of them.
class Counter {
 public:
  std::function<void()> Func() {
    return [this] {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_count;
      m_changed.notify_all();
    };
  }
  bool WaitFor(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, kPatience, [&] { return m_count >= count; });
  }
  int Count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_count = 0;
};

// Linux lists one entry per thread under /proc/self/task; the names skipped here are the "." and
// ".." entries.
int ThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

// Joined threads may linger in /proc for a moment.
bool WaitForThreadCount(int expected) {
  // A change of the wall clock cannot move a steady_clock deadline. The count has to match
  // exactly, so a leftover thread fails as well as a missing one.
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (ThreadCount() != expected) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// active is the count before this task is admitted, and limit the one that belongs to its
// priority; a task starts when active is below limit.
std::string ExecuteTrace(int priority, unsigned active, unsigned limit) {
  return "[ TaskManager ] ExecuteTask taskPrio=" + std::to_string(priority) +
         ", TaskPriorityCount=3, m_activeCount=" + std::to_string(active) +
         ", limit=" + std::to_string(limit);
}

std::shared_ptr<TaskImpl> MakeTask(int priority, std::function<void()> func = nullptr,
                                   const std::shared_ptr<WatchDog>& watchDog = nullptr) {
  TrackInfo info;
  info.m_location = "Test";
  info.m_line = 1;
  return std::make_shared<TaskImpl>(std::move(func), static_cast<TaskPriority>(priority),
                                    watchDog, info);
}

// The singleton of a fresh process, tracing to `capture`, on the real clock.
std::shared_ptr<TaskManagerImpl> TracedSingleton(const std::shared_ptr<TraceCapture>& capture) {
  FakeTimeFactory::Install();
  auto manager = TaskManagerImpl::GetInstance();
  manager->SetLogger(capture);
  return manager;
}

// The manager's own trace lines, without the watchdog's timed task lines.
std::vector<std::string> ManagerLines(const TraceCapture& capture) {
  std::vector<std::string> lines;
  for (const auto& line : capture.Lines())
    if (line.rfind("[ TaskManager ]", 0) == 0 || line.rfind("TaskManagerImpl", 0) == 0)
      lines.push_back(line);
  return lines;
}

// TraceCapture::Count also matches part of a line, so these texts must stay distinct: none of the
// four is contained in another, although three begin alike.
const char* const kWaitQueue = "[ TaskManager ] push task into wait queue";
const char* const kFromWaitQueue = "[ TaskManager ] push task into thread pool from wait queue";
const char* const kChecked = "[ TaskManager ] CheckQueueState completed";
const char* const kPoolFail = "[ TaskManager ] push task into thread pool fail";

}  // namespace

TEST(TaskManagerTest, LimitsFollowTheThreadCountAndDecideAdmission) {
  EXPECT_IN_FRESH_PROCESS({
    FakeTimeFactory::Install();
    struct Case {
      unsigned threads;
      // Indexed by priority: 0 High, 1 Medium, 2 Low. In these cases Low gets half the threads
      // rounded down, so 5 threads give 2 and 1 gives 0, which admits no Low task.
      unsigned limits[3];
    } cases[] = {
        {12, {12, 9, 6}}, {10, {10, 8, 5}}, {5, {5, 4, 2}},
        {3, {3, 2, 1}},   {1, {1, 0, 0}},   {0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE("threads " + std::to_string(c.threads));
      TaskManagerImpl manager(c.threads);
      auto capture = std::make_shared<TraceCapture>();
      manager.SetLogger(capture);
      // Completions go to the singleton, so this manager's count only rises.
      unsigned active = 0;
      // With 3 threads, High starts at 0 of 3, Medium at 1 of 2, and Low meets 2 active against a
      // limit of 1 and waits. With 0 threads all three wait.
      for (int p = 0; p < 3; ++p) {
        capture->Clear();
        manager.ExecuteTask(MakeTask(p));
        const bool starts = active < c.limits[p];
        EXPECT_EQ(ManagerLines(*capture),
                  (std::vector<std::string>{
                      ExecuteTrace(p, active, c.limits[p]),
                      starts ? "[ TaskManager ] push task into thread pool success" : kWaitQueue}));
        if (starts) ++active;
      }
    }
  });
}

// Priorities 7 and -1 get limit 0 and do not run, a Task that is not a TaskImpl yields null, and
// the High task still sees 0 active after the early TaskCompleted. Its own completion goes to the
// singleton, so the list has no second CheckQueueState line. ShutDown waits for running tasks,
// which makes the final call count of 1 reliable.
TEST(TaskManagerTest, MisuseIsTracedAndChangesNothing) {
  EXPECT_IN_FRESH_PROCESS({
    FakeTimeFactory::Install();
    TaskManagerImpl manager(2);
    auto capture = std::make_shared<TraceCapture>();
    manager.SetLogger(capture);
    Counter calls;
    manager.TaskCompleted();  // nothing active: the count stays at 0
    manager.ExecuteTask(MakeTask(7, calls.Func()));
    manager.ExecuteTask(MakeTask(-1, calls.Func()));
    manager.ExecuteTask(nullptr);
    manager.Remove(nullptr);
    struct Foreign : Task {};
    EXPECT_EQ(manager.RunTask("Foreign", 3, std::make_shared<Foreign>(), 0), nullptr);
    manager.ExecuteTask(MakeTask(TaskPriority_High, calls.Func()));
    manager.ShutDown();
    EXPECT_EQ(ManagerLines(*capture),
              (std::vector<std::string>{
                  kChecked,
                  ExecuteTrace(7, 0, 0),
                  ExecuteTrace(-1, 0, 0),
                  "[ TaskManager ] task is error!!! task refcount = 0",
                  "[ TaskManager ] Remove task fail",
                  "[ TaskManager ] RunTask at <Foreign> line: 3 delay: 0",
                  ExecuteTrace(0, 0, 2),
                  "[ TaskManager ] push task into thread pool success",
                  "TaskManagerImpl::ShutDown",
              }));
    EXPECT_EQ(calls.Count(), 1);
  });
}

// Six Low tasks start and three wait; three Medium start, bringing the count to 9, and one waits;
// three High start, bringing it to 12, and one waits. That leaves 3 + 1 + 1 = 5 waiting. The nine
// completions before Resize bring in three of them and the two after it the rest, so all 17 have
// started by then.
TEST(TaskManagerTest, EachCompletionStartsAtMostOneWaitingTask) {
  EXPECT_IN_FRESH_PROCESS({
    auto capture = std::make_shared<TraceCapture>();
    auto manager = TracedSingleton(capture);
    Gate gate;
    auto run = [&](TaskPriority priority) {
      manager->RunTask("Gate", 1, gate.Blocker(), 0, priority, false);
    };
    // Admission: Low up to 6 active, Medium up to 9, High up to 12.
    for (int i = 0; i < 6; ++i) run(TaskPriority_Low);
    for (int i = 0; i < 3; ++i) run(TaskPriority_Low);  // wait
    for (int i = 0; i < 4; ++i) run(TaskPriority_Medium);  // the fourth waits
    for (int i = 0; i < 4; ++i) run(TaskPriority_High);    // the fourth waits
    ASSERT_TRUE(gate.WaitStarted(12));
    EXPECT_EQ(capture->Count(kWaitQueue), 5u);

    // One completion at a time; the count of tasks started from the lists.
    int completions = 0;
    auto completeOne = [&](size_t fromWaitQueue) {
      // One permit ends one task. Waiting for the matching kChecked line makes sure that the
      // manager has dealt with this completion before the started tasks are counted.
      gate.Release();
      ++completions;
      ASSERT_TRUE(capture->WaitForCount(kChecked, completions));
      EXPECT_EQ(capture->Count(kFromWaitQueue), fromWaitQueue) << "completion " << completions;
    };
    completeOne(1);  // 11 active: the High one starts
    completeOne(1);  // 11: Medium needs fewer than 9
    completeOne(1);  // 10
    completeOne(1);  // 9
    completeOne(2);  // 8: the Medium one starts
    completeOne(2);  // 8: Low needs fewer than 6
    completeOne(2);  // 7
    completeOne(2);  // 6
    completeOne(3);  // 5: the first Low one starts
    // Higher limits start nothing by themselves...
    manager->Resize(24);
    EXPECT_EQ(capture->Count("[ TaskManager ] Resize success new size = 24"), 1u);
    EXPECT_EQ(capture->Count(kFromWaitQueue), 3u);
    // ...and a completion still starts one task though both could start.
    completeOne(4);
    completeOne(5);
    EXPECT_TRUE(gate.WaitStarted(17));

    gate.OpenAll();
    ASSERT_TRUE(gate.WaitFinished(17));
    ASSERT_TRUE(capture->WaitForCount(kChecked, 17));
    capture->Clear();
    manager->ExecuteTask(MakeTask(TaskPriority_Low));
    EXPECT_EQ(capture->Lines().at(0), ExecuteTrace(TaskPriority_Low, 0, 12));
  });
}

// The singleton begins with 12 threads, so Medium has limit 9; after Resize(10) it is 8, and Low
// has 5. The wait for kChecked lets the first task leave the active count, so the next Medium task
// is traced with 0 active. The Low task after it may see 0 or 1, depending on whether that Medium
// task is done, so its check covers the limit alone.
TEST(TaskManagerTest, RunTaskTracesAndResizeSetsTheLimits) {
  EXPECT_IN_FRESH_PROCESS({
    auto capture = std::make_shared<TraceCapture>();
    auto manager = TracedSingleton(capture);
    Counter calls;
    // A delay of 0 is admitted before RunTask returns.
    manager->RunTask("Here", 5, calls.Func(), 0, TaskPriority_Medium, false);
    const auto lines = capture->Lines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "[ TaskManager ] RunTask at <Here> line: 5 prio: 1 IsPeriodical: 0 delay = 0");
    EXPECT_EQ(lines[1], "[ TaskManager ] RunTask delay0");
    EXPECT_EQ(lines[2], ExecuteTrace(TaskPriority_Medium, 0, 9));
    ASSERT_TRUE(calls.WaitFor(1));

    manager->Resize(12);  // the current size: nothing, not even a trace
    EXPECT_EQ(capture->Count("Resize"), 0u);
    manager->Resize(10);
    ASSERT_EQ(capture->Count("[ TaskManager ] Resize success new size = 10 and thread pool size = "),
              1u);
    ASSERT_TRUE(capture->WaitForCount(kChecked, 1));
    capture->Clear();
    manager->ExecuteTask(MakeTask(TaskPriority_Medium));
    manager->ExecuteTask(MakeTask(TaskPriority_Low));
    EXPECT_EQ(capture->Count(ExecuteTrace(TaskPriority_Medium, 0, 8)), 1u);
    EXPECT_EQ(capture->Count(", limit=5"), 1u);
  });
}

// The first task is still in the timer when it is removed; the second sits in the Medium list
// because a limit of 0 admits nothing. Remove on the original reports failure yet still disables
// it, while the copy keeps its own state and runs. The final count of 1 is that copy, so neither
// removed task ran.
TEST(TaskManagerTest, RemoveFindsTasksInTheTimerAndTheWaitListsOnly) {
  EXPECT_IN_FRESH_PROCESS({
    auto capture = std::make_shared<TraceCapture>();
    auto manager = TracedSingleton(capture);
    Counter calls;

    auto delayed = manager->RunTask("Later", 1, calls.Func(), 600000, TaskPriority_High, false);
    manager->Remove(delayed);
    EXPECT_EQ(capture->Count("[ TaskManager ] Remove task success"), 1u);

    manager->Resize(1);  // limits 1, 0, 0: Medium tasks wait
    auto waiting = manager->RunTask("Waits", 2, calls.Func(), 0, TaskPriority_Medium, false);
    EXPECT_EQ(capture->Count(kWaitQueue), 1u);
    manager->Remove(waiting);
    EXPECT_EQ(capture->Count("[ TaskManager ] Remove task success"), 2u);
    EXPECT_FALSE(manager->RemoveTaskInList(TaskPriority_Medium, waiting));

    // The task form runs a copy with a handle of its own; the original is
    // not queued, so removing it finds nothing and the copy still runs.
    auto original = MakeTask(TaskPriority_High, calls.Func());
    auto copy = manager->RunTask("Copy", 3, original, 20);
    EXPECT_NE(copy, original);
    manager->Remove(original);
    EXPECT_EQ(capture->Count("[ TaskManager ] Remove task fail"), 1u);
    EXPECT_FALSE(original->IsEnabled());
    ASSERT_TRUE(calls.WaitFor(1));
    const auto& track = std::dynamic_pointer_cast<TaskImpl>(copy)->GetTrackInfo();
    EXPECT_EQ(track.m_location, "Copy");
    EXPECT_EQ(track.m_line, 3u);
    EXPECT_EQ(calls.Count(), 1);
  });
}

// Run is called on the test's own thread without ExecuteTask. Cancelling skips the function but
// not the report of completion: an admitted task holds a place in the active count, and without
// that report the place would stay taken.
TEST(TaskManagerTest, CancelledRunStillTracesAndCompletes) {
  EXPECT_IN_FRESH_PROCESS({
    auto capture = std::make_shared<TraceCapture>();
    auto manager = TracedSingleton(capture);
    auto watchDog = std::make_shared<WatchDog>();
    watchDog->SetLogger(capture);
    Counter calls;
    auto task = MakeTask(TaskPriority_High, calls.Func(), watchDog);
    task->Cancel();
    task->Run();
    EXPECT_EQ(calls.Count(), 0);
    EXPECT_EQ(capture->Count("]task begin in Test line: 1 wait "), 1u);
    EXPECT_EQ(capture->Count("]task end in Test line: 1 cost "), 1u);
    EXPECT_EQ(capture->Count(kChecked), 1u);  // reported to the singleton
  });
}

TEST(TaskManagerTest, PeriodicalTasksRunAgainUntilRemoved) {
  EXPECT_IN_FRESH_PROCESS({
    auto capture = std::make_shared<TraceCapture>();
    auto manager = TracedSingleton(capture);
    for (unsigned period : {0u, 5u}) {
      SCOPED_TRACE("period " + std::to_string(period));
      Counter calls;
      auto task = manager->RunTask("Tick", 7, calls.Func(), period, TaskPriority_Low, true);
      // Three runs show that the task is queued again after a run; the delay text differs per
      // period, so the capture needs no clearing between the two rounds.
      ASSERT_TRUE(calls.WaitFor(3));
      EXPECT_GE(capture->Count("[ TaskManager ] RunTask delay" + std::to_string(period)), 3u);
      manager->Remove(task);
      // A run under way may still finish; none follows it.
      const int removedAt = calls.Count();
      // Leaves time for further runs to show up if Remove had not ended the repetition.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_LE(calls.Count(), removedAt + 1);
    }
  });
}

// The exception is stopped before it can end the worker: the end line and the completion still
// follow it, and the error is logged with the place given to RunTask. The last trace shows 0
// active, so the failed task gave its place back.
TEST(TaskManagerTest, ThrowingTaskCompletesAndFreesItsPlace) {
  EXPECT_IN_FRESH_PROCESS({
    LogCapture log;
    auto capture = std::make_shared<TraceCapture>();
    auto manager = TracedSingleton(capture);
    manager->RunTask("Thrower", 9, [] { throw std::runtime_error("boom"); }, 0,
                     TaskPriority_High, false);
    ASSERT_TRUE(capture->WaitForCount(kChecked, 1));
    EXPECT_EQ(capture->Count("]task end in Thrower line: 9"), 1u);
    EXPECT_TRUE(log.Contains("Task started at Thrower line 9 threw: boom"));
    capture->Clear();
    manager->ExecuteTask(MakeTask(TaskPriority_High));
    EXPECT_EQ(capture->Lines().at(0), ExecuteTrace(TaskPriority_High, 0, 12));
  });
}

// Four workers and the timer make base + 5, ShutDown leaves the timer, and the destructor ends
// that too; the singleton's 12 workers and timer make base + 13. Of seven Low tasks six start and
// one waits. ShutDown blocks until the gate opens, so it runs in a thread of its own, and
// Started() staying at 6 shows that the waiting task did not follow.
TEST(TaskManagerTest, ShutDownEndsTheWorkersAndStartsNothingMore) {
  EXPECT_IN_FRESH_PROCESS({
    FakeTimeFactory::Install();
    std::thread([] {}).join();  // a sanitizer's own thread starts with the first thread
    const int base = ThreadCount();
    {
      TaskManagerImpl manager(4);
      EXPECT_TRUE(WaitForThreadCount(base + 5));  // workers and the timer thread
      manager.ShutDown();
      EXPECT_TRUE(WaitForThreadCount(base + 1));  // the timer stops with the manager
    }
    EXPECT_TRUE(WaitForThreadCount(base));

    auto manager = TaskManagerImpl::GetInstance();
    EXPECT_TRUE(WaitForThreadCount(base + 13));
    auto capture = std::make_shared<TraceCapture>();
    manager->SetLogger(capture);
    Gate gate;
    for (int i = 0; i < 7; ++i) manager->RunTask("Gate", 1, gate.Blocker(), 0, TaskPriority_Low, false);
    ASSERT_TRUE(gate.WaitStarted(6));
    EXPECT_EQ(capture->Count(kWaitQueue), 1u);

    // ShutDown waits for the running tasks; once the pool is gone, new tasks
    // are refused.
    std::thread closer([&] { manager->ShutDown(); });
    for (int i = 0; i < 100000 && capture->Count(kPoolFail) == 0; ++i) {
      // A refused probe is the sign that the pool is gone. The loop is bounded so that a pool that
      // stays open fails the test instead of hanging it.
      manager->RunTask("Probe", 2, nullptr, 0, TaskPriority_High, false);
      std::this_thread::yield();
    }
    ASSERT_EQ(capture->Count(kPoolFail), 1u);
    // Probes that had to wait may have started from the list until now.
    const size_t startedFromList = capture->Count(kFromWaitQueue);
    gate.OpenAll();
    closer.join();

    // The completions started nothing from the wait lists, and counted nothing.
    ASSERT_TRUE(gate.WaitFinished(6));
    EXPECT_EQ(gate.Started(), 6);
    EXPECT_EQ(capture->Count(kFromWaitQueue), startedFromList);
    EXPECT_TRUE(WaitForThreadCount(base + 1));

    // The timer still runs: a delayed task reaches admission and is refused.
    capture->Clear();
    manager->RunTask("Late", 3, nullptr, 1, TaskPriority_High, false);
    ASSERT_TRUE(capture->WaitForCount(kPoolFail, 1));
    EXPECT_EQ(capture->Count(ExecuteTrace(TaskPriority_High, 0, 12)), 1u);
    manager->ShutDown();
    EXPECT_EQ(capture->Count("TaskManagerImpl::ShutDown"), 1u);
  });
}
