// The accuracy-ring animation on a clock the test sets.
#include "RenderEngine/Overlays/KxMapAccuracyRings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "foundation/Math/GlobalGrid.h"

using Kx::math::LatLonHeight;
using RingState = KxMapAccuracyRings::RingState;

namespace {

// Drives the accuracy rings through a vehicle whose ring clock is the test's own m_now, so that
// radii and widths can be worked out from speed and time. Frame moves that clock and then asks the
// vehicle for its strips, and Rings and First read the state this leaves behind. The vehicle
// stands on the equator, so a distance in metres times u is the radius the rings hold in global
// units. A call that changes the animation is followed by one frame that only rebuilds, so the
// tests spend a frame on that before they measure movement.
class KxMapAccuracyRingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_vehicle = std::make_unique<KxMapVehicle>(m_noDevice, std::make_shared<KxMapConf>(configs_default_view_json),
                                               nullptr);
    m_vehicle->SetPosition(LatLonHeight(0, 0, 0), 0);  // the equator
    // The lambda reads m_now at the time of the call, so later changes made by Frame are seen
    // without setting the clock again.
    m_vehicle->SetRingClock([this] { return m_now; });
  }

  // One frame of the vehicle layer, `seconds` after the previous one.
  const std::list<std::shared_ptr<KxMapAccuracyRings::RingVBO>>& Frame(double seconds, float zoom = 1) {
    // The clock has to move before the strips are fetched, as the fetch is what advances the
    // rings. Negative seconds set the clock back.
    m_now += seconds;
    return m_vehicle->GetRingVBO(zoom, 1.0f);
  }
  const std::list<std::shared_ptr<RingState>>& Rings() const { return m_vehicle->GetAccuracyRings().GetRings(); }
  // Needs at least one live ring, which is why the tests assert the size of Rings first.
  const RingState& First() const { return *Rings().front(); }
  // Compares floats exactly on purpose: a ring has to land on its target and end width, not just
  // near them.
  static bool Finished(const RingState& r) {
    return !r.isCoarse && r.currentRadius == r.targetRadius && r.currentWidth == r.endWidth;
  }

  // Global units per metre at the equator.
  const float u = Kx::math::metersToGlobalAtLat(1.0f, 0.0);
  double m_now = 1000;
  std::shared_ptr<Kx::Graphics::RenderInterface> m_noDevice;
  // Declared last and so destroyed first, while the m_now its clock lambda reads still exists.
  std::unique_ptr<KxMapVehicle> m_vehicle;
};

TEST_F(KxMapAccuracyRingsTest, CoarseRingsGrowFromTheVehicleAndLeaveAtTheTarget) {
  EXPECT_TRUE(Frame(0).empty()) << "off: nothing spawns";
  EXPECT_TRUE(Frame(5).empty());

  m_vehicle->SetGPSAccuracyAnimation(false, 50);
  // The first ring is born in the call itself, before a frame has run.
  ASSERT_EQ(Rings().size(), 1u);
  EXPECT_TRUE(First().isCoarse);
  EXPECT_EQ(First().currentRadius, 0.0f);
  EXPECT_FLOAT_EQ(First().targetRadius, 50 * u);

  // The first frame after the call rebuilds the strips without moving them.
  const auto& strips = Frame(0.2);
  ASSERT_EQ(strips.size(), 1u);
  EXPECT_EQ(strips.front()->Count(), 0u) << "a ring at radius 0 has no area";
  EXPECT_EQ(First().currentRadius, 0.0f);
  // The timer still holds the full interval of 1/3 s although the clock moved by 0.2 s, so that
  // time was not counted.
  EXPECT_FLOAT_EQ(m_vehicle->GetAccuracyRings().GetSpawnTimer(), 1.0f / 3);

  // 200 m/s; the half width shrinks from 2 to 0 (times 2^zoom) on the way.
  Frame(0.1, 2);
  EXPECT_NEAR(First().currentRadius, 20 * u, 1e-4);
  // 20 of 50 m is 0.4 of the way, so 2 has shrunk by 0.8 to 1.2.
  EXPECT_NEAR(First().currentWidth, 2 - 2 * 0.4f, 1e-5);
  // No time passes here, so the strip belongs to the ring just measured.
  const auto& strip = *Frame(0, 2).front()->GetVertices();
  ASSERT_FALSE(strip.empty());
  const float outer = std::hypot(strip[5].GetCoord(0), strip[5].GetCoord(1));
  // At zoom 2 the half width of 1.2 is scaled by 4, which puts the outer edge 4.8 beyond the
  // radius.
  EXPECT_NEAR(outer, 20 * u + 4 * 1.2f, 0.5);

  // 0.35 s after its birth the first has passed 50 m and gone; the next,
  // born at 1/3 s, is already on its way.
  Frame(0.25);
  ASSERT_EQ(Rings().size(), 1u);
  // The first ring would be at 0.35 * 200 = 70 m. The second is 1/60 s old and so at about 3.3 m.
  EXPECT_NEAR(First().currentRadius, (0.35 - 1.0 / 3) * 200 * u, 1e-3);
  EXPECT_EQ(m_vehicle->GetRingVBO(1, 1).size(), 1u);

  // A radius of 0 switches the animation off, and the live rings go with it.
  m_vehicle->SetGPSAccuracyAnimation(false, 0);
  EXPECT_TRUE(Frame(1).empty());
  EXPECT_TRUE(Frame(1).empty());
}

TEST_F(KxMapAccuracyRingsTest, ACoarseCallReAimsTheRingsInsideAndDropsTheOthers) {
  m_vehicle->SetGPSAccuracyAnimation(false, 100);
  Frame(0);
  Frame(0.3);  // ring at 60 m
  Frame(0.1);  // ring at 80 m, a second at about 13 m
  ASSERT_EQ(Rings().size(), 2u);
  // The ring at 80 m lies outside the new 40 m and is dropped; the one at 13 m stays and is aimed
  // at 40 m.
  m_vehicle->SetGPSAccuracyAnimation(false, 40);
  ASSERT_EQ(Rings().size(), 1u);
  // The ring goes on from where it is instead of jumping back to the vehicle.
  EXPECT_FLOAT_EQ(First().startRadius, First().currentRadius);
  EXPECT_FLOAT_EQ(First().targetRadius, 40 * u);
  EXPECT_LT(First().currentRadius, 40 * u);
  // Only the live ring got a new start. Rings born later still begin at the vehicle.
  EXPECT_EQ(m_vehicle->GetAccuracyRings().GetTemplate().startRadius, 0.0f);
}

TEST_F(KxMapAccuracyRingsTest, AnAccurateCallWhileCoarseConvergesFromTheCoarseTarget) {
  m_vehicle->SetGPSAccuracyAnimation(false, 50);
  Frame(0);
  Frame(0.2);
  m_vehicle->SetGPSAccuracyAnimation(true, 20);
  ASSERT_EQ(Rings().size(), 1u);
  EXPECT_FALSE(First().isCoarse);
  // The coarse ring had reached 40 m, but the accurate one starts at the coarse target of 50 m and
  // shrinks towards 20 m.
  EXPECT_FLOAT_EQ(First().currentRadius, 50 * u);
  EXPECT_EQ(First().currentWidth, 0.0f);
  EXPECT_EQ(First().endWidth, 2.0f);
  EXPECT_TRUE(First().isShrinking);

  Frame(0.5);  // rebuild only
  EXPECT_FLOAT_EQ(m_vehicle->GetAccuracyRings().GetSpawnTimer(), 1.0f / 30);
  Frame(0.01);  // 800 m/s inward
  // 0.01 s at 800 m/s is 8 m, so 50 becomes 42 m.
  EXPECT_NEAR(First().currentRadius, 42 * u, 1e-3);
  // 8 of the 30 m are done, and the width grows from 0 to 2 in the same proportion.
  EXPECT_NEAR(First().currentWidth, 2 * 8.0f / 30, 1e-4);
}

TEST_F(KxMapAccuracyRingsTest, AccurateRingsAreCappedPerCallAndOneFinishedRingRemains) {
  // Runs 100 frames of 10 ms, long enough for rings at 800 m/s to settle, and returns the largest
  // number alive at once.
  auto converge = [this] {
    size_t most = 0;
    for (int frame = 0; frame < 100; ++frame) {
      const auto& strips = Frame(0.01);
      EXPECT_EQ(strips.size(), Rings().size());
      most = std::max(most, Rings().size());
      // Retired rings count against the cap too, otherwise a new one could replace each that
      // finishes and the animation would not end.
      EXPECT_LE(Rings().size() + m_vehicle->GetAccuracyRings().GetRetiredAccurateRings(), 3u);
    }
    return most;
  };
  m_vehicle->SetGPSAccuracyAnimation(true, 100);
  Frame(0);
  // 100 m take 0.125 s and births are 1/30 s apart, so the third ring appears before the first
  // arrives.
  EXPECT_EQ(converge(), 3u);
  ASSERT_EQ(Rings().size(), 1u);
  EXPECT_TRUE(Finished(First()));
  EXPECT_FLOAT_EQ(First().currentRadius, 100 * u);
  EXPECT_EQ(m_vehicle->GetAccuracyRings().GetRetiredAccurateRings(), 2u);

  // Re-aimed in mid-flight, from a width between its ends: it still lands
  // on its end width exactly, so it is seen as finished.
  m_vehicle->SetGPSAccuracyAnimation(false, 0);
  m_vehicle->SetGPSAccuracyAnimation(true, 300);
  Frame(0);
  Frame(0.07);
  const float midWidth = First().currentWidth;
  ASSERT_GT(midWidth, 0.0f);
  ASSERT_LT(midWidth, 2.0f);
  m_vehicle->SetGPSAccuracyAnimation(true, 30);
  EXPECT_EQ(First().startWidth, midWidth);
  EXPECT_TRUE(First().isShrinking);
  Frame(0);
  EXPECT_LE(converge(), 3u);
  ASSERT_EQ(Rings().size(), 1u);
  EXPECT_TRUE(Finished(First()));
  EXPECT_FLOAT_EQ(First().currentRadius, 30 * u);
}

TEST_F(KxMapAccuracyRingsTest, APauseSpawnsOneRingAndTimeNeverRunsBackward) {
  m_vehicle->SetGPSAccuracyAnimation(false, 500);
  Frame(0);
  Frame(0.1);
  Frame(10);  // the first ring passed 500 m long ago
  ASSERT_EQ(Rings().size(), 1u);
  // However long the pause, the ring is at most one interval old: 200 m/s for 1/3 s is about 67 m.
  EXPECT_LE(First().currentRadius, 200 * u / 3 + 1e-3);
  const float timer = m_vehicle->GetAccuracyRings().GetSpawnTimer();
  EXPECT_GT(timer, 0.0f);
  EXPECT_LE(timer, 1.0f / 3);

  const float radius = First().currentRadius;
  Frame(-5);
  // A clock that steps back counts as no time passed, so neither the radius nor the timer changes.
  EXPECT_EQ(First().currentRadius, radius);
  EXPECT_EQ(m_vehicle->GetAccuracyRings().GetSpawnTimer(), timer);
}

TEST_F(KxMapAccuracyRingsTest, LiveRingsAreBoundedForHugeRadii) {
  KxMapAccuracyRings::Settings settings{0.5f, 2, 0, 0, 2, 1, 800, 0.001, 1.0 / 30, 3};
  KxMapAccuracyRings rings(m_noDevice, settings);
  double now = 0;
  rings.SetClock([&now] { return now; });
  // The target is far out of reach, so no ring leaves by arriving and only the limit can hold the
  // number down.
  rings.SetAnimation(false, 1e20, 1.0f);
  for (int frame = 0; frame < 300; ++frame, now += 0.001) rings.GetRingVBO(0, 1.0f);
  EXPECT_EQ(rings.GetRings().size(), KxMapAccuracyRings::kMaxLiveRings);
}

}  // namespace
