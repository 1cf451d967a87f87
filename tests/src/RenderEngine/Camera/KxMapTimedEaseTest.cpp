#include "RenderEngine/Camera/KxMapTimedEase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A second's ease onto 40 at a frame rate: the host time at which it stood
// there, and its fastest speed over a frame.
struct EaseRun {
  double arrived = -1.0;
  double fastest = 0.0;
};

EaseRun EaseAt(int rate) {
  KxMapTimedEase ease;
  ease.Aim(40.0, 0.01, 1.0);
  const double dt = 1.0 / rate;
  EaseRun run;
  for (int frame = 1; frame <= 3 * rate && run.arrived < 0; ++frame) {
    const double before = ease.Value();
    ease.Step(dt);
    run.fastest = std::max(run.fastest, (ease.Value() - before) / dt);
    if (ease.Arrived()) run.arrived = frame * dt;
  }
  return run;
}

// At 30, 60 or 120 frames a second the ease ends a second after its target
// was set, and its speed never exceeds the cubic's peak (1.5 x 40 a second):
// no frame jumps.
TEST(KxMapTimedEase, EndsOnTheTargetAtTheSameHostTimeAtAnyFrameRate) {
  for (int rate : {30, 60, 120}) {
    SCOPED_TRACE(rate);
    const EaseRun run = EaseAt(rate);
    EXPECT_NEAR(run.arrived, 1.0, 1.0 / rate + 1e-9);
    EXPECT_LE(run.fastest, 1.5 * 40.0 + 1e-6);
  }
}

TEST(KxMapTimedEase, StepsAddUpAsOneStep) {
  KxMapTimedEase whole, halves;
  whole.Aim(10.0, 0.0, 1.0);
  halves.Aim(10.0, 0.0, 1.0);
  whole.Step(0.3);
  halves.Step(0.15);
  halves.Step(0.15);
  EXPECT_NEAR(whole.Value(), halves.Value(), 1e-12);
  whole.Step(0.4);
  halves.Step(0.1);
  halves.Step(0.3);
  EXPECT_NEAR(whole.Value(), halves.Value(), 1e-12);
}

// A target that moves by more than `still` starts the whole time again,
// from where the value stands and at the speed it has; a drift below it is
// taken within the time left.
TEST(KxMapTimedEase, AMovedTargetStartsTheTimeAgainADriftDoesNot) {
  KxMapTimedEase ease;
  ease.Aim(10.0, 0.1, 1.0);
  ease.Step(0.5);
  const double midway = ease.Value();
  EXPECT_NEAR(midway, 5.0, 1e-9);
  ease.Aim(20.0, 0.1, 1.0);
  ease.Step(0.5);
  EXPECT_GT(ease.Value(), midway);
  EXPECT_FALSE(ease.Arrived());
  ease.Step(0.5);
  EXPECT_EQ(ease.Value(), 20.0);
  EXPECT_TRUE(ease.Arrived());

  ease.Aim(30.0, 0.1, 1.0);
  ease.Step(0.9);
  ease.Aim(30.05, 0.1, 1.0);
  ease.Step(0.1);
  EXPECT_EQ(ease.Value(), 30.05);
  EXPECT_TRUE(ease.Arrived());
}

// A shorter duration shortens the time left; none stands on the target at
// once, even in a frame of no time.
TEST(KxMapTimedEase, AShorterDurationEndsSoonerAndNoneAtOnce) {
  KxMapTimedEase ease;
  ease.Aim(10.0, 0.0, 1.0);
  ease.Step(0.5);
  ease.Aim(10.0, 0.0, 0.25);
  ease.Step(0.25);
  EXPECT_TRUE(ease.Arrived());
  ease.Aim(20.0, 0.0, 0.0);
  ease.Step(0.0);
  EXPECT_EQ(ease.Value(), 20.0);
}

// A shift moves the value and the target together: the ease goes on as it
// was, relative to them, and ends when it would have.
TEST(KxMapTimedEase, AShiftCarriesTheEaseAlong) {
  KxMapTimedEase eases[2];
  KxMapTimedEase &shifted = eases[0], &still = eases[1];
  for (KxMapTimedEase& ease : eases) {
    ease.Aim(10.0, 0.0, 1.0);
    ease.Step(0.25);
  }
  shifted.Shift(30.0);
  shifted.Shift(std::numeric_limits<double>::quiet_NaN());
  EXPECT_NEAR(shifted.Value(), still.Value() + 30.0, 1e-12);
  for (KxMapTimedEase& ease : eases) ease.Step(0.5);
  EXPECT_NEAR(shifted.Value(), still.Value() + 30.0, 1e-12);
  shifted.Step(0.25);
  EXPECT_EQ(shifted.Value(), 40.0);
  EXPECT_TRUE(shifted.Arrived());
}

TEST(KxMapTimedEase, NoTimeOrNotANumberMovesNothing) {
  KxMapTimedEase ease;
  ease.Aim(10.0, 0.0, 1.0);
  for (double dt : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    ease.Step(dt);
    EXPECT_EQ(ease.Value(), 0.0) << dt;
  }
  ease.Aim(std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0);
  ease.Aim(20.0, 0.0, std::numeric_limits<double>::quiet_NaN());
  ease.Step(1.0);
  EXPECT_EQ(ease.Value(), 10.0);
}

}  // namespace
