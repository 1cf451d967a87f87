// The sky dome: its mesh, the daylight model's colours, refused inputs, and
// its buffers drawn on the real driver.
#include "RenderEngine/Overlays/KxMapPreethamSkyDome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RenderEngine/Renderers/KxMapShdr4003.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "foundation/Topic.h"
#include "support/LogCapture.h"
#include "support/ShaderFixture.h"

using Kx::Test::LogCapture;
using Vertex = KxMapPreethamSkyDome::Vertex;

namespace {

const double kPi = 3.141592653589793;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const KxMapColor kGround(0xeb, 0xe6, 0xdc, 0xff);

// Other tests may have lowered every topic's level.
void ShowWarnings() {
  Kx::Foundation::Topic("KxMapPreethamSkyDome").SetLevel(Kx::Foundation::LogLevel_Warning);
}

// Gathers the four channels, alpha last, so that one comparison covers the whole colour and a
// failure prints it.
std::vector<uint8_t> Colour(const Vertex& v) {
  return {v.GetColor(0), v.GetColor(1), v.GetColor(2), v.GetColor(3)};
}

// The vertices are the zenith, 10 rings of 36, a ground ring of 36 and the nadir: 1 + 360 + 36 + 1
// = 398. The indices are 36 triangles in the zenith cap, 9 bands of 72 and 36 in the ground cap:
// 720 triangles, 2160 indices.
TEST(KxMapPreethamSkyDome, MeshOfRingsGroundRingAndNadir) {
  KxMapPreethamSkyDome dome(nullptr, kGround, 10, 36);
  const auto& v = *dome.GetVertices();
  ASSERT_EQ(398u, v.size());
  EXPECT_EQ(2160u, dome.GetIndexBuffer()->Count());
  EXPECT_EQ(398u, dome.GetVBO()->Count());
  EXPECT_EQ(3u, dome.GetVBO()->Usage()) << "dynamic";
  EXPECT_EQ(1.0f, v[0].GetCoord(1));
  // Ring 10 lies 1° below the horizon; the ground ring repeats it.
  const float lowest = static_cast<float>(std::sin(-kPi / 180));
  // Ring n starts at vertex 1 + (n - 1) * 36, so ring 10 starts at 325 and the ground ring at 361.
  // The two share positions but not vertices, which lets the colour change abruptly at that edge.
  // Before the first Update the sky vertices are still zero, while the ground already has its
  // colour.
  for (unsigned j = 0; j < 36; ++j) {
    const Vertex& ring = v[1 + 9 * 36 + j];
    const Vertex& ground = v[1 + 10 * 36 + j];
    EXPECT_FLOAT_EQ(lowest, ring.GetCoord(1)) << j;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ring.GetCoord(i), ground.GetCoord(i));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), Colour(ring));
    EXPECT_EQ((std::vector<uint8_t>{0xeb, 0xe6, 0xdc, 0xff}), Colour(ground));
  }
  // Azimuth 0 is -z, azimuth 90° is +x.
  EXPECT_NEAR(-std::cos(kPi / 2 - 91 * kPi / 1800), v[1].GetCoord(2), 1e-6);
  // Ten rings reach 91° from the zenith, so ring 1 lies 9.1° down, which is 91 * pi / 1800 in
  // radians. Vertex 1 + 9 is 9 of 36 steps round, a quarter turn.
  EXPECT_NEAR(std::cos(kPi / 2 - 91 * kPi / 1800), v[1 + 9].GetCoord(0), 1e-6);
  EXPECT_EQ(-1.0f, v.back().GetCoord(1));
}

// With 3 x 4 steps the rings start at vertices 1, 5 and 9, the ground ring at 13, and the nadir is
// 17. No triangles join ring 3 to the ground ring, because the two coincide. The exact order is
// compared, so a change of winding fails here too.
TEST(KxMapPreethamSkyDome, TrianglesRunFromTheZenithCapThroughTheRingsToTheGroundCap) {
  KxMapPreethamSkyDome dome(nullptr, kGround, 3, 4);
  const std::vector<uint16_t> expected = {
      0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1,                               // zenith cap
      5, 2, 1, 5, 6, 2, 6, 3, 2, 6, 7, 3, 7, 4, 3, 7, 8, 4, 8, 1, 4, 8, 5, 1,  // rings 1-2
      9, 6, 5, 9, 10, 6, 10, 7, 6, 10, 11, 7, 11, 8, 7, 11, 12, 8, 12, 5, 8, 12, 9, 5,
      13, 17, 14, 14, 17, 15, 15, 17, 16, 16, 17, 13};                  // ground cap
  EXPECT_EQ(18u, dome.GetVertices()->size());
  EXPECT_EQ(expected, *dome.GetIndexBuffer()->GetIndices());
}

// A dome has 2 + (theta + 1) * phi vertices, and 65536 is the most that 16-bit indices can
// address. 1 x 32767 gives exactly 65536, and one more phi step gives 65538. With theta
// 4294967295, theta + 1 would wrap to 0 in 32 bits and make a huge dome look tiny, so that case
// checks the range test itself.
TEST(KxMapPreethamSkyDome, StepCountsOutsideSixteenBitIndicesFallBackToTheDefault) {
  struct Case {
    unsigned theta, phi;
    size_t vertices;  // 0: refused
  } cases[] = {{0, 36, 0},     {10, 0, 0},        {1, 32767, 65536}, {1, 32768, 0},
               {65533, 1, 65536}, {65534, 1, 0},  {4294967295u, 2, 0}, {1, 1, 4}};
  ShowWarnings();
  for (const Case& c : cases) {
    // Opened before the dome is made, because the warning comes from the constructor.
    LogCapture log;
    KxMapPreethamSkyDome dome(nullptr, kGround, c.theta, c.phi);
    const bool refused = c.vertices == 0;
    EXPECT_EQ(refused ? 398u : c.vertices, dome.GetVertices()->size()) << c.theta << " x " << c.phi;
    EXPECT_EQ(refused ? 10u : c.theta, dome.ThetaSteps());
    EXPECT_EQ(refused ? 1u : 0u, log.Count("LogLevel_Warning(KxMapPreethamSkyDome): sky dome of ")) << c.theta << " x " << c.phi;
    const auto& indices = *dome.GetIndexBuffer()->GetIndices();
    // Computed from the steps the dome reports, so it holds for an accepted count as well as for
    // the 10 x 36 default.
    EXPECT_EQ(6u * dome.ThetaSteps() * dome.PhiSteps(), indices.size());
    EXPECT_LT(*std::max_element(indices.begin(), indices.end()), dome.GetVertices()->size());
  }
}

TEST(KxMapPreethamSkyDome, SunAtTheZenithGivesTheZenithValuesThere) {
  KxMapPreethamSkyDome dome(nullptr, kGround, 10, 36);
  // The third argument is the sun's angle from the zenith less 90°, so -pi/2 puts the sun overhead
  // and positive values put it below the horizon.
  dome.Update(kGround, 0.4, -kPi / 2, 2.0, 0.95);
  double Yz, xz, yz, Y, x, y;
  dome.GetZenithValues(Yz, xz, yz);
  // View and sun both point at the zenith, where the azimuth has no meaning, so the differing 0
  // and pi - 0.4 must not matter. The results are compared for equality, without a tolerance.
  dome.GetSkyValuesFor(0, 0, 0, kPi - 0.4, Y, x, y);
  EXPECT_EQ(Yz, Y);
  EXPECT_EQ(xz, x);
  EXPECT_EQ(yz, y);
  Vertex zenith;
  KxMapPreethamSkyDome::ColorFromSkyValues(Yz, xz, yz, 0.95, zenith);
  // Ties the mesh to the model: vertex 0 must carry the colour that the zenith values convert to.
  EXPECT_EQ(Colour(zenith), Colour((*dome.GetVertices())[0]));
  // A clear noon sky is blue and nearly opaque.
  const auto top = Colour(zenith);
  EXPECT_GT(top[2], top[0]);
  EXPECT_GT(top[3], 200);
}

TEST(KxMapPreethamSkyDome, NightSkyIsDarkAndTheGroundKeepsItsAlpha) {
  KxMapPreethamSkyDome dome(nullptr, kGround, 10, 36);
  // The fog is white until the first Update, which then gives it the ground's red, green and blue.
  EXPECT_EQ(KxMapColor(255, 255, 255, 255), dome.GetFogColor());
  const KxMapColor ground(10, 20, 30, 128);
  dome.Update(ground, 0, 1.2, 2.4, 0.95);  // the sun 69° below the horizon
  // The ground passed in has alpha 128, yet the fog comes out with 255, and so do the ground
  // vertices below.
  EXPECT_EQ(KxMapColor(10, 20, 30, 255), dome.GetFogColor());
  const auto& v = *dome.GetVertices();
  // Vertex 361 is the border: the zenith and the ten rings come before it, the ground ring and the
  // nadir from it on.
  for (size_t k = 0; k < 1 + 10 * 36; ++k)
    for (int c = 0; c < 4; ++c) ASSERT_LT(v[k].GetColor(c), 40) << k;
  for (size_t k = 1 + 10 * 36; k < v.size(); ++k)
    EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 0xff}), Colour(v[k])) << k;
}

// For a view straight at the sun, the cosine of the angle between them is cos² + sin². If that
// rounds to just above 1, acos gives NaN, which would spread into the colour.
TEST(KxMapPreethamSkyDome, CosineARoundingErrorAboveOneMeansTheSunsDirection) {
  KxMapPreethamSkyDome dome(nullptr, kGround, 10, 36);
  // An angle whose cos² + sin² rounds above 1 (at run time, as the dome
  // computes it).
  double theta = 0;
  // Searches in steps of 0.001 rad and stops at the first hit. The assertion after it fails if
  // there is none, since the test would then prove nothing.
  for (int k = 1; k < 3000 && theta == 0; ++k) {
    // Volatile keeps the compiler from working out the sums in advance, where they might round
    // differently.
    volatile double t = k * 0.001;
    if (std::cos(t) * std::cos(t) + std::sin(t) * std::sin(t) > 1.0) theta = t;
  }
  ASSERT_NE(0, theta);
  dome.Update(kGround, 0, theta - kPi / 2, 2.0, 0.95);
  double Y, x, y;
  dome.GetSkyValuesFor(theta, 0.5, theta, 0.5, Y, x, y);
  EXPECT_TRUE(std::isfinite(Y) && std::isfinite(x) && std::isfinite(y));
}

// Turbidity is brought to the nearer end of 1.7 to 10, and an alpha scale that is not a number
// counts as 0. Each case must then match, byte for byte, a dome updated with the values expected
// to be used.
TEST(KxMapPreethamSkyDome, RefusedModelInputsGiveDefinedColoursWithAWarning) {
  ShowWarnings();
  KxMapPreethamSkyDome reference(nullptr, kGround, 10, 36);
  struct Case {
    double turbidity, alphaScale, usedTurbidity;
    const char* warning;
  } cases[] = {{0.001, 0.95, 1.7, "sky turbidity 0.001 is outside"},
               {1e6, 0.95, 10.0, "sky turbidity 1e+06 is outside"},
               {2.0, kNaN, 2.0, "sky alpha scale nan is not a number"}};
  for (const Case& c : cases) {
    KxMapPreethamSkyDome dome(nullptr, kGround, 10, 36);
    // Opened after the constructor, so the counts cover what Update logs.
    LogCapture log;
    dome.Update(kGround, 0.3, -0.5, c.turbidity, c.alphaScale);
    // Together the two counts say that the expected warning was logged once and that the dome
    // logged no other.
    EXPECT_EQ(1u, log.Count("LogLevel_Warning(KxMapPreethamSkyDome): ")) << c.warning;
    EXPECT_EQ(1u, log.Count(c.warning)) << c.warning;
    // The reference is updated after the log has been counted, so it cannot add to the counts. It
    // is reused from case to case, so its colours must depend on the latest Update alone.
    reference.Update(kGround, 0.3, -0.5, c.usedTurbidity, std::isnan(c.alphaScale) ? 0 : c.alphaScale);
    EXPECT_EQ(0, std::memcmp(reference.GetVertices()->data(), dome.GetVertices()->data(),
                             dome.GetVertices()->size() * sizeof(Vertex)))
        << c.warning;
  }
  // Values out of the model's reach: a component that is not finite counts
  // as 0, and alpha is clamped rather than wrapped.
  const double inf = std::numeric_limits<double>::infinity();
  Vertex plain;
  KxMapPreethamSkyDome::ColorFromSkyValues(1, 0.3, 0.3, 1, plain);
  const std::vector<uint8_t> black = {0, 0, 0, 0}, sky = Colour(plain);
  // If the plain colour were black too, the cases below could not tell a refused value from an
  // accepted one.
  ASSERT_NE(black, sky);
  // Bad colour values turn the whole vertex to zero, alpha included; y = 0 is among them because
  // converting from xyY divides by y. A bad alpha scale leaves red, green and blue alone: NaN and
  // -5 give alpha 0, 1e12 gives 255.
  struct Raw {
    double Y, x, y, alphaScale;
    std::vector<uint8_t> colour;
  } raws[] = {{kNaN, 0.3, 0.3, 1, black},
              {1, 0.3, 0, 1, black},
              {inf, inf, inf, 1, black},
              {1, 0.3, 0.3, kNaN, {sky[0], sky[1], sky[2], 0}},
              {1, 0.3, 0.3, -5, {sky[0], sky[1], sky[2], 0}},
              {1, 0.3, 0.3, 1e12, {sky[0], sky[1], sky[2], 255}}};
  for (const Raw& r : raws) {
    Vertex v;
    KxMapPreethamSkyDome::ColorFromSkyValues(r.Y, r.x, r.y, r.alphaScale, v);
    EXPECT_EQ(r.colour, Colour(v)) << r.Y << " " << r.x << " " << r.y << " " << r.alphaScale;
  }
}

// The dome drawn with the engine's per-vertex colour program, looking
// straight up: the gnomonic projection puts the zenith at the centre and
// clips everything at or below the horizon.
class KxMapPreethamSkyDomeDrawTest : public Kx::Test::ShaderFixture {
 protected:
  // Draws the dome and reads back the middle pixel. A direction lands at x / y and z / y on the
  // screen, so ring 1, 9.1° from the zenith, lies at a radius of tan 9.1°, about 0.16 in clip
  // units.
  std::vector<uint8_t> DrawCentre(KxMapPreethamSkyDome& dome) {
    PlainState();
    auto program = KxMapShdr4003<false, false>::Create(m_proxy, m_device);
    KxMapUse<KxMapShdr4003<false, false>> use(program);
    EXPECT_TRUE(program->IsLoaded());
    // (x, y, z) to clip (x, z, 0, y).
    program->SetProjection(Kx::math::Matrix<float>(1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0,
                                                   Kx::math::matrix_type::General));
    program->SetModelView(Kx::math::Matrix<float>());
    // Both buffers are baked before their GPU buffers are asked for. On a second call for the same
    // dome this runs again, after an Update.
    dome.GetVBO()->Bake();
    dome.GetIndexBuffer()->Bake();
    program->SetBufferObject(dome.GetVBO()->GetGpuBuffer());
    m_device->BindGpuBuffer(dome.GetIndexBuffer()->GetGpuBuffer());
    program->DrawIndexed(Kx::Graphics::ePrimitiveTopology_TriangleList, 0, dome.GetIndexBuffer()->Count());
    m_device->UnbindGpuBuffer(dome.GetIndexBuffer()->GetGpuBuffer());
    return Pixel(kWidth / 2, kHeight / 2);
  }

  // The centre pixel lies a seventh of the way to ring 1, whose colours it
  // blends in.
  static void ExpectNear(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(expected[c], actual[c], 5) << "channel " << c;
  }
};

// The first Update comes before any Bake, the second after the buffers have been baked and drawn,
// so both ways for colours to reach the GPU are covered.
TEST_F(KxMapPreethamSkyDomeDrawTest, ColoursReachTheBufferBeforeAndAfterBaking) {
  KxMapPreethamSkyDome dome(m_device, kGround, 10, 36);
  dome.Update(kGround, 0, -kPi / 2, 2.0, 0.95);
  const auto noon = Colour((*dome.GetVertices())[0]);
  ExpectNear(noon, DrawCentre(dome));
  dome.Update(kGround, 0, 0.05, 4.0, 0.95);  // dusk: the update goes to the GPU buffer
  const auto dusk = Colour((*dome.GetVertices())[0]);
  // Noon and dusk must differ by more than 20 in each colour channel, well beyond the tolerance of
  // 5, so a GPU buffer still holding the noon colours fails the last check.
  for (int c = 0; c < 3; ++c) ASSERT_GT(std::abs(noon[c] - dusk[c]), 20) << "channel " << c;
  ExpectNear(dusk, DrawCentre(dome));
}

}  // namespace
