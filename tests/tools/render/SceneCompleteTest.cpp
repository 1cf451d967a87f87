// "Scene complete" as a host reads it (the view state's flag): the picture
// read at the first complete frame is the final one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "PlacedCopies.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/KxMapLandmarks.h"
#include "TerrainGround.h"
#include "TileServiceTown.h"
#include "TownScene.h"
#include "support/FakeTime.h"
#include "support/FreshProcess.h"
#include "support/HeldAnswers.h"
#include "support/ImageCompare.h"
#include "support/ProjectFolders.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownImagery.h"
#include "support/TownLandmarks.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace {

using Kx::Test::ReadFile;
using Kx::Test::ViewComplete;
using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::ScriptedResponse;

const std::string kSource = Kx::Test::SourceFolder();

// The town's views as the render command draws them (the default one with
// the host's route, pin and badge), and as a view document without test
// rates places its labels: a few tests a frame, so that a pass over the
// candidates takes many frames, or the spatial index deciding every frame.
// 300 frames after the first complete one the camera has not moved and the
// picture is the same, pixel for pixel.
TEST(SceneComplete, TheFirstCompletePictureIsTheFinalOne) {
  Kx::Test::TempDir folder;
  const std::string topDown = R"("view": {"default_zoom": 3.0, "default_declination_upper_bound": -90.0,
                                          "defaults": {"show_sky": false, "disable_vehicle_smoothing": true}})";
  const std::string views[] = {
      kSource + "/tools/render/town-labels-view.json",
      kSource + "/tools/render/town-view.json",
      folder.WriteFile("built-in-rates.json", "{" + topDown + "}"),
      folder.WriteFile("built-in-rates-tilted.json",
                       R"({"view": {"defaults": {"show_sky": false, "disable_vehicle_smoothing": true}}})"),
      folder.WriteFile("spatial-index.json", "{" + topDown + R"(, "cull": {"use_spatial_index": true}})"),
  };
  for (const std::string& view : views) {
    SCOPED_TRACE(view);
    const Kx::Tools::RenderOptions options = Kx::Test::TownOptions(view);
    Kx::Tools::SceneHost host;
    std::string error;
    ASSERT_TRUE(host.Open(options, error)) << error;
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    const RgbaImage first = host.Read();
    for (int frame = 0; frame < 300; ++frame) host.Frame();
    EXPECT_TRUE(ViewComplete(host, host.View()));
    Kx::Test::ExpectImagesMatch(host.Read(), first, "complete-" + std::filesystem::path(view).stem().string(), 0,
                                0.0);
  }
}

// The 3-D town on its terrain, with aerial imagery, landmarks and 3-D text,
// at 30 and at 120 frames a second: the camera stands on the terrain as it is
// drawn, never under it in any frame, and the picture is complete only once
// it stands there, within 2 s of the host's clock after the last tile came
// in, at either rate. 200 frames later it is the same picture.
TEST(SceneComplete, OnTerrainTheCameraStandsStillWithinTwoSecondsOfTheLastTile) {
  Kx::Test::TempDir folder;
  const std::string view = folder.WriteFile("terrain-3d-text.json", R"({"view": {"default_zoom": 0.0, "defaults": {
      "show_sky": false, "disable_vehicle_smoothing": true, "show_terrain_aerial": true, "show_landmarks": true,
      "show_3d_text": true, "show_traffic_incidents": false}},
    "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})");
  for (const int rate : {30, 120}) {
    SCOPED_TRACE(std::to_string(rate) + " frames a second");
    Kx::Tools::RenderOptions options = Kx::Test::TownOptions(view);
    options.hostObjects = false;
    options.width = 320;
    options.height = 240;
    Kx::Tools::SceneHost host;
    std::string error;
    ASSERT_TRUE(host.Open(options, error)) << error;
    const float dt = 1.0f / rate;
    // Host time, the sum of the frame times: at the end of the last frame
    // whose tiles still waited for data or work, and at the first complete.
    double clock = 0.0, lastTile = 0.0;
    const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(60));
    Kx::Test::GroundWatch watch(1.0, true);
    while (!ViewComplete(host, host.View()) && std::chrono::steady_clock::now() < deadline) {
      host.Frame(dt);
      watch.Look(*host.Canvas());
      clock += dt;
      const KxMapSceneCompleteness::Frame& frame = host.Canvas()->Completeness().LastFrame();
      if (!frame.tilesSettled || !frame.workDone) lastTile = clock;
    }
    ASSERT_TRUE(ViewComplete(host, host.View())) << host.Missing();
    EXPECT_TRUE(watch.OnTheGround(1));
    EXPECT_GT(host.Canvas()->SmoothedElevation(), 0.0) << "the camera stands on the terrain";
    EXPECT_LE(clock - lastTile, 2.0) << "seconds from the last tile to complete";
    ::testing::Test::RecordProperty("seconds_from_last_tile_to_complete_at_" + std::to_string(rate),
                                    std::to_string(clock - lastTile));
    const double height = host.Canvas()->SmoothedElevation();
    const RgbaImage complete = host.Read();
    for (int frame = 0; frame < 200; ++frame) host.Frame(dt);
    EXPECT_TRUE(ViewComplete(host, host.View()));
    EXPECT_EQ(host.Canvas()->SmoothedElevation(), height);
    Kx::Test::ExpectImagesMatch(host.Read(), complete, "complete-on-terrain-" + std::to_string(rate), 0, 0.0);
  }
}

// The town at 400 x 240 from the 3-D camera following a vehicle that glides
// to its fixes, complete at its first fix; `cull` is the view document's
// placement section, if any.
void OpenGlidingVehicle(Kx::Tools::SceneHost& host, const Kx::Test::TempDir& folder, const std::string& cull) {
  const std::string view = folder.WriteFile("gliding.json", R"({"view": {"default_zoom": 0.0, "defaults": {
      "show_sky": false, "disable_vehicle_smoothing": false}})" + cull + "}");
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(view);
  options.width = 400;
  options.height = 240;
  std::string error;
  ASSERT_TRUE(host.Open(options, error)) << error;
  ASSERT_TRUE(host.Vehicle());
  IKxMapEngine& engine = host.Engine();
  engine.SetInteractionMode(host.View(), IKxMapEngine::eInteractionMode_FollowVehicle);
  engine.SetVehiclePosition(host.Vehicle()->lat, host.Vehicle()->lon, 10.0f, 15);
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
}

// A vehicle that glides to its fixes, followed by the 3-D camera: the
// picture is complete once the vehicle stands at its last fix, and stays.
TEST(SceneComplete, AGlidingVehicleStandsStillBeforeThePictureIsComplete) {
  Kx::Test::TempDir folder;
  Kx::Tools::SceneHost host;
  ASSERT_NO_FATAL_FAILURE(
      OpenGlidingVehicle(host, folder, R"(, "cull": {"culls_per_second": 100000, "adds_per_second": 100000})"));
  host.Engine().SetVehiclePosition(host.Vehicle()->lat + 40 / 111320.0, host.Vehicle()->lon, 30.0f, 25);
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  const RgbaImage complete = host.Read();
  for (int frame = 0; frame < 200; ++frame) host.Frame();
  EXPECT_TRUE(ViewComplete(host, host.View()));
  Kx::Test::ExpectImagesMatch(host.Read(), complete, "complete-gliding-vehicle", 0, 0.0);
}

// The vehicle glides to its new fix and stops: in the frame after it
// stands still its road names are placed again for where it stands, and
// the picture is complete in the next frame or so, not once the
// declutter's budget has come round to every candidate (about 50 frames
// with the built-in rates and many candidates).
TEST(SceneComplete, AVehicleThatComesToRestIsCompleteWithinTwoFramesOfIt) {
  Kx::Test::TempDir folder;
  Kx::Tools::SceneHost host;
  ASSERT_NO_FATAL_FAILURE(OpenGlidingVehicle(host, folder, ""));
  double lat = host.Vehicle()->lat;
  for (const double metres : {40.0, 0.05}) {
    SCOPED_TRACE(testing::Message() << "a fix " << metres << " m on");
    lat += metres / 111320.0;
    host.Engine().SetVehiclePosition(lat, host.Vehicle()->lon, 10.0f, 15);
    int frames = 0, stirred = 0;
    while (frames < 600 && (frames == 0 || !ViewComplete(host, host.View()))) {
      host.Frame(1.0f / 30);
      ++frames;
      const KxMapSceneCompleteness::Frame& last = host.Canvas()->Completeness().LastFrame();
      if (last.animating || last.fading || !last.tilesSettled || !last.workDone) stirred = frames;
    }
    ASSERT_TRUE(ViewComplete(host, host.View()));
    EXPECT_LE(frames - stirred, 2) << "complete " << frames << " frames after the fix, the view last stirred in frame "
                                   << stirred;
  }
}

// After the picture was final, a camera move or a resize: the view state
// says the scene is not complete before the next frame runs, and says it
// again once the new picture is final. No frame on the way places a name
// twice.
TEST(SceneComplete, AMoveOrAResizeTakesItBackUntilTheNewPictureIsFinal) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-labels-view.json");
  options.hostObjects = false;
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(options, error)) << error;
  Kx::Tools::TownManifest town;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  const struct {
    const char* what;
    std::function<void(IKxMapEngine&, const IKxMapEngine::View*)> change;
  } rows[] = {
      {"look 200 m further north",
       [&town](IKxMapEngine& engine, const IKxMapEngine::View* view) {
         engine.LookAt(view, town.centre.lat + 200 / 111320.0, town.centre.lon, 0);
       }},
      {"resize", [](IKxMapEngine& engine, const IKxMapEngine::View* view) { engine.ResizeView(view, 0, 0, 640, 400); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const RgbaImage before = host.Read();
    row.change(host.Engine(), host.View());
    EXPECT_FALSE(ViewComplete(host, host.View()));
    Kx::Test::PlacedCopiesWatch watch;
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host, watch));
    EXPECT_TRUE(watch.OneCopyAtATime(1.0f / 30));
    const RgbaImage after = host.Read();
    EXPECT_NE(before.pixels, after.pixels);
  }
}

// The town from straight above at 320 x 240, every tile of both zooms
// loaded: after the host zooms half a level in or out with no transition,
// the picture is complete within a second of the host's clock and of its
// last change, at 60, 30 and 10 frames a second alike. The labels follow a
// zoom that holds after half a second (the rebuild delay of 30 counts
// frames of 1/60 s), not after 30 frames.
TEST(SceneComplete, AfterAZoomThePictureIsCompleteWithinASecondAtAnyFrameRate) {
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenSmallTown(host, kSource + "/tools/render/town-labels-view.json"));
  IKxMapEngine& engine = host.Engine();
  engine.SetTransitionTime(host.View(), 0.0f);
  constexpr float kZoom = 3.0f;
  for (const float zoom : {kZoom + 0.5f, kZoom - 0.5f, kZoom}) {
    engine.SetZoomLevel(host.View(), zoom);
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  }
  for (const int rate : {60, 30, 10}) {
    for (const float by : {0.5f, -0.5f}) {
      SCOPED_TRACE(testing::Message() << rate << " frames a second, zoom by " << by);
      engine.SetZoomLevel(host.View(), kZoom + by);
      const float dt = 1.0f / rate;
      RgbaImage last = host.Read();
      double seconds = 0.0, changed = 0.0;
      std::optional<double> labels;  // when the labels followed the zoom
      while (!ViewComplete(host, host.View()) && seconds < 10.0) {
        host.Frame(dt);
        seconds += dt;
        RgbaImage now = host.Read();
        if (now.pixels != last.pixels) changed = seconds;
        last = std::move(now);
        if (!labels && host.Canvas()->ViewingAlgorithm()->GetLabelZoom() == kZoom + by) labels = seconds;
      }
      ASSERT_TRUE(ViewComplete(host, host.View())) << "not complete after " << seconds << " s";
      ASSERT_TRUE(labels);
      EXPECT_LE(*labels, 0.5 + dt + 1e-3);
      EXPECT_LE(seconds - changed, 1.0) << "complete after " << seconds << " s";
      // Half a second, the labels' rebuild and their fade of half a second.
      EXPECT_LT(seconds, 3.0);
      engine.SetZoomLevel(host.View(), kZoom);
      ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    }
  }
}

// Model annotations whose model never gets what it draws with (a model
// file that is not there, bytes that are no model): the picture is final
// without them.
TEST(SceneComplete, AModelThatCannotLoadDoesNotHoldThePictureBack) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-labels-view.json");
  options.hostObjects = false;
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(options, error)) << error;
  IKxMapEngine& engine = host.Engine();
  const std::string junk = "no model at all";
  const std::shared_ptr<IKxMapEngine::Model> models[] = {
      engine.AddModel(std::string("none.bin")),
      engine.AddModel(reinterpret_cast<const unsigned char*>(junk.data()), unsigned(junk.size()))};
  for (const auto& model : models) {
    ASSERT_TRUE(engine.AddModelAnnotation(host.View(), eKxMapLayer(5), model, 0, 0, 0));
  }
  EXPECT_TRUE(Kx::Test::FrameUntilComplete(host));
}
// The value of `key` in a query "a=1&b=2"; empty when it has none.
std::string QueryPart(const std::string& query, const std::string& key) {
  const std::string all = "&" + query;
  size_t at = all.find("&" + key + "=");
  if (at == std::string::npos) return std::string();
  at += key.size() + 2;
  return all.substr(at, all.find('&', at) - at);
}

// Frames until `held` says the answers the test holds back have been asked
// for and the view has its tile set.
void FrameUntilHeld(Kx::Tools::SceneHost& host, const std::function<bool()>& held) {
  const auto loading = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  IKxMapEngine::EngineState state;
  while ((!held() || !state.m_optimalTileSet) && std::chrono::steady_clock::now() < loading) {
    host.Frame();
    ASSERT_TRUE(host.Engine().GetViewState(host.View(), state));
  }
  ASSERT_TRUE(held());
  ASSERT_TRUE(state.m_optimalTileSet) << host.Missing();
}

// Moves the view 60 km north of the town, where the tiles it drew are no
// longer drawn but stay cached, and frames until it is complete there. The
// cached tiles that `pending` says still wait for a held answer go to `left`.
void LeaveTheTown(Kx::Tools::SceneHost& host, const Kx::Tools::TownManifest& town,
                  const std::function<bool(const KxMapTile&)>& pending, std::vector<std::weak_ptr<KxMapTile>>& left) {
  host.Engine().SetTransitionTime(host.View(), 0);
  host.Engine().LookAt(host.View(), town.centre.lat + 60000 / 111320.0, town.centre.lon, 0);
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();
  ASSERT_TRUE(canvas);
  for (const auto& entry : canvas->TileCache()->Tiles()) {
    if (pending(*entry.second)) left.push_back(entry.second);
  }
  ASSERT_FALSE(left.empty()) << "the tiles the held answers are for stay cached";
}

// A tile's traffic or imagery is on its way.
bool TrafficOrImageryPending(const KxMapTile& tile) {
  return tile.GetTileDataState(eTileDataType_Traffic) == KxMapTile::eState_Pending ||
         tile.GetTileDataState(eTileDataType_Aerial) == KxMapTile::eState_Pending;
}

// The town's aerial view, two of its traffic answers and two of its images
// held back. The view moves 60 km north, where the tiles they are for are no
// longer drawn but stay cached, and completes there. The held answers then
// arrive and are built for when the view comes back: the scene stays
// complete all along, the picture unchanged.
TEST(SceneComplete, LateAnswersForTilesTheViewHasLeftDoNotTakeItBack) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-aerial-view.json");
  options.hostObjects = false;
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(options, error)) << error;
  Kx::Tools::TownManifest town;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  // Two of each, so that the sources' other connections serve the rest. The
  // handlers hold what they use: the server may call them until it stops.
  const auto traffic = std::make_shared<Kx::Test::HeldAnswers>(2);
  const auto imagery = std::make_shared<Kx::Test::HeldAnswers>(2);
  const std::shared_ptr<void> release(nullptr, [traffic, imagery](void*) {
    traffic->Release();
    imagery->Release();
  });
  host.Server()->SetHandler("/" + town.trafficFolder, [traffic, folder = Kx::Tools::TownFolder() + "/" +
                                                                          town.trafficFolder](const RecordedRequest& request) {
    bool found = false;
    const std::string bytes = ReadFile(folder + "/" + QueryPart(request.query, "z") + "/" +
                                           QueryPart(request.query, "y") + "/" + QueryPart(request.query, "x"),
                                       &found);
    return found ? traffic->Hold(request, ScriptedResponse::Ok(bytes)) : ScriptedResponse::Status(404);
  });
  host.Server()->SetHandler("/tiles/", [imagery, folder = Kx::Tools::TownFolder()](const RecordedRequest& request) {
    bool found = false;
    const std::string bytes = ReadFile(folder + "/imagery/" + request.path.substr(7), &found);
    return found ? imagery->Hold(request, ScriptedResponse::Ok(bytes)) : ScriptedResponse::Status(404);
  });
  ASSERT_NO_FATAL_FAILURE(FrameUntilHeld(host, [&] { return traffic->Held() == 2 && imagery->Held() == 2; }));
  std::vector<std::weak_ptr<KxMapTile>> left;
  ASSERT_NO_FATAL_FAILURE(LeaveTheTown(host, town, TrafficOrImageryPending, left));
  const RgbaImage before = host.Read();

  traffic->Release();
  imagery->Release();
  auto& engine = dynamic_cast<KxMapEngine&>(host.Engine());
  const auto allWork = [](const KxMapTile&) { return true; };
  const auto built = [&] {
    for (const auto& tile : left) {
      if (const std::shared_ptr<KxMapTile> held = tile.lock(); held && TrafficOrImageryPending(*held)) return false;
    }
    return engine.GetRenderPackageQueue()->empty() && engine.GetTextureLoader()->IsIdle(allWork);
  };
  const auto arriving = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  while (!built() && std::chrono::steady_clock::now() < arriving) {
    host.Frame();
    ASSERT_TRUE(ViewComplete(host, host.View())) << "a late answer took the scene back";
  }
  ASSERT_TRUE(built()) << host.Missing();
  for (int frame = 0; frame < 10; ++frame) {
    host.Frame();
    ASSERT_TRUE(ViewComplete(host, host.View()));
  }
  Kx::Test::ExpectImagesMatch(host.Read(), before, "late-answers-elsewhere", 0, 0.0);
}

// A tile's landmarks are on their way.
bool LandmarksPending(const KxMapTile& tile) {
  return tile.GetTileDataState(eTileDataType_Landmark) == KxMapTile::eState_Pending;
}

// The textures of the landmark sets the view draws, and whether each is up.
std::vector<bool> DrawnLandmarkTexturesUp(const KxMapCanvas& canvas) {
  std::vector<bool> up;
  const std::shared_ptr<KxMapRenderSet> drawn = canvas.GetRenderSet(eKxMapLoadedCriteria_Landmarks);
  if (!drawn) return up;
  for (const auto& entry : *drawn) {
    if (!entry.second.first) continue;
    for (const auto& set : entry.second.first->GetLandmarks()) {
      for (const KxMapLandmarks::Segment& segment : set->TexturedSegments())
        up.push_back(segment.texture && segment.texture->IsLoaded());
    }
  }
  return up;
}

// The town with its landmarks, every block answer held back, so that no
// building has fetched its texture. The view moves 60 km north and
// completes there; the held blocks then arrive, and the texture their
// buildings name is fetched (held in turn) for tiles the view no longer
// draws: the scene stays complete all along. Back over the town, the view
// is not complete before that texture is up.
TEST(SceneComplete, LandmarkTexturesOfTilesTheViewHasLeftDoNotTakeItBack) {
  Kx::Test::TempDir folder;
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(folder.WriteFile(
      "landmarks.json",
      R"({"view": {"default_zoom": 0.0, "defaults": {"show_sky": false, "show_landmarks": true}}})"));
  options.hostObjects = false;
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(options, error)) << error;
  Kx::Tools::TownManifest town;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  // The handler holds what it uses: the server may call it until it stops.
  const auto blocks = std::make_shared<Kx::Test::HeldAnswers>();
  const auto textures = std::make_shared<Kx::Test::HeldAnswers>();
  const std::shared_ptr<void> release(nullptr, [blocks, textures](void*) {
    blocks->Release();
    textures->Release();
  });
  host.Server()->SetHandler("/landmark/", [blocks, textures, folder = Kx::Tools::TownFolder() + "/landmark/"](
                                              const RecordedRequest& request) {
    bool found = false;
    const std::string bytes = ReadFile(folder + request.path.substr(10), &found);
    const ScriptedResponse answer = found ? ScriptedResponse::Ok(bytes) : ScriptedResponse::Status(404);
    return request.path.rfind("/landmark/block/", 0) == 0 ? blocks->Hold(request, answer)
                                                            : textures->Hold(request, answer);
  });
  const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();
  ASSERT_TRUE(canvas);
  ASSERT_NO_FATAL_FAILURE(FrameUntilHeld(host, [&] { return blocks->Held() >= 2; }));
  std::vector<std::weak_ptr<KxMapTile>> left;
  ASSERT_NO_FATAL_FAILURE(LeaveTheTown(host, town, LandmarksPending, left));
  for (int frame = 0; frame < 30; ++frame) {
    host.Frame();
    ASSERT_TRUE(ViewComplete(host, host.View()));
  }

  blocks->Release();
  auto& engine = dynamic_cast<KxMapEngine&>(host.Engine());
  const auto arrived = [&] {
    for (const auto& tile : left) {
      if (const std::shared_ptr<KxMapTile> held = tile.lock(); held && LandmarksPending(*held)) return false;
    }
    return engine.GetRenderPackageQueue()->empty() && textures->Waiting() > 0;
  };
  const auto arriving = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  while (!arrived() && std::chrono::steady_clock::now() < arriving) {
    host.Frame();
    ASSERT_TRUE(ViewComplete(host, host.View())) << "a late block or its texture took the scene back";
  }
  ASSERT_TRUE(arrived()) << host.Missing() << "; " << textures->Waiting() << " texture fetches";
  for (int frame = 0; frame < 30; ++frame) {
    host.Frame();
    ASSERT_TRUE(ViewComplete(host, host.View())) << "the texture on its way took the scene back";
  }

  // Back over the town, the texture still on its way: the buildings wait for
  // it, and so does the view.
  host.Engine().LookAt(host.View(), town.centre.lat, town.centre.lon, 0);
  const auto drawing = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  while (DrawnLandmarkTexturesUp(*canvas).empty() && std::chrono::steady_clock::now() < drawing) {
    host.Frame();
    ASSERT_FALSE(ViewComplete(host, host.View())) << "complete before the buildings are drawn";
  }
  ASSERT_FALSE(DrawnLandmarkTexturesUp(*canvas).empty()) << host.Missing();
  for (int frame = 0; frame < 30; ++frame) {
    host.Frame();
    ASSERT_FALSE(ViewComplete(host, host.View())) << "complete before the texture is up";
  }
  textures->Release();
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  for (const bool up : DrawnLandmarkTexturesUp(*canvas)) EXPECT_TRUE(up);
}

// The town's buildings, every block answer held back until the rest of the
// view is in (the host's still-picture rates, so that nothing else waits),
// then let go one at a time: while one is held the view is not complete,
// and at the first complete frame every set of buildings the view draws
// stands in full, the one that came last too, and the picture is the one
// 200 frames later.
TEST(SceneComplete, BuildingsThatComeLastAreInTheFirstCompletePicture) {
  Kx::Test::TempDir folder;
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(folder.WriteFile(
      "landmarks.json", R"({"view": {"default_zoom": 0.0, "defaults": {"show_sky": false, "show_landmarks": true}},
                            "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})"));
  options.hostObjects = false;
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(options, error)) << error;
  // The handler holds what it uses: the server may call it until it stops.
  const auto blocks = std::make_shared<Kx::Test::HeldAnswers>();
  const std::shared_ptr<void> release(nullptr, [blocks](void*) { blocks->Release(); });
  host.Server()->SetHandler("/landmark/", [blocks, folder = Kx::Tools::TownFolder() + "/landmark/"](
                                              const RecordedRequest& request) {
    bool found = false;
    const std::string bytes = ReadFile(folder + request.path.substr(10), &found);
    const ScriptedResponse answer = found ? ScriptedResponse::Ok(bytes) : ScriptedResponse::Status(404);
    return request.path.rfind("/landmark/block/", 0) == 0 ? blocks->Hold(request, answer) : answer;
  });
  ASSERT_NO_FATAL_FAILURE(FrameUntilHeld(host, [&] { return blocks->Held() >= 1; }));
  // The rest comes in; the buildings do not.
  for (int frame = 0; frame < 120; ++frame) {
    host.Frame();
    ASSERT_FALSE(ViewComplete(host, host.View())) << "complete while the buildings are held";
  }
  const RgbaImage without = host.Read();
  // One block at a time, the last once the others' buildings are in.
  const std::vector<std::string> held = blocks->WaitingTargets();
  ASSERT_FALSE(held.empty());
  for (const std::string& target : held) {
    if (target != held.back()) {
      blocks->Release(target);
      for (int frame = 0; frame < 60; ++frame) host.Frame();
      ASSERT_FALSE(ViewComplete(host, host.View())) << "complete while a building is held";
    }
  }
  blocks->Release(held.back());
  const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  while (!ViewComplete(host, host.View()) && std::chrono::steady_clock::now() < deadline) host.Frame();
  ASSERT_TRUE(ViewComplete(host, host.View())) << host.Missing();
  const RgbaImage first = host.Read();
  const std::shared_ptr<KxMapRenderSet> drawn = host.Canvas()->GetRenderSet(eKxMapLoadedCriteria_Landmarks);
  ASSERT_TRUE(drawn);
  size_t sets = 0;
  for (const auto& entry : *drawn) {
    for (const auto& set : entry.second.first->GetLandmarks()) {
      ++sets;
      EXPECT_EQ(1.0f, set->GetAnimationParam()) << "a set of tile " << entry.first << " drawn in part";
    }
  }
  EXPECT_GE(sets, held.size());
  for (int frame = 0; frame < 200; ++frame) host.Frame();
  const RgbaImage later = host.Read();
  EXPECT_GT(Kx::Test::DifferingPixels(first, without, 8), 200u) << "the buildings are drawn";
  Kx::Test::ExpectImagesMatch(first, later, "buildings-last", 0, 0.0);
}

}  // namespace
