// A host process may end with exit() at any moment, its engine alive and the
// engine's workers in the middle of transfers, TLS handshakes, decoding and
// building: hosts do this. Child processes (tests/startup/
// ExitWithTilesInFlightMain.cpp, linked with a library that sets the TLS
// library up when it loads) run the town's frames over a slow loopback
// server, plain or https, and exit while tiles are in flight, or while held
// answers of every kind arrive; each must end with status 0 and no signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/HeldAnswers.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TownFolder.h"
#include "support/TownLandmarks.h"
#include "support/TownManifest.h"
#include "support/UrlFetch.h"
#include "tileserver/TileServer.h"

extern char** environ;

namespace {

const unsigned kAtOnce = 6;

// How many children a test runs: fewer under a sanitizer, where a child
// takes several times as long.
unsigned Runs(unsigned plain) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  (void)plain;
  return 16;
#else
  return plain;
#endif
}

struct Child {
  pid_t pid = 0;
  std::string log;
  std::chrono::steady_clock::time_point started;
};

// New children start for this long; then those running are waited for. On
// a busy machine fewer run, but every one that ran is judged.
constexpr std::chrono::minutes kStartingFor(3);
// A child that has not ended this long after its start hangs (one takes a
// few seconds on a quiet machine).
constexpr std::chrono::seconds kChildLimit(90);

// Starts the host program with `arguments`, its standard error into `log`.
Child Spawn(const std::vector<std::string>& arguments, const std::string& log) {
  std::string program = VELMARA_EXIT_HOST;
  std::vector<std::string> argumentCopies = arguments;
  std::vector<char*> argv{program.data()};
  for (std::string& argument : argumentCopies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Child child;
  child.log = log;
  child.started = std::chrono::steady_clock::now();
  if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) child.pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

std::string Describe(int status) {
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "status " + std::to_string(WEXITSTATUS(status));
  return "wait status " + std::to_string(status);
}

std::string Tail(const std::string& path) {
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

std::string EndedTransfers(unsigned run) { return std::to_string(run % 4); }

// Serves the town's vector and traffic tiles.
void ServeTown(Kx::Tools::TileServer& server, const Kx::Tools::TownManifest& town) {
  server.ServeFolder("/" + town.vectorFolder + "/", Kx::Tools::TownFolder() + "/" + town.vectorFolder);
  const std::string traffic = "/" + town.trafficFolder;
  server.ServeQueryFolder(traffic, Kx::Tools::TownFolder() + traffic, {"z", "y", "x"});
}

// The host's arguments for run n: server, town folders, centre, the run's
// folder, and how it ends.
using Arguments = std::function<std::vector<std::string>(unsigned run, const std::string& folder)>;

Arguments TownArguments(const std::string& server, const Kx::Tools::TownManifest& town,
                        const std::function<std::string(unsigned run)>& ending, const std::string& authorities) {
  std::ostringstream lat;
  std::ostringstream lon;
  lat.precision(12);
  lon.precision(12);
  lat << town.centre.lat;
  lon << town.centre.lon;
  return [=, lat = lat.str(), lon = lon.str()](unsigned run, const std::string& folder) {
    std::vector<std::string> arguments{server, town.vectorFolder, town.trafficFolder, lat, lon, folder, ending(run)};
    if (!authorities.empty()) arguments.push_back(authorities);
    return arguments;
  };
}

// Runs `runs` hosts of the town with the arguments of each run, kAtOnce at
// a time, starting new ones for kStartingFor. Each must end with status 0
// within kChildLimit of its start.
void RunHosts(unsigned runs, const Arguments& argumentsOf) {
  Kx::Test::TempDir folders;

  std::map<pid_t, Child> running;
  std::map<std::string, unsigned> outcomes;
  std::string firstFailure;
  unsigned started = 0;
  const auto startBy = std::chrono::steady_clock::now() + kStartingFor;
  bool hung = false;
  while (!hung && ((started < runs && std::chrono::steady_clock::now() < startBy) || !running.empty())) {
    while (started < runs && running.size() < kAtOnce && std::chrono::steady_clock::now() < startBy) {
      const std::string run = folders / std::to_string(started);
      const Child child = Spawn(argumentsOf(started, run), run + ".log");
      ++started;
      if (child.pid == 0) {
        ++outcomes["not started"];
        continue;
      }
      running.emplace(child.pid, child);
    }
    bool reaped = false;
    for (auto child = running.begin(); child != running.end();) {
      int status = 0;
      if (waitpid(child->first, &status, WNOHANG) != child->first) {
        hung = hung || std::chrono::steady_clock::now() - child->second.started > kChildLimit;
        ++child;
        continue;
      }
      const std::string outcome = Describe(status);
      ++outcomes[outcome];
      if (outcome != "status 0" && firstFailure.empty()) firstFailure = outcome + ":\n" + Tail(child->second.log);
      child = running.erase(child);
      reaped = true;
    }
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (const auto& child : running) {
    kill(child.first, SIGKILL);
    waitpid(child.first, nullptr, 0);
  }
  EXPECT_TRUE(running.empty()) << running.size() << " children did not end within " << kChildLimit.count()
                               << " s of their start";
  EXPECT_GE(started, std::min(runs, kAtOnce)) << "too few children started";
  EXPECT_EQ(outcomes["status 0"], started) << [&] {
    std::string counts;
    for (const auto& outcome : outcomes) counts += outcome.first + ": " + std::to_string(outcome.second) + "\n";
    return counts + "first failure, " + firstFailure;
  }();
}

TEST(KxMapEngineExit, AProcessExitsWithItsEngineAliveAndTilesInFlight) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  // Answers held back by up to 20 ms each: at any moment some transfers are
  // waiting and others just ended.
  Kx::Tools::TileServer::Options options;
  options.randomDelay = std::chrono::milliseconds(20);
  options.workerThreads = 64;
  Kx::Tools::TileServer server(options);
  ASSERT_TRUE(server.Start());
  ServeTown(server, town);
  // The n-th exits once n % 4 transfers ended (0: as soon as the first is
  // under way).
  RunHosts(Runs(80), TownArguments(server.BaseUrl(), town, EndedTransfers, std::string()));
}

// The same over https: workers may be in a handshake or a transfer, and the
// host has another library that set the TLS library up when it loaded, so
// that library's exit clean-up runs after every handler the engine has.
TEST(KxMapEngineExit, AProcessExitsWithHttpsTransfersInFlight) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  Kx::Test::TempDir folder;
  const Kx::Test::TestCertificates certificates(folder.Path(), "loopback");
  ASSERT_TRUE(certificates.IsValid()) << certificates.Error();
  // Held back longer, as a distant server would: more transfers wait at once.
  Kx::Tools::TileServer::Options options;
  options.randomDelay = std::chrono::milliseconds(300);
  options.workerThreads = 64;
  options.certificateFile = certificates.CertificateFile();
  options.privateKeyFile = certificates.PrivateKeyFile();
  Kx::Tools::TileServer server(options);
  ASSERT_TRUE(server.Start());
  ServeTown(server, town);
  RunHosts(Runs(200), TownArguments(server.BaseUrl(), town, EndedTransfers, certificates.AuthorityFile()));
}

// One run's answers at the gate: the first few of each kind at once, the
// rest held until the run asks for them to be let go.
class RunGate {
 public:
  enum Kind { kVector, kTraffic, kLandmark, kOther };

  // Answers `request`, a path below the run's prefix, from `content`.
  Kx::Tools::ScriptedResponse Answer(const Kx::Tools::RecordedRequest& request, const std::string& rest,
                                     const Kx::Tools::TileServer& content) {
    if (rest == "/release") {
      const std::string held = Held();
      m_held.Release();
      return Kx::Tools::ScriptedResponse::Ok(held);
    }
    if (rest == "/held") return Kx::Tools::ScriptedResponse::Ok(Held());
    const Kx::Test::Fetched fetched =
        Kx::Test::Fetch(content.Url(rest + (request.query.empty() ? "" : "?" + request.query)));
    Kx::Tools::ScriptedResponse answer = Kx::Tools::ScriptedResponse::Status(fetched.status);
    answer.body = fetched.body;
    const Kind kind = KindOf(rest);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (kind == kOther || m_answered[kind] < kFirst[kind]) {
        if (kind != kOther) ++m_answered[kind];
        return answer;
      }
      ++m_waiting[kind];
    }
    return m_held.Hold(request, answer);
  }
  // Lets whatever is still held go, so that the server can stop.
  void Release() { m_held.Release(); }

 private:
  // At first, enough vector tiles for traffic and landmarks to be asked
  // for, and one traffic tile and one landmark answer to decode.
  static constexpr unsigned kFirst[3] = {8, 1, 1};

  static Kind KindOf(const std::string& rest) {
    if (rest.rfind("/vector/", 0) == 0) return kVector;
    if (rest.rfind("/traffic", 0) == 0) return kTraffic;
    if (rest.rfind("/landmark/", 0) == 0) return kLandmark;
    return kOther;
  }
  // "<vector> <traffic> <landmark>": the answers held so far.
  std::string Held() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::to_string(m_waiting[kVector]) + " " + std::to_string(m_waiting[kTraffic]) + " " +
           std::to_string(m_waiting[kLandmark]);
  }

  std::mutex m_mutex;
  unsigned m_answered[3] = {0, 0, 0};
  unsigned m_waiting[3] = {0, 0, 0};
  Kx::Test::HeldAnswers m_held;
};

// Vector, traffic and landmark answers arrive on the workers while the
// process exits: each run's held answers are let go by an exit handler that
// runs after exit destroyed the statics made since the first transfer, and
// waits for their decoding. Nothing a worker reads may have gone.
TEST(KxMapEngineExit, AProcessExitsWhileHeldAnswersOfEveryKindArrive) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  Kx::Tools::TileServer content;
  ASSERT_TRUE(content.Start());
  ServeTown(content, town);
  ASSERT_EQ(Kx::Tools::ServeTownLandmarks(content, Kx::Tools::TownFolder()), content.Url("/landmark"));

  // Each held answer keeps one of the gate's workers.
  Kx::Tools::TileServer::Options options;
  options.workerThreads = 256;
  Kx::Tools::TileServer gate(options);
  ASSERT_TRUE(gate.Start());
  const unsigned runs = Runs(48);
  std::vector<std::unique_ptr<RunGate>> gates;
  for (unsigned run = 0; run < runs; ++run) {
    gates.push_back(std::make_unique<RunGate>());
    const std::string prefix = "/run" + std::to_string(run);
    gate.SetHandler(prefix + "/", [&content, prefix, runGate = gates.back().get()](
                                       const Kx::Tools::RecordedRequest& request) {
      return runGate->Answer(request, request.path.substr(prefix.size()), content);
    });
  }
  RunHosts(runs, [&](unsigned run, const std::string& folder) {
    return TownArguments(gate.Url("/run" + std::to_string(run)), town, [](unsigned) { return "held"; },
                         std::string())(run, folder);
  });
  for (const auto& runGate : gates) runGate->Release();
  gate.Stop();
}

}  // namespace
