#include "foundation/Math/Matrix.h"

#include <cassert>
#include <utility>

namespace Kx {
namespace math {

namespace {

using matrix_type::Type;
constexpr int kKinds = matrix_type::Count;

// What a kind fixes about one element.
enum Cell : char { Zero, One, Free };

// Per kind, the 16 elements in storage order: '0' fixed zero, '1' fixed one,
// 'x' free.
constexpr const char* kPatterns[kKinds] = {
    "1000" "0100" "0010" "0001",  // identity
    "x000" "0x00" "00x0" "0001",  // scale
    "1000" "0100" "0010" "xxx1",  // translation
    "x000" "0x00" "00x0" "xxx1",  // scale and translation
    "x000" "0x00" "xxxx" "00x0",  // frustum
    "x000" "00x0" "0x00" "0001",  // quarter turn about x
    "00x0" "0x00" "x000" "0001",  // quarter turn about y
    "0x00" "x000" "00x0" "0001",  // quarter turn about z
    "x000" "0xx0" "0xx0" "0001",  // rotation about x
    "x0x0" "0x00" "x0x0" "0001",  // rotation about y
    "xx00" "xx00" "00x0" "0001",  // rotation about z
    "xxx0" "xxx0" "xxx0" "0001",  // linear
    "xxx0" "xxx0" "xxx0" "xxx1",  // affine
    "xxxx" "xxxx" "xxxx" "xxxx",  // general
};

constexpr Cell cellOf(int kind, int e) {
  return kPatterns[kind][e] == '0' ? Zero : kPatterns[kind][e] == '1' ? One : Free;
}

constexpr Type kProduct[kKinds][kKinds] = {
    // B: 0   1   2   3   4   5   6   7   8   9  10  11  12  13
    {Type(0), Type(1), Type(2), Type(3), Type(4), Type(5), Type(6), Type(7), Type(8), Type(9), Type(10), Type(11), Type(12), Type(13)},
    {Type(1), Type(1), Type(3), Type(3), Type(4), Type(5), Type(6), Type(7), Type(8), Type(9), Type(10), Type(11), Type(12), Type(13)},
    {Type(2), Type(3), Type(2), Type(3), Type(13), Type(12), Type(12), Type(12), Type(12), Type(12), Type(12), Type(12), Type(12), Type(13)},
    {Type(3), Type(3), Type(3), Type(3), Type(13), Type(12), Type(12), Type(12), Type(12), Type(12), Type(12), Type(12), Type(12), Type(13)},
    {Type(4), Type(4), Type(13), Type(13), Type(13), Type(13), Type(13), Type(13), Type(13), Type(13), Type(13), Type(13), Type(13), Type(13)},
    {Type(5), Type(5), Type(12), Type(12), Type(13), Type(1), Type(11), Type(11), Type(8), Type(11), Type(11), Type(11), Type(12), Type(13)},
    {Type(6), Type(6), Type(12), Type(12), Type(13), Type(11), Type(1), Type(11), Type(11), Type(9), Type(11), Type(11), Type(12), Type(13)},
    {Type(7), Type(7), Type(12), Type(12), Type(13), Type(11), Type(11), Type(1), Type(11), Type(11), Type(10), Type(11), Type(12), Type(13)},
    {Type(8), Type(8), Type(12), Type(12), Type(13), Type(8), Type(11), Type(11), Type(8), Type(11), Type(11), Type(11), Type(12), Type(13)},
    {Type(9), Type(9), Type(12), Type(12), Type(13), Type(11), Type(9), Type(11), Type(11), Type(9), Type(11), Type(11), Type(12), Type(13)},
    {Type(10), Type(10), Type(12), Type(12), Type(13), Type(11), Type(11), Type(10), Type(11), Type(11), Type(10), Type(11), Type(12), Type(13)},
    {Type(11), Type(11), Type(12), Type(12), Type(13), Type(11), Type(11), Type(11), Type(11), Type(11), Type(11), Type(11), Type(12), Type(13)},
    {Type(12), Type(12), Type(12), Type(12), Type(13), Type(12), Type(12), Type(12), Type(12), Type(12), Type(12), Type(12), Type(12), Type(13)},
    {Type(13), Type(13), Type(13), Type(13), Type(13), Type(13), Type(13), Type(13), Type(13), Type(13), Type(13), Type(13), Type(13), Type(13)},
};

// What the two patterns make of element e of A·B: Zero when every term
// vanishes, One when the only term is 1·1, else Free.
constexpr Cell productCell(int ka, int kb, int e) {
  const int r = e & 3, c = e >> 2;
  int terms = 0;
  bool onlyOnes = true;
  for (int k = 0; k < 4; ++k) {
    Cell x = cellOf(ka, r + 4 * k), y = cellOf(kb, k + 4 * c);
    if (x == Zero || y == Zero) continue;
    ++terms;
    if (x != One || y != One) onlyOnes = false;
  }
  return terms == 0 ? Zero : (terms == 1 && onlyOnes) ? One : Free;
}

// The product of every pair of kinds fits the pattern of its result kind, so
// the kind the table gives is true of the values.
constexpr bool productKindsFit() {
  for (int a = 0; a < kKinds; ++a)
    for (int b = 0; b < kKinds; ++b)
      for (int e = 0; e < 16; ++e) {
        Cell want = cellOf(kProduct[a][b], e), got = productCell(a, b, e);
        if (want != Free && want != got) return false;
      }
  return true;
}
static_assert(productKindsFit(), "a product kind does not fit the product's pattern");

// Term k of element (R, C) of A·B, with the terms that the patterns make zero
// or one folded away at compile time. Terms add in the order of k, so the sum
// equals the plain product's.
template <int KA, int KB, int R, int C, int K, bool Started, typename T>
inline T sumTerms(const T* a, const T* b, T acc) {
  if constexpr (K == 4) {
    if constexpr (Started)
      return acc;
    else
      return T(0);
  } else {
    constexpr Cell x = cellOf(KA, R + 4 * K);
    constexpr Cell y = cellOf(KB, K + 4 * C);
    if constexpr (x == Zero || y == Zero) {
      return sumTerms<KA, KB, R, C, K + 1, Started>(a, b, acc);
    } else {
      T term;
      if constexpr (x == One && y == One)
        term = T(1);
      else if constexpr (x == One)
        term = b[K + 4 * C];
      else if constexpr (y == One)
        term = a[R + 4 * K];
      else
        term = a[R + 4 * K] * b[K + 4 * C];
      if constexpr (Started)
        return sumTerms<KA, KB, R, C, K + 1, true>(a, b, acc + term);
      else
        return sumTerms<KA, KB, R, C, K + 1, true>(a, b, term);
    }
  }
}

template <int KA, int KB, typename T, std::size_t... E>
inline void productElements(const T* a, const T* b, T* out, std::index_sequence<E...>) {
  ((out[E] = sumTerms<KA, KB, int(E & 3), int(E >> 2), 0, false>(a, b, T(0))), ...);
}

template <int KA, int KB, typename T>
Matrix<T> productOf(const Matrix<T>& a, const Matrix<T>& b) {
  Matrix<T> r;
  r.kind = kProduct[KA][KB];
  productElements<KA, KB>(a.m, b.m, r.m, std::make_index_sequence<16>{});
  return r;
}

template <typename T>
using ProductFn = Matrix<T> (*)(const Matrix<T>&, const Matrix<T>&);

template <typename T>
struct ProductRow {
  ProductFn<T> fn[kKinds];
};
template <typename T>
struct ProductTable {
  ProductRow<T> row[kKinds];
};

// Two jumps: the row of A's kind, then B's kind within it.
template <typename T, int KA, std::size_t... KB>
constexpr ProductRow<T> productRow(std::index_sequence<KB...>) {
  return ProductRow<T>{{&productOf<KA, int(KB), T>...}};
}

template <typename T, std::size_t... KA>
constexpr ProductTable<T> productTable(std::index_sequence<KA...>) {
  return ProductTable<T>{{productRow<T, int(KA)>(std::make_index_sequence<kKinds>{})...}};
}

template <typename T>
Matrix<T> multiply(const Matrix<T>& a, const Matrix<T>& b) {
  static constexpr ProductTable<T> table = productTable<T>(std::make_index_sequence<kKinds>{});
  const unsigned ka = static_cast<unsigned>(a.kind), kb = static_cast<unsigned>(b.kind);
  if (ka >= unsigned(kKinds) || kb >= unsigned(kKinds)) return Matrix<T>();
  return table.row[ka].fn[kb](a, b);
}

// All zero but m15 = 1, of the given kind.
template <typename T>
Matrix<T> blank(Type kind) {
  Matrix<T> r;
  r.kind = kind;
  r.m[0] = r.m[5] = r.m[10] = 0;
  return r;
}

// The inverse of the upper 3x3 (adjugate over determinant) into r.
template <typename T>
void invert3x3(const T* m, T* r) {
  const T c0 = m[5] * m[10] - m[6] * m[9];
  const T c1 = m[6] * m[8] - m[4] * m[10];
  const T c2 = m[4] * m[9] - m[5] * m[8];
  const T s = invert(m[0] * c0 + m[1] * c1 + m[2] * c2);
  r[0] = c0 * s;
  r[1] = (m[2] * m[9] - m[1] * m[10]) * s;
  r[2] = (m[1] * m[6] - m[2] * m[5]) * s;
  r[4] = c1 * s;
  r[5] = (m[0] * m[10] - m[2] * m[8]) * s;
  r[6] = (m[2] * m[4] - m[0] * m[6]) * s;
  r[8] = c2 * s;
  r[9] = (m[1] * m[8] - m[0] * m[9]) * s;
  r[10] = (m[0] * m[5] - m[1] * m[4]) * s;
}

// The full 4x4 inverse: adjugate over determinant.
template <typename T>
void invert4x4(const T* m, T* inv) {
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  const T s = invert(m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12]);
  for (int i = 0; i < 16; ++i) inv[i] *= s;
}

template <typename T>
Matrix<T> inverse(const Matrix<T>& a) {
  const T* m = a.m;
  Matrix<T> r = blank<T>(a.kind);
  T* o = r.m;
  switch (a.kind) {
    case matrix_type::Identity:
      return Matrix<T>();
    case matrix_type::Scale:
      o[0] = invert(m[0]);
      o[5] = invert(m[5]);
      o[10] = invert(m[10]);
      return r;
    case matrix_type::Translate:
      r = Matrix<T>(Vec<3, T>(-m[12], -m[13], -m[14]));
      return r;
    case matrix_type::ScaleTranslate:
      o[0] = invert(m[0]);
      o[5] = invert(m[5]);
      o[10] = invert(m[10]);
      o[12] = -m[12] / m[0];
      o[13] = -m[13] / m[5];
      o[14] = -m[14] / m[10];
      return r;
    case matrix_type::Frustum: {
      const T A = m[0], B = m[5], c = m[8], d = m[9], e = m[10], g = m[11], f = m[14];
      r.kind = matrix_type::General;
      o[0] = invert(A);
      o[5] = invert(B);
      o[11] = invert(f);
      o[12] = -c / (A * g);
      o[13] = -d / (B * g);
      o[14] = invert(g);
      o[15] = -e / (f * g);
      return r;
    }
    case matrix_type::QuarterX:
      o[0] = invert(m[0]);
      o[6] = invert(m[9]);
      o[9] = invert(m[6]);
      return r;
    case matrix_type::QuarterY:
      o[5] = invert(m[5]);
      o[2] = invert(m[8]);
      o[8] = invert(m[2]);
      return r;
    case matrix_type::QuarterZ:
      o[10] = invert(m[10]);
      o[1] = invert(m[4]);
      o[4] = invert(m[1]);
      return r;
    case matrix_type::RotateX: {
      const T s = invert(m[5] * m[10] - m[6] * m[9]);
      o[0] = invert(m[0]);
      o[5] = m[10] * s;
      o[10] = m[5] * s;
      o[6] = -m[6] * s;
      o[9] = -m[9] * s;
      return r;
    }
    case matrix_type::RotateY: {
      const T s = invert(m[0] * m[10] - m[2] * m[8]);
      o[5] = invert(m[5]);
      o[0] = m[10] * s;
      o[10] = m[0] * s;
      o[2] = -m[2] * s;
      o[8] = -m[8] * s;
      return r;
    }
    case matrix_type::RotateZ: {
      const T s = invert(m[0] * m[5] - m[1] * m[4]);
      o[10] = invert(m[10]);
      o[0] = m[5] * s;
      o[5] = m[0] * s;
      o[1] = -m[1] * s;
      o[4] = -m[4] * s;
      return r;
    }
    case matrix_type::Linear:
      invert3x3(m, o);
      return r;
    case matrix_type::Affine:
      invert3x3(m, o);
      for (int i = 0; i < 3; ++i) o[12 + i] = -(o[i] * m[12] + o[4 + i] * m[13] + o[8 + i] * m[14]);
      return r;
    case matrix_type::General:
      invert4x4(m, o);
      return r;
    default:
      assert(0);
      return Matrix<T>();
  }
}

}  // namespace

matrix_type::Type productKind(int a, int b) {
  if (a < 0 || b < 0 || a >= kKinds || b >= kKinds) return matrix_type::General;
  return kProduct[a][b];
}

template <typename T>
Matrix<T> operator*(const Matrix<T>& a, const Matrix<T>& b) {
  return multiply(a, b);
}

template <typename T>
Matrix<T> invert(const Matrix<T>& m) {
  return inverse(m);
}

template Matrix<float> operator*(const Matrix<float>&, const Matrix<float>&);
template Matrix<double> operator*(const Matrix<double>&, const Matrix<double>&);
template Matrix<float> invert(const Matrix<float>&);
template Matrix<double> invert(const Matrix<double>&);

}  // namespace math
}  // namespace Kx
