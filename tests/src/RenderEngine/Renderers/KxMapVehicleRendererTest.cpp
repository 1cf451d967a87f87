// The vehicle's layers in whole frames on the real device: the accuracy
// circle in pixels through the view's camera, the depth state the layer
// leaves, the range-ring fills by their recorded draws and their colour.
#include "RenderEngine/Renderers/KxMapVehicleRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/FrameFixture.h"
#include "support/ImageCompare.h"
#include "support/ProgramOf.h"
#include "support/StyleParamsTestUtil.h"

namespace {

using Kx::Test::GlCall;

const std::array<uint8_t, 3> kGroundRgb = {235, 230, 220};

using Kx::Test::ProgramOf;

class KxMapVehicleRendererTest : public Kx::Test::FrameFixture {
 protected:
  // A view of the one layer, straight down, close enough that a few global
  // units are pixels; the vehicle at the view's centre, unsmoothed.
  const IKxMapEngine::View* VehicleView(const std::string& layer, const std::string& more = "") {
    const auto view = MakeView(R"({"view": {"render_order": [")" + layer +
                               R"("], "default_zoom": 1.0, "default_declination_3d": -90.0,
                                  "default_declination_2d": -90.0,
                                  "defaults": {"show_sky": false, "disable_vehicle_smoothing": true}})" +
                               more + "}");
    if (!view) return nullptr;
    const auto canvas = Canvas(view);
    const Kx::math::Point3<double> at = canvas->Camera().GetOrigin().Raw();
    canvas->GetVehicle()->SetPosition(
        Kx::math::LatLonHeight(Kx::math::globalToLat(at), Kx::math::globalToLon(at), 0.0), 0.0f);
    return view;
  }
  std::vector<std::string> StateCalls(const std::string& prefix) const {
    std::vector<std::string> calls;
    for (const std::string& text : m_recorder->CallTexts(GlCall::eState)) {
      if (text.rfind(prefix, 0) == 0) calls.push_back(text);
    }
    return calls;
  }
  // The vehicle's three layers with range rings on and the ADI line to a
  // point north-east of it (the default end point is where the view's
  // vehicle stands, which gives no line); which programs drew.
  std::vector<const void*> VehicleLayerPrograms(const std::string& engineJson) {
    Engine(engineJson);
    const auto view = VehicleView("vehicle\", \"adi_line\", \"range_ring",
                                  R"(, "vehicle": {"range_rings": {"enabled": true}})");
    if (!view) return {};
    m_engine->SetVehicleRangeRadius(5.0, 10.0);
    const Kx::math::Point3<double> at = Canvas(view)->GetVehicle()->GetPositionDM5().Raw();
    m_engine->SetDouble(view, IKxMapEngine::eParameterDouble_AdiLatitude, Kx::math::globalToLat(at) + 0.0005);
    m_engine->SetDouble(view, IKxMapEngine::eParameterDouble_AdiLongitude, Kx::math::globalToLon(at) + 0.0005);
    Frames(view, 20);  // the textures load
    return m_recorder->DrawPrograms();
  }
  size_t Draws(const std::string& topology) const {
    size_t n = 0;
    for (const GlCall& call : m_recorder->Calls(GlCall::eDraw)) n += int(call.args[0]) == std::stoi(topology);
    return n;
  }
};

// An accuracy radius of 15 global units spans -15..+15 around the vehicle;
// afterwards the depth test is off and depth writes on.
TEST_F(KxMapVehicleRendererTest, TheAccuracyCircleSpansItsRadiusAndTheDepthStateIsPutBack) {
  const auto view = VehicleView("vehicle");
  ASSERT_TRUE(view);
  const auto canvas = Canvas(view);
  canvas->GetVehicle()->SetAccuracyRadius(15.0f);
  Frames(view, 20);  // the circle's texture loads
  ASSERT_FLOAT_EQ(canvas->GetVehicle()->GetAccuracyRadius(), 15.0f);
  const auto image = Picture();
  const KxMapCamera& camera = canvas->Camera();
  const Kx::math::Point3<double> at = canvas->GetVehicle()->GetPositionDM5().Raw();
  auto pixel = [&camera, &at](double dx) {
    const Kx::math::Point3<double> p(at[0] + dx, at[1], 0.0);
    return *camera.WorldToViewport(Kx::math::LatLonHeight(Kx::math::globalToLat(p), Kx::math::globalToLon(p), 0));
  };
  ASSERT_GT(pixel(15)[0] - pixel(0)[0], 8.0f) << "too few pixels to tell";
  for (const double dx : {-13.5, 13.5}) {
    const auto p = pixel(dx);
    EXPECT_FALSE(Kx::Test::RectHasColour(image, uint32_t(p[0]), uint32_t(p[1]), 1, 1, kGroundRgb, 8)) << dx;
  }
  for (const double dx : {-17.0, 17.0}) {
    const auto p = pixel(dx);
    EXPECT_TRUE(Kx::Test::RectHasColour(image, uint32_t(p[0]), uint32_t(p[1]), 1, 1, kGroundRgb, 2)) << dx;
  }
  const auto depth = StateCalls("EnableDepthBuffer");
  ASSERT_GE(depth.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(depth.end() - 4, depth.end()),
            (std::vector<std::string>{"EnableDepthBufferTest(1)", "EnableDepthBufferWrite(0)",
                                      "EnableDepthBufferTest(0)", "EnableDepthBufferWrite(1)"}));
}

// Both range-ring fills draw (triangles), and a changed ring colour shows
// in the next frame without new geometry.
TEST_F(KxMapVehicleRendererTest, RangeRingFillsDrawAndAChangedColourShowsNextFrame) {
  const auto view = VehicleView("range_ring", R"(, "vehicle": {"range_rings": {"enabled": true,
                                               "color1": "#ff000080", "color2": "#ff000080"}})");
  ASSERT_TRUE(view);
  m_engine->SetVehicleRangeRadius(5.0, 10.0);
  Frames(view, 20);
  EXPECT_EQ(Draws("2"), 2u) << "one triangle list per fill";
  const auto red = Picture();
  // Outside both rings both fills shade the ground.
  EXPECT_GT(red.At(0, 0)[0], red.At(0, 0)[1] + 40);
  Kx::Test::MergeJson(*Canvas(view)->Configuration(),
                      R"({"vehicle": {"range_rings": {"color1": "#0000ff80", "color2": "#0000ff80"}}})");
  Frames(view, 1);
  const auto blue = Picture();
  EXPECT_GT(blue.At(0, 0)[2], blue.At(0, 0)[1] + 40);
}

// With the engine's fog bit only the ADI line draws with a fog program (its
// layout's); the vehicle and the range rings keep their plain programs.
TEST_F(KxMapVehicleRendererTest, WithTheFogBitOnlyTheAdiLineUsesAFogProgram) {
  const auto programs = VehicleLayerPrograms(R"({"hardcodes": {"fog": true}})");
  const auto& pack = *m_engine->GetShaderPack();
  const void* fogLine = ProgramOf::Get(*pack.m_fog.m_U202VectorOffset);
  ASSERT_GT(std::count(programs.begin(), programs.end(), fogLine), 0) << "no ADI line drawn";
  std::vector<const void*> fogPrograms;
  pack.m_fog.ForEach([&fogPrograms](const auto& program) { fogPrograms.push_back(ProgramOf::Get(program)); });
  for (const void* program : programs) {
    if (program == fogLine) continue;
    EXPECT_EQ(std::count(fogPrograms.begin(), fogPrograms.end(), program), 0) << "another layer drew with fog";
  }
  EXPECT_GT(programs.size(), 2u);
}

TEST_F(KxMapVehicleRendererTest, WithoutTheFogBitTheAdiLineUsesThePlainProgram) {
  const auto programs = VehicleLayerPrograms("");
  const auto& pack = *m_engine->GetShaderPack();
  EXPECT_GT(std::count(programs.begin(), programs.end(), ProgramOf::Get(*pack.m_plain.m_U202VectorOffset)), 0);
}

}  // namespace
