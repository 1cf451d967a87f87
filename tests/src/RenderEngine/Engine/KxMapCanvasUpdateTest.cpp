#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "RenderEngine/Overlays/KxMapScreenText.h"
#include "RenderEngine/Overlays/KxMapStatisticsGraphs.h"
#include "support/ViewFixture.h"

using Kx::Test::ViewFixture;

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class KxMapCanvasUpdateTest : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    if (HasFatalFailure()) return;
    m_conf = m_engine->GetDefaultConfig();
    m_canvas = m_engine->ViewIdToCanvas(MakeView(m_conf));
    ASSERT_TRUE(m_canvas);
  }

  void Configure(const std::string& json) { ViewFixture::Configure(m_conf, json); }
  // A tile the view's tile selection would make now.
  std::shared_ptr<KxMapTile> NewTile(unsigned x) {
    return PutTile(*m_canvas->TileCache(), Kx::math::QuadCoord(x, 0u, 4u));
  }

  std::shared_ptr<IKxMapEngine::Conf> m_conf;
  std::shared_ptr<KxMapCanvas> m_canvas;
};

// At the default rate of 2 the highlight fades fully in or out in half a
// second and never leaves [0, 1].
TEST_F(KxMapCanvasUpdateTest, TheTrafficBlendFollowsTheHighlightFlag) {
  m_canvas->Update(0.3f, 1);
  EXPECT_FLOAT_EQ(m_canvas->TrafficBlend(), 0.6f);
  m_canvas->Update(0.3f, 2);
  EXPECT_FLOAT_EQ(m_canvas->TrafficBlend(), 1.0f);
  Configure(R"({"view": {"defaults": {"show_traffic_highlight": false}}})");
  m_canvas->Update(0.25f, 3);
  EXPECT_FLOAT_EQ(m_canvas->TrafficBlend(), 0.5f);
  m_canvas->Update(0.25f, 4);
  EXPECT_FLOAT_EQ(m_canvas->TrafficBlend(), 0.0f);
  m_canvas->Update(10.0f, 5);
  EXPECT_FLOAT_EQ(m_canvas->TrafficBlend(), 0.0f);
}

TEST_F(KxMapCanvasUpdateTest, OnlyFollowingTheVehicleGivesNewTilesItsPosition) {
  const Kx::math::DM5Position where(1000.0, 2000.0, 0.0);
  m_canvas->GetVehicle()->SetPosition(where);
  m_canvas->Update(0.0f, 1);
  EXPECT_FALSE(NewTile(1)->GetVehiclePosOpt());

  m_canvas->CameraManager()->SetInteractionMode(IKxMapEngine::eInteractionMode_FollowVehicle);
  m_canvas->Update(0.0f, 2);
  std::optional<Kx::math::Point3<double>> position = NewTile(2)->GetVehiclePosOpt();
  ASSERT_TRUE(position);
  EXPECT_EQ((*position)[0], m_canvas->GetVehicle()->GetPositionDM5().X());
  EXPECT_EQ((*position)[1], m_canvas->GetVehicle()->GetPositionDM5().Y());

  m_canvas->CameraManager()->SetInteractionMode(IKxMapEngine::eInteractionMode_PanAndZoom);
  m_canvas->Update(0.0f, 3);
  EXPECT_FALSE(NewTile(3)->GetVehiclePosOpt());
}

// The ephemeris gives the sun's elevation negated: negative while it is up.
TEST(KxMapSkyTurbidity, MovesFromSunriseTowardDayOrNightByWholeRadians) {
  const double degrees = 3.141592653589793 / 180;
  struct Case {
    double sunElevation;
    double turbidity;
  };
  const Case cases[] = {
      {-30 * degrees, 4.0},  // less than a radian up: the sunrise value
      {-60 * degrees, 2.0},  // a radian up: clamped to the day value
      {60 * degrees, 2.4},   // a radian down: clamped to the night value
      {0, 4.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(KxMapSkyTurbidity(4.0, 2.0, 2.4, 5.0, c.sunElevation), c.turbidity) << c.sunElevation;
  }
  // A small step per radian stays between the two values.
  EXPECT_DOUBLE_EQ(KxMapSkyTurbidity(4.0, 2.0, 2.4, 1.0, -60 * degrees), 3.0);
  EXPECT_DOUBLE_EQ(KxMapSkyTurbidity(2.0, 6.0, 2.4, 1.0, -2.5), 4.0);
}

// The sky follows the wall clock, recomputed at most once a minute; an
// artificial time speeds its clock up by that many seconds a frame.
TEST_F(KxMapCanvasUpdateTest, ArtificialTimeRecomputesTheSkyEveryFrame) {
  m_canvas->Update(0.0f, 1);
  const time_t first = m_canvas->LastSkyUpdate();
  ASSERT_NE(first, 0);
  m_canvas->Update(0.0f, 2);
  EXPECT_EQ(m_canvas->LastSkyUpdate(), first);

  Configure(R"({"map": {"artificial_time": 600}})");
  m_canvas->Update(0.0f, 3);
  const time_t second = m_canvas->LastSkyUpdate();
  EXPECT_GE(second, first + 600);
  m_canvas->Update(0.0f, 4);
  EXPECT_GE(m_canvas->LastSkyUpdate(), second + 600);
}

// Numbers beyond what they convert to are bounded, not converted out of
// range: the sky clock runs on however large the artificial time. Parameters
// a document turned into lists are passed over.
TEST_F(KxMapCanvasUpdateTest, NumbersOutOfRangeAreBounded) {
  // A count beside a parameter makes it a list, which has no single value.
  auto canvas = MakeCanvas(R"({"sky": {"theta_steps": -3, "phi_steps": 1e12, "max_stars": 1e15},
                               "map": {"artificial_time": 1e300},
                               "view": {"traffic_flow_zoom_upper_bound": -1e20,
                                        "traffic_incident_zoom_upper_bound": 1e20,
                                        "default_eye_distance.count": 2,
                                        "defaults": {"adi_latitude.count": 1}}})");
  ASSERT_TRUE(canvas);
  canvas->Update(0.1f, 1);
  const time_t first = canvas->LastSkyUpdate();
  canvas->Update(0.1f, 2);
  EXPECT_GE(canvas->LastSkyUpdate() - first, 2147483647);
}

TEST_F(KxMapCanvasUpdateTest, DebugInformationShowsWhileItsFlagIsOn) {
  m_canvas->Update(0.0f, 1);
  EXPECT_EQ(m_canvas->ScreenText()->GetText(), "");
  Configure(R"({"view": {"defaults": {"show_debug_info": true}}})");
  m_canvas->Update(0.5f, 2);
  const std::vector<std::string> lines = Lines(m_canvas->ScreenText()->GetText());
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0].rfind("C-Tot:", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "RenderBehavior:Overlay");
  EXPECT_EQ(lines[5], "UPS:2");
  EXPECT_EQ(lines[7], "2.6 Dev:D");
  EXPECT_EQ(lines[8], "scene: incomplete");

  Configure(R"({"view": {"defaults": {"show_debug_info": false}}})");
  m_canvas->Update(0.5f, 3);
  EXPECT_EQ(m_canvas->ScreenText()->GetText(), "");
}

TEST_F(KxMapCanvasUpdateTest, StatisticsGraphsExistWhileTheirFlagIsOn) {
  m_canvas->Update(0.0f, 1);
  EXPECT_FALSE(m_canvas->Statistics());
  Configure(R"({"view": {"defaults": {"show_stats_graph": true}}})");
  m_canvas->Update(0.0f, 2);
  ASSERT_TRUE(m_canvas->Statistics());
  EXPECT_EQ(m_canvas->Statistics()->Size(), 64u);
  Configure(R"({"view": {"defaults": {"show_stats_graph": false}}})");
  m_canvas->Update(0.0f, 3);
  EXPECT_FALSE(m_canvas->Statistics());
}

TEST_F(KxMapCanvasUpdateTest, TheStateIsLatchedForOtherThreadsEveryFrame) {
  m_canvas->CameraManager()->SetInteractionMode(IKxMapEngine::eInteractionMode_FollowVehicle);
  IKxMapEngine::EngineState state;
  m_canvas->GetLatchedCanvasState(state);
  EXPECT_NE(state.m_interactionMode, IKxMapEngine::eInteractionMode_FollowVehicle);
  m_canvas->Update(0.0f, 1);
  m_canvas->GetLatchedCanvasState(state);
  EXPECT_EQ(state.m_interactionMode, IKxMapEngine::eInteractionMode_FollowVehicle);
}

}  // namespace
