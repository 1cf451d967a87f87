// The render command on a server that refuses some tiles for good: once
// nothing but those refusals is left it stops waiting, and the picture it
// writes then is as final as that of a scene whose missing tiles the server
// does not have.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "TownScene.h"
#include "support/FakeTime.h"
#include "support/FreshProcess.h"
#include "support/HeldAnswers.h"
#include "support/ImageCompare.h"
#include "support/ProjectFolders.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace {

using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::ScriptedResponse;

const std::string kSource = Kx::Test::SourceFolder();
constexpr size_t kOddRowsHeld = 2;

std::string ReadFile(const std::string& path, bool* found) {
  std::ifstream in(path, std::ios::binary);
  *found = static_cast<bool>(in);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The row of a vector tile path "/<folder>/<level>/<row>/<column>".
unsigned long RowOf(const std::string& path) {
  const size_t columnAt = path.rfind('/');
  const size_t rowAt = path.rfind('/', columnAt - 1);
  return std::stoul(path.substr(rowAt + 1, columnAt - rowAt - 1));
}

// Every tile of an even row the view asks for has failed its vector data;
// there is one.
bool EvenRowsFailed(const KxMapCanvas& canvas) {
  size_t failed = 0;
  for (const KxMapViewingAlgorithm::RequestedTile& requested : canvas.ViewingAlgorithm()->RequestedTiles()) {
    const std::shared_ptr<KxMapTile> tile = canvas.TileCache()->Get(requested.coord);
    if (!tile) return false;
    if (tile->GetTileId().IndexY() % 2 != 0) continue;
    if (tile->GetTileDataState(eTileDataType_Vector) != KxMapTile::eState_Failed) return false;
    ++failed;
  }
  return failed > 0;
}

// The town as the render command draws it (`hostObjects`: with the host's
// route, vehicle, badge and pin), its vector tiles of even rows answered
// with `evenRows` at once, the first odd rows asked for held back. A
// refusing server's tiles are refused at once, on their retry 5 s later and
// again 10 s after, on the clock the test sets; the held odd rows come only
// then, as from a server slower than those 15 s. The command's loading and
// settling then runs; its picture in `image`.
void DrawTheTownWithEvenRows(Kx::Test::FakeTime& clock, bool hostObjects, int evenRows, Kx::Tools::RenderReport& report,
                             RgbaImage& image) {
  clock.Set(0);
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-view.json");
  options.hostObjects = hostObjects;
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(options, error)) << error;
  Kx::Tools::TownManifest town;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  // The handler holds what it uses: the server may call it until it stops,
  // which it does only once nothing is held. A few held leave the sources'
  // other connections free for the rest.
  const auto oddRows = std::make_shared<Kx::Test::HeldAnswers>(kOddRowsHeld);
  const std::shared_ptr<void> release(nullptr, [oddRows](void*) { oddRows->Release(); });
  host.Server()->SetHandler("/" + town.vectorFolder + "/", [oddRows, evenRows](const RecordedRequest& request) {
    if (RowOf(request.path) % 2 == 0) return ScriptedResponse::Status(evenRows);
    bool found = false;
    const std::string bytes = ReadFile(Kx::Tools::TownFolder() + request.path, &found);
    return oddRows->Hold(request, found ? ScriptedResponse::Ok(bytes) : ScriptedResponse::Status(404));
  });
  if (evenRows == 403) {
    for (long second : {0, 6, 17}) {
      SCOPED_TRACE(second);
      clock.Set(second * 1000);
      const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
      do {
        host.Frame();
      } while (!EvenRowsFailed(*host.Canvas()) && std::chrono::steady_clock::now() < deadline);
      ASSERT_TRUE(EvenRowsFailed(*host.Canvas())) << host.Missing();
    }
    // The view state counts the last refusals on the next frame.
    host.Frame();
    IKxMapEngine::EngineState state;
    ASSERT_TRUE(host.Engine().GetViewState(host.View(), state));
    ASSERT_TRUE(Kx::Tools::RefusedForGood(state)) << host.Missing();
    ASSERT_GT(oddRows->Held(), 0u);
  }
  oddRows->Release();
  const auto deadline = std::chrono::steady_clock::now() + options.loadLimit;
  ASSERT_TRUE(host.LoadAndSettle(options, deadline, report, error)) << error;
  image = host.Read();
}

// The even rows refused (403) for good, or not on the server (404), the
// town with and without the host's objects: the first run stops early and
// says it was refused, the second settles, and their pictures are the same,
// labels, plates and icons placed and faded in alike (read on the frame the
// last odd row came, 3 to 4 % of the pixels differed).
TEST(RefusedTilesScene, TheEarlyStopWritesThePictureOfTheTilesThatCame) {
  EXPECT_IN_FRESH_PROCESS({
    Kx::Test::FakeTime& clock = Kx::Test::FakeTimeFactory::Install();
    for (bool hostObjects : {true, false}) {
      SCOPED_TRACE(hostObjects ? "with the host's objects" : "without the host's objects");
      Kx::Tools::RenderReport notFound;
      RgbaImage expected;
      DrawTheTownWithEvenRows(clock, hostObjects, 404, notFound, expected);
      ASSERT_TRUE(notFound.settled) << notFound.missing;

      Kx::Tools::RenderReport refused;
      RgbaImage image;
      DrawTheTownWithEvenRows(clock, hostObjects, 403, refused, image);
      EXPECT_FALSE(refused.settled);
      EXPECT_TRUE(refused.refused) << refused.missing;
      Kx::Test::ExpectImagesMatch(image, expected, hostObjects ? "refused-even-rows" : "refused-even-rows-bare", 8,
                                  0.001);
    }
  });
}

}  // namespace
