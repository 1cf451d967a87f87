// Several processes on one download cache folder, as an app, its widget and
// a prefetch service share it, each soak run once for a few seconds:
// - Processes: writers storing names of their own as fast as they can, each
//   store followed by a find of it, beside as many finders;
// - KilledWriters: writers killed and started again every 200 ms;
// - FullDisk: 3 writers and 3 finders on a tmpfs of 4 MiB with about 1 MiB
//   of room (run as root; skipped where no tmpfs can be mounted), the
//   writers left alone or killed and started again every 300 ms;
// - StartTogether: 8 processes released at once on a new folder, or on one
//   whose key file is empty, 60 rounds, each storing 3 tiles with
//   user-info: the rounds that lost a tile and the tiles lost.
// Counters: stores and finds per second, the share of stores refused,
// "missing": stores reported kept that the same process's next find did
// not find, "lost": names reported kept that a cache opened afresh at the
// end does not find (no eviction but on the full disk, where it is not
// counted), and on the full disk the entries held at the end. Kept means
// kept: "missing" and "lost" must be 0.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/Cache/KxCache.h"
#include "foundation/Log.h"
#include "support/ForkedChild.h"
#include "support/NamedBytes.h"
#include "support/PlainConnection.h"
#include "support/TempDir.h"

using Kx::Test::ForkedChild;
using Kx::Test::NamedBytes;
using Kx::Test::TempDir;
using namespace std::chrono_literals;

namespace {

const NamedBytes kTiles(2 * 1024, 24 * 1024);

void Quiet() { Kx::Foundation::Topic("KxCache").SetLevel(Kx::Foundation::LogLevel_Disabled); }

// What one process did, as the line it ends with.
struct Tally {
  int64_t stores = 0;
  int64_t kept = 0;
  int64_t finds = 0;
  int64_t missing = 0;

  std::string Line() const {
    return "done " + std::to_string(stores) + " " + std::to_string(kept) + " " + std::to_string(finds) + " " +
           std::to_string(missing);
  }
  static Tally Read(const std::string& line) {
    Tally t;
    std::string done;
    std::istringstream(line) >> done >> t.stores >> t.kept >> t.finds >> t.missing;
    return t;
  }
  void Add(const Tally& other) {
    stores += other.stores;
    kept += other.kept;
    finds += other.finds;
    missing += other.missing;
  }
};

// Stores names "<prefix><i>" until told to stop, each kept one found right
// after; with `report`, each kept name is sent as "kept <name>" (the test of
// a writer that may be killed).
int Writer(const std::string& folder, const std::string& prefix, uint64_t capacity, bool report,
           ForkedChild::Channel& parent) {
  Quiet();
  KxCache cache("cache.db", folder);
  cache.SetCapacityBytes(capacity);
  Tally tally;
  for (int i = 0; !parent.Receive(0ms); ++i) {
    const std::string name = prefix + std::to_string(i);
    ++tally.stores;
    if (!cache.Store(name, kTiles.Of(name))) continue;
    ++tally.kept;
    if (report) parent.Send("kept " + name);
    ++tally.finds;
    if (kTiles.Holds(cache.Find(name).second, name)) continue;
    // Reported at once: a writer may be killed before its last line.
    if (report) parent.Send("missing " + name);
    else ++tally.missing;
  }
  parent.Send(tally.Line());
  return 0;
}

// Finds the writers' early names until told to stop.
int Finder(const std::string& folder, int writers, ForkedChild::Channel& parent) {
  Quiet();
  KxCache cache("cache.db", folder);
  Tally tally;
  for (int i = 0; !parent.Receive(0ms); ++i) {
    const std::string name = "w" + std::to_string(i % writers) + "/" + std::to_string(i % 200);
    ++tally.finds;
    const auto [status, resource] = cache.Find(name);
    // Bytes found must be the name's: a wrong one counts as missing.
    tally.missing += status == eKxCacheDataStatus_InStore && !kTiles.Holds(resource, name);
  }
  parent.Send(tally.Line());
  return 0;
}

// Stops each process and adds up what it did; lines "kept <name>" before
// the last go to `kept`.
Tally StopAll(std::vector<std::unique_ptr<ForkedChild>>& processes, std::vector<std::string>* kept) {
  Tally total;
  for (auto& process : processes) process->Messages().Send("stop");
  for (auto& process : processes) {
    while (const std::optional<std::string> line = process->Messages().Receive(60s)) {
      if (line->rfind("kept ", 0) == 0) {
        if (kept) kept->push_back(line->substr(5));
        continue;
      }
      if (line->rfind("missing ", 0) == 0) {
        ++total.missing;
        continue;
      }
      total.Add(Tally::Read(*line));
      break;
    }
    process->Wait(20s);
  }
  return total;
}

int64_t Lost(const std::string& folder, const std::vector<std::string>& kept) {
  KxCache fresh("cache.db", folder);
  int64_t lost = 0;
  for (const std::string& name : kept) lost += !kTiles.Holds(fresh.Find(name).second, name);
  return lost;
}

void Report(benchmark::State& state, const Tally& tally, double seconds) {
  state.counters["stores/s"] = static_cast<double>(tally.stores) / seconds;
  state.counters["finds/s"] = static_cast<double>(tally.finds) / seconds;
  state.counters["refused"] = tally.stores ? static_cast<double>(tally.stores - tally.kept) / tally.stores : 0;
  state.counters["missing"] = static_cast<double>(tally.missing);
}

// `writers` writers and as many finders for 3 s, no eviction.
void BM_Processes(benchmark::State& state) {
  const int writers = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TempDir dir;
    const std::string folder = dir.Path();
    std::vector<std::unique_ptr<ForkedChild>> processes;
    for (int w = 0; w < writers; ++w) {
      processes.push_back(std::make_unique<ForkedChild>([&, w](ForkedChild::Channel& parent) {
        return Writer(folder, "w" + std::to_string(w) + "/", uint64_t(1) << 40, true, parent);
      }));
      processes.push_back(std::make_unique<ForkedChild>(
          [&](ForkedChild::Channel& parent) { return Finder(folder, writers, parent); }));
    }
    std::vector<std::string> kept;
    int64_t missing = 0;
    // The kept lines stream in while they work.
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end) {
      for (auto& process : processes) {
        while (const std::optional<std::string> line = process->Messages().Receive(0ms)) {
          if (line->rfind("kept ", 0) == 0) kept.push_back(line->substr(5));
          missing += line->rfind("missing ", 0) == 0;
        }
      }
      std::this_thread::sleep_for(10ms);
    }
    Tally tally = StopAll(processes, &kept);
    tally.missing += missing;
    Report(state, tally, 3.0);
    state.counters["lost"] = static_cast<double>(Lost(folder, kept));
  }
}
BENCHMARK(BM_Processes)->Arg(2)->Arg(4)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The lines a writer that may be killed sent so far.
void Collect(ForkedChild& writer, std::vector<std::string>& kept, int64_t& missing) {
  while (const std::optional<std::string> line = writer.Messages().Receive(0ms)) {
    if (line->rfind("kept ", 0) == 0) kept.push_back(line->substr(5));
    missing += line->rfind("missing ", 0) == 0;
  }
}

// 3 writers, each killed and started again every 200 ms, for 3 s.
void BM_KilledWriters(benchmark::State& state) {
  for (auto _ : state) {
    TempDir dir;
    const std::string folder = dir.Path();
    std::vector<std::string> kept;
    int64_t missing = 0;
    int generation = 0;
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end) {
      std::vector<std::unique_ptr<ForkedChild>> writers;
      for (int w = 0; w < 3; ++w) {
        const std::string prefix = "g" + std::to_string(generation) + "w" + std::to_string(w) + "/";
        writers.push_back(std::make_unique<ForkedChild>([&, prefix](ForkedChild::Channel& parent) {
          return Writer(folder, prefix, uint64_t(1) << 40, true, parent);
        }));
      }
      ++generation;
      const auto killAt = std::chrono::steady_clock::now() + 200ms;
      while (std::chrono::steady_clock::now() < killAt) {
        for (auto& writer : writers) Collect(*writer, kept, missing);
        std::this_thread::sleep_for(5ms);
      }
      for (auto& writer : writers) writer->Kill();
      for (auto& writer : writers) {
        writer->Wait(20s);
        Collect(*writer, kept, missing);
      }
    }
    state.counters["kept"] = static_cast<double>(kept.size());
    state.counters["missing"] = static_cast<double>(missing);
    state.counters["generations"] = generation;
    state.counters["lost"] = static_cast<double>(Lost(folder, kept));
  }
}
BENCHMARK(BM_KilledWriters)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// 3 writers and 3 finders for 3 s in a child that mounted a tmpfs of 4 MiB
// on the folder, with a file taking all but about 1 MiB; with arg 1 the
// writers are killed and started again every 300 ms.
void BM_FullDisk(benchmark::State& state) {
  const bool killed = state.range(0) == 1;
  for (auto _ : state) {
    TempDir dir;
    const std::string folder = dir.Path();
    constexpr int kNoMount = 77;
    ForkedChild soak([&](ForkedChild::Channel& parent) {
      Quiet();
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4m") != 0) {
        return kNoMount;
      }
      std::ofstream(folder + "/other", std::ios::binary) << std::string(3 << 20, 'o');
      std::vector<std::unique_ptr<ForkedChild>> finders;
      for (int f = 0; f < 3; ++f) {
        finders.push_back(
            std::make_unique<ForkedChild>([&](ForkedChild::Channel& up) { return Finder(folder, 3, up); }));
      }
      Tally tally;
      std::vector<std::string> kept;
      int generation = 0;
      const auto end = std::chrono::steady_clock::now() + 3s;
      while (std::chrono::steady_clock::now() < end) {
        std::vector<std::unique_ptr<ForkedChild>> writers;
        for (int w = 0; w < 3; ++w) {
          const std::string prefix = "w" + std::to_string(w) + "/" + (generation ? std::to_string(generation) : "");
          writers.push_back(std::make_unique<ForkedChild>([&, prefix](ForkedChild::Channel& up) {
            return Writer(folder, prefix, uint64_t(1) << 40, killed, up);
          }));
        }
        ++generation;
        if (!killed) {
          parent.Receive(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
          tally.Add(StopAll(writers, nullptr));
          break;
        }
        // Killed writers report each store kept, and each their next find
        // did not find.
        const auto killAt = std::chrono::steady_clock::now() + 300ms;
        while (std::chrono::steady_clock::now() < killAt) {
          for (auto& writer : writers) Collect(*writer, kept, tally.missing);
          std::this_thread::sleep_for(5ms);
        }
        for (auto& writer : writers) writer->Kill();
        for (auto& writer : writers) {
          writer->Wait(20s);
          Collect(*writer, kept, tally.missing);
        }
        tally.kept = static_cast<int64_t>(kept.size());
      }
      tally.Add(StopAll(finders, nullptr));
      KxCache after("cache.db", folder);
      const bool stores = after.Store("after", kTiles.Of("after"));
      std::error_code error;
      std::filesystem::remove(folder + "/other", error);
      const bool storesWithRoom = after.Store("with room", kTiles.Of("with room"));
      const int64_t entries = Kx::Test::PlainConnection(folder + "/cache.db").Integer("SELECT COUNT(*) FROM entries");
      parent.Send(tally.Line());
      parent.Send("end " + std::to_string(stores) + " " + std::to_string(storesWithRoom) + " " +
                  std::to_string(entries) + " " + std::to_string(generation));
      umount2(folder.c_str(), MNT_DETACH);
      return 0;
    });
    const std::optional<std::string> line = soak.Messages().Receive(120s);
    const std::optional<std::string> end = soak.Messages().Receive(20s);
    if (soak.Wait(20s) == kNoMount || !line || !end) {
      state.SkipWithError("no tmpfs can be mounted here");
      break;
    }
    const Tally tally = Tally::Read(*line);
    if (killed) {
      // Kept as reported by the writers' lines; their own tallies died with them.
      state.counters["kept"] = static_cast<double>(tally.kept);
      state.counters["missing"] = static_cast<double>(tally.missing);
      state.counters["finds/s"] = static_cast<double>(tally.finds) / 3.0;
    } else {
      Report(state, tally, 3.0);
    }
    std::string word;
    int stores = 0;
    int storesWithRoom = 0;
    int64_t entries = 0;
    int generations = 0;
    std::istringstream(*end) >> word >> stores >> storesWithRoom >> entries >> generations;
    state.counters["stores at end"] = stores;
    state.counters["stores with room"] = storesWithRoom;
    state.counters["entries at end"] = static_cast<double>(entries);
    if (killed) state.counters["generations"] = generations;
  }
}
BENCHMARK(BM_FullDisk)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One process of a start: opens the cache when told, stores 3 tiles of its
// own and reports each kept.
int Starter(const std::string& folder, int index, ForkedChild::Channel& parent) {
  Quiet();
  if (parent.Receive(30s) != "go") return 3;
  KxCache cache("cache.db", folder);
  for (int i = 0; i < 3; ++i) {
    const std::string name = "http://u:pw@127.0.0.1:9/tiles/" + std::to_string(index) + "/" + std::to_string(i);
    if (cache.Store(name, kTiles.Of(name))) parent.Send("kept " + name);
  }
  parent.Send("done");
  return 0;
}

// Arg 0: a new folder; 1: a folder whose key file is empty.
void BM_StartTogether(benchmark::State& state) {
  const bool emptyKey = state.range(0) == 1;
  for (auto _ : state) {
    int roundsLosing = 0;
    int64_t lost = 0;
    int64_t kept = 0;
    for (int round = 0; round < 60; ++round) {
      TempDir dir;
      const std::string folder = dir.Path();
      if (emptyKey) dir.WriteFile("cache-names.key", "");
      std::vector<std::unique_ptr<ForkedChild>> processes;
      for (int p = 0; p < 8; ++p) {
        processes.push_back(std::make_unique<ForkedChild>(
            [&, p](ForkedChild::Channel& parent) { return Starter(folder, p, parent); }));
      }
      for (auto& process : processes) process->Messages().Send("go");
      std::vector<std::string> names;
      for (auto& process : processes) {
        while (const std::optional<std::string> line = process->Messages().Receive(60s)) {
          if (*line == "done") break;
          names.push_back(line->substr(5));
        }
        process->Wait(20s);
      }
      const int64_t roundLost = Lost(folder, names);
      kept += static_cast<int64_t>(names.size());
      lost += roundLost;
      roundsLosing += roundLost > 0;
    }
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["rounds losing"] = roundsLosing;
  }
}
BENCHMARK(BM_StartTogether)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
