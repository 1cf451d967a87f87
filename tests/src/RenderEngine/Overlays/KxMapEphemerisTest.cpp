// Sun, moon and stars: the star table, the quads, the sun against the
// almanac, the moon's phase, and the moon buffer on the real driver.
#include "RenderEngine/Overlays/KxMapEphemeris.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "RenderEngine/Overlays/KxMapStarCatalogue.h"
#include "RenderEngine/Renderers/KxMapShdr0203.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "support/ImageFixtures.h"
#include "support/ShaderFixture.h"

using Kx::math::Matrix;
namespace mt = Kx::math::matrix_type;

namespace {

const double kPi = 3.141592653589793;
const double kDegree = kPi / 180;
const double kArcSecond = kDegree / 3600;

tm Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

struct Direction {
  double v[3];
};

// The middle of the edge from a to b.
template <typename V>
Direction Middle(const V& a, const V& b) {
  Direction d;
  for (int i = 0; i < 3; ++i) d.v[i] = (double(a.GetCoord(i)) + b.GetCoord(i)) / 2;
  return d;
}

// Angle between two directions seen from the origin.
double AngleBetween(const Direction& a, const Direction& b) {
  double dot = 0, na = 0, nb = 0;
  for (int i = 0; i < 3; ++i) {
    dot += a.v[i] * b.v[i];
    na += a.v[i] * a.v[i];
    nb += b.v[i] * b.v[i];
  }
  return std::acos(std::min(1.0, dot / std::sqrt(na * nb)));
}

std::vector<short> TexCoords(const std::vector<KxMapEphemeris::SunMoonVertex>& quad) {
  std::vector<short> uv;
  for (const auto& v : quad) uv.insert(uv.end(), {v.GetTexCoord(0), v.GetTexCoord(1)});
  return uv;
}

TEST(KxMapStarCatalogue, BrightestStarsSortedByMagnitudeInRadians) {
  const KxMapStarCatalogue::Star* stars = KxMapStarCatalogue::Stars();
  ASSERT_EQ(3140u, KxMapStarCatalogue::kCount);
  for (unsigned i = 0; i < KxMapStarCatalogue::kCount; ++i) {
    const auto& s = stars[i];
    ASSERT_GE(s.rightAscension, 0) << i;
    ASSERT_LT(s.rightAscension, 2 * kPi) << i;
    ASSERT_LE(std::fabs(s.declination), kPi / 2) << i;
    if (i > 0) ASSERT_LE(stars[i - 1].magnitude, s.magnitude) << i;
  }
  // Sirius, Canopus, Arcturus; the catalogue gives right ascension to 1e-4 h.
  const double first[3][3] = {
      {1.767793, -0.291751, -1.46}, {1.675305, -0.919716, -0.72}, {3.733528, 0.334798, -0.04}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(first[i][0], stars[i].rightAscension, 1e-5) << i;
    EXPECT_NEAR(first[i][1], stars[i].declination, 1e-5) << i;
    EXPECT_EQ(first[i][2], stars[i].magnitude) << i;
  }
  EXPECT_LT(stars[KxMapStarCatalogue::kCount - 1].magnitude, 6.0);
}

TEST(KxMapEphemeris, StarFieldTakesTheBrightestStarsUpToTheCatalogue) {
  const KxMapEphemeris all(nullptr, 1.0, 5000);
  const auto& allVertices = *all.StarfieldVBO()->GetVertices();
  EXPECT_EQ(6u * 3140, allVertices.size());
  EXPECT_EQ(0u, KxMapEphemeris(nullptr, 1.0, 0).StarfieldVBO()->Count());

  const KxMapEphemeris hundred(nullptr, 1.0, 100);
  const auto& some = *hundred.StarfieldVBO()->GetVertices();
  ASSERT_EQ(600u, some.size());
  EXPECT_EQ(0, std::memcmp(some.data(), allVertices.data(), 600 * sizeof(some[0])));

  // Sirius: alpha from its brightness, two triangles over atlas cell 24.
  const short uv[6][2] = {{26213, 0}, {26213, 6553}, {32767, 6553},
                          {26213, 0}, {32767, 6553}, {32767, 0}};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(255, some[k].GetColor(0));
    EXPECT_EQ(236, some[k].GetColor(3)) << k;
    EXPECT_EQ(uv[k][0], some[k].GetTexCoord(0)) << k;
    EXPECT_EQ(uv[k][1], some[k].GetTexCoord(1)) << k;
  }
  // Its quad is centred on its catalogue direction turned a quarter turn
  // about y: (-cos α cos δ, sin δ, sin α cos δ).
  const auto& sirius = KxMapStarCatalogue::Stars()[0];
  const double ra = sirius.rightAscension, dec = sirius.declination;
  const double expected[3] = {-std::cos(ra) * std::cos(dec), std::sin(dec), std::sin(ra) * std::cos(dec)};
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(expected[i], (some[0].GetCoord(i) + some[2].GetCoord(i)) / 2, 1e-6) << i;
  // Half-size x · 500" · (b − 1) / 2 with b = 2^0.946: from the lower edge
  // to the upper one the quad spans twice that.
  const double side = AngleBetween(Middle(some[0], some[5]), Middle(some[1], some[2]));
  EXPECT_NEAR(500 * (std::pow(2.0, 0.946) - 1), side / kArcSecond, 0.1);
}

TEST(KxMapEphemeris, SunAndMoonQuadsSpanTheirAngularSizesOverTheirCells) {
  for (double exaggeration : {1.0, 4.0}) {
    const KxMapEphemeris sky(nullptr, exaggeration, 0);
    const auto& sun = *sky.SunVBO()->GetVertices();
    const auto& moon = *sky.MoonVBO()->GetVertices();
    ASSERT_EQ(4u, sun.size());
    ASSERT_EQ(4u, moon.size());
    // Across the middle, from the left edge (vertices 0, 1) to the right (2, 3).
    EXPECT_NEAR(exaggeration * 1900, AngleBetween(Middle(sun[0], sun[1]), Middle(sun[2], sun[3])) / kArcSecond, 0.01);
    EXPECT_NEAR(exaggeration * 1860, AngleBetween(Middle(moon[0], moon[1]), Middle(moon[2], moon[3])) / kArcSecond, 0.01);
    EXPECT_EQ((std::vector<short>{26213, 0, 26213, 6553, 32767, 0, 32767, 6553}), TexCoords(sun));
    EXPECT_EQ((std::vector<short>{0, 26213, 0, 32767, 6553, 26213, 6553, 32767}), TexCoords(moon));
  }
  std::vector<KxMapEphemeris::SunMoonVertex> quad(4);
  KxMapEphemeris::SetSunMoonTexture(quad, 12);
  EXPECT_EQ((std::vector<short>{13106, 13106, 13106, 19660, 19660, 13106, 19660, 19660}), TexCoords(quad));
}

TEST(KxMapEphemeris, DayNumberCountsWholeDaysFrom1999December31) {
  struct Case {
    tm time;
    long long day;
  } cases[] = {{Utc(1999, 12, 31), 0},       {Utc(2000, 1, 1), 1},   {Utc(2000, 1, 1, 23, 59, 59), 1},
               {Utc(2000, 3, 1), 61},        {Utc(2024, 4, 8), 8865}, {Utc(1990, 4, 19), -3543}};
  for (const Case& c : cases)
    EXPECT_EQ(c.day, KxMapEphemeris::DayNumber(c.time)) << c.time.tm_year + 1900 << "-" << c.time.tm_mon + 1;
}

TEST(KxMapEphemeris, SunAgreesWithTheAlmanac) {
  struct Case {
    tm date;
    double declinationDegrees;
  } cases[] = {{Utc(2000, 1, 1), -23.07}, {Utc(2000, 6, 21), 23.44}, {Utc(2000, 3, 20), -0.12}};
  for (const Case& c : cases) {
    double ra = 0, dec = 0;
    KxMapEphemeris::SunPosition(KxMapEphemeris::DayNumber(c.date), ra, dec);
    EXPECT_NEAR(c.declinationDegrees, dec / kDegree, 0.01) << c.date.tm_mon + 1 << "/" << c.date.tm_mday;
  }
  // 18 h 43 min, kept by atan2 in −π to π.
  double ra = 0, dec = 0;
  KxMapEphemeris::SunPosition(1, ra, dec);
  EXPECT_NEAR(-1.383, ra, 0.001);
}

TEST(KxMapEphemeris, AtTheNorthPoleTheSkyTurnsAboutTheZenith) {
  KxMapEphemeris sky(nullptr, 1.0, 0);
  const tm time = Utc(2000, 6, 21, 15, 30, 20);
  const double longitude = 0.3;
  sky.Update(&time, kPi / 2, longitude);

  const long long d = KxMapEphemeris::DayNumber(time);
  const Matrix<float> expected(
      Kx::math::RotateYRad<float>{static_cast<float>(-KxMapEphemeris::LocalSiderealTime(time, d, longitude))});
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(expected.m[i], sky.StarfieldMatrix().m[i], 1e-6) << i;
  double ra = 0, dec = 0;
  KxMapEphemeris::SunPosition(d, ra, dec);
  EXPECT_NEAR(-dec, sky.SunElevation(), 1e-12);
}

TEST(KxMapEphemeris, HorizontalPositionsAreStoredNegated) {
  struct Case {
    double hourAngle, latitude, declination;
    double azimuth, elevation;  // as stored
  } cases[] = {
      // Transit south of the zenith: due south, 50° up.
      {0, 50 * kDegree, 10 * kDegree, 0, -50 * kDegree},
      // Setting due west on the equator; rising due east.
      {kPi / 2, 0, 0, -kPi / 2, 0},
      {-kPi / 2, 0, 0, kPi / 2, 0},
      // Lower transit at the pole: below the horizon by the declination.
      {kPi, kPi / 2, -20 * kDegree, kPi, 20 * kDegree},
  };
  for (const Case& c : cases) {
    double azimuth = 1, elevation = 1;
    KxMapEphemeris::HorizCalc(1.0 + c.hourAngle, c.latitude, 1.0, c.declination, azimuth, elevation);
    EXPECT_NEAR(0, std::remainder(azimuth - c.azimuth, 2 * kPi), 1e-9) << c.hourAngle;
    EXPECT_NEAR(c.elevation, elevation, 1e-9) << c.hourAngle;
  }
}

TEST(KxMapEphemeris, MoonShowsItsPhaseAndReportsChanges) {
  EXPECT_EQ(0, KxMapEphemeris::MoonFrameFor(1.0, 1.0));
  EXPECT_EQ(12, KxMapEphemeris::MoonFrameFor(kPi, 0));
  EXPECT_EQ(18, KxMapEphemeris::MoonFrameFor(0, kPi / 2)) << "waxing: the moon east of the sun";
  // A turn that rounds up to a whole one is new moon, not the sun's cell 24.
  EXPECT_EQ(0, KxMapEphemeris::MoonFrameFor(0, 1e-17));

  KxMapEphemeris sky(nullptr, 1.0, 0);
  struct Step {
    tm date;
    int frame;
    bool changed;
  } steps[] = {{Utc(2000, 1, 6), 0, false},   // new moon: the frame it starts with
               {Utc(2000, 1, 21), 12, true},  // full moon
               {Utc(2000, 1, 21, 12), 12, false},
               {Utc(2024, 4, 8), 0, true}};   // new moon
  for (const Step& s : steps) {
    EXPECT_EQ(s.changed, sky.Update(&s.date, 0.9, 0.2)) << s.date.tm_year + 1900 << "/" << s.date.tm_mday;
    EXPECT_EQ(s.frame, sky.MoonFrame());
  }
  std::vector<KxMapEphemeris::SunMoonVertex> newMoon(4);
  KxMapEphemeris::SetSunMoonTexture(newMoon, 0);
  EXPECT_EQ(TexCoords(newMoon), TexCoords(*sky.MoonVBO()->GetVertices()));
}

TEST(KxMapEphemeris, SkyTextureShowsADistinctPictureInEveryCellItAddresses) {
  const std::shared_ptr<KxBitmap> decoded = Kx::Test::DecodeCommittedTexture("moon.png");
  ASSERT_TRUE(decoded);
  const KxBitmap& atlas = *decoded;
  ASSERT_EQ(Kx::Graphics::eColorFormat_RGBA, atlas.GetFormat());
  const uint32_t size = atlas.GetWidth();
  ASSERT_EQ(size, atlas.GetHeight());
  auto texel = [&](double u, double v) {
    const uint8_t* p = atlas.GetPixels().get() +
                       4 * (static_cast<uint32_t>(v * size) * size + static_cast<uint32_t>(u * size));
    return std::vector<uint8_t>(p, p + 4);
  };

  std::set<std::vector<uint8_t>> centres;
  std::vector<KxMapEphemeris::SunMoonVertex> quad(4);
  for (int cell = 0; cell <= KxMapEphemeris::kSunCell; ++cell) {
    KxMapEphemeris::SetSunMoonTexture(quad, cell);
    const double u0 = quad[0].GetTexCoord(0) / 32767.0, v0 = quad[0].GetTexCoord(1) / 32767.0;
    const double u1 = quad[3].GetTexCoord(0) / 32767.0, v1 = quad[3].GetTexCoord(1) / 32767.0;
    const auto centre = texel((u0 + u1) / 2, (v0 + v1) / 2);
    EXPECT_EQ(255, centre[3]) << "cell " << cell;
    centres.insert(centre);
    // Clear along the cell's edges, so filtering never mixes cells.
    EXPECT_EQ(0, texel(u0 + 0.01, v0 + 0.01)[3]) << "cell " << cell;
    EXPECT_EQ(0, texel(u1 - 0.01, (v0 + v1) / 2)[3]) << "cell " << cell;
  }
  EXPECT_EQ(25u, centres.size()) << "every cell tells itself apart";
  KxMapEphemeris::SetSunMoonTexture(quad, KxMapEphemeris::kSunCell);
  EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 255}), texel(0.9, 0.1)) << "the sun and stars";
}

// The moon quad drawn with the engine's sun-and-moon program over an atlas
// of one texel per cell, each cell its own colour.
class KxMapEphemerisDrawTest : public Kx::Test::ShaderFixture {
 protected:
  static std::vector<uint8_t> CellColour(int cell) {
    return {static_cast<uint8_t>(cell * 10), static_cast<uint8_t>(250 - cell * 10),
            static_cast<uint8_t>(cell % 2 ? 255 : 0), 255};
  }

  void SetUp() override {
    ShaderFixture::SetUp();
    if (HasFatalFailure()) return;
    // Rows bottom first: texel row r holds cells 5·(4 − r) to 5·(4 − r) + 4.
    std::vector<uint8_t> texels;
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 5; ++c) {
        const auto colour = CellColour(5 * (4 - r) + c);
        texels.insert(texels.end(), colour.begin(), colour.end());
      }
    m_atlas = MakeTexture(5, 5, Kx::Graphics::eColorFormat_RGBA, texels);
    m_program = KxMapShdr0203<false, false>::Create(m_proxy, m_device);
  }

  // Fills the target with the quad (half-size s), whatever its matrix.
  std::vector<uint8_t> DrawQuad(KxMapEphemeris::SunMoonVBO& vbo, double angle) {
    PlainState();
    const float s = static_cast<float>(1 / std::sin(angle / 2));
    KxMapUse<KxMapShdr0203<false, false>> use(m_program);
    EXPECT_TRUE(m_program->IsLoaded());
    m_program->SetTexture(m_atlas);
    m_program->SetProjection(Matrix<float>(s, 0, 0, 0, 0, s, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, mt::General));
    m_program->SetModelView(Matrix<float>());
    vbo.Bake();
    m_program->SetBufferObject(vbo.GetGpuBuffer());
    m_program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleStrip, 0, vbo.Count());
    return Pixel(kWidth / 2, kHeight / 2);
  }

  std::shared_ptr<KxMapTexture> m_atlas;
  std::shared_ptr<KxMapShdr0203<false, false>> m_program;
};

TEST_F(KxMapEphemerisDrawTest, MoonBufferFollowsThePhaseBeforeAndAfterBaking) {
  KxMapEphemeris sky(m_device, 1.0, 0);
  const double sun = 1900 * kArcSecond, moon = 1860 * kArcSecond;
  EXPECT_EQ(CellColour(24), DrawQuad(*sky.SunVBO(), sun));

  // Before baking the update lands in the buffer's CPU copy...
  const tm full = Utc(2000, 1, 21), newMoon = Utc(2024, 4, 8);
  ASSERT_TRUE(sky.Update(&full, 0.9, 0.2));
  EXPECT_EQ(CellColour(12), DrawQuad(*sky.MoonVBO(), moon));
  EXPECT_FALSE(sky.MoonVBO()->GetVertices()) << "baked";
  // ...after it, in the GPU buffer.
  ASSERT_TRUE(sky.Update(&newMoon, 0.9, 0.2));
  EXPECT_EQ(CellColour(0), DrawQuad(*sky.MoonVBO(), moon));
}

}  // namespace
