// Glyphs along a line: placement from the middle outwards, the bend tests,
// the up vector, placement by arc length and direction smoothing, with box
// glyphs of advance 10 across and 12 down from the glyph server.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapFlatFeatureLabelBuilder.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Proxy/KxMapLabel.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "support/LogCapture.h"
#include "support/PatternGlyphProxy.h"

namespace {

using Builder = KxMapFlatFeatureLabelBuilder;
using Kx::math::Point3d;
using Kx::math::Vec3d;
using Placements = Builder::Placements;
using Spline = Builder::Spline;

constexpr unsigned kSize = 10;  // glyphs are rasterised at the size they are drawn

class GlyphPlacementTest : public ::testing::Test {
 protected:
  // A label of `text` on `points` with its glyphs (not yet in the atlas,
  // which placement does not need).
  std::shared_ptr<KxMapLabel> Label(const std::string& text, const Spline& points) {
    auto label = std::make_shared<KxMapLabel>("flat_labels.default", text, points);
    label->BuildGlyphString(m_server, "Arial", eKxMapFontStyle_Regular, kSize, 0);
    return label;
  }
  Placements Place(const std::string& text, const Spline& points,
                   Builder::eSplineLabelDirection direction = Builder::eSplineLabelDirection_Right,
                   double ratio = 10) {
    return Builder::PlaceGlyphs(*Label(text, points), points, kSize, 1.0f, direction, 0.0, ratio);
  }

  std::shared_ptr<KxMapGlyphServer> m_server = std::make_shared<KxMapGlyphServer>(
      std::make_shared<Kx::Test::PatternGlyphProxy>(), nullptr,
      std::make_shared<KxMapConf>(configs_default_engine_json));
  Kx::Test::TopicLevelScope m_topic{"KxMapFlatLabelBuildData", Kx::Foundation::LogLevel_Info};
};

void ExpectNear(const Point3d& expected, const Point3d& actual, double tolerance = 1e-9) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(expected[i], actual[i], tolerance) << "component " << i;
}

void ExpectNear(const Vec3d& expected, const Vec3d& actual, double tolerance = 1e-9) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(expected[i], actual[i], tolerance) << "component " << i;
}

double Distance(const Point3d& a, const Point3d& b) { return Kx::math::magnitude(a - b); }

TEST_F(GlyphPlacementTest, ALabelIsCentredOnTheMiddleOfItsLine) {
  // Two points: the first glyph's start and the last glyph's end are
  // equally far from the middle, for even and odd glyph counts.
  const Spline straight{{0, 0, 0}, {100, 0, 0}};
  for (const std::string text : {"abcd", "abc"}) {
    SCOPED_TRACE(text);
    const Placements placements = Place(text, straight);
    ASSERT_EQ(text.size(), placements.size());
    const Point3d end = placements.back().position + placements.back().direction * 10.0;
    EXPECT_NEAR(Distance(placements.front().position, Point3d(50, 0, 0)), Distance(end, Point3d(50, 0, 0)), 1e-9);
    for (size_t i = 0; i < placements.size(); ++i) {
      ExpectNear(Point3d(50 - 5.0 * text.size() + 10.0 * i, 0, 0), placements[i].position);
      ExpectNear(Vec3d(1, 0, 0), placements[i].direction);
      EXPECT_EQ(0.0, placements[i].distance);
    }
  }

  // Three points: glyph n / 2 starts at the middle, the others follow the
  // bend chord by chord, a glyph advance apart.
  const Spline bent{{0, 0, 0}, {100, 0, 0}, {100, 50, 0}};
  const Placements placements = Place("abcdefgh", bent);
  ASSERT_EQ(8u, placements.size());
  ExpectNear(Point3d(75, 0, 0), placements[4].position);
  for (size_t i = 1; i < placements.size(); ++i) {
    EXPECT_NEAR(10.0, Distance(placements[i - 1].position, placements[i].position), 1e-9) << i;
  }
  ExpectNear(Point3d(35, 0, 0), placements[0].position);
  // The last glyph starts on the second leg, a chord of 10 from (95, 0).
  ExpectNear(Point3d(100, std::sqrt(75.0), 0), placements[7].position);
  ExpectNear(Kx::math::normalize(Vec3d(5, std::sqrt(75.0), 0)), placements[7].direction);
}

TEST_F(GlyphPlacementTest, ALabelLongerThanItsLineRunsOnPastBothEndsWithinTheRatio) {
  const Spline line{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
  const std::string text = "abcdefghij";  // 100 long on a line of 20

  const Placements placements = Place(text, line, Builder::eSplineLabelDirection_Right, 10);
  ASSERT_EQ(10u, placements.size());
  for (size_t i = 0; i < placements.size(); ++i) {
    ExpectNear(Point3d(-40 + 10.0 * i, 0, 0), placements[i].position);
    ExpectNear(Vec3d(1, 0, 0), placements[i].direction);
  }

  Kx::Test::LogCapture log;
  EXPECT_TRUE(Place(text, line, Builder::eSplineLabelDirection_Right, 4).empty());
  EXPECT_TRUE(log.Contains("LogLevel_Info(KxMapFlatLabelBuildData): KxMapFlatFeatureLabelBuilder(\"" + text +
                           "\"): spline to short compared to label length (SL:20 LL:100 LimitRatio:4 ActualRatio:5"));
}

TEST_F(GlyphPlacementTest, ALineOfLengthZeroPlacesNothing) {
  const Spline same{{5, 5, 0}, {5, 5, 0}, {5, 5, 0}};
  {
    Kx::Test::LogCapture log;
    EXPECT_TRUE(Place("ab", same).empty());
    EXPECT_TRUE(log.Contains("KxMapFlatFeatureLabelBuilder(\"ab\"): spline to short compared to label length "
                             "(SL:0 LL:20 LimitRatio:10 ActualRatio:inf"));
  }
  // A label no longer than its empty line.
  for (const Spline& line : {same, Spline{{5, 5, 0}}}) {
    Kx::Test::LogCapture log;
    EXPECT_TRUE(Place("", line).empty());
    EXPECT_TRUE(log.Contains("KxMapFlatFeatureLabelBuilder(\"\"): invalid spline of length 0. Point count: " +
                             std::to_string(line.size())));
  }
}

TEST_F(GlyphPlacementTest, UpAndLeftReadAgainstTheLine) {
  // West to east: reading against the points puts glyph 0 at the east end.
  const Spline line{{0, 0, 0}, {100, 0, 0}};
  const struct {
    Builder::eSplineLabelDirection direction;
    double firstX;  // the label is 40 across or 48 stacked
    double dx;
  } cases[] = {
      {Builder::eSplineLabelDirection_Right, 30, 10},
      {Builder::eSplineLabelDirection_Left, 70, -10},
      {Builder::eSplineLabelDirection_Down, 26, 12},
      {Builder::eSplineLabelDirection_Up, 74, -12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction);
    const Placements placements = Place("abcd", line, c.direction);
    ASSERT_EQ(4u, placements.size());
    for (size_t i = 0; i < 4; ++i) {
      ExpectNear(Point3d(c.firstX + c.dx * i, 0, 0), placements[i].position);
      ExpectNear(Vec3d(c.dx > 0 ? 1 : -1, 0, 0), placements[i].direction);
    }
  }
  EXPECT_TRUE(Builder::Horizontal(Builder::eSplineLabelDirection_Right));
  EXPECT_FALSE(Builder::Horizontal(Builder::eSplineLabelDirection_Up));
  EXPECT_EQ(-1.0f, Builder::AlongAgainst(Builder::eSplineLabelDirection(7)));
}

TEST_F(GlyphPlacementTest, RepeatedPointsOfALineAreIgnored) {
  // Decoded lines often repeat a point; a label twice as long as its line
  // then leaves it along the first segment of non-zero length.
  const std::string text = "abcdefghijklmnopqrst";  // 200 long
  for (const auto direction : {Builder::eSplineLabelDirection_Right, Builder::eSplineLabelDirection_Left}) {
    SCOPED_TRACE(direction);
    const Placements expected = Place(text, {{0, 0, 0}, {100, 0, 0}}, direction);
    for (const Spline& repeated : {Spline{{0, 0, 0}, {0, 0, 0}, {100, 0, 0}},
                                   Spline{{0, 0, 0}, {100, 0, 0}, {100, 0, 0}}}) {
      const Placements placements = Place(text, repeated, direction);
      ASSERT_EQ(expected.size(), placements.size());
      for (size_t i = 0; i < placements.size(); ++i) {
        ExpectNear(expected[i].position, placements[i].position);
        ExpectNear(expected[i].direction, placements[i].direction);
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(placements[i].direction[k]));
      }
    }
  }
}

TEST_F(GlyphPlacementTest, ASingleGlyphFollowsTheSegmentItStartsOn) {
  // Starting at arc length 150, on the second leg.
  const Placements placements = Place("a", {{0, 0, 0}, {100, 0, 0}, {100, 200, 0}});
  ASSERT_EQ(1u, placements.size());
  ExpectNear(Point3d(100, 50, 0), placements[0].position);
  ExpectNear(Vec3d(0, 1, 0), placements[0].direction);

  // On a two-point line it is centred: it starts half its advance early.
  const Placements single = Place("a", {{0, 0, 0}, {0, 100, 0}}, Builder::eSplineLabelDirection_Left);
  ASSERT_EQ(1u, single.size());
  ExpectNear(Point3d(0, 55, 0), single[0].position);
  ExpectNear(Vec3d(0, -1, 0), single[0].direction);
}

Builder::GlyphPlacement Heading(double degrees) {
  const double radians = degrees * M_PI / 180.0;
  return Builder::GlyphPlacement{nullptr, 0.0, Point3d(), Vec3d(std::cos(radians), std::sin(radians), 0)};
}

TEST_F(GlyphPlacementTest, BendTestsTurnAndSweep) {
  using Result = std::pair<bool, bool>;
  const struct {
    std::vector<double> headings;
    double maxAngle;
    Result expected;  // (kinky, windy)
  } cases[] = {
      {{0, 60}, 60, {false, false}},
      {{0, 60.01}, 60, {true, false}},
      {{10, -50.01}, 60, {true, false}},
      // Across the wrap: 170 to -170 turns by 20 degrees, not 340.
      {{170, -170}, 60, {false, false}},
      {{170, -170}, 19, {true, false}},
      // Four turns within the limit that sweep 130 degrees.
      {{0, 50, 100, 130}, 60, {false, true}},
      {{0, 50, 100, 50, 0}, 60, {false, false}},
      // The first failure decides.
      {{0, 50, 100, 130, 200}, 60, {false, true}},
      {{0, 50, 120, 130}, 60, {true, false}},
  };
  for (const auto& c : cases) {
    Placements placements;
    for (const double h : c.headings) placements.push_back(Heading(h));
    EXPECT_EQ(c.expected, Builder::TooKinkyOrWindy(placements, c.maxAngle, 120)) << testing::PrintToString(c.headings);
  }
  EXPECT_EQ(Result(true, true), Builder::TooKinkyOrWindy({}, 60, 120));
}

TEST_F(GlyphPlacementTest, TheUpVectorIsTheChordTurnedTowardsTheTextsTop) {
  const Spline line{{0, 0, 0}, {100, 0, 0}};
  using V = Kx::math::Vec3<float>;
  EXPECT_EQ(V(0, 40, 0), Builder::CalculateLabelUp(line, 50, 20, Builder::eSplineLabelDirection_Right));
  EXPECT_EQ(V(0, -40, 0), Builder::CalculateLabelUp(line, 50, -20, Builder::eSplineLabelDirection_Left));
  EXPECT_EQ(V(-40, 0, 0), Builder::CalculateLabelUp(line, 50, 20, Builder::eSplineLabelDirection_Down));
  // Beyond the ends along the end segments; a repeated end point changes
  // nothing.
  EXPECT_EQ(V(0, 160, 0),
            Builder::CalculateLabelUp({{0, 0, 0}, {0, 0, 0}, {100, 0, 0}, {100, 0, 0}}, 50, 80,
                                      Builder::eSplineLabelDirection_Right));
}

TEST_F(GlyphPlacementTest, NextPlacementsGoByArcLengthAndSmoothingAveragesNeighbours) {
  const Spline line{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}};
  const auto label = Label("ab", line);
  const Builder::GlyphPlacement previous{(*label->GlyphString())[0], 95.0, Point3d(95, 0, 0), Vec3d(1, 0, 0)};
  const Builder::GlyphPlacement ahead = Builder::NextPlacementAlongSpline(
      line, previous, (*label->GlyphString())[1], kSize, 1.0f, Builder::eSplineLabelDirection_Right);
  EXPECT_EQ((*label->GlyphString())[1], ahead.glyph);
  EXPECT_EQ(105.0, ahead.distance);
  ExpectNear(Point3d(100, 5, 0), ahead.position);
  ExpectNear(Vec3d(0, 1, 0), ahead.direction);
  const Builder::GlyphPlacement back = Builder::NextPlacementAlongSpline(
      line, previous, nullptr, kSize, 2.0f, Builder::eSplineLabelDirection_Left);
  EXPECT_EQ(75.0, back.distance);
  ExpectNear(Point3d(75, 0, 0), back.position);

  const Placements turning{Heading(0), Heading(90), Heading(0)};
  const Placements blended = Builder::BlendGlyphOrientation(turning);
  const double r2 = std::sqrt(0.5);
  ExpectNear(Vec3d(r2, r2, 0), blended[0].direction);
  ExpectNear(Kx::math::normalize(Vec3d(2, 1, 0)), blended[1].direction);
  ExpectNear(Vec3d(r2, r2, 0), blended[2].direction);
  const Placements two{Heading(0), Heading(90)};
  ExpectNear(Vec3d(0, 1, 0), Builder::BlendGlyphOrientation(two)[1].direction, 1e-15);
}

}  // namespace
