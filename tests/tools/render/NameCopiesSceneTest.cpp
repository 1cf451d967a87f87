// One copy of a street's name at a time while the map moves: the town
// zoomed out slowly, panned, turned and tilted, frames of 1/60 s, at the
// built-in cull rates; every frame is looked at, and a name placed twice
// must not last longer than 0.1 s.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PlacedCopies.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "TownScene.h"
#include "render/RenderScene.h"
#include "support/TempDir.h"

namespace {

constexpr float kDt = 1.0f / 60;

// From above, at the cull rates a view has unless its document
// says otherwise: a candidate or two tested a frame, and a shown object
// re-tested every third frame.
const char* const kView = R"({
  "view": {"default_zoom": 3.0,
           "defaults": {"show_sky": false, "disable_vehicle_smoothing": true}},
  "cull": {"road_label_count": 1}
})";

// A change of the camera at time t (seconds) into a motion.
using Step = std::function<void(IKxMapEngine&, const IKxMapEngine::View*, float t)>;

// Runs the motion for `seconds`, a frame of 1/60 s at a time, looking at
// every frame's placement.
Kx::Test::PlacedCopiesWatch Move(Kx::Tools::SceneHost& host, float seconds, const Step& step) {
  Kx::Test::PlacedCopiesWatch watch;
  const int frames = int(seconds / kDt + 0.5f);
  for (int frame = 1; frame <= frames; ++frame) {
    step(host.Engine(), host.View(), frame * kDt);
    host.Frame(kDt);
    watch.Look(*host.Canvas());
  }
  return watch;
}

// A slow zoom outward, 0.1 level a second. Coarser tiles come in as it
// goes, and their copy of a name ranks before the copy shown.
Step ZoomOut(float from) {
  return [from](IKxMapEngine& engine, const IKxMapEngine::View* view, float t) {
    engine.SetZoomLevel(view, from - 0.1f * t);
  };
}

TEST(NameCopiesScene, TheTownShowsOneCopyOfANameInEveryFrameOfAZoomPanTurnAndTilt) {
  Kx::Test::TempDir dir;
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(dir.WriteFile("copies.json", kView));
  options.hostObjects = false;
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenTown(host, options));
  IKxMapEngine& engine = host.Engine();
  engine.SetTransitionTime(host.View(), 0);
  engine.SetRenderingMode(host.View(), IKxMapEngine::eRenderingMode_2DNorthUp);
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  const float zoom = engine.GetZoomLevel(host.View());
  const auto centre = engine.GetLatLon(host.View(), options.width / 2, options.height / 2);
  const auto east = engine.GetLatLon(host.View(), options.width / 2 + 100, options.height / 2);
  ASSERT_TRUE(centre && east);
  const double lat = centre->Latitude(), lon = centre->Longitude();
  const double lonPerPixel = (east->Longitude() - lon) / 100.0;

  const struct {
    const char* what;
    IKxMapEngine::eRenderingMode mode;
    float seconds;
    Step step;
  } motions[] = {
      {"zoom out at 0.1 level a second", IKxMapEngine::eRenderingMode_2DNorthUp, 20.0f, ZoomOut(zoom)},
      {"pan east at 60 px a second", IKxMapEngine::eRenderingMode_2DNorthUp, 8.0f,
       [&](IKxMapEngine& e, const IKxMapEngine::View* v, float t) { e.LookAt(v, lat, lon + 60 * t * lonPerPixel, 0); }},
      {"turn at 20 degrees a second", IKxMapEngine::eRenderingMode_2D, 5.0f,
       [&](IKxMapEngine& e, const IKxMapEngine::View* v, float t) { e.LookAt(v, lat, lon, 20 * t); }},
      {"tilt by 5 degrees a second", IKxMapEngine::eRenderingMode_3D, 5.0f,
       [&](IKxMapEngine& e, const IKxMapEngine::View* v, float t) {
         e.SetDoubleArray(v, IKxMapEngine::eParameterDouble_Declination3D, {{-1, -85.0 + 5 * t}});
       }},
  };
  for (const auto& motion : motions) {
    SCOPED_TRACE(motion.what);
    engine.SetZoomLevel(host.View(), zoom);
    engine.LookAt(host.View(), lat, lon, 0);
    engine.SetRenderingMode(host.View(), motion.mode);
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    EXPECT_TRUE(Move(host, motion.seconds, motion.step).OneCopyAtATime(kDt));
  }
}

}  // namespace
