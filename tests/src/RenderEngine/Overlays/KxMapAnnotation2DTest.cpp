// 2D annotations: the quad in screen pixels, repositioning, and the hit
// test through a real camera of a 480 x 800 view, unrotated. No GPU: the
// buffers are read before they are baked.
#include "RenderEngine/Overlays/KxMapAnnotation2D.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "support/CameraFixture.h"

namespace {

// Follows a screen-pixel icon from its vertex buffer to its hit test. MakeAnnotation supplies the
// same 32 x 16 icon at (10, 20) to several tests, so their numbers refer to a box from 10 to 42
// across and from 20 to 36 in y. Corners decodes a buffer and ExpectStrip compares it with the box
// expected, while the hit tests pass pixels and the camera made here to Hit. A point that cannot
// be placed or a touch that misses shows as an empty result or as FLT_MAX.
KxMapCamera MakeCamera480x800() {
  KxMapCameraAttributes attributes = Kx::Test::MakeCameraAttributes();
  attributes.SetScreenSize(480, 800, 144);
  return KxMapCamera(attributes, -90, -45, 1.1);
}

// One decoded vertex: its position in screen pixels and its texture coordinates as fractions.
struct Corner {
  float x, y;
  float u, v;
};

// The buffer's vertices, with the texture coordinates back in 0..1.
std::vector<Corner> Corners(const KxMapAnnotation2D::VBO& vbo) {
  std::vector<Corner> corners;
  for (const auto& v : *vbo.GetVertices())
    corners.push_back({v.GetCoord(0), v.GetCoord(1), v.GetTexCoord(0) / 32767.0f, v.GetTexCoord(1) / 32767.0f});
  return corners;
}

// Checks order as well as values: the strip runs right to left along y, then right to left along y
// + h, and another order would fold the quad. The texture's v is 1 at y and 0 at y + h.
void ExpectStrip(const KxMapAnnotation2D::VBO& vbo, float x, float y, float w, float h) {
  const std::vector<Corner> expected{{x + w, y, 1, 1}, {x, y, 0, 1}, {x + w, y + h, 1, 0}, {x, y + h, 0, 0}};
  const std::vector<Corner> actual = Corners(vbo);
  // Stops before the loop could index past the end of a shorter buffer.
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // Exact comparison works because the positions are whole numbers and 32767 / 32767 is exactly
    // 1.
    EXPECT_EQ(expected[i].x, actual[i].x) << i;
    EXPECT_EQ(expected[i].y, actual[i].y) << i;
    EXPECT_EQ(expected[i].u, actual[i].u) << i;
    EXPECT_EQ(expected[i].v, actual[i].v) << i;
  }
  for (const auto& v : *vbo.GetVertices()) EXPECT_EQ(0.0f, v.GetCoord(2));
}

KxMapAnnotation2D MakeAnnotation() {
  return KxMapAnnotation2D(nullptr, 10.0f, 20.0f, 32u, 16u, 0.25f, 0.5f, 0.75f, 1.0f, nullptr, eKxMapLayer(3),
                           "pin.png");
}

TEST(KxMapAnnotation2DTest, QuadIsAStripOverTheScreenRectangle) {
  KxMapAnnotation2D annotation = MakeAnnotation();
  const auto& vbo = annotation.GetVBO();
  ASSERT_TRUE(vbo);
  EXPECT_EQ(4u, vbo->Count());
  ExpectStrip(*vbo, 10, 20, 32, 16);
  // Later frames draw the same buffer.
  EXPECT_EQ(vbo.get(), annotation.GetVBO().get());

  const auto& icon = *annotation.GetIconTextureInfo();
  EXPECT_EQ("pin.png", icon.name);
  // The part of the texture to use travels with the icon info. The vertices keep 0 to 1, as
  // ExpectStrip has just shown.
  EXPECT_EQ(0.25f, icon.left);
  EXPECT_EQ(0.5f, icon.bottom);
  EXPECT_EQ(0.75f, icon.right);
  EXPECT_EQ(1.0f, icon.top);
  EXPECT_EQ(eKxMapLayer(3), annotation.GetLayer());
  EXPECT_TRUE(annotation.IsEnabled());
  EXPECT_TRUE(annotation.GetDrawMe());
}

TEST(KxMapAnnotation2DTest, RepositionGivesOneQuadAtTheLastPlace) {
  KxMapAnnotation2D drawn = MakeAnnotation();
  // A copy, not a reference: it keeps the old buffer alive, so the new one cannot get the same
  // address and spoil the comparison below.
  const auto first = drawn.GetVBO();
  drawn.Reposition(100, 200, 8, 4);
  const auto& moved = drawn.GetVBO();
  ASSERT_NE(first.get(), moved.get());
  ExpectStrip(*moved, 100, 200, 8, 4);

  // Twice before the first frame: only the last quad.
  KxMapAnnotation2D undrawn = MakeAnnotation();
  undrawn.Reposition(50, 60, 10, 10);
  undrawn.Reposition(70, 80, 20, 30);
  ExpectStrip(*undrawn.GetVBO(), 70, 80, 20, 30);
}

TEST(KxMapAnnotation2DTest, HitMeasuresFromTheIconBox) {
  const KxMapCamera camera = MakeCamera480x800();
  const KxMapAnnotation2D annotation = MakeAnnotation();

  // The middle of the box: 10 + 16 and 20 + 8. Hence fractions of 0.5 and texels of 16 and 8.
  const auto inside = annotation.Hit(26, 28, camera);
  EXPECT_NEAR(0.0f, inside.m_distance, 1e-4f);
  EXPECT_NEAR(0.5f, inside.m_fractionX, 1e-4f);
  EXPECT_NEAR(0.5f, inside.m_fractionY, 1e-4f);
  EXPECT_NEAR(16.0f, inside.m_texelX, 1e-3f);
  EXPECT_NEAR(8.0f, inside.m_texelY, 1e-3f);
  // Even a hit leaves the eye distance at FLT_MAX for this kind of annotation.
  EXPECT_EQ(FLT_MAX, inside.m_eyeDistance);
  EXPECT_FALSE(inside.m_pickable);

  struct Case {
    unsigned x, y;
    float distance;
  };
  // Distances go to the nearest point of the box. For (50, 40) that is 50 - 42 = 8 across and 40 -
  // 36 = 4 in y, so the root of 80; for (0, 0) it is 10 and 20, so the root of 500; (26, 10) is
  // straight below 20 by 10.
  for (const Case& c : {Case{50, 28, 8.0f}, Case{50, 40, std::sqrt(80.0f)}, Case{0, 0, std::sqrt(500.0f)},
                        Case{26, 10, 10.0f}}) {
    const auto outside = annotation.Hit(c.x, c.y, camera);
    EXPECT_NEAR(c.distance, outside.m_distance, 1e-3f) << c.x << ", " << c.y;
    EXPECT_EQ(FLT_MAX, outside.m_eyeDistance);
    // A miss reports its distance only. Callers can tell it from a hit because texels and
    // fractions stay at FLT_MAX.
    EXPECT_EQ(FLT_MAX, outside.m_texelX);
    EXPECT_EQ(FLT_MAX, outside.m_texelY);
    EXPECT_EQ(FLT_MAX, outside.m_fractionX);
    EXPECT_EQ(FLT_MAX, outside.m_fractionY);
  }
}

TEST(KxMapAnnotation2DTest, IconWithoutAreaIsNeverInside) {
  const KxMapCamera camera = MakeCamera480x800();
  const KxMapAnnotation2D line(nullptr, 10.0f, 20.0f, 0u, 16u, 0, 0, 1, 1, nullptr, eKxMapLayer(1), "");
  // The touch lies on the line itself, so the distance is 0, yet it does not count as inside: a
  // fraction of a width of 0 has no value.
  const auto hit = line.Hit(10, 28, camera);
  EXPECT_NEAR(0.0f, hit.m_distance, 1e-4f);
  EXPECT_EQ(FLT_MAX, hit.m_fractionX);
}

TEST(KxMapAnnotation2DTest, Calc2DPosLeavesPointsOutsideTheDepthRange) {
  const KxMapCamera camera = MakeCamera480x800();
  const auto matrix = camera.GetAnnotation2DMatrix();
  // The far corner of the view has to come back as the same pixel, which shows that the matrix and
  // the screen size passed in agree.
  const auto corner = KxMapAnnotation2D::Calc2DPos(Kx::math::Point3<float>(480, 800, 0), matrix, 480, 800);
  ASSERT_TRUE(corner);
  EXPECT_NEAR(480.0f, (*corner)[0], 1e-3f);
  EXPECT_NEAR(800.0f, (*corner)[1], 1e-3f);
  // x and y are on the screen here, so z alone makes the result empty, beyond one end of the range
  // and then beyond the other.
  EXPECT_FALSE(KxMapAnnotation2D::Calc2DPos(Kx::math::Point3<float>(1, 1, 2), matrix, 480, 800));
  EXPECT_FALSE(KxMapAnnotation2D::Calc2DPos(Kx::math::Point3<float>(1, 1, -1.5f), matrix, 480, 800));
}

}  // namespace
