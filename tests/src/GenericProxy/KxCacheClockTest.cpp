// Processes of the app on one cache folder (the app and its widget) while
// the date is set, forward or back, by the user or by the network: the
// device's wall clock moved alone, through the clocks all the processes
// share, its device clock going on as time passes. Which of two answers is
// the newer, how long an entry stays fresh and which entries a full cache
// evicts follow what the device did, not what its date said meanwhile.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "GenericProxy/KxCache.h"
#include "support/CacheApp.h"
#include "support/FakeTime.h"
#include "support/HeldAnswers.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "tileserver/TileServer.h"

using Kx::Test::CacheApp;
using Kx::Test::FakeTime;
using Kx::Test::FakeTimeFactory;
using Kx::Test::TempDir;
using Kx::Tools::RecordedRequest;
using Kx::Tools::ScriptedResponse;

namespace {

constexpr long kStart = 1700000000;
constexpr long kHour = 3600;
constexpr long kDay = 86400;

ScriptedResponse ForAnHour(ScriptedResponse answer) {
  answer.headers = {{"Cache-Control", "max-age=3600"}};
  return answer;
}

// A server whose connections never close for being idle while a test runs:
// a request sent on one as it closes would fail. The processes using them
// end before it.
Kx::Tools::TileServer::Options LongLivedConnections() {
  Kx::Tools::TileServer::Options options;
  options.keepAliveSeconds = 600;
  return options;
}

// The device's clocks as the test begins: the date kStart. From here time
// passes with Pass, both clocks moving on, and SetTime sets the date alone.
FakeTime& DeviceClocks() {
  FakeTime& clock = FakeTimeFactory::Install();
  clock.SetDeviceTime(10000000);
  clock.SetTime(kStart);
  return clock;
}

// The widget asks for a tile and its answer is held; the app asks for it
// later and stores the published tile; then the widget's answer lands, old
// bytes or "there is none". The date is set in between the two asks, or
// after the app stored: whatever it does, the newer answer stays for both,
// for its lifetime, and for a process that opens the cache afterwards.
TEST(KxCacheClockTest, AnOlderAnswerLandingLateNeverReplacesTheNewerWhateverTheDateDoes) {
  // Which processes are not told the device's start: they order by what the
  // file counts, and by the device clock where that shows the two readings
  // are of one start.
  enum Hidden { kNone, kWidget, kApp, kBoth };
  struct Case {
    const char* what;
    long betweenAsks;     // the date set by this much between the two asks
    long afterStored;     // and by this much once the app stored
    bool widgetGetsNone;  // the widget's answer: "there is none", else old bytes
    Hidden hidden = kNone;
  };
  const Case cases[] = {
      {"back a day between the asks", -kDay, 0, false},
      {"back an hour between the asks", -kHour, 0, false},
      {"back a day between the asks, there is none", -kDay, 0, true},
      {"forward a week between the asks", 7 * kDay, 0, false},
      {"back a day once the newer was stored", 0, -kDay, false},
      {"back a day once the newer was stored, there is none", 0, -kDay, true},
      {"back a day once stored, the widget not told the start", 0, -kDay, false, kWidget},
      {"back an hour once stored, the app not told the start", 0, -kHour, false, kApp},
      {"back a day once stored, neither told the start", 0, -kDay, false, kBoth},
      {"back a day between the asks, neither told the start", -kDay, 0, false, kBoth},
      {"forward a week between the asks, the widget not told the start", 7 * kDay, 0, false, kWidget},
  };
  FakeTime& clock = DeviceClocks();
  TempDir dir;
  Kx::Tools::TileServer server(LongLivedConnections());
  // The first request of each tile, the widget's, is held; the app's later
  // one is answered with the published tile at once.
  Kx::Test::HeldAnswers held;
  std::mutex mutex;
  std::set<std::string> asked;
  server.SetHandler("/tiles/", [&](const RecordedRequest& request) {
    bool first = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      first = asked.insert(request.path).second;
    }
    if (!first) return ForAnHour(ScriptedResponse::Ok("published"));
    const bool none = cases[std::stoul(request.path.substr(request.path.rfind('/') + 1))].widgetGetsNone;
    return held.Hold(request, ForAnHour(none ? ScriptedResponse::Status(404) : ScriptedResponse::Ok("old")));
  });
  CacheApp app(dir.Path());
  CacheApp widget(dir.Path());
  ASSERT_TRUE(server.Start());

  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string path = "/tiles/" + std::to_string(i);
    const std::string url = server.Url(path);
    clock.SetTime(kStart + static_cast<long>(i) * 30 * kDay);
    ASSERT_EQ(widget.Ask(c.hidden == kWidget || c.hidden == kBoth ? "start hidden" : "start shown"), "set");
    ASSERT_EQ(app.Ask(c.hidden == kApp || c.hidden == kBoth ? "start hidden" : "start shown"), "set");

    ASSERT_EQ(widget.Ask("send " + url), "sent");
    ASSERT_TRUE(held.WaitUntilWaiting(1, Kx::Test::TimeLimit(std::chrono::seconds(30))));
    clock.Pass(1);
    clock.SetTime(clock.time(nullptr) + c.betweenAsks);
    EXPECT_EQ(app.Ask("ask " + url), "complete published");
    clock.Pass(1);
    clock.SetTime(clock.time(nullptr) + c.afterStored);
    clock.Pass(1);
    held.Release(path);
    EXPECT_EQ(widget.Ask("wait " + url), "complete published");

    for (CacheApp* process : {&app, &widget}) EXPECT_EQ(process->Ask("find " + url), "is in store published");
    // Fresh for its hour: asked again, it is not asked of the server.
    clock.Pass(kHour - 10);
    EXPECT_EQ(widget.Ask("ask " + url), "complete published");
    EXPECT_EQ(server.Count(path), 2u);
    // A process opened afterwards cannot tell whether an entry written
    // without the device's start is of this start: by the wall clock, one
    // written "after now" by a date since set back has expired.
    const bool ageUnknown = (c.hidden == kApp || c.hidden == kBoth) && c.afterStored < 0;
    EXPECT_EQ(KxCache("cache.db", dir.Path()).GetStatus(url),
              ageUnknown ? eKxCacheDataStatus_Expired : eKxCacheDataStatus_InStore);
  }
}

// The app stores a tile that is fresh for an hour; the date is set after a
// while; the widget finds the tile fresh for what is left of the hour, and
// expired once the hour has passed, whatever the date says.
TEST(KxCacheClockTest, AnEntryStaysFreshForItsLifetimeWhateverTheDateDoes) {
  FakeTime& clock = DeviceClocks();
  TempDir dir;
  Kx::Tools::TileServer server(LongLivedConnections());
  server.SetHandler("/life/", [](const RecordedRequest&) { return ForAnHour(ScriptedResponse::Ok("tile")); });
  CacheApp app(dir.Path());
  CacheApp widget(dir.Path());
  ASSERT_TRUE(server.Start());

  struct Case {
    const char* what;
    long before;  // seconds passed before the date is set
    long set;     // by this much
    long after;   // seconds passed since
    const char* status;
  };
  const Case cases[] = {
      {"back a day after 5 minutes, at 59 minutes", 300, -kDay, 54 * 60, "is in store"},
      {"back a day after 5 minutes, at 61 minutes", 300, -kDay, 56 * 60, "is expired"},
      {"back 10 minutes after 20 minutes, at 61 minutes", 1200, -600, 41 * 60, "is expired"},
      {"forward a week after 5 minutes, at 59 minutes", 300, 7 * kDay, 54 * 60, "is in store"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string url = server.Url("/life/" + std::to_string(i));
    clock.SetTime(kStart + static_cast<long>(i) * 30 * kDay);
    ASSERT_EQ(app.Ask("ask " + url), "complete tile");
    clock.Pass(c.before);
    clock.SetTime(clock.time(nullptr) + c.set);
    clock.Pass(c.after);
    EXPECT_EQ(widget.Ask("status " + url), c.status);
    EXPECT_EQ(app.Ask("status " + url), c.status);
  }
}

// A full cache: 20 tiles stored a week ago and not used since, 20 stored 5
// minutes ago and found now. The date is set back; the widget stores 10:
// the tiles used longest ago go, and those just in use stay.
TEST(KxCacheClockTest, AfterTheDateIsSetBackTheTilesUsedLongestAgoGoFirst) {
  for (const long back : {kHour, kDay}) {
    SCOPED_TRACE(back);
    FakeTime& clock = DeviceClocks();
    TempDir dir;
    CacheApp app(dir.Path());
    CacheApp widget(dir.Path());
    clock.SetTime(kStart - 7 * kDay);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(app.Ask("store old/" + std::to_string(i)), "kept");
    clock.Pass(7 * kDay - 300);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(app.Ask("store new/" + std::to_string(i)), "kept");
    clock.Pass(300);
    for (int i = 0; i < 20; ++i) {
      const std::string name = "new/" + std::to_string(i);
      ASSERT_EQ(app.Ask("find " + name), "is in store " + name);
    }
    clock.SetTime(clock.time(nullptr) - back);
    clock.Pass(1);
    ASSERT_EQ(widget.Ask("capacity 40"), "set");
    for (int i = 0; i < 10; ++i) ASSERT_EQ(widget.Ask("store widget/" + std::to_string(i)), "kept");

    KxCache cache("cache.db", dir.Path());
    int kept[3] = {};
    const char* const kinds[] = {"old/", "new/", "widget/"};
    for (int kind = 0; kind < 3; ++kind) {
      for (int i = 0; i < 20; ++i) {
        kept[kind] += cache.GetStatus(kinds[kind] + std::to_string(i)) == eKxCacheDataStatus_InStore;
      }
    }
    EXPECT_EQ(kept[0], 10) << "of the tiles used a week ago";
    EXPECT_EQ(kept[1], 20) << "of the tiles in use";
    EXPECT_EQ(kept[2], 10) << "of the widget's";
  }
}

}  // namespace

namespace {

// A full cache of 30 entries: 10 tiles used a week ago, 10 used 20 hours
// before the date is set (or the device restarts), 10 used 10 minutes
// after, and an hour later the widget stores 20 new ones. The 20 that went
// unused longest go, the tiles used an hour ago stay, whatever the date did:
// the order of the uses is the file's own, which no clock moves.
TEST(KxCacheClockTest, TheTilesUnusedLongestGoFirstWhateverTheDateOrARestartDid) {
  enum class Jump { BackADay, AYearAheadForFiveMinutes, RestartADayBehind, None };
  for (const Jump jump : {Jump::BackADay, Jump::AYearAheadForFiveMinutes, Jump::RestartADayBehind, Jump::None}) {
    SCOPED_TRACE(jump == Jump::BackADay                   ? "the date set back a day"
                 : jump == Jump::AYearAheadForFiveMinutes ? "a year ahead for 5 minutes, then put right"
                 : jump == Jump::RestartADayBehind        ? "a restart with the date a day behind"
                                                          : "no jump");
    FakeTime& clock = DeviceClocks();
    TempDir dir;
    const auto use = [](CacheApp& process, const std::string& group) {
      for (int i = 0; i < 10; ++i) {
        const std::string name = group + std::to_string(i);
        if (process.Ask("store " + name) != "kept" || process.Ask("find " + name) != "is in store " + name) {
          return false;
        }
      }
      return true;
    };
    auto app = std::make_unique<CacheApp>(dir.Path());
    clock.SetTime(kStart - 7 * kDay);
    ASSERT_TRUE(use(*app, "week/"));
    clock.Pass(7 * kDay - 20 * kHour);
    ASSERT_TRUE(use(*app, "day/"));
    clock.Pass(20 * kHour);
    switch (jump) {
      case Jump::BackADay:
        clock.SetTime(clock.time(nullptr) - kDay);
        break;
      case Jump::AYearAheadForFiveMinutes:
        clock.SetTime(clock.time(nullptr) + 365 * kDay);
        clock.Pass(300);
        clock.SetTime(clock.time(nullptr) - 365 * kDay);
        break;
      case Jump::RestartADayBehind:
        ASSERT_TRUE(app->Quit());
        clock.Restart(20000);
        clock.SetTime(clock.time(nullptr) - kDay);
        app = std::make_unique<CacheApp>(dir.Path());
        break;
      case Jump::None:
        break;
    }
    clock.Pass(jump == Jump::AYearAheadForFiveMinutes ? 300 : 600);
    ASSERT_TRUE(use(*app, "hour/"));
    clock.Pass(kHour);
    CacheApp widget(dir.Path());
    ASSERT_EQ(widget.Ask("capacity 30"), "set");
    for (int i = 0; i < 20; ++i) ASSERT_EQ(widget.Ask("store new/" + std::to_string(i)), "kept");

    KxCache cache("cache.db", dir.Path());
    std::map<std::string, int> kept;
    for (const std::string group : {"week/", "day/", "hour/", "new/"}) {
      for (int i = 0; i < 20; ++i) kept[group] += cache.GetStatus(group + std::to_string(i)) == eKxCacheDataStatus_InStore;
    }
    EXPECT_EQ(kept["week/"], 0) << "of the tiles used a week ago";
    EXPECT_EQ(kept["day/"], 0) << "of the tiles used 20 hours before";
    EXPECT_EQ(kept["hour/"], 10) << "of the tiles used an hour ago";
    EXPECT_EQ(kept["new/"], 20) << "of the new ones";
  }
}

}  // namespace
