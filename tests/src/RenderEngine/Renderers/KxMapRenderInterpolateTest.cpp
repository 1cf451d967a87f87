#include "RenderEngine/Renderers/KxMapRenderInterpolate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(KxMapRenderInterpolate, BlendsTowardTheNextLevelsScaledValue) {
  const KxMapRenderInterpolate zoom(3.25f);
  EXPECT_EQ(zoom.ViewScale(), 8.0f);
  EXPECT_EQ(zoom.BlendScale(), 16.0f);
  EXPECT_EQ(zoom.BlendFraction(), 0.25);
  EXPECT_EQ(zoom.BlendZoomLevel(), 4.25);
  EXPECT_DOUBLE_EQ(zoom.Interpolate(1.0, 0.8), 9.2);
  // A smaller next value still rises: the difference enters as a magnitude.
  EXPECT_DOUBLE_EQ(zoom.Interpolate(1.0, 0.1), 9.6);
  EXPECT_DOUBLE_EQ(KxMapRenderInterpolate(3.0f).Interpolate(1.0, 0.8), 8.0);
}

TEST(KxMapRenderInterpolate, NegativeAndUndefinedZoomsActAsZero) {
  for (float z : {-2.5f, std::numeric_limits<float>::quiet_NaN()}) {
    const KxMapRenderInterpolate zoom(z);
    EXPECT_EQ(zoom.ViewZoomLevel(), 0.0);
    EXPECT_EQ(zoom.BlendFraction(), 0.0);
    EXPECT_DOUBLE_EQ(zoom.Interpolate(1.5, 1.35), 1.5);
  }
  // Beyond every level the scale overflows to infinity, never to a shift of
  // undefined width.
  EXPECT_TRUE(std::isinf(KxMapRenderInterpolate(1e9f).ViewScale()));
  EXPECT_EQ(KxMapRenderInterpolate(30.0f).ViewScale(), 1073741824.0f);
}

}  // namespace
