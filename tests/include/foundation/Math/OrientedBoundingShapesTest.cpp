#include <gtest/gtest.h>

#include "foundation/Math/OrientedBoundingBox.h"
#include "foundation/Math/OrientedBoundingRect.h"
#include "foundation/Math/OrientedBoundingRect2.h"
#include "foundation/Math/OrientedBoundingTetragon.h"
#include "foundation/Math/OrientedBoundingTetragon2.h"

using namespace Kx::math;

namespace {
using P3 = Point<3, float>;
using V3 = Vec<3, float>;
using P2 = Point<2, float>;
using V2 = Vec<2, float>;

OrientedBoundingBox<float> cube(float x, float y, float z) {
  return OrientedBoundingBox<float>(P3(x, y, z), V3(0.5f, 0, 0), V3(0, 0.5f, 0), V3(0, 0, 0.5f));
}

OrientedBoundingTetragon2<float> square(float x, float y, V2 u = V2(1, 0), V2 v = V2(0, 1)) {
  return OrientedBoundingTetragon2<float>(OrientedBoundingRect2<float>(P2(x, y), u, v));
}
}  // namespace

TEST(OrientedBoundingBox, CornersAndFacesOfATwoPointBox) {
  const OrientedBoundingBox<float> b(P3(0, 0, 0), P3(2, 4, 6));
  EXPECT_EQ(P3(0, 0, 0), b.corner(0));
  EXPECT_EQ(P3(2, 4, 0), b.corner(3));
  EXPECT_EQ(P3(2, 4, 6), b.corner(7));
  EXPECT_EQ(P3(2, 4, 6), OrientedBoundingBox<float>(P3(2, 4, 6), P3(0, 0, 0)).corner(0));

  const OrientedBoundingRect<float> top = b.face(2);
  EXPECT_EQ(P3(1, 2, 6), top.center);
  EXPECT_EQ(V3(1, 0, 0), top.u);
  EXPECT_EQ(V3(0, 2, 0), top.v);

  // Axis 0 has z = 0, not > 0: the face at x = 0, axes swapped and negated.
  const OrientedBoundingRect<float> side = b.face(0);
  EXPECT_EQ(P3(0, 2, 3), side.center);
  EXPECT_EQ(V3(0, 0, -3), side.u);
  EXPECT_EQ(V3(0, -2, 0), side.v);
}

TEST(OrientedBoundingBox, CollideNeedsACornerStrictlyBehindEveryFacingFace) {
  EXPECT_FALSE(collide(cube(0, 0, 0), cube(1, 0, 0)));     // face to face
  EXPECT_TRUE(collide(cube(0, 0, 0), cube(0.99f, 0, 0)));
  EXPECT_FALSE(collide(cube(0, 0, 0), cube(0, 0, 5)));     // sphere reject
  EXPECT_TRUE(collide(cube(0, 0, 0), cube(0.8f, 0.8f, 0.8f)));

  // A cube turned 45 degrees about z, its corner pointing at the other.
  const float h = 0.5f * 0.70710678f;
  const OrientedBoundingBox<float> turned(P3(1.2f, 0, 0), V3(h, h, 0), V3(-h, h, 0), V3(0, 0, 0.5f));
  EXPECT_TRUE(collide(cube(0, 0, 0), turned));   // its corner reaches x = 0.49
  const OrientedBoundingBox<float> away(P3(1.3f, 0, 0), V3(h, h, 0), V3(-h, h, 0), V3(0, 0, 0.5f));
  EXPECT_FALSE(collide(cube(0, 0, 0), away));
  EXPECT_FALSE(collide(away, cube(0, 0, 0)));

  // Behind a plane: strictly, and never with a zero normal.
  EXPECT_TRUE(collide(cube(0, 0, 0), P3(0.4f, 0, 0), V3(1, 0, 0)));
  EXPECT_FALSE(collide(cube(0, 0, 0), P3(-0.5f, 0, 0), V3(1, 0, 0)));
  EXPECT_FALSE(collide(cube(0, 0, 0), P3(0, 0, 0), V3(0, 0, 0)));
}

TEST(OrientedBoundingShapes, TransformsCarryCentresAndHalfAxes) {
  const Matrix<float> m = Matrix<float>(V3(10, 20, 30)) * Matrix<float>(Scale<float>(2, 3, 4));

  const OrientedBoundingBox<float> b = transform(m, OrientedBoundingBox<float>(P3(0, 0, 0), P3(2, 2, 2)));
  EXPECT_EQ(P3(12, 23, 34), b.center);
  EXPECT_EQ(V3(2, 0, 0), b.axis[0]);
  EXPECT_EQ(V3(0, 3, 0), b.axis[1]);
  EXPECT_EQ(V3(0, 0, 4), b.axis[2]);

  const OrientedBoundingRect<float> r(P3(1, 1, 1), V3(1, 0, 0), V3(0, 1, 0));
  const OrientedBoundingRect<float> rt = transform(m, r);
  EXPECT_EQ(P3(12, 23, 34), rt.center);
  EXPECT_EQ(V3(2, 0, 0), rt.u);
  EXPECT_EQ(V3(0, 3, 0), rt.v);

  // A tetragon's corners carry the translation; u and v do not.
  const OrientedBoundingTetragon<float> t = transform(m, OrientedBoundingTetragon<float>(r));
  EXPECT_EQ(P3(12, 23, 34), t.center);
  EXPECT_EQ(P3(10, 20, 34), t.corners[0]);
  EXPECT_EQ(P3(10, 26, 34), t.corners[1]);
  EXPECT_EQ(P3(14, 26, 34), t.corners[2]);
  EXPECT_EQ(P3(14, 20, 34), t.corners[3]);
  EXPECT_EQ(V3(2, 0, 0), t.u);
  EXPECT_EQ(V3(0, 3, 0), t.v);

  const OrientedBoundingRect<float> scaled = r * 2.0f;
  EXPECT_EQ(r.center, scaled.center);
  EXPECT_EQ(V3(2, 0, 0), scaled.u);

  // Two corners: x and y give the half-axes, z only moves the centre.
  const OrientedBoundingRect<float> fromCorners(P3(0, 0, 0), P3(4, 2, 8));
  EXPECT_EQ(P3(2, 1, 4), fromCorners.center);
  EXPECT_EQ(V3(2, 0, 0), fromCorners.u);
  EXPECT_EQ(V3(0, 1, 0), fromCorners.v);
}

TEST(OrientedBoundingShapes, PointInTheRectanglesOwnFrame) {
  const OrientedBoundingRect<float> r(P3(10, 10, 5), V3(2, 0, 0), V3(0, 4, 0));
  const P2 local = transform(r, P2(12, 6));
  EXPECT_FLOAT_EQ(1, local[0]);
  EXPECT_FLOAT_EQ(-1, local[1]);
}

TEST(OrientedBoundingTetragon2, CornersOfARectangle) {
  const OrientedBoundingTetragon2<float> t = square(5, 5, V2(2, 0), V2(0, 1));
  EXPECT_EQ(P2(3, 4), t.corners[0]);
  EXPECT_EQ(P2(3, 6), t.corners[1]);
  EXPECT_EQ(P2(7, 6), t.corners[2]);
  EXPECT_EQ(P2(7, 4), t.corners[3]);
  const OrientedBoundingTetragon2<float> fromRect(OrientedBoundingTetragon<float>(
      OrientedBoundingRect<float>(P3(5, 5, 9), V3(2, 0, 1), V3(0, 1, 1))));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.corners[i], fromRect.corners[i]) << i;
}

TEST(OrientedBoundingTetragon2, CollideCountsCornersOnEdgeLinesAsInside) {
  struct Case {
    OrientedBoundingTetragon2<float> a, b;
    bool collide;
    const char* what;
  };
  const V2 swappedU(0, 1), swappedV(1, 0);  // cross(u, v) < 0
  const float h = 0.70710678f;
  const Case cases[] = {
      {square(0, 0), square(2, 0), true, "edges on one line"},
      {square(0, 0), square(2.01f, 0), false, "just apart"},
      {square(0, 0), square(1, 1), true, "overlapping"},
      {square(0, 0), square(0, 10), false, "circle reject"},
      {square(0, 0, swappedU, swappedV), square(2.01f, 0), false, "negative winding, apart"},
      {square(0, 0, swappedU, swappedV), square(1.5f, 0), true, "negative winding, overlapping"},
      // A diamond whose corner points at the square's corner: apart along the diagonal.
      {square(0, 0), square(1.9f, 1.9f, V2(h, h), V2(-h, h)), false, "diamond off the corner"},
      {square(0, 0), square(1.5f, 1.5f, V2(h, h), V2(-h, h)), true, "diamond on the corner"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.collide, collide(c.a, c.b)) << c.what;
    EXPECT_EQ(c.collide, collide(c.b, c.a)) << c.what << " (swapped)";
  }
  // The negatively wound square still has the usual corners.
  const OrientedBoundingTetragon2<float> s = square(0, 0, swappedU, swappedV);
  EXPECT_EQ(P2(-1, -1), s.corners[0]);
  EXPECT_EQ(P2(1, -1), s.corners[1]);
  EXPECT_EQ(P2(1, 1), s.corners[2]);
  EXPECT_EQ(P2(-1, 1), s.corners[3]);
}

// A tetragon as a projection leaves one: exact corners in tetragon order
// (centre - u - v, - u + v, + u + v, + u - v) and approximate axes, u far
// too long and v a sliver, as for a pin flat on the ground under a tilted
// camera. Whichever way v points (the winding), only overlapping corners
// collide.
OrientedBoundingTetragon2<float> projected(const P2 (&corners)[4], V2 u, V2 v) {
  OrientedBoundingTetragon2<float> t;
  t.center = P2((corners[0][0] + corners[2][0]) / 2, (corners[0][1] + corners[2][1]) / 2);
  t.u = u;
  t.v = v;
  for (int i = 0; i < 4; ++i) t.corners[i] = corners[i];
  return t;
}

OrientedBoundingTetragon2<float> flat(float x, float y, float halfWidth, float halfHeight, float vSign) {
  // A trapezoid, narrower at its far side (+v).
  const float far = halfWidth * 0.9f, h = vSign * halfHeight;
  const P2 corners[4] = {P2(x - halfWidth, y - h), P2(x - far, y + h), P2(x + far, y + h), P2(x + halfWidth, y - h)};
  return projected(corners, V2(halfWidth * 300, 0), V2(0, vSign * 1e-6f));
}

TEST(OrientedBoundingTetragon2, ProjectedFlatTetragonsCollideOnlyWhereTheyOverlap) {
  // Two 24 px and 14 px pins of a tilted view, one above the other.
  const P2 pinA[4] = {P2(-0.441893f, -0.294142f), P2(-0.460667f, -0.306638f), P2(-0.29931f, -0.306638f),
                      P2(-0.287111f, -0.294142f)};
  const P2 pinB[4] = {P2(-0.303146f, -0.255734f), P2(-0.310593f, -0.262016f), P2(-0.217294f, -0.262016f),
                      P2(-0.212083f, -0.255734f)};
  const auto a = projected(pinA, V2(28.6013f, 0), V2(0, -1.66694e-06f));
  const auto b = projected(pinB, V2(16.6841f, 0), V2(0, -9.72379e-07f));
  EXPECT_FALSE(collide(a, b));
  EXPECT_FALSE(collide(b, a));
  struct Case {
    const char* what;
    float x, y;
    bool collide;
  } cases[] = {
      {"above, overlapping in x", 0.1f, 0.04f, false},
      {"below, overlapping in x", -0.1f, -0.04f, false},
      {"beside", 0.25f, 0.0f, false},
      {"crossing", 0.1f, 0.005f, true},
      {"the same place", 0.0f, 0.0f, true},
  };
  for (const float sign : {1.0f, -1.0f}) {
    for (const Case& c : cases) {
      const auto wide = flat(0, 0, 0.08f, 0.006f, sign), narrow = flat(c.x, c.y, 0.05f, 0.003f, sign);
      EXPECT_EQ(c.collide, collide(wide, narrow)) << c.what << ", v sign " << sign;
      EXPECT_EQ(c.collide, collide(narrow, wide)) << c.what << ", v sign " << sign << " (swapped)";
    }
  }
}

TEST(OrientedBoundingTetragon2, SurroundsForBothWindings) {
  const P2 a(0, 0), b(0, 2), c(2, 2), d(2, 0);
  EXPECT_TRUE(surrounds(P2(1, 1), a, b, c, d));
  EXPECT_TRUE(surrounds(P2(1, 1), d, c, b, a));
  EXPECT_FALSE(surrounds(P2(0, 1), a, b, c, d));   // on an edge
  EXPECT_FALSE(surrounds(P2(3, 1), a, b, c, d));
  EXPECT_FALSE(surrounds(P2(3, 1), d, c, b, a));
}
