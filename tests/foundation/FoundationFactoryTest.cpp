/*
 * Tests how the factory picks the delegate that serves its requests, and how the crash log file is
 * written. The choice is made once per process: either a delegate is loaded before the first
 * request, or that request installs the standard one, and later loads are refused. Because this
 * state and the cache path last as long as the process, each case runs in a fresh process and sets
 * its path before the first request.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/DataPaths.h"
#include "foundation/DirectoryStd.h"
#include "foundation/FoundationFactory.h"
#include "foundation/LoggerImpl.h"
#include "foundation/TaskManagerImpl.h"
#include "foundation/TimeStd.h"
#include "support/FreshProcess.h"
#include "support/TempDir.h"

using namespace Kx::Foundation;
using Kx::Test::TempDir;

namespace {

// A delegate that counts the requests that reach it.
class CountingDelegate : public FoundationFactoryDelegate {
 public:
  std::shared_ptr<Logger> GetLoggerObj() override {
    ++calls;
    return FoundationFactoryDelegate::GetLoggerObj();
  }
  std::shared_ptr<Time> GetTimeObj() override {
    ++calls;
    return FoundationFactoryDelegate::GetTimeObj();
  }
  std::shared_ptr<SimpleFileSystem::Directory> GetDirectoryObj(const std::string& path) override {
    ++calls;
    return FoundationFactoryDelegate::GetDirectoryObj(path);
  }
  // Returns null instead of forwarding, so a null task manager in a test proves that this
  // delegate, not the standard one, answered.
  std::shared_ptr<TaskManager> GetTaskManagerObj() override {
    ++calls;
    return nullptr;
  }
  int calls = 0;
};

}  // namespace

// A clean start leaves the cache folder as it was: no file there grows with
// each start of the app.
TEST(FoundationFactoryTest, FirstRequestInstallsTheStandardDelegateAndWritesNoCrashLog) {
  // The first object stays held in a local variable, so the later inequality check compares two
  // live objects and cannot be misled by a reused address. The late delegate is refused because
  // the first request already filled the slot, and its count of 0 shows that requests still bypass
  // it.
  EXPECT_IN_FRESH_PROCESS({
    TempDir cache;
    SimpleFileSystem::SetDataCachePath(cache.Path());  // the setter adds the "/"
    auto time = FoundationFactory::GetTimeObj();
    EXPECT_NE(std::dynamic_pointer_cast<TimeStd>(time), nullptr);
    EXPECT_FALSE(std::filesystem::exists(cache / "FoundationCrashLog"));

    // Every request after that: new objects, no further crash-log line.
    EXPECT_NE(FoundationFactory::GetTimeObj(), time);
    auto logger = FoundationFactory::GetLoggerObj();
    EXPECT_NE(std::dynamic_pointer_cast<LoggerImpl>(logger), nullptr);
    EXPECT_NE(FoundationFactory::GetLoggerObj(), logger);
    cache.WriteFile("entry", "");
    auto directory = FoundationFactory::GetDirectoryObj(cache.Path());
    ASSERT_NE(std::dynamic_pointer_cast<DirectoryStd>(directory), nullptr);
    EXPECT_TRUE(directory->ReadNext());
    EXPECT_EQ(FoundationFactory::GetTaskManagerObj().get(),
              static_cast<TaskManager*>(TaskManagerImpl::GetInstance().get()));
    EXPECT_FALSE(std::filesystem::exists(cache / "FoundationCrashLog"));

    CountingDelegate late;
    EXPECT_FALSE(FoundationFactory::LoadFactoryDelegate(&late));
    FoundationFactory::GetTimeObj();
    EXPECT_EQ(late.calls, 0);
  });
}

TEST(FoundationFactoryTest, LoadedDelegateServesEveryRequestAndCannotBeReplaced) {
  // The refused null must leave the slot free, or loading the first delegate would fail. The four
  // requests, for time, logger, directory and task manager, each add one to the first delegate's
  // count, giving 4, while the refused second stays at 0.
  EXPECT_IN_FRESH_PROCESS({
    TempDir cache;
    SimpleFileSystem::SetDataCachePath(cache.Path());
    static CountingDelegate first;  // lives on: the factory keeps the pointer
    CountingDelegate second;
    EXPECT_FALSE(FoundationFactory::LoadFactoryDelegate(nullptr));
    EXPECT_TRUE(FoundationFactory::LoadFactoryDelegate(&first));
    EXPECT_FALSE(FoundationFactory::LoadFactoryDelegate(&second));
    FoundationFactory::GetTimeObj();
    FoundationFactory::GetLoggerObj();
    FoundationFactory::GetDirectoryObj(cache.Path());
    EXPECT_EQ(FoundationFactory::GetTaskManagerObj(), nullptr);
    EXPECT_EQ(first.calls, 4);
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(cache.ReadFile("FoundationCrashLog"), "");
  });
}

TEST(FoundationFactoryTest, WithoutACachePathTheCrashLogGoesToTheWorkingDirectory) {
  // With an empty cache path the log's name is relative, so it lands in the current folder.
  // Changing that folder affects the whole process, which the fresh process keeps away from other
  // tests. The logger request alone creates no file; the direct write does.
  EXPECT_IN_FRESH_PROCESS({
    TempDir work;
    ASSERT_EQ(::chdir(work.Path().c_str()), 0);
    FoundationFactory::GetLoggerObj();
    EXPECT_FALSE(std::filesystem::exists(work / "FoundationCrashLog"));
    writeBufferToFile("lock failed", 22);
    EXPECT_EQ(work.ReadFile("FoundationCrashLog"), "lock failed errorCode:22\n");
    // The first request froze the cache path empty for good.
    SimpleFileSystem::SetDataCachePath("/elsewhere");
    EXPECT_EQ(SimpleFileSystem::GetDataCachePath(), "");
  });
}

// However often the factory's lock fails, the file keeps within its bound
// and holds the latest failure.
TEST(FoundationFactoryTest, TheCrashLogKeepsWithinItsBound) {
  // Each line is 25 bytes, so the loop writes about three times the limit and must push old
  // content out. The kept text has to end with a whole latest line. The last write is one message
  // of twice the limit, which must be cut to leave the file at exactly the limit.
  EXPECT_IN_FRESH_PROCESS({
    TempDir cache;
    SimpleFileSystem::SetDataCachePath(cache.Path());
    const std::string line = "lock failed errorCode:11\n";
    for (size_t i = 0; i < 3 * kCrashLogLimit / line.size(); ++i) writeBufferToFile("lock failed", 11);
    const std::string kept = cache.ReadFile("FoundationCrashLog");
    EXPECT_LE(kept.size(), kCrashLogLimit);
    EXPECT_EQ(kept.substr(kept.size() - line.size()), line);
    writeBufferToFile(std::string(2 * kCrashLogLimit, 'x').c_str(), 1);
    EXPECT_EQ(cache.ReadFile("FoundationCrashLog").size(), kCrashLogLimit);
  });
}
