/*
 * Checks the arithmetic that turns a camera zoom and per-level style values into what an edge is
 * drawn with. The zoom is split into a whole level and a fraction; the level gives the scale S =
 * 2^level, the next level gives T = 2S, and a width is a·S + |b·T - a·S|·fraction. The hard light
 * functions are checked on their own with worked channel values. The last tests join style and
 * zoom: a style read at the truncated level and an interpolator of the full zoom together yield
 * width, colour and texture.
 */
#include "RenderEngine/Renderers/KxMapRenderInterpolate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapEdgeParams.h"
#include "RenderEngine/Renderers/KxMapEdgeRendererFunctions.h"
#include "support/StyleParamsTestUtil.h"

namespace {

using Properties = KxMapEdgeRendererFunctions::RunTimeRenderProperties;

TEST(KxMapRenderInterpolate, BlendsTowardTheNextLevelsScaledValue) {
  struct Case {
    float zoom;
    double a, b;
    double expected;
  };
  // The first row works out as 1.0·8 = 8 and 0.8·16 = 12.8, so 8 + 4.8·0.25 = 9.2. In the second,
  // 0.1·16 = 1.6 lies 6.4 below 8, and the result is still 8 + 6.4·0.25 = 9.6.
  const Case cases[] = {
      {3.25f, 1.0, 0.8, 9.2},   // S 8, T 16, f 0.25
      {3.25f, 1.0, 0.1, 9.6},   // a smaller next value still rises: the difference enters as a magnitude
      {3.0f, 1.0, 0.8, 8.0},    // a whole level: a·8
      {3.5f, 1.0, 1.0, 12.0},   // the last level blends with itself: a·S + a·S·f
      {3.75f, 1.0, 0.0, 14.0},  // a next width of 0 rises toward 2·a·S
      {-0.5f, 1.5, 1.35, 1.5},  // a negative zoom is zoom 0 without blending
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(KxMapRenderInterpolate(c.zoom).Interpolate(c.a, c.b), c.expected) << c.zoom;
  }
  const KxMapRenderInterpolate zoom(3.25f);
  EXPECT_EQ(zoom.ViewScale(), 8.0f);
  EXPECT_EQ(zoom.BlendScale(), 16.0f);
  EXPECT_EQ(zoom.BlendFraction(), 0.25);
  EXPECT_EQ(zoom.BlendZoomLevel(), 4.25);
}

TEST(KxMapRenderInterpolate, NegativeAndUndefinedZoomsActAsZero) {
  for (float z : {-2.5f, std::numeric_limits<float>::quiet_NaN()}) {
    const KxMapRenderInterpolate zoom(z);
    EXPECT_EQ(zoom.ViewZoomLevel(), 0.0);
    EXPECT_EQ(zoom.BlendFraction(), 0.0);
    // The next value scales to 1.35·2 = 2.7, so any fraction left over from the zoom would lift
    // the result above 1.5.
    EXPECT_DOUBLE_EQ(zoom.Interpolate(1.5, 1.35), 1.5);
  }
}

// The scales are powers of two formed in floating point: exact for every
// level a camera reaches, and defined (finite) past the levels a shift of
// the integer 1 could form, whatever zoom a host document allows.
TEST(KxMapRenderInterpolate, ScalesStayDefinedPastLevelThirty) {
  for (int level = 0; level <= 30; ++level) {
    const KxMapRenderInterpolate zoom(static_cast<float>(level));
    EXPECT_EQ(zoom.ViewScale(), std::ldexp(1.0f, level)) << level;
    EXPECT_EQ(zoom.BlendScale(), std::ldexp(1.0f, level + 1)) << level;
  }
  // The next level's scale here is 2^31, one more than the largest 32-bit signed integer.
  const KxMapRenderInterpolate beyond(30.5f);
  EXPECT_EQ(beyond.ViewScale(), 1073741824.0f);
  EXPECT_EQ(beyond.BlendScale(), 2147483648.0f);
  EXPECT_DOUBLE_EQ(beyond.Interpolate(1.0, 1.0), 1073741824.0 * 1.5);
  EXPECT_EQ(KxMapRenderInterpolate(40.0f).ViewScale(), std::ldexp(1.0f, 40));
  // A float overflows at 2^128, and infinity minus its own whole part is NaN, so these results are
  // finite only if the level is bounded before scales and fraction are formed.
  for (float z : {1e9f, std::numeric_limits<float>::infinity()}) {
    const KxMapRenderInterpolate huge(z);
    EXPECT_TRUE(std::isfinite(huge.ViewScale())) << z;
    EXPECT_TRUE(std::isfinite(huge.BlendScale())) << z;
    EXPECT_TRUE(std::isfinite(huge.Interpolate(1.0, 2.0))) << z;
  }
}

TEST(HardLight, BlendDarkensBelowHalfAndLightensFromHalf) {
  struct Case {
    int base, blend;
    int expected;
  };
  // Below 128 the result is 2·base·blend / 255, from there on 255 - 2·(255 - base)·(255 - blend) /
  // 255. The fraction is dropped only at the end: 200 with 200 gives 255 - 23.7 = 231.3, so 231,
  // where rounding the quotient down first would give 232.
  const Case cases[] = {{200, 100, 156}, {200, 200, 231}, {128, 128, 128}, {0, 255, 255},
                        {255, 0, 0},     {100, 127, 99},  {100, 128, 100}};
  for (const Case& c : cases) {
    EXPECT_EQ(HardLightBlend(c.base, c.blend), c.expected) << c.base << ", " << c.blend;
  }
  EXPECT_EQ(HardLightMix(200, 100, 0.0f), 200);
  EXPECT_EQ(HardLightMix(200, 100, 1.0f), 156);
  // Halfway from 200 to the full blend of 156.
  EXPECT_EQ(HardLightMix(200, 100, 0.5f), 178);
  // The tint's alpha is the amount; the colour keeps its own alpha.
  EXPECT_EQ(HardLightTint(KxMapColor(200, 200, 0, 90), KxMapColor(100, 200, 255, 255)),
            KxMapColor(156, 231, 255, 90));
  // With amount 0 even the blue channel, which the full tint takes from 0 to 255, stays as it was.
  EXPECT_EQ(HardLightTint(KxMapColor(200, 200, 0, 90), KxMapColor(100, 200, 255, 0)), KxMapColor(200, 200, 0, 90));
}

class InterpolateParams : public ::testing::Test {
 protected:
  void SetUp() override {
    conf = std::make_shared<KxMapConf>(configs_default_view_json);
    // Every list holds a different value at each level, so a result tells both the list and the
    // level it came from: in color1 the red channel is the level, in color2 the blue one is, with
    // green at 1.
    Kx::Test::MergeJson(*conf, R"({"edge": {"probe": {
        "width1": [1.0, 2.0, 3.0, 4.0, 0.5],
        "width2": [5.0, 6.0, 7.0, 8.0, 9.0],
        "traffic_width": [0.1, 0.2, 0.3, 0.4, 0.5],
        "color1": ["#000000ff", "#010000ff", "#020000ff", "#030000ff", "#040000ff"],
        "color2": ["#000100ff", "#000101ff", "#000102ff", "#000103ff", "#000104ff"],
        "texture1": ["t1-0", "t1-1", "t1-2", "t1-3", "t1-4"],
        "texture2": ["t2-0", "t2-1", "t2-2", "t2-3", "t2-4"]}}})");
  }
  // The zoom must not be negative, as it is converted to an unsigned level. A missing result is
  // reported with EXPECT, since ASSERT cannot be used in a function that returns a value, and
  // default properties are returned so that the empty optional is never read.
  Properties Resolve(float zoom, KxMapBaseEdgeBuilder::eEdgeType type) {
    const KxMapEdgeParams style(conf, "edge.probe", static_cast<unsigned>(zoom));
    std::optional<Properties> properties =
        KxMapEdgeRendererFunctions::InterpolateParams(style, KxMapRenderInterpolate(zoom), type);
    EXPECT_TRUE(properties.has_value());
    return properties.value_or(Properties());
  }

  std::shared_ptr<KxMapConf> conf;
};

TEST_F(InterpolateParams, WidthBlendsColourSwitchesAtTheHalfLevelTextureIsOwn) {
  // Level 3: S 8, T 16; width1 4.0 then 0.5.
  Properties plain = Resolve(3.0f, KxMapBaseEdgeBuilder::ePlain);
  EXPECT_FLOAT_EQ(plain.width, 32.0f);
  EXPECT_EQ(plain.colour, KxMapColor(3, 0, 0, 255));
  EXPECT_EQ(plain.texture, "t1-3");
  // The next width scales to 0.5·16 = 8, which is 24 away from 4.0·8 = 32, so the width grows to
  // 44 although the style narrows. The colour is already level 4's at exactly one half.
  plain = Resolve(3.5f, KxMapBaseEdgeBuilder::ePlain);
  EXPECT_FLOAT_EQ(plain.width, 32.0f + 24.0f * 0.5f);
  EXPECT_EQ(plain.colour, KxMapColor(4, 0, 0, 255));
  EXPECT_EQ(plain.texture, "t1-3");

  // An outline reads the second lists: 7.0·4 = 28 and 8.0·8 = 64 differ by 36. A fraction of 0.25
  // is below one half, so the colour stays at level 2.
  const Properties outline = Resolve(2.25f, KxMapBaseEdgeBuilder::eOutline);
  EXPECT_FLOAT_EQ(outline.width, 28.0f + 36.0f * 0.25f);
  EXPECT_EQ(outline.colour, KxMapColor(0, 1, 2, 255));
  EXPECT_EQ(outline.texture, "t2-2");

  // The last level's next level is past the list: blended with itself.
  EXPECT_FLOAT_EQ(Resolve(4.5f, KxMapBaseEdgeBuilder::eOutline).width, 9.0f * 16 * 1.5f);
}

TEST_F(InterpolateParams, TrafficIsWhiteWithTheFirstTextureAndPatternedHasNone) {
  const Properties traffic = Resolve(1.0f, KxMapBaseEdgeBuilder::eTraffic);
  // The traffic width at level 1 is 0.2, times the scale 2.
  EXPECT_FLOAT_EQ(traffic.width, 0.4f);
  EXPECT_EQ(traffic.colour, KxMapColor(255, 255, 255, 255));
  EXPECT_EQ(traffic.texture, "t1-1");
  // Resolve expects a result, so the case without one calls the function directly.
  const KxMapEdgeParams style(conf, "edge.probe", 1);
  EXPECT_FALSE(KxMapEdgeRendererFunctions::InterpolateParams(style, KxMapRenderInterpolate(1.0f),
                                                             KxMapBaseEdgeBuilder::eTextured));
}

}  // namespace
