// A host process may end with exit() at any moment, its engine alive and the
// engine's workers in the middle of transfers, decoding and building: hosts
// do this. Child processes of this test run the town's frames over a slow
// loopback server and exit while tiles are in flight; each must end with
// status 0 and no signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/KxRasterServiceSettings.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/KxMapHostServices.h"
#include "headless/HeadlessGlContext.h"
#include "headless/HeadlessRenderTarget.h"
#include "support/TempDir.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"
#include "url/KxUrlStatistics.h"

extern char** environ;

namespace {

// Set in a child: the town's server and the child's data folder.
const char* const kServerVariable = "VELMARA_EXIT_TEST_SERVER";
const char* const kFolderVariable = "VELMARA_EXIT_TEST_FOLDER";

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A child takes several times as long under a sanitizer.
const unsigned kRuns = 16;
#else
const unsigned kRuns = 80;
#endif
const unsigned kAtOnce = 6;

// The child: a host of the town whose frames run until a few transfers have
// ended while others are on their way, then exits without destroying
// anything.
[[noreturn]] void ExitWhileTilesArrive(const std::string& server, const std::string& folder) {
  Kx::Tools::TownManifest town;
  std::string error;
  if (!Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) std::_Exit(10);
  Kx::Headless::HeadlessGlContext context;
  Kx::Headless::HeadlessRenderTarget target(256, 160);
  if (!context.IsValid() || !target.IsComplete()) std::_Exit(11);
  std::filesystem::create_directories(folder + "/cache");
  std::filesystem::create_directories(folder + "/storage");
  KxMapHostServices::SetDataFolders(folder + "/cache", folder + "/storage");
  // No service of the engine reaches out of the machine.
  KxRasterServiceSettings::Values raster = KxRasterServiceSettings::Get();
  raster.terrainHost = server.substr(server.find("//") + 2);
  raster.imageryMetadataHost = raster.terrainHost;
  raster.imageryTileHost = raster.terrainHost;
  KxRasterServiceSettings::Set(raster);
  auto device = KxMapHostServices::CreateRenderInterface();
  const auto engine = IKxMapEngine::CreateMapEngine(
      device,
      KxMapHostServices::CreateDataSources(std::string(VELMARA_SOURCE_DIR) + "/resources",
                                           server + "/" + town.vectorFolder, server + "/" + town.trafficFolder + "?"),
      IKxMapEngine::GetDefaultEngineConfig());
  if (!engine) std::_Exit(12);
  const auto conf = engine->GetDefaultConfig();
  std::ostringstream json;
  json.precision(12);
  json << R"({"view": {"default_lat": )" << town.centre.lat << R"(, "default_lon": )" << town.centre.lon
       << R"(, "default_zoom": 3.0, "default_declination_3d": -10.0}})";
  const std::string text = json.str();
  engine->AddConfig(conf, std::vector<char>(text.begin(), text.end()));
  const IKxMapEngine::View* view = engine->CreateView(conf, 0, 0, 256, 160, 160, 1);
  if (!view) std::_Exit(13);

  // Frames without drawing: the program builds take long and change
  // nothing of what the workers do.
  const KxUrlStatistics& transfers = *KxUrlStatistics::GetInstance();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (transfers.TransfersEnded() < 3) {
    if (std::chrono::steady_clock::now() > deadline) std::_Exit(14);
    engine->Update(1.0f / 30);
    engine->Build();
  }
  std::exit(0);
}

struct Child {
  pid_t pid = 0;
  std::string log;
};

// Starts this test again in a new process, as the child of `server`.
Child Spawn(const std::string& server, const std::string& folder, const std::string& log) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  environment.push_back(std::string(kServerVariable) + "=" + server);
  environment.push_back(std::string(kFolderVariable) + "=" + folder);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  char* argv[] = {program.data(), filter.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Child child;
  child.log = log;
  if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) child.pid = 0;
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

TEST(KxMapEngineExit, AProcessExitsWithItsEngineAliveAndTilesInFlight) {
  if (const char* server = std::getenv(kServerVariable)) ExitWhileTilesArrive(server, std::getenv(kFolderVariable));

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
  server.ServeFolder("/" + town.vectorFolder + "/", Kx::Tools::TownFolder() + "/" + town.vectorFolder);
  const std::string traffic = "/" + town.trafficFolder;
  server.ServeQueryFolder(traffic, Kx::Tools::TownFolder() + traffic, {"z", "y", "x"});
  Kx::Test::TempDir folders;

  std::map<pid_t, Child> running;
  std::map<std::string, unsigned> outcomes;
  std::string firstFailure;
  unsigned started = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  while (started < kRuns || !running.empty()) {
    while (started < kRuns && running.size() < kAtOnce) {
      const std::string run = folders / std::to_string(started);
      Child child = Spawn(server.BaseUrl(), run, run + ".log");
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
  EXPECT_EQ(outcomes["status 0"], kRuns) << [&] {
    std::string counts;
    for (const auto& outcome : outcomes) counts += outcome.first + ": " + std::to_string(outcome.second) + "\n";
    return counts + "first failure, " + firstFailure;
  }();
}

}  // namespace
