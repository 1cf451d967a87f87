#include <gtest/gtest.h>

#include <vector>

#include "RenderEngine/Camera/KxMapCameraAnimation.h"
#include "support/CameraFixture.h"

using Kx::Test::MakeCameraAttributes;

namespace {

// A record whose zoom and heading (stored unwrapped) mark it.
KxMapCameraAttributes State(double zoom, double heading = 0) {
  const KxMapCameraAttributes base = MakeCameraAttributes();
  return KxMapCameraAttributes(1080, 1920, 144, base.GetOrigin(), 60, zoom, 0, 0, 0, 1, 10, heading, -90, 0, 0, 0, 0,
                               0.7, 1, 1, 1, 256);
}

TEST(KxMapCameraAnimationTest, ZeroDurationIsFinishedAtOnce) {
  KxMapCameraAnimation animation(State(0), State(8), 0.0, true);
  EXPECT_TRUE(animation.Finished());
  EXPECT_EQ(animation.GetCurrent().GetZoom(), 0.0f);
  EXPECT_EQ(animation.IncrementTime(0.0).GetZoom(), 8.0f);
}

TEST(KxMapCameraAnimationTest, StepsBlendAlongTheEasedTimeThenGiveTheDestination) {
  struct Case {
    bool smoothstep;
    std::vector<double> fractions;
  };
  for (const Case& c : {Case{false, {0.25, 0.5, 0.75, 1.0}}, Case{true, {0.15625, 0.5, 0.84375, 1.0}}}) {
    // From zoom 0 to 8 over 2 s in 0.5 s steps; zoom 8 x fraction marks t.
    KxMapCameraAnimation animation(State(0), State(8), 2.0, c.smoothstep);
    for (double fraction : c.fractions) {
      const KxMapCameraAttributes& now = animation.IncrementTime(0.5);
      EXPECT_NEAR(now.GetZoom(), 8 * fraction, 1e-6) << c.smoothstep;
      // The step landing on the duration still blends.
      EXPECT_FALSE(animation.Finished());
    }
    KxMapCameraAttributes destination = State(8);
    EXPECT_EQ(animation.IncrementTime(0.5).GetZoom(), destination.GetZoom());
    EXPECT_TRUE(animation.Finished());
  }
  // A step past the remaining time gives the destination, not the curve.
  KxMapCameraAnimation overshoot(State(0), State(8, 540), 1.0, false);
  overshoot.IncrementTime(0.9);
  EXPECT_EQ(overshoot.IncrementTime(0.2).GetHeading(), 540.0f);
}

TEST(KxMapCameraAnimationTest, BezierCurvesWeighTheirControlPoints) {
  // Cubic at t 0.5: 0.125, 0.375, 0.375, 0.125.
  KxMapCameraAnimation cubic(State(1), State(1000), {State(10), State(100)}, 1.0, false);
  EXPECT_NEAR(cubic.IncrementTime(0.5).GetZoom(), 0.125 * 1 + 0.375 * 10 + 0.375 * 100 + 0.125 * 1000, 1e-4);
  // Quadratic at t 0.5: 0.25, 0.5, 0.25.
  KxMapCameraAnimation quadratic(State(1), State(100), {State(10)}, 1.0, false);
  EXPECT_NEAR(quadratic.IncrementTime(0.5).GetZoom(), 0.25 * 1 + 0.5 * 10 + 0.25 * 100, 1e-4);
  EXPECT_EQ(quadratic.GetCurrent().GetBaseTileSize(), 256u);
}

TEST(KxMapCameraAnimationTest, OnlyTheDirectBlendWrapsHeadings) {
  KxMapCameraAnimation direct(State(0, 170), State(0, -170), 1.0, false);
  EXPECT_NEAR(direct.IncrementTime(0.5).GetHeading(), -180, 1e-4);
  // The curves blend angles as plain numbers, through 0.
  KxMapCameraAnimation quadratic(State(0, 170), State(0, -170), {State(0, 0)}, 1.0, false);
  EXPECT_NEAR(quadratic.IncrementTime(0.5).GetHeading(), 0, 1e-4);
  KxMapCameraAnimation cubic(State(0, 170), State(0, -170), {State(0, 170), State(0, -170)}, 1.0, false);
  EXPECT_NEAR(cubic.IncrementTime(0.5).GetHeading(), 0, 1e-4);
}

TEST(KxMapCameraAnimationTest, RedirectingKeepsTheTime) {
  KxMapCameraAnimation animation(State(0), State(8), 2.0, false);
  EXPECT_NEAR(animation.IncrementTime(0.5).GetZoom(), 2, 1e-6);
  animation.SetDestination(State(16));
  // Nothing moves until the next step, which goes on at t = 0.5.
  EXPECT_NEAR(animation.GetCurrent().GetZoom(), 2, 1e-6);
  EXPECT_NEAR(animation.IncrementTime(0.5).GetZoom(), 8, 1e-6);
  animation.SetOrigin(State(4));
  EXPECT_NEAR(animation.IncrementTime(0.5).GetZoom(), 4 + 12 * 0.75, 1e-6);
}

}  // namespace
