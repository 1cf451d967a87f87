#pragma once
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "foundation/Math/MatrixBuilders.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Vec.h"

namespace Kx {
namespace math {

namespace matrix_type {
// Which elements of a matrix may differ from zero (see Matrix). Products and
// inverses pick their closed form from it.
enum Type : std::int32_t {
  Identity = 0,        // m0 = m5 = m10 = m15 = 1
  Scale = 1,           // m0, m5, m10
  Translate = 2,       // m12, m13, m14 (unit diagonal)
  ScaleTranslate = 3,  // m0, m5, m10, m12, m13, m14
  Frustum = 4,         // m0, m5, m8, m9, m10, m11, m14; m15 = 0
  QuarterX = 5,        // m0, m6, m9
  QuarterY = 6,        // m2, m5, m8
  QuarterZ = 7,        // m1, m4, m10
  RotateX = 8,         // m0, m5, m6, m9, m10
  RotateY = 9,         // m0, m2, m5, m8, m10
  RotateZ = 10,        // m0, m1, m4, m5, m10
  Linear = 11,         // the upper 3x3
  Affine = 12,         // the upper 3x3 and m12, m13, m14
  General = 13,        // all 16
  Count = 14
};
}  // namespace matrix_type

// A 4x4 matrix, column-major (row r, column c is m[4c + r], the translation
// in m12..m14), applied to column vectors, with a kind that records which
// elements may be non-zero. All other elements are 0; m15 is 1 in every kind
// but Frustum and General, and the diagonal of Identity and Translate is 1.
// Code that fills elements directly must give a kind the values fit (General
// always fits).
template <typename T>
class Matrix {
 public:
  Matrix() : kind(matrix_type::Identity), m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

  explicit Matrix(const Vec<3, T>& t) : Matrix() {
    kind = matrix_type::Translate;
    m[12] = t[0];
    m[13] = t[1];
    m[14] = t[2];
  }

  explicit Matrix(const Scale<T>& s) : Matrix() {
    kind = matrix_type::Scale;
    m[0] = s.sx;
    m[5] = s.sy;
    m[10] = s.sz;
  }

  explicit Matrix(RotateXNeg90<T>) : Matrix(matrix_type::QuarterX) {
    m[0] = 1;
    m[6] = -1;
    m[9] = 1;
  }
  explicit Matrix(RotateXPos90<T>) : Matrix(matrix_type::QuarterX) {
    m[0] = 1;
    m[6] = 1;
    m[9] = -1;
  }
  explicit Matrix(RotateYNeg90<T>) : Matrix(matrix_type::QuarterY) {
    m[2] = 1;
    m[5] = 1;
    m[8] = -1;
  }

  explicit Matrix(RotateXDeg<T> r) : Matrix(RotateXRad<T>{r.angle * degToRad()}) {}
  explicit Matrix(RotateYDeg<T> r) : Matrix(RotateYRad<T>{r.angle * degToRad()}) {}
  explicit Matrix(RotateZDeg<T> r) : Matrix(RotateZRad<T>{r.angle * degToRad()}) {}

  explicit Matrix(RotateXRad<T> r) : Matrix(matrix_type::RotateX) {
    T c = cosOf(r.angle), s = sinOf(r.angle);
    m[0] = 1;
    m[5] = c;
    m[6] = s;
    m[9] = -s;
    m[10] = c;
  }
  explicit Matrix(RotateYRad<T> r) : Matrix(matrix_type::RotateY) {
    T c = cosOf(r.angle), s = sinOf(r.angle);
    m[0] = c;
    m[2] = -s;
    m[5] = 1;
    m[8] = s;
    m[10] = c;
  }
  explicit Matrix(RotateZRad<T> r) : Matrix(matrix_type::RotateZ) {
    T c = cosOf(r.angle), s = sinOf(r.angle);
    m[0] = c;
    m[1] = s;
    m[4] = -s;
    m[5] = c;
    m[10] = 1;
  }

  // The 16 elements in storage order, then the kind they fit.
  Matrix(T m0, T m1, T m2, T m3, T m4, T m5, T m6, T m7, T m8, T m9, T m10, T m11, T m12, T m13,
         T m14, T m15, matrix_type::Type k)
      : kind(k), m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15} {}

  // The 2D orthographic projection; z passes unchanged (m10 = 1).
  static Matrix buildOrtho2(const Ortho2<T>& o) {
    Matrix r(matrix_type::ScaleTranslate);
    r.m[0] = T(2) / (o.right - o.left);
    r.m[5] = T(2) / (o.top - o.bottom);
    r.m[10] = 1;
    r.m[12] = -(o.right + o.left) / (o.right - o.left);
    r.m[13] = -(o.top + o.bottom) / (o.top - o.bottom);
    return r;
  }

  static Matrix buildFrustum(const Frustum<T>& f) {
    Matrix r(matrix_type::Frustum);
    const T n = f.near, fa = f.far;
    r.m[0] = T(2) * n / (f.right - f.left);
    r.m[5] = T(2) * n / (f.top - f.bottom);
    r.m[8] = (f.right + f.left) / (f.right - f.left);
    r.m[9] = (f.top + f.bottom) / (f.top - f.bottom);
    r.m[10] = -(fa + n) / (fa - n);
    r.m[11] = -1;
    r.m[14] = -T(2) * fa * n / (fa - n);
    r.m[15] = 0;
    return r;
  }

  // Columns x, y, z of an orthonormal frame whose z is the direction.
  static Matrix buildRotate(const Rotate<T>& rot) {
    Vec<3, T> z = normalize(rot.d);
    Vec<3, T> x = normalize(cross(rot.u, z));
    Vec<3, T> y = normalize(cross(z, x));
    Matrix r(matrix_type::Linear);
    for (int i = 0; i < 3; ++i) {
      r.m[i] = x[i];
      r.m[4 + i] = y[i];
      r.m[8 + i] = z[i];
    }
    return r;
  }

  static Matrix buildTranslate(const Vec<3, T>& t) { return Matrix(t); }
  static Matrix buildRotateZDeg(RotateZDeg<T> r) { return Matrix(r); }

  const T* data() const { return m; }
  T* data() { return m; }

  matrix_type::Type kind;
  T m[16];

 private:
  // All zero but m15 = 1, with the given kind; the caller fills the rest.
  explicit Matrix(matrix_type::Type k) : kind(k), m{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1} {}

  // The float forms convert degrees with a float constant in float
  // arithmetic; both take sine and cosine in double.
  static constexpr T degToRad() {
    if constexpr (std::is_same<T, float>::value)
      return 0.017453292f;
    else
      return T(0.017453292519943295);
  }
  static T cosOf(T a) { return static_cast<T>(std::cos(static_cast<double>(a))); }
  static T sinOf(T a) { return static_cast<T>(std::sin(static_cast<double>(a))); }
};

using Matrixf = Matrix<float>;
using Matrixd = Matrix<double>;

// The kind of A·B for the kinds of A and B; General for a kind outside the
// table.
matrix_type::Type productKind(int a, int b);

// A·B: transforming by it equals transforming by B, then by A. The closed
// form of the two kinds gives the full product of the stored elements; a kind
// outside 0..13 on either side gives the identity.
template <typename T>
Matrix<T> operator*(const Matrix<T>& a, const Matrix<T>& b);

// The inverse by the closed form of the kind. A singular matrix gives
// non-finite elements.
template <typename T>
Matrix<T> invert(const Matrix<T>& m);

template <typename T, std::enable_if_t<std::is_arithmetic<T>::value, int> = 0>
T invert(T x) {
  return T(1) / x;
}

template <typename T>
void copyMatrix(Matrix<T>& dst, const Matrix<T>& src) {
  dst = src;
}

inline Matrix<double> toDouble(const Matrix<float>& f) {
  Matrix<double> d;
  d.kind = f.kind;
  for (int i = 0; i < 16; ++i) d.m[i] = f.m[i];
  return d;
}

// The full product with (x, y, z, 1), divided by the resulting w; the kind is
// not consulted. A w of 0 gives non-finite coordinates.
template <typename T>
Point<3, T> transform(const Matrix<T>& M, const Point<3, T>& p) {
  const T* m = M.m;
  const T x = p[0], y = p[1], z = p[2];
  const T w = m[3] * x + m[7] * y + m[11] * z + m[15];
  return Point<3, T>((m[0] * x + m[4] * y + m[8] * z + m[12]) / w,
                     (m[1] * x + m[5] * y + m[9] * z + m[13]) / w,
                     (m[2] * x + m[6] * y + m[10] * z + m[14]) / w);
}

// A direction: the upper 3x3 only.
template <typename T>
Vec<3, T> transform(const Matrix<T>& M, const Vec<3, T>& v) {
  const T* m = M.m;
  const T x = v[0], y = v[1], z = v[2];
  return Vec<3, T>(m[0] * x + m[4] * y + m[8] * z, m[1] * x + m[5] * y + m[9] * z,
                   m[2] * x + m[6] * y + m[10] * z);
}

extern template Matrix<float> operator*(const Matrix<float>&, const Matrix<float>&);
extern template Matrix<double> operator*(const Matrix<double>&, const Matrix<double>&);
extern template Matrix<float> invert(const Matrix<float>&);
extern template Matrix<double> invert(const Matrix<double>&);

}  // namespace math
}  // namespace Kx

// Callers outside the namespace name the inverse with its element type,
// `invert<float>(m)`, which needs the name in scope.
using Kx::math::invert;
