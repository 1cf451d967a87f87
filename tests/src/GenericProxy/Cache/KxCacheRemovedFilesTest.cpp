// Files of a cache removed while processes of the app have it open: its
// log alone, its shared memory alone, or the app's storage cleared file by
// file. What each process says it kept after that, a process started then
// finds, and so does every process that had the cache open, and a process
// that opens it once all of them were killed; the log's frames removed
// with it are kept too, where the file itself was not removed. Each process
// that had the files open says once that it reopened them.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "GenericProxy/Cache/KxCache.h"
#include "support/CacheApp.h"
#include "support/TempDir.h"

using Kx::Test::CacheApp;
using Kx::Test::TempDir;

namespace {

constexpr char kReopened[] = "removed or replaced while in use: reopened";

TEST(KxCacheRemovedFilesTest, WhatIsSaidKeptAfterTheFilesWentIsFoundByEveryProcess) {
  struct Case {
    const char* what;
    std::vector<const char*> removed;  // suffixes of cache.db, in this order
    bool keepsEarlier;                 // the stores said kept before
  };
  const Case cases[] = {
      {"its log", {"-wal"}, true},
      {"its shared memory", {"-shm"}, true},
      {"the file alone", {""}, false},
      {"the file, then its log and shared memory", {"", "-wal", "-shm"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto app = std::make_unique<CacheApp>(dir.Path());
    auto widget = std::make_unique<CacheApp>(dir.Path());
    for (int i = 0; i < 20; ++i) ASSERT_EQ(app->Ask("store a/" + std::to_string(i)), "kept");
    ASSERT_EQ(widget->Ask("find a/3"), "is in store a/3");

    for (const char* suffix : c.removed) ASSERT_EQ(std::remove((dir / "cache.db" + suffix).c_str()), 0) << suffix;
    EXPECT_EQ(app->Ask("store b"), "kept");
    auto started = std::make_unique<CacheApp>(dir.Path());
    EXPECT_EQ(started->Ask("find b"), "is in store b");
    EXPECT_EQ(started->Ask("store c"), "kept");
    EXPECT_EQ(widget->Ask("find b"), "is in store b");
    EXPECT_EQ(widget->Ask("find c"), "is in store c");
    EXPECT_EQ(widget->Ask("store w"), "kept");
    for (CacheApp* process : {app.get(), started.get()}) {
      EXPECT_EQ(process->Ask("find w"), "is in store w");
      EXPECT_EQ(process->Ask("find c"), "is in store c");
    }
    EXPECT_EQ(started->Ask("find a/5"), c.keepsEarlier ? "is in store a/5" : "not in store ");
    EXPECT_EQ(app->Ask(std::string("log ") + kReopened), "1");
    EXPECT_EQ(widget->Ask(std::string("log ") + kReopened), "1");
    EXPECT_EQ(started->Ask(std::string("log ") + kReopened), "0");
    for (CacheApp* process : {app.get(), widget.get(), started.get()}) process->Kill();

    KxCache cache("cache.db", dir.Path());
    for (const std::string name : {"b", "c", "w"}) EXPECT_EQ(cache.GetStatus(name), eKxCacheDataStatus_InStore) << name;
    int earlier = 0;
    for (int i = 0; i < 20; ++i) earlier += cache.GetStatus("a/" + std::to_string(i)) == eKxCacheDataStatus_InStore;
    EXPECT_EQ(earlier, c.keepsEarlier ? 20 : 0);
  }
}

// The widget ends without using the cache again after its files went: the
// files at the path, where the app has stored since, stay as they are.
TEST(KxCacheRemovedFilesTest, AProcessEndingOnRemovedFilesLeavesThoseAtThePathAlone) {
  const std::vector<const char*> cases[] = {{"-wal"}, {"", "-wal", "-shm"}};
  for (const auto& removed : cases) {
    SCOPED_TRACE(removed.size());
    TempDir dir;
    CacheApp app(dir.Path());
    CacheApp widget(dir.Path());
    ASSERT_EQ(app.Ask("store a"), "kept");
    ASSERT_EQ(widget.Ask("find a"), "is in store a");
    for (const char* suffix : removed) ASSERT_EQ(std::remove((dir / "cache.db" + suffix).c_str()), 0) << suffix;
    EXPECT_EQ(app.Ask("store b"), "kept");
    EXPECT_TRUE(widget.Quit());
    CacheApp started(dir.Path());
    EXPECT_EQ(started.Ask("find b"), "is in store b");
    EXPECT_EQ(started.Ask("store c"), "kept");
    EXPECT_EQ(app.Ask("find c"), "is in store c");
    app.Kill();
    started.Kill();
    KxCache cache("cache.db", dir.Path());
    for (const std::string name : {"b", "c"}) EXPECT_EQ(cache.GetStatus(name), eKxCacheDataStatus_InStore) << name;
  }
}

}  // namespace
