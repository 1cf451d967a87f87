/*
 * Checks the strip of four corners that closes a line at its start or end, in two records: one
 * holds absolute corners in C, the other a point plus offsets in O. One table of expected absolute
 * corners serves both, so the two records must describe the same shape. Positions may differ by
 * 1e-12, while the T values are compared exactly.
 */
#include <gtest/gtest.h>

#include "foundation/Math/EdgeCaps.h"

namespace {

using Kx::triangulator::GenerateEdgeCapTriStrip;
using Kx::triangulator::TriStrip;
using Kx::triangulator::TriStripWithOffset;
using P = Kx::math::Point<3, double>;
using D = Kx::math::Vec3<double>;

struct Corner {
  P position;
  double u, v;
};

void ExpectCap(const TriStrip<P>& cap, const Corner (&expected)[4]) {
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(expected[k].position[i], cap.C[k][i], 1e-12);
    EXPECT_EQ(expected[k].u, cap.T[k][0]);
    EXPECT_EQ(expected[k].v, cap.T[k][1]);
  }
}

// The table holds absolute corners, so p is subtracted first: the end corner (11, 1, 0) with p =
// (10, 0, 0) must be stored as the offset (1, 1, 0).
void ExpectOffsets(const TriStripWithOffset<P>& cap, const P& p, const Corner (&expected)[4]) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], cap.point[i]);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(expected[k].position[i] - p[i], cap.O[k][i], 1e-12);
    EXPECT_EQ(expected[k].u, cap.T[k][0]);
    EXPECT_EQ(expected[k].v, cap.T[k][1]);
  }
}

TEST(EdgeCaps, StartAndEndCornersInBothRecords) {
  const Corner start[4] = {{P(-1, 1, 0), 0, 0}, {P(-1, -1, 0), 0, 1}, {P(0, 1, 0), 0.5, 0}, {P(0, -1, 0), 0.5, 1}};
  const Corner end[4] = {{P(10, 1, 0), 0.5, 0}, {P(10, -1, 0), 0.5, 1}, {P(11, 1, 0), 1, 0}, {P(11, -1, 0), 1, 1}};

  TriStrip<P> cap;
  GenerateEdgeCapTriStrip(cap, P(0, 0, 0), D(1, 0, 0), 1.0, TriStrip<P>::start);
  ExpectCap(cap, start);
  GenerateEdgeCapTriStrip(cap, P(10, 0, 0), D(1, 0, 0), 1.0, TriStrip<P>::end);
  ExpectCap(cap, end);

  TriStripWithOffset<P> offsets;
  GenerateEdgeCapTriStrip(offsets, P(0, 0, 0), D(1, 0, 0), 1.0, TriStripWithOffset<P>::start);
  ExpectOffsets(offsets, P(0, 0, 0), start);
  GenerateEdgeCapTriStrip(offsets, P(10, 0, 0), D(1, 0, 0), 1.0, TriStripWithOffset<P>::end);
  ExpectOffsets(offsets, P(10, 0, 0), end);
}

TEST(EdgeCaps, SideVectorKeepsTheSlopeAndZeroWidthCollapses) {
  TriStripWithOffset<P> cap;
  GenerateEdgeCapTriStrip(cap, P(0, 0, 0), D(0.6, 0, 0.8), 1.0, TriStripWithOffset<P>::end);
  // s = (0, -0.6, 0.8): corner 1 is p + s.
  EXPECT_NEAR(0.0, cap.O[1][0], 1e-15);
  EXPECT_NEAR(-0.6, cap.O[1][1], 1e-15);
  EXPECT_NEAR(0.8, cap.O[1][2], 1e-15);

  // The extension along the line scales with the width just as the side vector does, so width 0
  // puts all four corners on the point itself.
  TriStrip<P> flat;
  GenerateEdgeCapTriStrip(flat, P(3, 4, 5), D(1, 0, 0), 0.0, TriStrip<P>::start);
  for (int k = 0; k < 4; ++k) EXPECT_FALSE(flat.C[k] != P(3, 4, 5)) << k;
}

}  // namespace
