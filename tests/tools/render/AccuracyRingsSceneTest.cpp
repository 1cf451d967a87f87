// The vehicle's accuracy rings started on the settled town: the view says
// its scene is complete only once the rings have reached their radius, so
// the picture then is the one of 200 frames later and the one a fresh
// engine given the rings from the start draws (a pixel differs when a
// channel is more than 8 apart; at most 0.5 % may). The rings move by
// their own clock, set here to step 33 ms with each frame once they start.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "TownScene.h"
#include "support/ImageCompare.h"
#include "support/TimeLimit.h"

namespace {

using Kx::Tools::RgbaImage;
using Kx::Tools::SceneHost;

constexpr double kFrameSeconds = 1.0 / 30;

// The town with its vehicle on the route and its traffic held still.
class RingsHost {
 public:
  // With rings of `radius` metres from the start, when given, moving by the
  // clock while the town loads.
  ::testing::AssertionResult Open(std::optional<double> radius = std::nullopt) {
    Kx::Tools::RenderOptions options = Kx::Test::TownOptions("");
    options.width = 320;
    options.height = 240;
    const ::testing::AssertionResult opened = Kx::Test::OpenStill(m_host, options);
    if (!opened) return opened;
    if (radius) m_host.Engine().SetGPSAccuracyAnimation(true, *radius);
    if (!m_host.LoadUntilComplete(options.loadLimit)) return ::testing::AssertionFailure() << m_host.Missing();
    if (!m_host.PlaceVehicleOnRoute(options.loadLimit)) return ::testing::AssertionFailure() << "no route";
    return FramesUntilComplete();
  }

  // From now on the rings' clock steps with the frames.
  ::testing::AssertionResult StepRingsWithFrames() {
    const std::shared_ptr<KxMapCanvas> canvas = m_host.Canvas();
    if (!canvas) return ::testing::AssertionFailure() << "no canvas";
    canvas->GetVehicle()->SetRingClock([this] { return m_seconds; });
    return ::testing::AssertionSuccess();
  }

  void Frame() {
    m_seconds += kFrameSeconds;
    m_host.Frame();
  }

  ::testing::AssertionResult FramesUntilComplete() {
    const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(60));
    unsigned frames = 0;
    do {
      Frame();
      ++frames;
      if (Kx::Test::ViewComplete(m_host, m_host.View())) return ::testing::AssertionSuccess();
    } while (std::chrono::steady_clock::now() < deadline);
    return ::testing::AssertionFailure() << "not complete after " << frames << " frames: " << m_host.Missing();
  }

  SceneHost& Host() { return m_host; }

 private:
  SceneHost m_host;
  double m_seconds = 0;
};

TEST(AccuracyRingsScene, CompleteWaitsForTheRingsToReachTheirRadius) {
  for (double radius : {60.0, 90.0}) {
    SCOPED_TRACE("radius " + std::to_string(radius) + " m");
    RgbaImage fresh;
    {
      RingsHost host;
      ASSERT_TRUE(host.Open(radius));
      fresh = host.Host().Read();
    }
    RingsHost host;
    ASSERT_TRUE(host.Open());
    ASSERT_TRUE(host.StepRingsWithFrames());
    host.Host().Engine().SetGPSAccuracyAnimation(true, radius);
    ASSERT_TRUE(host.FramesUntilComplete());
    const RgbaImage complete = host.Host().Read();
    for (int frame = 0; frame < 200; ++frame) host.Frame();
    const std::string name = "rings-" + std::to_string(int(radius));
    Kx::Test::ExpectImagesMatch(host.Host().Read(), complete, name + "-200-frames-later", 8, 0.005);
    Kx::Test::ExpectImagesMatch(complete, fresh, name + "-fresh", 8, 0.005);
  }
}

}  // namespace
