// A host process may end with exit() at any moment, its engine alive and the
// engine's workers in the middle of transfers, TLS handshakes, decoding and
// building: hosts do this. Child processes (tests/startup/
// ExitWithTilesInFlightMain.cpp, linked with a library that sets the TLS
// library up when it loads) run the town's frames over a slow loopback
// server, plain or https, and exit while tiles are in flight; each must end
// with status 0 and no signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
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
};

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

// Serves the town's vector and traffic tiles.
void ServeTown(Kx::Tools::TileServer& server, const Kx::Tools::TownManifest& town) {
  server.ServeFolder("/" + town.vectorFolder + "/", Kx::Tools::TownFolder() + "/" + town.vectorFolder);
  const std::string traffic = "/" + town.trafficFolder;
  server.ServeQueryFolder(traffic, Kx::Tools::TownFolder() + traffic, {"z", "y", "x"});
}

// Runs `runs` hosts of the town against `server`, kAtOnce at a time, the
// n-th exiting once n % 4 transfers ended (0: as soon as the first is under
// way, often in its TLS handshake). Each must end with status 0.
void RunHosts(const Kx::Tools::TileServer& server, const Kx::Tools::TownManifest& town, unsigned runs,
              const std::string& authorities = std::string()) {
  std::ostringstream lat;
  std::ostringstream lon;
  lat.precision(12);
  lon.precision(12);
  lat << town.centre.lat;
  lon << town.centre.lon;
  Kx::Test::TempDir folders;

  std::map<pid_t, Child> running;
  std::map<std::string, unsigned> outcomes;
  std::string firstFailure;
  unsigned started = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  while (started < runs || !running.empty()) {
    while (started < runs && running.size() < kAtOnce) {
      const std::string run = folders / std::to_string(started);
      std::vector<std::string> arguments{server.BaseUrl(), town.vectorFolder, town.trafficFolder, lat.str(),
                                         lon.str(),        run,               std::to_string(started % 4)};
      if (!authorities.empty()) arguments.push_back(authorities);
      const Child child = Spawn(arguments, run + ".log");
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
        ++child;
        continue;
      }
      const std::string outcome = Describe(status);
      ++outcomes[outcome];
      if (outcome != "status 0" && firstFailure.empty()) firstFailure = outcome + ":\n" + Tail(child->second.log);
      child = running.erase(child);
      reaped = true;
    }
    if (reaped) continue;
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (const auto& child : running) {
    kill(child.first, SIGKILL);
    waitpid(child.first, nullptr, 0);
  }
  EXPECT_TRUE(running.empty()) << running.size() << " children did not end within 4 minutes";
  EXPECT_EQ(outcomes["status 0"], runs) << [&] {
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
  RunHosts(server, town, Runs(80));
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
  RunHosts(server, town, Runs(200), certificates.AuthorityFile());
}

}  // namespace
