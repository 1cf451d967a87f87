#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "foundation/DataPaths.h"

namespace SFS = Kx::Foundation::SimpleFileSystem;

namespace {

// The paths freeze at their first query in a process, so every case that
// queries them runs in a child of its own and sends back what it read. This
// process itself never queries them.
std::string ReadInChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "<pipe failed>";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::string result = body();
    const bool sent = ::write(fds[1], result.data(), result.size()) ==
                      static_cast<ssize_t>(result.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(fds[1]);
  std::string result;
  char buffer[256];
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, got);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<child failed>";
  return result;
}

}  // namespace

TEST(DataPathsTest, SetterAppendsItsOwnSlash) {
  EXPECT_EQ(ReadInChild([] {
              SFS::SetDataStoragePath("/sdcard/app");
              SFS::SetDataCachePath("/cache/");
              return SFS::GetDataStoragePath() + " " + SFS::GetDataCachePath();
            }),
            "/sdcard/app/ /cache//");
}

TEST(DataPathsTest, PathsFreezeAtTheirFirstQuery) {
  // Queried before being set: empty for good. Each path freezes on its own.
  EXPECT_EQ(ReadInChild([] {
              const std::string early = SFS::GetResourcePath();
              SFS::SetDataStoragePath("/late");
              SFS::SetDataCachePath("/c1");
              const std::string cache = SFS::GetDataCachePath();
              SFS::SetDataCachePath("/c2");
              return "[" + early + "][" + SFS::GetDataStoragePath() + "][" +
                     SFS::GetResourceFileName("a.png") + "][" + cache + "][" +
                     SFS::GetDataCachePath() + "]";
            }),
            "[][][/a.png][/c1/][/c1/]");
}

TEST(DataPathsTest, ResourceFileNamesJoinUnderTheStoragePath) {
  EXPECT_EQ(ReadInChild([] {
              SFS::SetDataStoragePath("/s");
              return SFS::GetResourceFileName("a.png", "icons") + " " +
                     SFS::GetResourceFileName("shaders/x.vsh") + " " + SFS::GetResourcePath();
            }),
            "/s/icons/a.png /s/shaders/x.vsh /s/");
}

TEST(DataPathsTest, ConcatenatePathJoinsWithOneSlash) {
  struct Case {
    const char* a;
    const char* b;
    const char* joined;
  };
  const Case cases[] = {
      {"maps", "//icons/a.png", "maps/icons/a.png"},
      {"maps/", "", "maps/"},
      {"maps", "///", "maps/"},
      {"", "x", "/x"},
      {"", "", "/"},
      {"a\\b", "\\c", "a/b/c"},
      {"a//", "b/", "a//b/"},
      {"/root/", "dir\\file", "/root/dir/file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SFS::ConcatenatePath(c.a, c.b), c.joined) << c.a << " + " << c.b;
  }
}
