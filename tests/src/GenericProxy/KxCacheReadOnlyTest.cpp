// What the device holds is read whatever cannot be written: a cache that
// starts on full storage (a real tmpfs filled to its last byte), or whose
// folder or file the app may not write (real file modes, the app an
// unprivileged user), serves every tile it holds, refuses stores with one
// line the user acts on, naming the folder, and stores again, without a
// restart, as soon as it can.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "GenericProxy/KxCache.h"
#include "support/EarlierCacheFormat.h"
#include "support/ForkedChild.h"
#include "support/LogCapture.h"
#include "support/NamedBytes.h"
#include "support/PlainConnection.h"
#include "support/SmallTmpfs.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"

using Kx::Test::ForkedChild;
using Kx::Test::LogCapture;
using Kx::Test::NamedBytes;
using Kx::Test::PlainConnection;
using Kx::Test::TempDir;
using Kx::Test::TimeLimit;
using namespace std::chrono_literals;

namespace {

const NamedBytes kTiles(10 * 1024, 10 * 1024);

std::string NameOf(const std::string& group, int i) { return "http://tiles/" + group + "/" + std::to_string(i); }

// The file as this version writes it, or as an earlier one left it.
enum class Format { Current, BeforeWriteOrder, BeforeAnswerTimes };

const char* Text(Format format) {
  switch (format) {
    case Format::Current:
      return "the current format";
    case Format::BeforeWriteOrder:
      return "the format before the count of writes";
    case Format::BeforeAnswerTimes:
      return "the format before answer times";
  }
  return "";
}

bool ToFormat(Format format, const std::string& path, std::string& error) {
  switch (format) {
    case Format::Current:
      return true;
    case Format::BeforeWriteOrder:
      return Kx::Test::ToFormatBeforeWriteOrder(path, error);
    case Format::BeforeAnswerTimes:
      return Kx::Test::ToFormatBeforeAnswerTimes(path, error);
  }
  return false;
}

// Stores `count` tiles of `group` in a cache opened and closed for them:
// whether each was kept.
bool StoreAndClose(const std::string& folder, const std::string& group, int count) {
  KxCache cache("cache.db", folder);
  for (int i = 0; i < count; ++i) {
    if (!cache.Store(NameOf(group, i), kTiles.Of(NameOf(group, i)))) return false;
  }
  return true;
}

// Of the tiles of `group`, those the cache says are in store and serves
// with their bytes.
int Served(KxCache& cache, const std::string& group, int count) {
  int served = 0;
  for (int i = 0; i < count; ++i) {
    const std::string name = NameOf(group, i);
    served += cache.GetStatus(name) == eKxCacheDataStatus_InStore &&
              cache.Find(name).first == eKxCacheDataStatus_InStore && kTiles.Holds(cache.Find(name).second, name);
  }
  return served;
}

// An app that starts while the storage is full (a tmpfs of 2 MiB filled to
// its last byte after the cache closed with 50 tiles), and a widget beside
// it: both serve all 50; stores are refused with one line naming the folder
// and the full storage, and no SQLite failure; once a file is removed, the
// app's next store is kept, the widget finds it, and a file of an earlier
// format has become one of this format.
TEST(KxCacheReadOnlyTest, AnAppStartingOnFullStorageServesEveryTileAndStoresOnceThereIsRoom) {
  for (const Format format : {Format::Current, Format::BeforeWriteOrder, Format::BeforeAnswerTimes}) {
    SCOPED_TRACE(Text(format));
    TempDir dir;
    const std::optional<std::string> report = Kx::Test::OnATmpfs(dir, "2m", [&]() -> std::string {
      if (!StoreAndClose(dir.Path(), "held", 50)) return "not made";
      std::string error;
      if (!ToFormat(format, dir / "cache.db", error)) return error;
      if (!Kx::Test::FillDisk(dir / "photos")) return "not filled";
      std::ostringstream out;
      LogCapture log;
      KxCache app("cache.db", dir.Path());
      out << "open " << app.IsOpen() << " served " << Served(app, "held", 50);
      KxCache widget("cache.db", dir.Path());
      out << " widget " << Served(widget, "held", 50);
      int kept = 0;
      for (int i = 0; i < 3; ++i) kept += app.Store(NameOf("new", i), kTiles.Of(NameOf("new", i)));
      kept += widget.Store(NameOf("new", 3), kTiles.Of(NameOf("new", 3)));
      out << " kept " << kept << " said " << log.Count(dir.Path() + ": storage full") << " sqlite "
          << log.Count("(sqlite)") << " errors " << log.Count("Error");
      std::remove((dir / "photos").c_str());
      out << " | kept " << app.Store(NameOf("new", 0), kTiles.Of(NameOf("new", 0))) << " widget finds "
          << Served(widget, "new", 1) << " still " << Served(widget, "held", 50) << " format "
          << PlainConnection(dir / "cache.db").Integer("PRAGMA user_version");
      return out.str();
    });
    if (report == Kx::Test::kCannotMountTmpfs) GTEST_SKIP() << *report;
    // One line from each cache, as each opened.
    EXPECT_EQ(report, "open 1 served 50 widget 50 kept 0 said 2 sqlite 0 errors 0 | kept 1 widget finds 1 still 50 format " +
                          std::to_string(KxCacheFile::kFormatVersion));
  }
}

// Runs `body` in a child process as the unprivileged user "nobody", whose
// file modes hold (root's do not), on `dir` made that user's: its report,
// or nothing where the child cannot become that user.
constexpr char kCannotDropRoot[] = "cannot run as the unprivileged user nobody";
constexpr uid_t kNobody = 65534;

std::optional<std::string> AsAnUnprivilegedUser(const TempDir& dir, const std::function<std::string()>& body) {
  constexpr int kNoUser = 77;
  if (geteuid() == 0 && chown(dir.Path().c_str(), kNobody, kNobody) != 0) return kCannotDropRoot;
  ForkedChild child([&](ForkedChild::Channel& parent) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      return kNoUser;
    }
    parent.Send(body());
    return 0;
  });
  const std::optional<std::string> report = child.Messages().Receive(TimeLimit(120s));
  const std::optional<int> code = child.Wait(TimeLimit(10s));
  if (code == kNoUser) return std::string(kCannotDropRoot);
  EXPECT_EQ(code, 0);
  return report;
}

// The app stored 10 tiles and ended; then its folder (chmod 555) or its
// cache file (chmod 444) could no longer be written, and it starts again:
// it serves all 10, refuses stores with one line that names what cannot be
// written, and once the mode is put back its next store is kept, the cache
// still open. A file of the earlier format is read as it is, and given
// this format then.
TEST(KxCacheReadOnlyTest, AnAppThatMayNotWriteItsFolderOrFileServesEveryTileAndStoresOnceItMay) {
  struct Case {
    const char* what;
    bool folder;  // the folder made read-only, else the file
    Format format;
    const char* said;
  };
  const Case cases[] = {
      {"the folder", true, Format::Current, ": the cache folder can't be written"},
      {"the file", false, Format::Current, ": the cache file can't be written"},
      {"the folder, a file of the earlier format", true, Format::BeforeWriteOrder,
       ": the cache folder can't be written"},
      {"the file, a file of the earlier format", false, Format::BeforeWriteOrder,
       ": the cache file can't be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "cache.db";
    const std::optional<std::string> report = AsAnUnprivilegedUser(dir, [&]() -> std::string {
      if (!StoreAndClose(dir.Path(), "held", 10)) return "not made";
      std::string error;
      if (!ToFormat(c.format, path, error)) return error;
      const std::string target = c.folder ? dir.Path() : path;
      if (chmod(target.c_str(), c.folder ? 0555 : 0444) != 0) return "mode not set";
      std::ostringstream out;
      LogCapture log;
      KxCache app("cache.db", dir.Path());
      out << "open " << app.IsOpen() << " served " << Served(app, "held", 10);
      int kept = 0;
      for (int i = 0; i < 3; ++i) kept += app.Store(NameOf("new", i), kTiles.Of(NameOf("new", i)));
      out << " kept " << kept << " said " << log.Count(c.folder ? dir.Path() + c.said : path + c.said)
          << " errors " << log.Count("Error");
      if (chmod(target.c_str(), c.folder ? 0755 : 0644) != 0) return "mode not put back";
      out << " | kept " << app.Store(NameOf("new", 0), kTiles.Of(NameOf("new", 0))) << " served "
          << Served(app, "new", 1) << " " << Served(app, "held", 10) << " format "
          << PlainConnection(path).Integer("PRAGMA user_version");
      return out.str();
    });
    if (report == kCannotDropRoot) GTEST_SKIP() << *report;
    EXPECT_EQ(report, "open 1 served 10 kept 0 said 1 errors 0 | kept 1 served 1 10 format " +
                          std::to_string(KxCacheFile::kFormatVersion));
  }
}

}  // namespace
