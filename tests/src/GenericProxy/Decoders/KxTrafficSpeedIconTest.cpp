// Speed units, the icon's delay and the heap that keeps the most delayed
// flows of a tile.
#include "GenericProxy/Decoders/KxTrafficSpeedIcon.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// An icon whose delay is `delay` at a free flow of 10 m/s.
KxTrafficSpeedIcon WithDelay(double delay, const std::string& id = "T") {
  // Speed is worked back from the delay: 0.8 gives 10 * (1 - 0.8) = 2 m/s, which is 80% below free
  // flow.
  return KxTrafficSpeedIcon(id, Kx::math::Point2<double>(2.0, 1.0), 10.0 * (1.0 - delay), 10.0, "CONGESTED");
}

// Empties the heap; the delays come out in the order of popping, largest first.
std::vector<double> PopAll(KxLowFlowHeap& heap) {
  std::vector<double> delays;
  while (const auto icon = heap.pop()) delays.push_back(icon->delay());
  return delays;
}

TEST(KxTrafficSpeedIcon, UnitsConvertBothWays) {
  // The tight tolerance pins the code's own factor, about 0.447041; 49 * 0.44704 = 21.90496 would
  // not pass.
  EXPECT_NEAR(toMetersPerSecond(49, eKxSpeedUnits_MilesPerHour), 21.905026, 1e-6);
  EXPECT_NEAR(fromMetersPerSecond(toMetersPerSecond(49, eKxSpeedUnits_MilesPerHour), eKxSpeedUnits_MilesPerHour),
              49.0, 1e-9);
  EXPECT_DOUBLE_EQ(fromMetersPerSecond(10.0, eKxSpeedUnits_KilometresPerHour), 36.0);
  EXPECT_DOUBLE_EQ(toMetersPerSecond(36.0, eKxSpeedUnits_KilometresPerHour), 10.0);
  // Any value but 1 means miles per hour.
  EXPECT_DOUBLE_EQ(fromMetersPerSecond(21.0, eKxSpeedUnits(7)), fromMetersPerSecond(21.0, eKxSpeedUnits_MilesPerHour));
}

TEST(KxTrafficSpeedIcon, DelayIsTheShareOfFreeFlowLost) {
  struct Case {
    double speed, freeFlow, delay;
  };
  // 9 of 30 loses 1 - 9/30 = 0.7. Traffic faster than free flow gives a negative delay, and a free
  // flow of 0 gives 0 instead of a division by zero.
  for (const Case& c : {Case{30, 30, 0.0}, Case{0, 30, 1.0}, Case{9, 30, 0.7}, Case{40, 20, -1.0}, Case{5, 0, 0.0}}) {
    EXPECT_DOUBLE_EQ(KxTrafficSpeedIcon("T", Kx::math::Point2<double>(0, 0), c.speed, c.freeFlow, "SLOW_SPEED").delay(), c.delay)
        << c.speed << " of " << c.freeFlow;
  }
}

TEST(KxLowFlowHeap, KeepsTheMostDelayedUpToItsBound) {
  KxLowFlowHeap heap(2);
  // 0.5 and 0.8 fill the two places, then 0.6 displaces 0.5.
  for (double delay : {0.5, 0.8, 0.6}) heap.push(WithDelay(delay));
  EXPECT_DOUBLE_EQ(heap.smallestDelay(), 0.6);
  const std::vector<double> popped = PopAll(heap);
  ASSERT_EQ(popped.size(), 2u);
  EXPECT_DOUBLE_EQ(popped[0], 0.8);
  EXPECT_DOUBLE_EQ(popped[1], 0.6);
  EXPECT_FALSE(heap.pop());
}

TEST(KxLowFlowHeap, AnEqualDelayIsNotInserted) {
  KxLowFlowHeap heap(3);
  heap.push(WithDelay(0.5, "first"));
  // The heap still has room for two more, so it is the equal delay that keeps this one out.
  heap.push(WithDelay(0.5, "second"));
  const auto icon = heap.pop();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->TrafficId(), "first");
  EXPECT_FALSE(heap.pop());
}

TEST(KxLowFlowHeap, AnEmptyHeapLetsEveryDelayPassAndBoundZeroActsAsOne) {
  KxLowFlowHeap heap(0);
  // lowest() and not min(), which is the smallest positive double: delays can be negative.
  EXPECT_EQ(heap.smallestDelay(), std::numeric_limits<double>::lowest());
  EXPECT_FALSE(heap.pop());
  heap.push(WithDelay(0.2));
  heap.push(WithDelay(0.9));
  EXPECT_EQ(PopAll(heap).size(), 1u);
}

}  // namespace
