/*
 * Checks with two threads that the latched engine state is handed out whole. The main thread
 * updates a canvas whose zoom is moving and records what each frame latched, while a second thread
 * keeps reading the latch. Afterwards each state that thread kept must equal one of the recorded
 * ones.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "support/ViewFixture.h"

using State = IKxMapEngine::EngineState;

namespace {

bool Same(const State& a, const State& b) {
  // Compared exactly, since a read should be a copy of a latched record; a tolerance could hide a
  // mix of two frames.
  return a.m_latitude == b.m_latitude && a.m_longitude == b.m_longitude && a.m_heading == b.m_heading &&
         a.m_height == b.m_height && a.m_fieldOfView == b.m_fieldOfView && a.m_declination == b.m_declination &&
         a.m_zoom == b.m_zoom && a.m_zoomLevel == b.m_zoomLevel && a.m_animating == b.m_animating &&
         a.m_gpuFootprint == b.m_gpuFootprint && a.m_optimalTileSet == b.m_optimalTileSet;
}

using KxMapCanvasStateTest = Kx::Test::ViewFixture;

// The host reads the latched state while the rendering thread updates a view
// whose camera moves every frame: each read is a record some frame latched.
TEST_F(KxMapCanvasStateTest, TheLatchedStateIsNeverHalfWritten) {
  auto canvas = MakeCanvas();
  ASSERT_TRUE(canvas);
  std::vector<State> latched(1);
  // The reader may run before the first Update, so the state latched at creation counts as valid
  // too.
  canvas->GetLatchedCanvasState(latched[0]);
  canvas->CameraManager()->SetZoom(canvas->CameraManager()->GetZoom() + 3);

  std::atomic<bool> done{false};
  std::vector<State> read;
  std::thread host([&] {
    while (!done.load()) {
      State state;
      canvas->GetLatchedCanvasState(state);
      // Stores a state only when it changed, or the spinning loop would fill memory with repeats.
      if (read.empty() || !Same(read.back(), state)) read.push_back(state);
    }
  });
  for (int frame = 0; frame < 40; ++frame) {
    canvas->Update(0.05f, frame + 1);
    State state;
    canvas->GetLatchedCanvasState(state);
    latched.push_back(state);
  }
  done = true;
  // The list of reads has no lock, so it may be looked at only after the join.
  host.join();

  // If the camera had not moved, the comparison below would prove nothing.
  EXPECT_FALSE(Same(latched.front(), latched.back()));
  for (const State& state : read) {
    bool found = false;
    for (const State& frame : latched) found = found || Same(frame, state);
    EXPECT_TRUE(found) << "zoom " << state.m_zoom << ", latitude " << state.m_latitude;
  }
}

}  // namespace
