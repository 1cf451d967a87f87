// The placement of a host's pins on a still map: each change leaves what a
// fresh placement makes, re-testing only what it can touch.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "CullSystemFixture.h"
#include "RenderEngine/Culling/KxMapIterativeCullSystem.h"

using Kx::Test::CullSystemFixture;

namespace {

// A host's pins on a still map, decided only by the tests the view makes
// at once (no budgets): each change (a pin moved, hidden, shown again,
// switched off or on) leaves the placement a fresh placement of the same
// pins makes, and the tests it makes are those of what the change can
// touch, not of every pin.
class StillMapCullTest : public CullSystemFixture {
 protected:
  StillMapCullTest() : CullSystemFixture(R"({"cull": {"culls_per_second": 0, "adds_per_second": 0}})") {}

  // Frames, each with the tests made at once, until they change nothing.
  static void Settle(Kx::Test::OpenIterativeCullSystem& cull, const std::function<void()>& frame) {
    for (int i = 0; i < 50; ++i) {
      frame();
      if (!cull.SettleNow()) return;
    }
    ADD_FAILURE() << "no settled placement after 50 frames";
  }
  void Settle() {
    Settle(*system, [this] { Frame(); });
  }
  // The pins a fresh cull system shows for the pins as they stand now.
  std::set<KxMapCullObject*> FreshlyShown() {
    auto fresh = std::make_shared<Kx::Test::OpenIterativeCullSystem>(conf, cameras, nullptr, nullptr);
    for (const auto& pin : pins) fresh->AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(pin));
    Settle(*fresh, [&] {
      fresh->Update(show, roadSet, nullptr, nullptr, nullptr, kDt, true, true, models, billboardLabels,
                    eKxMapLoadedCriteria_Roads);
    });
    return ShownBy(*fresh);
  }
  static std::set<KxMapCullObject*> ShownBy(Kx::Test::OpenIterativeCullSystem& cull) {
    std::set<KxMapCullObject*> shown;
    for (const auto& presentation : cull.Visible()) {
      if (!presentation->IsCulled()) shown.insert(presentation->CullObjectModel().get());
    }
    return shown;
  }
  void AddPins(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> place(-0.9f, 0.9f), priority(0.0f, 3.0f);
    for (int i = 0; i < count; ++i) {
      auto pin = Kx::Test::AtPoint(place(random), place(random), 0.06f, priority(random), "poi_annotations");
      pin->SetPickable(std::make_shared<IKxMapEngine::Pickable>(i + 1));
      // Every fifth a copy of one name, of which only so many show.
      if (i % 5 == 0) pin->SetCheckSum(KxMapCRC("Depot"));
      system->AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(pin));
      pins.push_back(pin);
    }
  }

  std::vector<std::shared_ptr<KxMapCullObject>> pins;
};

TEST_F(StillMapCullTest, EachChangeLeavesTheFreshPlacement) {
  AddTile();
  AddPins(300, 176);
  Settle();
  ASSERT_EQ(FreshlyShown(), ShownBy(*system));
  std::mt19937 random(1761);
  std::uniform_int_distribution<size_t> which(0, pins.size() - 1);
  std::uniform_real_distribution<float> step(-0.1f, 0.1f);
  for (int change = 0; change < 200; ++change) {
    const auto& pin = pins[which(random)];
    std::string what;
    switch (change % 4) {
      case 0: {
        const auto at = pin->GetPositionDM5();
        pin->SetPositionDM5(Kx::math::Point3<double>(at[0] + step(random), at[1] + step(random), 0.0));
        what = "moved";
        break;
      }
      case 1:
        pin->SetDrawMe(pin->IsHidden());
        what = "hidden or shown again";
        break;
      case 2:
        pin->SetEnabled(!pin->IsEnabled());
        what = "switched off or on";
        break;
      default:
        what = "nothing";
        break;
    }
    Settle();
    ASSERT_EQ(FreshlyShown(), ShownBy(*system)) << "change " << change << ": a pin " << what;
  }
}

TEST_F(StillMapCullTest, AMoveRetestsOnlyWhatItCanTouch) {
  AddTile();
  // 1,024 pins of 0.12 on a grid 0.07 apart: each overlaps its neighbours.
  for (int i = 0; i < 1024; ++i) {
    auto pin = Kx::Test::AtPoint(-1.1f + 0.07f * float(i % 32), -1.1f + 0.07f * float(i / 32), 0.06f, 1.0f,
                                 "poi_annotations");
    pin->SetPickable(std::make_shared<IKxMapEngine::Pickable>(i + 1));
    system->AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(pin));
    pins.push_back(pin);
  }
  Settle();
  const uint64_t before = system->TestsMade();
  const auto& moved = pins[16 * 32 + 16];
  const auto at = moved->GetPositionDM5();
  moved->SetPositionDM5(Kx::math::Point3<double>(at[0] + 0.1, at[1], 0.0));
  Settle();
  EXPECT_LT(system->TestsMade() - before, 100u) << "tests made after one move among " << pins.size() << " pins";
  EXPECT_EQ(FreshlyShown(), ShownBy(*system));
}

// The two copies of a street's name, one for each reading direction, whose
// ranges meet where the street stands upright on screen. Within the
// hysteresis about that limit both could show; at rest the angles decide
// which one does, whichever way the view turned to get there, as a fresh
// placement decides it.
TEST_F(StillMapCullTest, AtRestTheAnglesDecideWhichCopyOfANameShows) {
  const auto copy = [] {
    auto name = Kx::Test::AtPoint(0.0f, 0.0f, 0.1f);
    name->SetCheckSum(KxMapCRC("Birch Row"));
    name->SetCullRanges({0.0, 90.0});
    return name;
  };
  // The copies' ups point opposite ways: one `degrees` from the screen's
  // up, the other 180 less that.
  const auto turn = [](KxMapCullObject& one, KxMapCullObject& other, double degrees) {
    const double a = degrees * M_PI / 180.0;
    one.SetUpVector(Kx::math::Vec3<float>(float(std::sin(a)), float(std::cos(a)), 0.0f));
    other.SetUpVector(Kx::math::Vec3<float>(float(-std::sin(a)), float(-std::cos(a)), 0.0f));
  };
  struct Way {
    double from, to;
  };
  for (const Way way : {Way{95, 90.5}, Way{85, 90.5}, Way{95, 89.5}, Way{85, 89.5}}) {
    system = std::make_shared<Kx::Test::OpenIterativeCullSystem>(conf, cameras, nullptr, nullptr);
    pins = {copy(), copy()};
    for (const auto& pin : pins) system->AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(pin));
    turn(*pins[0], *pins[1], way.from);
    Settle();
    turn(*pins[0], *pins[1], way.to);
    Settle();
    const std::set<KxMapCullObject*> upright{(way.to < 90 ? pins[0] : pins[1]).get()};
    EXPECT_EQ(upright, ShownBy(*system)) << "turned from " << way.from << " to " << way.to << " degrees";
    EXPECT_EQ(upright, FreshlyShown()) << "a fresh placement at " << way.to << " degrees";
  }
}

}  // namespace
