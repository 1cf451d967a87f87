// The host's GL context lost and replaced at any frame, as an app's EGL
// context is: a new context made current and the old one destroyed, with no
// frame between. Every layer the view drew comes back, from what the engine
// holds or asks for again, and the view says complete only then.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Model/ModelFromJson.h"
#include "render/RenderScene.h"
#include "support/ContextLoss.h"
#include "support/ImageCompare.h"
#include "support/ProjectFolders.h"
#include "support/ShapeModelJson.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "tools/render/TownScene.h"

namespace {

using Kx::Tools::RgbaImage;

const std::string kSource = Kx::Test::SourceFolder();

struct Scene {
  const char* name;
  std::string view;  // a view document
  // The vehicle placed on the town's route, every turn arrow on, and a
  // host's shape, a red line across the town's centre.
  bool hostObjects;
};

// Adds the shape and frames until the view has it.
::testing::AssertionResult AddShape(Kx::Tools::SceneHost& host) {
  Kx::Tools::TownManifest town;
  std::string error;
  if (!Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error))
    return ::testing::AssertionFailure() << error;
  const double lat = town.centre.lat, lon = town.centre.lon;
  const std::string json = Kx::Test::ShapeModelJson(
      {Kx::Test::ShapeJson("1", {{lat - 0.001, lon - 0.002, 0}, {lat + 0.001, lon + 0.002, 0}}, R"("color": 16711680)")});
  const std::shared_ptr<Kx::openGLMap::Model> shape = Kx::openGLMap::modelFromJsonText(json);
  if (!shape || !host.Engine().AddModelInstance(host.View(), host.Engine().AddModel(shape)))
    return ::testing::AssertionFailure() << "no shape";
  const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  while (host.Canvas()->ShapeModelBuffers().empty()) {
    if (std::chrono::steady_clock::now() >= deadline) return ::testing::AssertionFailure() << "no shape delivered";
    host.Frame();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

// The town at a phone's size: in 3-D on its terrain under aerial imagery,
// with buildings, the sky and names; from above with the host's route,
// arrows, vehicle, pin, badge and shape, names and the scale bar; and from
// above under aerial imagery. After each replacement the picture is the one
// before, all but a few pixels within the driver's rounding: a layer
// missing costs thousands.
TEST(ContextReplacedScene, EveryLayerComesBackAfterTheContextIsReplaced) {
  Kx::Test::TempDir folder;
  const Scene scenes[] = {
      {"3-D town on terrain with buildings, imagery and the sky",
       folder.WriteFile("town-3d.json", R"({"view": {"default_zoom": 0.0, "default_declination_3d": -10.0,
          "defaults": {"show_sky": true, "disable_vehicle_smoothing": true, "show_terrain_aerial": true,
                       "show_landmarks": true, "show_3d_text": true, "show_traffic_incidents": false}},
          "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})"),
       false},
      {"town from above with the host's objects", kSource + "/tools/render/town-view.json", true},
      {"town from above with aerial imagery", kSource + "/tools/render/town-aerial-view.json", false},
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(Kx::Test::OpenTown(host, Kx::Test::TownOptions(scene.view)));
    if (scene.hostObjects) {
      ASSERT_TRUE(host.PlaceVehicleOnRoute(Kx::Test::TimeLimit(std::chrono::seconds(30))));
      host.EnableTurnArrows();
      ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
      const RgbaImage without = host.Read();
      ASSERT_TRUE(AddShape(host));
      ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
      EXPECT_GT(Kx::Test::DifferingPixels(host.Read(), without, 8), 100u) << "the shape shows";
    }
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    const RgbaImage before = host.Read();
    for (int replacement = 0; replacement < 2; ++replacement) {
      SCOPED_TRACE("replacement " + std::to_string(replacement));
      ASSERT_TRUE(Kx::Test::ReplaceContext(host));
      EXPECT_FALSE(Kx::Test::ViewComplete(host, host.View())) << "complete at the new context's first frame";
      ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
      const RgbaImage after = host.Read();
      ::testing::Test::RecordProperty(std::string("differing_pixels_") + std::to_string(replacement),
                                      std::to_string(Kx::Test::DifferingPixels(after, before, 8)));
      Kx::Test::ExpectImagesMatch(after, before, "context-replaced-" + std::to_string(replacement), 8, 0.0005);
    }
  }
}
