// "Scene complete" as a host reads it (the view state's flag): the picture
// read at the first complete frame is the final one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "TownScene.h"
#include "support/FakeTime.h"
#include "support/FreshProcess.h"
#include "support/ImageCompare.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace {

using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::ScriptedResponse;

const std::string kSource = VELMARA_SOURCE_DIR;

bool Complete(Kx::Tools::SceneHost& host) {
  IKxMapEngine::EngineState state;
  return host.Engine().GetViewState(host.View(), state) && state.m_sceneComplete;
}

// Frames until the view reports its scene complete.
::testing::AssertionResult FrameUntilComplete(Kx::Tools::SceneHost& host) {
  unsigned frames = 0;
  if (host.SettleUntil(std::chrono::steady_clock::now() + std::chrono::seconds(60), frames))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not complete after " << frames << " frames: " << host.Missing();
}

// The town's views as the render command draws them (the default one with
// the host's route, pin and badge): 300 frames after the first complete one
// the camera has not moved and the picture is the same, pixel for pixel.
TEST(SceneComplete, TheFirstCompletePictureIsTheFinalOne) {
  for (const char* view : {"town-labels-view.json", "town-view.json"}) {
    SCOPED_TRACE(view);
    const Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/" + view);
    Kx::Tools::SceneHost host;
    std::string error;
    ASSERT_TRUE(host.Open(options, error)) << error;
    ASSERT_TRUE(FrameUntilComplete(host));
    const RgbaImage first = host.Read();
    for (int frame = 0; frame < 300; ++frame) host.Frame();
    EXPECT_TRUE(Complete(host));
    Kx::Test::ExpectImagesMatch(host.Read(), first, std::string("complete-") + view, 0, 0.0);
  }
}

}  // namespace
