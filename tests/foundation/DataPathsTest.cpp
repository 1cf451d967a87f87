#include <gtest/gtest.h>

#include <string>

#include "foundation/DataPaths.h"
#include "support/FreshProcess.h"

namespace SFS = Kx::Foundation::SimpleFileSystem;

namespace {

// The paths freeze at their first query in a process, so every case that
// queries them runs in a fresh process of its own. This process itself never
// queries them.

TEST(DataPathsTest, SetterAppendsItsOwnSlash) {
  EXPECT_IN_FRESH_PROCESS({
    SFS::SetDataStoragePath("/sdcard/app");
    SFS::SetDataCachePath("/cache/");
    EXPECT_EQ(SFS::GetDataStoragePath(), "/sdcard/app/");
    EXPECT_EQ(SFS::GetDataCachePath(), "/cache//");
  });
}

TEST(DataPathsTest, PathsFreezeAtTheirFirstQuery) {
  // Queried before being set: empty for good. Each path freezes on its own.
  EXPECT_IN_FRESH_PROCESS({
    EXPECT_EQ(SFS::GetResourcePath(), "");
    SFS::SetDataStoragePath("/late");
    SFS::SetDataCachePath("/c1");
    EXPECT_EQ(SFS::GetDataCachePath(), "/c1/");
    SFS::SetDataCachePath("/c2");
    EXPECT_EQ(SFS::GetDataStoragePath(), "");
    EXPECT_EQ(SFS::GetResourceFileName("a.png"), "/a.png");
    EXPECT_EQ(SFS::GetDataCachePath(), "/c1/");
  });
}

TEST(DataPathsTest, ResourceFileNamesJoinUnderTheStoragePath) {
  EXPECT_IN_FRESH_PROCESS({
    SFS::SetDataStoragePath("/s");
    EXPECT_EQ(SFS::GetResourceFileName("a.png", "icons"), "/s/icons/a.png");
    EXPECT_EQ(SFS::GetResourceFileName("shaders/x.vsh"), "/s/shaders/x.vsh");
    EXPECT_EQ(SFS::GetResourcePath(), "/s/");
  });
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
}  // namespace
