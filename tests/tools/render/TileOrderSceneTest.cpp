// Fresh engines of the town, each given its vector and traffic tiles in an
// order of its own: the server holds every answer and the test lets them go
// one a frame, by address, backwards, or from both ends in turn. Whichever
// order the tiles arrive in, the settled view shows the same names and
// icons where they overlap.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "TownScene.h"
#include "support/HeldAnswers.h"
#include "support/ImageCompare.h"
#include "support/ProjectFolders.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "tileserver/TileServer.h"

namespace {

using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::ScriptedResponse;

const std::string kSource = Kx::Test::SourceFolder();

// The file's bytes as the answer, or 404 when there is none.
ScriptedResponse FileAnswer(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return ScriptedResponse::Status(404);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return ScriptedResponse::Ok(bytes.str());
}

// The value of `key` in a query "a=1&b=2"; "" when missing.
std::string QueryValue(const std::string& query, const std::string& key) {
  std::istringstream pairs(query);
  for (std::string pair; std::getline(pairs, pair, '&');) {
    if (pair.compare(0, key.size() + 1, key + "=") == 0) return pair.substr(key.size() + 1);
  }
  return "";
}

// Picks the next target to let go of those waiting (sorted, never empty),
// given how many were let go before.
using Order = std::function<std::string(const std::vector<std::string>&, size_t)>;

// The town's picture once complete, its tiles let go in `order`.
::testing::AssertionResult Picture(const std::string& viewJson, const Order& order, RgbaImage& picture) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(viewJson);
  options.hostObjects = false;
  Kx::Tools::SceneHost host;
  std::string error;
  if (!host.Open(options, error)) return ::testing::AssertionFailure() << error;
  Kx::Tools::TownManifest town;
  if (!Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error))
    return ::testing::AssertionFailure() << error;
  Kx::Test::HeldAnswers held;
  const std::string vector = "/" + town.vectorFolder + "/";
  const std::string vectorFolder = Kx::Tools::TownFolder() + vector;
  host.Server()->SetHandler(vector, held.Hold([vector, vectorFolder](const RecordedRequest& request) {
    return FileAnswer(vectorFolder + request.path.substr(vector.size()));
  }));
  const std::string traffic = "/" + town.trafficFolder;
  const std::string trafficFolder = Kx::Tools::TownFolder() + traffic;
  host.Server()->SetHandler(traffic, held.Hold([trafficFolder](const RecordedRequest& request) {
    return FileAnswer(trafficFolder + "/" + QueryValue(request.query, "z") + "/" + QueryValue(request.query, "y") +
                      "/" + QueryValue(request.query, "x"));
  }));

  const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(120));
  size_t let = 0;
  IKxMapEngine::EngineState state;
  while (std::chrono::steady_clock::now() < deadline) {
    host.Frame();
    const std::vector<std::string> waiting = held.WaitingTargets();
    if (!waiting.empty()) held.Release(order(waiting, let++));
    if (waiting.empty() && host.Engine().GetViewState(host.View(), state) && state.m_sceneComplete) {
      picture = host.Read();
      if (let < 5) return ::testing::AssertionFailure() << "only " << let << " tiles came through the server";
      return ::testing::AssertionSuccess();
    }
  }
  return ::testing::AssertionFailure() << "not complete after " << let << " answers: " << host.Missing();
}

TEST(TileOrderScene, FreshEnginesDrawTheSameNamesAndIconsWhicheverOrderTheirTilesArriveIn) {
  const Order orders[] = {
      [](const std::vector<std::string>& waiting, size_t) { return waiting.front(); },
      [](const std::vector<std::string>& waiting, size_t) { return waiting.back(); },
      [](const std::vector<std::string>& waiting, size_t let) { return let % 2 ? waiting.front() : waiting.back(); },
  };
  for (const std::string& view : {std::string(), kSource + "/tools/render/town-view.json"}) {
    SCOPED_TRACE(view.empty() ? "the built-in view" : view);
    std::vector<RgbaImage> pictures(std::size(orders));
    for (size_t i = 0; i < std::size(orders); ++i) ASSERT_TRUE(Picture(view, orders[i], pictures[i])) << i;
    for (size_t i = 1; i < pictures.size(); ++i) {
      Kx::Test::ExpectImagesMatch(pictures[i], pictures[0], "tile-order-" + std::to_string(i), 8, 0.005);
    }
  }
}

}  // namespace
