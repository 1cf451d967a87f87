/*
 * Checks 4x4 matrices that carry a kind tag, which tells which elements may differ from 0 or 1,
 * and the quaternions that rotate like them. One sample per kind feeds the typed tests, which
 * multiply every pair and invert each sample, in float and in double. Results are held against a
 * plain product, a table of expected kinds and the element pattern of the resulting kind. The
 * later tests pin down directions, signs and projection corners that those general checks would
 * not notice.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/Math/Matrix.h"
#include "foundation/Math/Quat.h"

using namespace Kx::math;

namespace {

// The product kinds: row the kind of A, column the kind of B.
const int kProductKinds[14][14] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
    {1, 1, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
    {2, 3, 2, 3, 13, 12, 12, 12, 12, 12, 12, 12, 12, 13},
    {3, 3, 3, 3, 13, 12, 12, 12, 12, 12, 12, 12, 12, 13},
    {4, 4, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13},
    {5, 5, 12, 12, 13, 1, 11, 11, 8, 11, 11, 11, 12, 13},
    {6, 6, 12, 12, 13, 11, 1, 11, 11, 9, 11, 11, 12, 13},
    {7, 7, 12, 12, 13, 11, 11, 1, 11, 11, 10, 11, 12, 13},
    {8, 8, 12, 12, 13, 8, 11, 11, 8, 11, 11, 11, 12, 13},
    {9, 9, 12, 12, 13, 11, 9, 11, 11, 9, 11, 11, 12, 13},
    {10, 10, 12, 12, 13, 11, 11, 10, 11, 11, 10, 11, 12, 13},
    {11, 11, 12, 12, 13, 11, 11, 11, 11, 11, 11, 11, 12, 13},
    {12, 12, 12, 12, 13, 12, 12, 12, 12, 12, 12, 12, 12, 13},
    {13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13},
};

// Per kind, the elements that may differ from 0; m15 is 1 but in kinds 4
// and 13, and the diagonal of kinds 0 and 2 is 1.
const std::vector<int> kFree[14] = {
    {},
    {0, 5, 10},
    {12, 13, 14},
    {0, 5, 10, 12, 13, 14},
    {0, 5, 8, 9, 10, 11, 14},
    {0, 6, 9},
    {2, 5, 8},
    {1, 4, 10},
    {0, 5, 6, 9, 10},
    {0, 2, 5, 8, 10},
    {0, 1, 4, 5, 10},
    {0, 1, 2, 4, 5, 6, 8, 9, 10},
    {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
};

// '0', '1' or 'x' (free) for element e of the kind.
char cellOf(int kind, int e) {
  // The free list must be searched first: element 15 of kind 13 is free, and the next test would
  // otherwise report it as a fixed 1. In kind 4 element 15 is neither free nor 1, so it falls
  // through to '0'.
  for (int f : kFree[kind])
    if (f == e) return 'x';
  if (e == 15 && kind != 4) return '1';
  if ((kind == 0 || kind == 2) && (e == 0 || e == 5 || e == 10)) return '1';
  return '0';
}

// A matrix of every kind, from the constructors where one makes the kind and
// from elements otherwise; all invertible.
template <typename T>
Matrix<T> sample(int kind) {
  using M = Matrix<T>;
  // Elements are passed in storage order, column by column, so the 2 and -0.5 of case 7 land in
  // m[1] and m[4]. The values are uneven in size and sign so that a swapped or dropped term
  // changes the product.
  switch (kind) {
    case 0: return M();
    case 1: return M(Scale<T>(2, -3, T(0.5)));
    case 2: return M::buildTranslate(Vec<3, T>(1, -2, 3));
    case 3: return M::buildOrtho2({0, 800, 0, 480});
    case 4: return M::buildFrustum({-1, T(1.5), T(-0.8), 1, 1, 100});
    case 5: return M(RotateXPos90<T>());
    case 6: return M(RotateYNeg90<T>());
    case 7: return M(0, 2, 0, 0, T(-0.5), 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, matrix_type::QuarterZ);
    case 8: return M(RotateXDeg<T>{30});
    case 9: return M(RotateYRad<T>{T(0.7)});
    case 10: return M(RotateZDeg<T>{-40});
    case 11:
      return M(2, T(0.3), T(-0.2), 0, T(0.1), T(1.5), T(0.4), 0, T(-0.3), T(0.2), 3, 0, 0, 0, 0, 1,
               matrix_type::Linear);
    case 12:
      return M(2, T(0.3), T(-0.2), 0, T(0.1), T(1.5), T(0.4), 0, T(-0.3), T(0.2), 3, 0, 5, -6, 7, 1,
               matrix_type::Affine);
    default:
      return M(2, T(0.3), T(-0.2), T(0.1), T(0.1), T(1.5), T(0.4), T(-0.2), T(-0.3), T(0.2), 3, T(0.3), 5,
               -6, 7, T(1.5), matrix_type::General);
  }
}

// The plain product of the stored elements, terms added in the order of k.
template <typename T>
void plainProduct(const Matrix<T>& a, const Matrix<T>& b, T* out) {
  // Storage is by columns: element (r, c) is m[4 * c + r]. The order of the additions matters
  // because the results are compared exactly, and floating-point sums depend on it.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      T s = a.m[r] * b.m[4 * c];
      for (int k = 1; k < 4; ++k) s += a.m[r + 4 * k] * b.m[k + 4 * c];
      out[4 * c + r] = s;
    }
}

// A wrong tag would let code that relies on the kind skip elements that are not really 0 or 1, so
// the fixed cells are compared exactly. Free cells are not looked at; a free cell may also hold 0.
template <typename T>
void expectFitsItsKind(const Matrix<T>& m, const char* what) {
  for (int e = 0; e < 16; ++e) {
    const char cell = cellOf(m.kind, e);
    if (cell == '0') EXPECT_EQ(m.m[e], 0) << what << " element " << e;
    if (cell == '1') EXPECT_EQ(m.m[e], 1) << what << " element " << e;
  }
}

template <typename T>
void expectElements(const Matrix<T>& m, const std::vector<double>& want, double tolerance) {
  for (int e = 0; e < 16; ++e) EXPECT_NEAR(m.m[e], want[e], tolerance) << "element " << e;
}

template <typename T>
class MatrixKinds : public ::testing::Test {};
using ElementTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MatrixKinds, ElementTypes);

TYPED_TEST(MatrixKinds, SamplesHaveTheirKindAndFitIt) {
  for (int k = 0; k < 14; ++k) {
    Matrix<TypeParam> m = sample<TypeParam>(k);
    EXPECT_EQ(m.kind, k);
    expectFitsItsKind(m, "sample");
  }
}

TYPED_TEST(MatrixKinds, EveryPairMultipliesLikeThePlainProductWithTheTableKind) {
  for (int ka = 0; ka < 14; ++ka)
    for (int kb = 0; kb < 14; ++kb) {
      SCOPED_TRACE(::testing::Message() << "kinds " << ka << " x " << kb);
      const Matrix<TypeParam> a = sample<TypeParam>(ka), b = sample<TypeParam>(kb);
      const Matrix<TypeParam> p = a * b;
      TypeParam want[16];
      plainProduct(a, b, want);
      // Exact equality is fair even if a product leaves out terms known to be 0: adding a zero
      // does not change a finite sum, and the comparison treats -0 and 0 as equal.
      for (int e = 0; e < 16; ++e) EXPECT_EQ(p.m[e], want[e]) << "element " << e;
      // The kind follows from the two tags alone: 5 x 5 gives 1, a scale, while 5 x 6 gives 11, a
      // linear matrix.
      EXPECT_EQ(p.kind, kProductKinds[ka][kb]);
      expectFitsItsKind(p, "product");
    }
}

TYPED_TEST(MatrixKinds, InverseTimesMatrixIsTheIdentity) {
  const double tolerance = std::is_same<TypeParam, float>::value ? 2e-5 : 1e-12;
  const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int k = 0; k < 14; ++k) {
    SCOPED_TRACE(::testing::Message() << "kind " << k);
    const Matrix<TypeParam> a = sample<TypeParam>(k);
    const Matrix<TypeParam> inv = invert(a);
    // A frustum's inverse has non-zero elements at 12, 13 and 15, which kind 4 holds at 0, so it
    // must become kind 13. The other kinds are closed under inversion.
    EXPECT_EQ(inv.kind, k == 4 ? 13 : k);
    expectFitsItsKind(inv, "inverse");
    // Both orders are tried, each within the tolerance, since rounding can affect them
    // differently.
    expectElements(inv * a, identity, tolerance);
    expectElements(a * inv, identity, tolerance);
  }
}

TYPED_TEST(MatrixKinds, IdentityIsNeutralAndAnUnknownKindGivesTheIdentity) {
  const Matrix<TypeParam> frustum = sample<TypeParam>(4);
  for (const Matrix<TypeParam>& p : {Matrix<TypeParam>() * frustum, frustum * Matrix<TypeParam>()}) {
    EXPECT_EQ(p.kind, matrix_type::Frustum);
    for (int e = 0; e < 16; ++e) EXPECT_EQ(p.m[e], frustum.m[e]);
  }
  Matrix<TypeParam> bad = sample<TypeParam>(13);
  // 14 is one past the last kind. The product must then ignore the elements of both operands and
  // give the identity.
  bad.kind = static_cast<matrix_type::Type>(14);
  const Matrix<TypeParam> p = bad * frustum;
  EXPECT_EQ(p.kind, matrix_type::Identity);
  EXPECT_EQ(p.m[0], 1);
  EXPECT_EQ(p.m[12], 0);
}

TEST(Matrix, QuarterTurns) {
  const Matrixf pos(RotateXPos90<float>{}), neg(RotateXNeg90<float>{});
  const Matrixf twice = pos * pos;
  // Two quarter turns about x negate y and z, which leaves only the diagonal 1, -1, -1. The
  // tolerance of 0 requires exact elements, without the residue of a computed cosine.
  EXPECT_EQ(twice.kind, matrix_type::Scale);
  expectElements(twice, {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}, 0.0f);
  const Matrixf none = pos * neg;
  // The elements are those of the identity, but the kind stays Scale because values are not
  // inspected.
  EXPECT_EQ(none.kind, matrix_type::Scale);
  expectElements(none, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0.0f);
  const Matrixf inv = invert(pos);
  EXPECT_EQ(inv.kind, neg.kind);
  for (int e = 0; e < 16; ++e) EXPECT_EQ(inv.m[e], neg.m[e]);
  // (x, y, z) to (x, z, -y), and to (x, -z, y).
  Point<3, float> p = transform(neg, Point<3, float>(1, 2, 3));
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 3);
  EXPECT_EQ(p[2], -2);
  p = transform(pos, Point<3, float>(1, 2, 3));
  EXPECT_EQ(p[1], -3);
  EXPECT_EQ(p[2], 2);
}

TEST(Matrix, TranslationsAndScales) {
  const Matrixf t = Matrixf(Vec<3, float>(1, 2, 3)) * Matrixf(Vec<3, float>(4, 5, 6));
  EXPECT_EQ(t.kind, matrix_type::Translate);
  expectElements(t, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 7, 9, 1}, 0.0f);
  const Matrixf s(Scale<float>(2, 2, 2));
  // Only the kinds agree: t * s keeps the translation (5, 7, 9), while s * t doubles it to (10,
  // 14, 18).
  EXPECT_EQ((t * s).kind, matrix_type::ScaleTranslate);
  EXPECT_EQ((s * t).kind, matrix_type::ScaleTranslate);
}

TEST(Matrix, RotationInverseIsTheOppositeRotation) {
  struct Case {
    Matrixd forward, backward;
  } cases[] = {
      {Matrixd(RotateYRad<double>{0.7}), Matrixd(RotateYRad<double>{-0.7})},
      {Matrixd(RotateZRad<double>{0.7}), Matrixd(RotateZRad<double>{-0.7})},
      {Matrixd(RotateXRad<double>{0.7}), Matrixd(RotateXRad<double>{-0.7})},
  };
  for (const Case& c : cases) {
    const Matrixd inv = invert(c.forward);
    EXPECT_EQ(inv.kind, c.backward.kind);
    for (int e = 0; e < 16; ++e) EXPECT_NEAR(inv.m[e], c.backward.m[e], 1e-15);
  }
  // The cosine of a rounded 90 degrees is about 6e-17 and not 0, so the results need a small
  // tolerance, unlike those of the quarter-turn types.
  const Matrixd z = Matrixd::buildRotateZDeg(RotateZDeg<double>{90});
  Vec<3, double> east = transform(z, Vec<3, double>(1, 0, 0));
  EXPECT_NEAR(east[0], 0, 1e-15);
  EXPECT_NEAR(east[1], 1, 1e-15);
}

TEST(Matrix, ProjectionsMapTheirCorners) {
  const Matrixf ortho = Matrixf::buildOrtho2({0, 800, 0, 480});
  Point<3, float> p = transform(ortho, Point<3, float>(800, 480, 0.5f));
  // x is scaled by 2 / 800 and shifted by -1, so 800 gives 2 - 1 = 1; y does the same with 480,
  // and z passes through unchanged.
  EXPECT_FLOAT_EQ(p[0], 1);
  EXPECT_FLOAT_EQ(p[1], 1);
  EXPECT_FLOAT_EQ(p[2], 0.5f);
  const Matrixf frustum = Matrixf::buildFrustum({-1, 1, -1, 1, 1, 100});
  EXPECT_FLOAT_EQ(transform(frustum, Point<3, float>(0, 0, -1))[2], -1);
  // Transforming a point includes the division by w. At z = -100 both the projected z and w are
  // 100, giving 1; the near plane at z = -1 gives -1 / 1.
  EXPECT_FLOAT_EQ(transform(frustum, Point<3, float>(0, 0, -100))[2], 1);
}

TEST(Matrix, BuildRotateMapsZToTheDirection) {
  const Matrixf r = Matrixf::buildRotate({Vec<3, float>(0, 3, 0), Vec<3, float>(0, 0, 1)});
  EXPECT_EQ(r.kind, matrix_type::Linear);
  // The direction (0, 3, 0) has length 3, yet z arrives with length 1, so it is normalised on the
  // way.
  Vec<3, float> z = transform(r, Vec<3, float>(0, 0, 1));
  EXPECT_FLOAT_EQ(z[1], 1);
  EXPECT_EQ(r.m[15], 1);
  const Matrixd d = toDouble(r);
  EXPECT_EQ(d.kind, matrix_type::Linear);
  EXPECT_EQ(d.m[9], double(r.m[9]));
}

TEST(Matrix, FrustumInverseClosedForm) {
  const Matrixf f = Matrixf::buildFrustum({-1, 1.5f, -0.8f, 1, 1, 100});
  const Matrixf inv = invert<float>(f);  // the form callers outside the namespace use
  EXPECT_EQ(inv.kind, matrix_type::General);
  // The frustum gives x' = m0 x + m8 z and w' = -z. Solving for x gives (x' + m8 w') / m0, so the
  // factor of w' is m8 / m0. Element 15 comes from z' = m10 z + m14 in the same way.
  EXPECT_FLOAT_EQ(inv.m[12], f.m[8] / f.m[0]);
  EXPECT_FLOAT_EQ(inv.m[13], f.m[9] / f.m[5]);
  EXPECT_FLOAT_EQ(inv.m[14], -1);
  EXPECT_FLOAT_EQ(inv.m[15], f.m[10] / f.m[14]);
  EXPECT_FLOAT_EQ(invert(4.0f), 0.25f);
}

TEST(Quat, AxisAngle) {
  // A zero axis has no direction to turn about, so the angle of 1 is ignored: w is 1 and not
  // cos(0.5), about 0.878.
  const Quat<double> id(1.0, Vec<3, double>(0, 0, 0));
  EXPECT_EQ(id.w, 1);
  EXPECT_EQ(id.x, 0);
  EXPECT_EQ(id.y, 0);
  EXPECT_EQ(id.z, 0);
  // The axis need not be of unit length.
  const Quat<double> q(3.141592653589793 / 2, Vec<3, double>(0, 0, 5));
  // With the axis scaled to unit length, w and z are both about 0.707, the cosine and sine of half
  // the angle, and x turns into y.
  Vec<3, double> v = transform(q, Vec<3, double>(1, 0, 0));
  EXPECT_NEAR(v[0], 0, 1e-15);
  EXPECT_NEAR(v[1], 1, 1e-15);
  EXPECT_NEAR(v[2], 0, 1e-15);
  // Two quarter turns make a half turn.
  v = transform(q * q, Vec<3, double>(1, 0, 0));
  EXPECT_NEAR(v[0], -1, 1e-15);
  EXPECT_NEAR(v[1], 0, 1e-15);
}

}  // namespace
