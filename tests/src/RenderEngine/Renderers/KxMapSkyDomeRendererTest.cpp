// The sky at the start of a frame on the real device: the clear and the
// draws of stars, sun, moon and dome in their order, the dome's ground cap
// seen straight down and its sky above the horizon, and the parts a missing
// ephemeris or dome, or a sky without stars, leaves out.
#include "RenderEngine/Renderers/KxMapSkyDomeRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Overlays/KxMapEphemeris.h"
#include "RenderEngine/Overlays/KxMapPreethamSkyDome.h"
#include "RenderEngine/Renderers/KxMapRendererPack.h"
#include "support/FrameFixture.h"
#include "support/LogCapture.h"

namespace {

using Kx::Test::GlCall;

// Midsummer noon at the built-in view's place.
const time_t kNoon = 1782072000;

class KxMapSkyDomeRendererTest : public Kx::Test::FrameFixture {
 protected:
  // A view of nothing but the sky, its clock held at noon, after a few frames.
  const IKxMapEngine::View* SkyView(const std::string& members = "") {
    const auto view = MakeView(R"({"view": {"render_order": [], "defaults": {"show_sky": true})" + members + "}}");
    if (!view) return nullptr;
    Canvas(view)->SetSkyTime(kNoon);
    Frames(view, 3);
    return view;
  }
  // The recorded clears and draws as texts.
  std::vector<std::string> ClearsAndDraws() const { return m_recorder->CallTexts(GlCall::eClear | GlCall::eDraw); }
};

TEST_F(KxMapSkyDomeRendererTest, TheFrameClearsToTransparentBlackThenDrawsStarsSunMoonAndDome) {
  const auto view = SkyView();
  ASSERT_TRUE(view);
  const auto canvas = Canvas(view);
  const std::string stars = "DrawArray(2, 0, " + std::to_string(canvas->GetEphemeris()->StarfieldVBO()->Count()) + ")";
  const std::string dome = "DrawIndexed(2, 0, " + std::to_string(canvas->GetSkyDome()->GetIndexBuffer()->Count()) + ")";
  std::vector<std::string> calls = ClearsAndDraws();
  // The view's off-screen overlay target is cleared after the sky.
  ASSERT_GE(calls.size(), 5u);
  calls.resize(5);
  EXPECT_EQ(calls, (std::vector<std::string>{"ClearFramebuffer(0, 0, 0, 0, 1)", stars, "DrawArray(3, 0, 4)",
                                                        "DrawArray(3, 0, 4)", dome}));

  // Without the sky the frame clears to the ground colour and draws nothing.
  const auto ground = MakeView(R"({"view": {"render_order": [], "defaults": {"show_sky": false}}})");
  ASSERT_TRUE(ground);
  Frames(ground, 1);
  calls = ClearsAndDraws();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].rfind("ClearFramebuffer(0.92", 0), 0u) << calls[0];
  EXPECT_EQ(m_recorder->Calls(GlCall::eDraw).size(), 0u);
}

TEST_F(KxMapSkyDomeRendererTest, ASkyWithoutStarsDrawsSunMoonAndDomeAndLogsNoError) {
  const auto view =
      MakeView(R"({"view": {"render_order": [], "defaults": {"show_sky": true}}, "sky": {"max_stars": 0}})");
  ASSERT_TRUE(view);
  const auto canvas = Canvas(view);
  canvas->SetSkyTime(kNoon);
  // The first frames load the view's textures; the frames after them only draw.
  Frames(view, 3);
  Kx::Test::LogCapture log;
  Frames(view, 3);
  ASSERT_TRUE(canvas->GetEphemeris()->StarfieldVBO());
  EXPECT_EQ(canvas->GetEphemeris()->StarfieldVBO()->Count(), 0u);
  const std::string dome = "DrawIndexed(2, 0, " + std::to_string(canvas->GetSkyDome()->GetIndexBuffer()->Count()) + ")";
  std::vector<std::string> calls = ClearsAndDraws();
  ASSERT_GE(calls.size(), 4u);
  calls.resize(4);
  EXPECT_EQ(calls, (std::vector<std::string>{"ClearFramebuffer(0, 0, 0, 0, 1)", "DrawArray(3, 0, 4)",
                                             "DrawArray(3, 0, 4)", dome}));
  EXPECT_EQ(log.Count("Error("), 0u) << log.Texts().front();
}

TEST_F(KxMapSkyDomeRendererTest, StraightDownShowsTheGroundCapAndTiltedTheSkyAboveTheHorizon) {
  const auto down = SkyView(R"(, "default_declination_3d": -90.0, "default_declination_2d": -90.0)");
  ASSERT_TRUE(down);
  const auto image = Picture();
  const uint8_t* centre = image.At(kWidth / 2, kHeight / 2);
  const int ground[4] = {235, 230, 220, 255};
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(centre[c], ground[c], 1) << "channel " << c;
  m_engine->DeleteView(down);

  const auto tilted = SkyView(R"(, "default_declination_3d": -1.0, "default_declination_2d": -1.0)");
  ASSERT_TRUE(tilted);
  const auto sky = Picture();
  // Looking almost level through the narrow field of view: a noon sky,
  // nearly opaque and blue, over the ground cap.
  const uint8_t* top = sky.At(kWidth / 2, 0);
  EXPECT_GT(top[2], top[0] + 20) << int(top[0]) << ", " << int(top[1]) << ", " << int(top[2]);
  EXPECT_GT(top[3], 200);
  const uint8_t* bottom = sky.At(kWidth / 2, kHeight - 1);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(bottom[c], ground[c], 1) << "ground below, channel " << c;
}

TEST_F(KxMapSkyDomeRendererTest, AMissingEphemerisDrawsTheDomeOnlyAndAMissingDomeTheBodiesOnly) {
  const auto view = SkyView();
  ASSERT_TRUE(view);
  const auto canvas = Canvas(view);
  const KxMapSkyDomeRenderer& renderer = *m_engine->GetRendererPack()->m_skyDomeRenderer;
  const KxMapCamera& camera = canvas->CameraManager()->GetMasterCamera();
  m_recorder->ClearCalls();
  renderer.Render(camera, canvas->GetSkyDome(), nullptr);
  EXPECT_EQ(m_recorder->Count("DrawIndexed"), 1u);
  EXPECT_EQ(m_recorder->Count("DrawArray"), 0u);
  m_recorder->ClearCalls();
  renderer.Render(camera, nullptr, canvas->GetEphemeris());
  EXPECT_EQ(m_recorder->Count("DrawIndexed"), 0u);
  EXPECT_EQ(m_recorder->Count("DrawArray"), 3u);
  m_recorder->ClearCalls();
  renderer.Render(camera, nullptr, nullptr);
  EXPECT_TRUE(m_recorder->Calls().empty());
}

}  // namespace
