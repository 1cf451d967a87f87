// The render command over tile services as real deployments meet them: a
// folder of tiles served as files, a service that takes its token in the
// query, servers that fail, stall, are slow, untrusted or behind a proxy.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Gpu/KxMapStatistics.h"
#include "RenderEngine/Proxy/KxMapTrafficData.h"
#include "TileServiceTown.h"
#include "TownScene.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/LatLonHeight.h"
#include "map.vector.pb.h"
#include "support/ClosedPort.h"
#include "support/FakeTime.h"
#include "support/FreshProcess.h"
#include "support/HeldAnswers.h"
#include "support/ImageCompare.h"
#include "support/LogCapture.h"
#include "support/MapMessageWriter.h"
#include "support/ProjectFolders.h"
#include "support/RawServer.h"
#include "support/RoadsByValue.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace {

using Kx::Test::ReadFile;
using Kx::Test::SmallTownCentre;
using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::ScriptedResponse;
namespace W = Kx::Test::MapMessageWriter;

const std::string kSource = Kx::Test::SourceFolder();

// The render command drawing the town's centre from the vector and traffic
// services `vectorUrl` and `trafficUrl` (quoted for the shell), compared
// with what the scene draws from the town's folder under `name`: what the
// command wrote.
std::string ExpectTheCommandDrawsTheTown(const Kx::Tools::TownManifest& town, const std::string& vectorUrl,
                                         const std::string& trafficUrl, const std::string& name) {
  const Kx::Tools::RenderOptions options = SmallTownCentre();
  RgbaImage expected;
  Kx::Tools::RenderReport townReport;
  std::string error;
  EXPECT_TRUE(Kx::Tools::RenderScene(options, expected, error, &townReport)) << error;
  EXPECT_TRUE(townReport.settled) << townReport.missing;

  Kx::Test::TempDir dir;
  const std::string out = dir / "town.png";
  char place[96];
  std::snprintf(place, sizeof place, " --lat %.12f --lon %.12f", town.centre.lat, town.centre.lon);
  const std::string command =
      Kx::Test::BuildFolder() + "/tools/render/velmara_render --width 400 --height 240 --view-json " +
      options.viewJson + " --vector-url '" + vectorUrl + "' --traffic-url '" + trafficUrl + "'" + place +
      " --time-limit " + std::to_string(Kx::Test::TimeLimit(std::chrono::seconds(30)).count()) + " --out " + out +
      " > " + (dir / "stdout.txt") + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  RgbaImage image;
  if (Kx::Tools::ReadRgbaPng(out, image, &error)) {
    Kx::Test::ExpectImagesMatch(image, expected, name, 8, 0.01);
  } else {
    ADD_FAILURE() << error;
  }
  bool found = false;
  return ReadFile(dir / "stdout.txt", &found);
}

// The render command on the town's folder served as plain files, named by
// --vector-url and --traffic-url, draws what --town draws without the host's
// objects (route, vehicle, badge and pin).
TEST(TileServiceScene, TheRenderCommandOnTheTownsTileFolderDrawsTheTown) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  Kx::Tools::TileServer files;
  ASSERT_TRUE(files.Start());
  files.ServeFolder("/", Kx::Tools::TownFolder());
  files.ServeQueryFolder("/traffic", Kx::Tools::TownFolder() + "/" + town.trafficFolder, {"z", "y", "x"});
  const std::string said = ExpectTheCommandDrawsTheTown(town, files.Url("/" + town.vectorFolder),
                                                        files.Url("/" + town.trafficFolder + "?"), "vector-url-town");
  files.Stop();

  // Its last line counts what it loaded and asked for.
  EXPECT_NE(said.find("tiles: "), std::string::npos) << said;
  EXPECT_NE(said.find(" not found, 0 failed; "), std::string::npos) << said;
  EXPECT_NE(said.find(" requests made, "), std::string::npos) << said;
  EXPECT_NE(said.find(" transfers to the server\n"), std::string::npos) << said;
}

// The render command on a tile service that takes its token in the query
// and refuses a request without it: the tile's path goes before the query,
// the town is drawn as from plain files, and the token shows on no line.
TEST(TileServiceScene, TheRenderCommandAsksAServiceThatTakesItsTokenInTheQuery) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  const std::string token = "Tok-3n_Secret";
  Kx::Tools::TileServer service;
  ASSERT_TRUE(service.Start());
  service.SetHandler("/" + town.vectorFolder + "/", [&token](const RecordedRequest& request) {
    if (request.query != "access_token=" + token) return ScriptedResponse::Status(401);
    bool found = false;
    const std::string bytes = ReadFile(Kx::Tools::TownFolder() + request.path, &found);
    return found ? ScriptedResponse::Ok(bytes) : ScriptedResponse::Status(404);
  });
  service.ServeQueryFolder("/traffic", Kx::Tools::TownFolder() + "/" + town.trafficFolder, {"z", "y", "x"});
  const std::string said = ExpectTheCommandDrawsTheTown(
      town, service.Url("/" + town.vectorFolder + "?access_token=" + token),
      service.Url("/traffic?access_token=" + token), "token-town");
  service.Stop();
  for (const RecordedRequest& request : service.Requests()) {
    EXPECT_NE(std::string::npos, request.query.find("access_token=" + token)) << request.target;
  }
  EXPECT_NE(said.find(" not found, 0 failed; "), std::string::npos) << said;
  EXPECT_EQ(said.find(token), std::string::npos) << said;
}

// A place of no town, where the tiles' rows and columns make two rows of
// two tiles in the view.
const char* const kNoTown = " --lat 47.6 --lon -122.3";

// The counts line's "N requests made, M transfers to the server".
struct NetworkCounts {
  unsigned long requests = 0;
  unsigned long transfers = 0;
};

std::optional<NetworkCounts> CountsOf(const std::string& out) {
  std::smatch counts;
  if (!std::regex_search(out, counts, std::regex(R"(; (\d+) requests made, (\d+) transfers to the server\n)")))
    return std::nullopt;
  return NetworkCounts{std::stoul(counts[1]), std::stoul(counts[2])};
}

// What a run of the render command did: its exit status, what it wrote
// and how long it took.
struct CommandRun {
  int status = -1;
  std::string out;
  std::string err;
  double seconds = 0;
};

// The render command drawing `vectorUrl` straight from above at a place
// (" --lat DEG --lon DEG" and any further arguments), 640 x 480, with the
// time limit given, and the environment variables ("NAME=value ...") for it
// alone.
CommandRun RunRenderCommand(const Kx::Test::TempDir& dir, const std::string& vectorUrl, const std::string& place,
                            int timeLimit, const std::string& environment = std::string()) {
  std::string error;
  const std::string command = environment + " " + Kx::Test::BuildFolder() +
                              "/tools/render/velmara_render --width 640 --height 480 --view-json " + kSource +
                              "/tools/render/town-labels-view.json --vector-url " + vectorUrl + place +
                              " --time-limit " + std::to_string(timeLimit) + " --out " + (dir / "map.png") + " > " +
                              (dir / "stdout.txt") + " 2> " + (dir / "stderr.txt");
  CommandRun run;
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(WIFEXITED(status)) << command;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  bool found = false;
  run.out = ReadFile(dir / "stdout.txt", &found);
  run.err = ReadFile(dir / "stderr.txt", &found);
  RgbaImage image;
  EXPECT_TRUE(Kx::Tools::ReadRgbaPng(dir / "map.png", image, &error)) << "the picture is written: " << error;
  return run;
}

// The town's vector tiles, its server answering 503 to the first `down`
// requests for each. Counted rather than timed, so that a command slow to
// start on a busy machine still meets the server down.
class TownDownAtFirst {
 public:
  explicit TownDownAtFirst(int down) : m_down(down) {}
  ScriptedResponse Answer(const RecordedRequest& request) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (++m_asked[request.path] <= m_down) return ScriptedResponse::Status(503);
    }
    bool found = false;
    const std::string bytes = ReadFile(Kx::Tools::TownFolder() + request.path, &found);
    return found ? ScriptedResponse::Ok(bytes) : ScriptedResponse::Status(404);
  }

 private:
  const int m_down;
  std::mutex m_mutex;
  std::map<std::string, int> m_asked;
};

// The render command on a server that is down for each tile's first two
// requests: the tiles fail, and fail again on their retry 5 s later; the
// command waits on, and the retry 10 s after that, the server back, loads
// them: it exits with 0, the picture drawn from every tile.
TEST(TileServiceScene, TheRenderCommandWaitsForTilesThatFailedUntilTheServerComesBack) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  TownDownAtFirst down(2);
  const std::string prefix = "/" + town.vectorFolder + "/";
  server.SetHandler(prefix, [&down](const RecordedRequest& request) { return down.Answer(request); });
  Kx::Test::TempDir dir;
  char place[96];
  std::snprintf(place, sizeof place, " --lat %.12f --lon %.12f", town.centre.lat, town.centre.lon);
  const CommandRun run = RunRenderCommand(dir, server.Url("/" + town.vectorFolder), place,
                                          static_cast<int>(Kx::Test::TimeLimit(std::chrono::seconds(60)).count()));
  const std::vector<Kx::Tools::RecordedRequest> requests = server.Requests();
  server.Stop();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_GE(run.seconds, 15.0) << "it waited for the server";
  EXPECT_NE(run.out.find(" not found, 0 failed; "), std::string::npos) << run.out;
  // Tiles asked for at once failed, failed on their retry and loaded.
  std::map<std::string, int> asked;
  for (const auto& request : requests) asked[request.path] += request.path.rfind(prefix, 0) == 0;
  int most = 0;
  for (const auto& entry : asked) most = std::max(most, entry.second);
  EXPECT_GE(most, 3);
}

// The render command on the town's tiles from a server that holds every
// answer back 6 s, as a phone on a poor link meets it: longer than the
// command's frames take to pass the view's timeout for tiles never drawn. It
// draws every tile, each fetched once, and its counts line says how many
// transfers went to the server.
TEST(TileServiceScene, TheRenderCommandFetchesEachTileOnceFromASlowServer) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.ServeFolder("/", Kx::Tools::TownFolder(), std::chrono::seconds(6));
  Kx::Test::TempDir dir;
  char place[96];
  std::snprintf(place, sizeof place, " --lat %.12f --lon %.12f", town.centre.lat, town.centre.lon);
  const CommandRun run = RunRenderCommand(dir, server.Url("/" + town.vectorFolder), place,
                                          static_cast<int>(Kx::Test::TimeLimit(std::chrono::seconds(120)).count()));
  std::map<std::string, size_t> asked;
  for (const RecordedRequest& request : server.Requests()) ++asked[request.path];
  server.Stop();
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(asked.empty());
  for (const auto& [path, times] : asked) EXPECT_EQ(times, 1u) << path;
  const std::optional<NetworkCounts> counts = CountsOf(run.out);
  ASSERT_TRUE(counts) << run.out;
  EXPECT_EQ(counts->transfers, asked.size()) << run.out;
  // A tile asked for again while its answer was held joined its transfer.
  EXPECT_GE(counts->requests, counts->transfers) << run.out;
}

// The render command on a server that holds every answer back until the
// command's time limit has ended it: each tile's request was made and its
// transfer went to the server, though none of them ended. The limit counts
// from the command's start, so it leaves a busy machine the engine's
// start-up and the first frames' requests.
TEST(TileServiceScene, TheRenderCommandCountsTheRequestsItMadeThoughNoTransferEnded) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  Kx::Test::HeldAnswers held;
  server.SetHandler("/held/", held.Hold([](const RecordedRequest&) { return ScriptedResponse::Status(404); }));
  Kx::Test::TempDir dir;
  const CommandRun run = RunRenderCommand(dir, server.Url("/held"), kNoTown,
                                          static_cast<int>(Kx::Test::TimeLimit(std::chrono::seconds(10)).count()));
  std::set<std::string> asked;
  for (const RecordedRequest& request : server.Requests()) asked.insert(request.path);
  held.Release();
  server.Stop();
  EXPECT_EQ(run.status, 3) << "not settled: " << run.err;
  ASSERT_FALSE(asked.empty());
  const std::optional<NetworkCounts> counts = CountsOf(run.out);
  ASSERT_TRUE(counts) << run.out;
  EXPECT_EQ(counts->transfers, asked.size()) << run.out;
  EXPECT_GE(counts->requests, asked.size()) << run.out;
}

// A run of the render command on `service` whose every tile failed for
// `reason`: it exits with 4, its counts line counts the failed tiles under
// that reason, and its log names a tile's URL, the reason and the HTTP
// library's own words.
void ExpectFailuresNamed(const CommandRun& run, const std::string& service, const std::string& reason) {
  EXPECT_EQ(run.status, 4) << run.err;
  std::smatch failed;
  ASSERT_TRUE(std::regex_search(run.out, failed, std::regex(" (\\d+) failed \\(vector " + reason + ": (\\d+)\\)")))
      << run.out;
  EXPECT_GT(std::stoul(failed[1]), 0u);
  EXPECT_EQ(failed[1], failed[2]) << run.out;
  std::istringstream lines(run.err);
  bool said = false;
  for (std::string line; std::getline(lines, line) && !said;) {
    const size_t url = line.find(service + "/");
    const size_t named = line.find(" (" + reason + ": ", url);
    const size_t words = named + reason.size() + 4;
    said = url != std::string::npos && named != std::string::npos && words < line.size() && line[words] != ')';
  }
  EXPECT_TRUE(said) << run.err;
}

// The render command on an https server whose certificate it does not
// trust: the failures are counted under that reason, and the log names each
// failed URL and why.
TEST(TileServiceScene, TheRenderCommandSaysATransferFailedForAnUntrustedCertificate) {
  Kx::Test::TempDir dir;
  const Kx::Test::TestCertificates certificates(dir.Path(), "self-signed");
  ASSERT_TRUE(certificates.IsValid()) << certificates.Error();
  Kx::Tools::TileServer::Options options;
  options.certificateFile = certificates.CertificateFile();
  options.privateKeyFile = certificates.PrivateKeyFile();
  Kx::Tools::TileServer server(options);
  ASSERT_TRUE(server.Start());
  server.SetHandler("/vector/", [](const RecordedRequest&) { return ScriptedResponse::Status(404); });
  const int limit = static_cast<int>(Kx::Test::TimeLimit(std::chrono::seconds(6)).count());
  const CommandRun run = RunRenderCommand(dir, server.Url("/vector"), kNoTown, limit);
  const size_t asked = server.Requests().size();
  server.Stop();
  EXPECT_EQ(asked, 0u) << "nothing is asked over a connection that could not be verified";
  ExpectFailuresNamed(run, server.Url("/vector"), "certificate not trusted");
}

// The render command behind an HTTP proxy (https_proxy) that will not open
// the tunnel to its https tile service: the counts line and the log name the
// proxy's refusal with its status, where the service gave none.
TEST(TileServiceScene, TheRenderCommandNamesAProxyThatRefusesTheTunnel) {
  Kx::Tools::RawResponseServer& proxy = Kx::Test::RawServer();
  ASSERT_NE(proxy.Port(), 0);
  proxy.SetResponse(Kx::Test::TunnelRefusal(407));
  Kx::Test::TempDir dir;
  const std::string service = "https://tiles.example.invalid/vector";
  const int limit = static_cast<int>(Kx::Test::TimeLimit(std::chrono::seconds(6)).count());
  const CommandRun run = RunRenderCommand(dir, service, kNoTown, limit,
                                          "https_proxy=127.0.0.1:" + std::to_string(proxy.Port()) + " no_proxy=");
  ExpectFailuresNamed(run, service, "proxy refused the tunnel: HTTP 407");
}

// The render command behind an HTTP proxy (http_proxy) that is down, its
// tile service up: the service hears nothing, the counts line names the
// proxy's refusal, and the log names the proxy's address without its user
// and password.
TEST(TileServiceScene, TheRenderCommandNamesAProxyThatIsDown) {
  const int proxyPort = Kx::Test::ClosedPort();
  ASSERT_NE(proxyPort, 0);
  const std::string proxy = "127.0.0.1:" + std::to_string(proxyPort);
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.SetHandler("/vector/", [](const RecordedRequest&) { return ScriptedResponse::Status(404); });
  Kx::Test::TempDir dir;
  const int limit = static_cast<int>(Kx::Test::TimeLimit(std::chrono::seconds(6)).count());
  const CommandRun run = RunRenderCommand(dir, server.Url("/vector"), kNoTown, limit,
                                          "http_proxy=http://navi:s3cret@" + proxy + " no_proxy= NO_PROXY=");
  const size_t asked = server.Requests().size();
  server.Stop();
  EXPECT_EQ(asked, 0u);
  ExpectFailuresNamed(run, server.Url("/vector"), "proxy connection refused");
  EXPECT_NE(run.err.find("(proxy connection refused: proxy http://" + proxy + ": "), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
}

// The render command on a service that refuses tiles (403), cannot serve
// them (503) or has none (404), by the sum of row and column (so that two
// rows of two tiles meet all three): it waits for the failed tiles until its
// time limit, writes the picture, exits with 4 naming the failures, and its
// counts line names them by status. On a service that refuses every tile it
// gives up once each was refused three times in a row, long before its
// limit, and says why.
TEST(TileServiceScene, TheRenderCommandWaitsForFailedTilesUntilItsLimitUnlessTheServerRefusesThem) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.SetHandler("/refusing/", [](const RecordedRequest& request) {
    const size_t columnAt = request.path.rfind('/');
    const size_t rowAt = request.path.rfind('/', columnAt - 1);
    const unsigned long sum = std::stoul(request.path.substr(columnAt + 1)) +
                              std::stoul(request.path.substr(rowAt + 1, columnAt - rowAt - 1));
    const int statuses[] = {403, 503, 404};
    return ScriptedResponse::Status(statuses[sum % 3]);
  });
  server.SetHandler("/forbidden/", [](const RecordedRequest&) { return ScriptedResponse::Status(403); });

  {
    SCOPED_TRACE("403, 503 and 404");
    Kx::Test::TempDir dir;
    const int limit = static_cast<int>(Kx::Test::TimeLimit(std::chrono::seconds(6)).count());
    const CommandRun run = RunRenderCommand(dir, server.Url("/refusing"), kNoTown, limit);
    EXPECT_EQ(run.status, 4);
    EXPECT_GE(run.seconds, limit) << "it waited until its limit";
    std::smatch counts;
    const std::regex line(R"(tiles: 0 loaded, (\d+) not found, (\d+) failed \(([^)]*)\); \d+ requests made)");
    ASSERT_TRUE(std::regex_search(run.out, counts, line)) << run.out;
    EXPECT_GT(std::stoul(counts[1]), 0u) << run.out;
    const unsigned long failed = std::stoul(counts[2]);
    EXPECT_GT(failed, 0u);
    const std::string byStatus = counts[3];
    unsigned long sum = 0;
    std::set<std::string> statuses;
    const std::regex entry(R"(HTTP (\d+): (\d+))");
    for (auto it = std::sregex_iterator(byStatus.begin(), byStatus.end(), entry); it != std::sregex_iterator();
         ++it) {
      statuses.insert((*it)[1]);
      sum += std::stoul((*it)[2]);
    }
    EXPECT_EQ(sum, failed) << run.out;
    EXPECT_EQ(statuses, (std::set<std::string>{"403", "503"})) << run.out;
    EXPECT_NE(run.err.find("velmara_render: tiles failed and did not load within " + std::to_string(limit) +
                           " s: " + std::to_string(failed) + " failed (vector HTTP 403"),
              std::string::npos)
        << run.err;
  }
  {
    SCOPED_TRACE("403 for every tile");
    Kx::Test::TempDir dir;
    const CommandRun run = RunRenderCommand(dir, server.Url("/forbidden"), kNoTown, 300);
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find("velmara_render: the server refused every failed tile three times in a row"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(" of 300: "), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(" failed (vector HTTP 403: "), std::string::npos) << run.out;
    // Refused at once, on the retry 5 s later and on the next 10 s after.
    std::map<std::string, int> asked;
    for (const auto& request : server.Requests()) {
      if (request.path.rfind("/forbidden/", 0) == 0) ++asked[request.path];
    }
    ASSERT_FALSE(asked.empty());
    for (const auto& [path, times] : asked) EXPECT_EQ(times, 3) << path;
  }
  server.Stop();
}

// Vector tiles answered at once, their traffic failing (500): the counts
// line counts each tile once, failed, and names the traffic failures.
TEST(TileServiceScene, TheRenderCommandCountsATileWhoseTrafficFailedOnceAndSaysWhy) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.SetHandler("/border/", [](const RecordedRequest&) {
    com::koramex::proto::map::VectorMapTile tile;
    *tile.add_lf() = W::MakeLine(3, {{46.6, -122.3}, {48.6, -122.3}});
    return ScriptedResponse::Ok(W::Serialize(tile));
  });
  server.SetHandler("/traffic", [](const RecordedRequest&) { return ScriptedResponse::Status(500); });
  Kx::Test::TempDir dir;
  const CommandRun run =
      RunRenderCommand(dir, server.Url("/border"), kNoTown + (" --traffic-url " + server.Url("/traffic?")),
                       static_cast<int>(Kx::Test::TimeLimit(std::chrono::seconds(6)).count()));
  server.Stop();
  EXPECT_EQ(run.status, 4) << run.err;
  std::smatch counts;
  const std::regex line(R"(tiles: 0 loaded, 0 not found, (\d+) failed \(traffic HTTP 500: (\d+)\); )");
  ASSERT_TRUE(std::regex_search(run.out, counts, line)) << run.out;
  EXPECT_GT(std::stoul(counts[1]), 0u);
  EXPECT_EQ(counts[1], counts[2]) << run.out;
}

}  // namespace
