#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Engine/KxMapVehicle.h"
#include "RenderEngine/Overlays/KxMapScreenText.h"
#include "RenderEngine/Overlays/KxMapStatisticsGraphs.h"
#include "support/EngineFixture.h"

using Kx::Test::EngineFixture;

namespace {

std::vector<char> Bytes(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class KxMapCanvasUpdateTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    if (HasFatalFailure()) return;
    m_engine = CreateEngine();
    ASSERT_TRUE(m_engine);
    m_conf = m_engine->GetDefaultConfig();
    m_canvas = m_engine->ViewIdToCanvas(m_engine->CreateView(m_conf, 0, 0, 64, 64, 160, 1));
    ASSERT_TRUE(m_canvas);
  }

  // Changes the view's configuration at once, as the host's AddConfig does.
  void Configure(const std::string& json) { m_engine->AddConfig(m_conf, Bytes(json)); }

  // A tile the view's tile selection would make now.
  std::shared_ptr<KxMapTile> NewTile(unsigned x) {
    auto styles = std::make_shared<KxMapStyleParamsFactory>(KxMapEngine::ConfImpl::Open(m_conf));
    return m_canvas->TileCache()->GetAndLoad(1, Kx::math::QuadCoord(x, 0u, 4u), styles, 0).first;
  }

  std::shared_ptr<KxMapEngine> m_engine;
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
