#pragma once
// Scenes of the world that repeats every 180 degrees (support/SeamWorld.h),
// as a new user meets the world's seam: a fresh engine's 480 x 320 view,
// straight from above or tilted, looking at a place, loaded until its scene
// is complete; and the same view of the place's twin half a world away.
// Pictures are compared pixel by pixel, a pixel differing when one of its
// channels is more than kSeamTolerance apart.
//
//   Kx::Test::SeamWorldService world;
//   ASSERT_TRUE(world.Start());
//   const Kx::Test::SeamView view{6.0f};
//   const RgbaImage seam = Kx::Test::SeamPicture(world, view, -16.0, 180.0);
//   const RgbaImage twin = Kx::Test::SeamPicture(world, view, -16.0, 0.0);
//   EXPECT_EQ(Kx::Test::DifferingPixels(seam, twin, Kx::Test::kSeamTolerance), 0u);
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "render/RenderScene.h"
#include "support/SeamWorld.h"
#include "support/TempDir.h"

namespace Kx {
namespace Test {

constexpr int kSeamTolerance = 8;

// How a scene looks at the world.
struct SeamView {
  float zoom = 6.0f;
  // The view's own declination for the zoom (a 3D view) rather than
  // straight down.
  bool tilted = false;
  // Keys added to the view document's "view.defaults" (show flags), as
  // JSON members: R"("show_2d_text": false)".
  std::string defaults;
};

class SeamScene {
 public:
  SeamScene(const SeamWorldService& world, const SeamView& view);
  SeamScene(const SeamScene&) = delete;
  SeamScene& operator=(const SeamScene&) = delete;

  // Opens the engine and its view, looks at (lat, lon) without a camera
  // flight (as every later LookAt then is) and loads until the scene is
  // complete; a failure says which step failed.
  ::testing::AssertionResult Open(double lat, double lon);
  // Frames until the view reports its scene complete again, after a change.
  ::testing::AssertionResult Complete();

  Tools::SceneHost& Host() { return m_host; }
  IKxMapEngine& Engine() { return m_host.Engine(); }
  const IKxMapEngine::View* View() const { return m_host.View(); }
  Tools::RgbaImage Read() { return m_host.Read(); }

 private:
  TempDir m_folder;
  Tools::RenderOptions m_options;
  Tools::SceneHost m_host;
  bool m_opened = false;
};

// What a fresh engine's view shows of (lat, lon) once complete, after
// `change` (when given) made a change and the scene was complete again;
// empty, with a failed expectation, when it does not load.
Tools::RgbaImage SeamPicture(const SeamWorldService& world, const SeamView& view, double lat, double lon,
                             const std::function<void(SeamScene&)>& change = nullptr);

}  // namespace Test
}  // namespace Kx
