// A vector tile set that stops at level 14, as many do, seen at street zoom
// with "view.preload_parent_tiles": where the server has no tile, the
// nearest coarser tile it has is drawn in its place, scaled, one and two
// levels past the set's last; a deeper tile the server does have is drawn
// over the coarser one, which names no street a second time, and the picture
// at complete is final.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <string>

#include <sys/wait.h>

#include "PlacedCopies.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "TownScene.h"
#include "render/RenderScene.h"
#include "support/ImageCompare.h"
#include "support/ProjectFolders.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace {

using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::ScriptedResponse;

// Straight down on the town at zoom 2, where the view asks for tiles of
// level 15, with the parents preloaded.
const char* const kView = R"({"view": {"default_zoom": 2.0, "default_declination_upper_bound": -90.0,
  "preload_parent_tiles": true, "defaults": {"show_sky": false, "show_adi": false}},
  "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})";

constexpr unsigned kLastLevel = 14;

// The level of a vector tile's path, "/vector/<level>/<row>/<column>".
unsigned LevelOf(const std::string& path) { return unsigned(std::atoi(path.c_str() + std::strlen("/vector/"))); }

// A server of the town's vector tiles of levels 10 to 14, and of the
// deeper levels only the first tile asked for that the town has (none with
// `deeper` false); 404 for every other.
class TownTo14 {
 public:
  explicit TownTo14(bool deeper) : m_deeper(deeper) {
    m_server.SetHandler("/vector/", [this](const RecordedRequest& request) { return Answer(request); });
  }
  ~TownTo14() { m_server.Stop(); }
  bool Start() { return m_server.Start(); }
  std::string Url() const { return m_server.Url("/vector"); }
  const Kx::Tools::TileServer& Server() const { return m_server; }
  std::string DeepTile() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deepTile;
  }

 private:
  ScriptedResponse Answer(const RecordedRequest& request) {
    std::ifstream file(Kx::Tools::TownFolder() + request.path, std::ios::binary);
    if (!file) return ScriptedResponse::Status(404);
    if (LevelOf(request.path) > kLastLevel) {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_deeper && m_deepTile.empty()) m_deepTile = request.path;
      if (request.path != m_deepTile) return ScriptedResponse::Status(404);
    }
    return ScriptedResponse::Ok(std::string(std::istreambuf_iterator<char>(file), {}));
  }

  const bool m_deeper;
  mutable std::mutex m_mutex;
  std::string m_deepTile;
  Kx::Tools::TileServer m_server;
};

// The share of the picture that is not the ground colour.
double NotGround(const RgbaImage& image) {
  RgbaImage ground = image;
  for (size_t i = 0; i < ground.pixels.size(); i += 4) std::copy_n(Kx::Test::kGround.begin(), 4, &ground.pixels[i]);
  return double(Kx::Test::DifferingPixels(image, ground, 2)) / double(size_t(image.width) * image.height);
}

// The render command on the set that stops at level 14, straight down on the
// town's centre at zoom 2 and at zoom 1 (tiles of levels 15 and 16): it
// draws the streets of level 14 (before: blank ground, under 0.5 % of the
// picture not ground, the scale bar; from all levels 26 %) and its last
// line says how many tiles the server had not got and that a coarser one
// was drawn for each.
TEST(ShallowTileSetScene, TheRenderCommandDrawsStreetsPastTheLastLevelFromCoarserTiles) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  TownTo14 set(false);
  ASSERT_TRUE(set.Start());
  Kx::Test::TempDir dir;
  const std::string view = dir.WriteFile("view.json", kView);
  char place[96];
  std::snprintf(place, sizeof place, " --lat %.12f --lon %.12f", town.centre.lat, town.centre.lon);
  for (const char* zoom : {"2", "1"}) {
    SCOPED_TRACE(std::string("zoom ") + zoom);
    const std::string out = dir / (std::string("zoom") + zoom + ".png");
    const std::string said = dir / "stdout.txt";
    const std::string command = Kx::Test::BuildFolder() + "/tools/render/velmara_render --view-json " + view +
                                " --vector-url " + set.Url() + place + " --zoom " + zoom +
                                " --time-limit " +
                                std::to_string(Kx::Test::TimeLimit(std::chrono::seconds(30)).count()) + " --out " +
                                out + " > " + said + " 2> " + (dir / "stderr.txt");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 0) << command;
    std::ifstream in(said);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(
        line, counts, std::regex(R"(tiles: (\d+) loaded, (\d+) not found \((\d+) drawn from a coarser level\), 0 failed;)")))
        << line;
    EXPECT_GT(std::stoul(counts[1]), 0u) << line;
    EXPECT_GT(std::stoul(counts[2]), 0u) << line;
    EXPECT_EQ(counts[2], counts[3]) << line;
    RgbaImage image;
    ASSERT_TRUE(Kx::Tools::ReadRgbaPng(out, image, &error)) << error;
    const double share = NotGround(image);
    ::testing::Test::RecordProperty(std::string("not_ground_at_zoom_") + zoom, std::to_string(share));
    EXPECT_GT(share, 0.03) << "streets, not blank ground";
  }
  for (const RecordedRequest& request : set.Server().Requests()) {
    EXPECT_GE(LevelOf(request.path), kLastLevel) << request.path << ": the nearest coarser tile, no further up";
  }
}

// A view that loads the set that stops at level 14 and also the first tile
// of level 15 it asks for: that tile is drawn over its parent, which stands
// in for its siblings. Watched in every frame until complete and 200 frames
// on, no name is placed twice; the picture at complete is the picture 200
// frames later, and the one a fresh engine draws of the same tiles.
TEST(ShallowTileSetScene, ADeeperTileIsDrawnOverTheCoarserOneThatStandsInForItsSiblings) {
  TownTo14 set(true);
  ASSERT_TRUE(set.Start());
  Kx::Test::TempDir dir;
  Kx::Tools::RenderOptions options;
  options.resources = Kx::Test::SourceFolder() + "/resources";
  options.viewJson = dir.WriteFile("view.json", kView);
  options.vectorUrl = set.Url();
  options.width = 400;
  options.height = 240;
  const float dt = 1.0f / 30;

  RgbaImage complete;
  {
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(Kx::Test::OpenAtTownCentre(host, options));
    Kx::Test::PlacedCopiesWatch watch;
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host, watch));
    complete = host.Read();
    const Kx::Tools::TileCounts counts = host.CountTiles();
    EXPECT_EQ(counts.failed, 0u);
    EXPECT_EQ(counts.notFoundDrawnCoarser, counts.notFound);
    EXPECT_GT(counts.notFound, 0u);

    // The deeper tile and the level-14 tile over it are both drawn.
    const std::string deep = set.DeepTile();
    ASSERT_FALSE(deep.empty());
    const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();
    const KxMapViewingAlgorithm& algorithm = *canvas->ViewingAlgorithm();
    const auto roadsAndAreas = eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions);
    bool deepDrawn = false;
    for (const auto& [coord, tile] : canvas->TileCache()->Tiles()) {
      const KxMapTileId& id = tile->GetTileId();
      const std::string path = "/vector/" + std::to_string(id.GetLevel()) + "/" + std::to_string(id.IndexY()) + "/" +
                               std::to_string(id.IndexX());
      if (path != deep) continue;
      deepDrawn = algorithm.RenderableTileAtQC(roadsAndAreas, coord) != nullptr;
      const std::shared_ptr<KxMapTile> under = algorithm.CoarserTileAtQC(roadsAndAreas, coord);
      ASSERT_TRUE(under) << "its parent stands in for its siblings";
      EXPECT_EQ(under->GetTileId().GetLevel() + 1, id.GetLevel());
    }
    EXPECT_TRUE(deepDrawn) << deep;

    for (int frame = 0; frame < 200; ++frame) {
      host.Frame(dt);
      watch.Look(*canvas);
    }
    EXPECT_TRUE(Kx::Test::ViewComplete(host, host.View()));
    EXPECT_TRUE(watch.OneCopyAtATime(dt));
    EXPECT_EQ(Kx::Test::PlacedCopies(*canvas), 0u);
    Kx::Test::ExpectImagesMatch(host.Read(), complete, "stand-in-200-frames-on", 0, 0.0);
  }
  EXPECT_GT(NotGround(complete), 0.03);

  Kx::Tools::SceneHost fresh;
  ASSERT_TRUE(Kx::Test::OpenAtTownCentre(fresh, options));
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(fresh));
  Kx::Test::ExpectImagesMatch(fresh.Read(), complete, "stand-in-fresh-engine", 0, 0.0);
}

}  // namespace
