#pragma once
#include <cmath>
#include <type_traits>

#include "foundation/Math/Components.h"
#include "foundation/Math/PerElement.h"

namespace Kx {
namespace math {

namespace detail {
// Keeps a scalar argument out of template deduction, so `v * 2` works for a
// vector of doubles.
template <typename T>
struct Same {
  using type = T;
};
}  // namespace detail

// A direction or displacement of I components of type T.
template <int I, typename T>
class Vec : public Components<I, T> {
 public:
  using Components<I, T>::Components;

  Vec& operator+=(const Vec& o) {
    pe<I - 1, T>::add(this->data(), this->data(), o.data());
    return *this;
  }
  Vec& operator-=(const Vec& o) {
    pe<I - 1, T>::sub(this->data(), this->data(), o.data());
    return *this;
  }
  Vec& operator*=(typename detail::Same<T>::type s) {
    for (int i = 0; i < I; ++i) (*this)[i] *= s;
    return *this;
  }
};

template <typename T>
class Vec2 : public Vec<2, T> {
 public:
  Vec2(T x, T y) : Vec<2, T>(x, y) {}
  Vec2(const Vec<2, T>& v) : Vec<2, T>(v) {}
};

template <typename T>
class Vec3 : public Vec<3, T> {
 public:
  Vec3() : Vec<3, T>() {}
  Vec3(T x, T y, T z) : Vec<3, T>(x, y, z) {}
  Vec3(const Vec<3, T>& v) : Vec<3, T>(v) {}
};

using Vec2f = Vec2<float>;
using Vec2d = Vec2<double>;
using Vec3f = Vec3<float>;
using Vec3d = Vec3<double>;

template <int I, typename T>
Vec<I, T> operator+(const Vec<I, T>& a, const Vec<I, T>& b) {
  Vec<I, T> r(NoInit{});
  pe<I - 1, T>::add(r.data(), a.data(), b.data());
  return r;
}

template <int I, typename T>
Vec<I, T> operator-(const Vec<I, T>& a, const Vec<I, T>& b) {
  Vec<I, T> r(NoInit{});
  pe<I - 1, T>::sub(r.data(), a.data(), b.data());
  return r;
}

// Flips every sign, so 0 becomes -0.
template <int I, typename T>
Vec<I, T> operator-(const Vec<I, T>& v) {
  Vec<I, T> r(NoInit{});
  for (int i = 0; i < I; ++i) r[i] = -v[i];
  return r;
}

template <int I, typename T>
Vec<I, T> operator*(const Vec<I, T>& v, typename detail::Same<T>::type s) {
  Vec<I, T> r(NoInit{});
  for (int i = 0; i < I; ++i) r[i] = v[i] * s;
  return r;
}

template <int I, typename T>
Vec<I, T> operator*(typename detail::Same<T>::type s, const Vec<I, T>& v) {
  return v * s;
}

template <int I, typename T>
Vec<I, T> operator/(const Vec<I, T>& v, typename detail::Same<T>::type s) {
  return v * (T(1) / s);
}

template <int I, typename T>
bool operator==(const Vec<I, T>& a, const Vec<I, T>& b) {
  for (int i = 0; i < I; ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

template <int I, typename T>
bool operator!=(const Vec<I, T>& a, const Vec<I, T>& b) {
  return !(a == b);
}

template <int I, typename T>
T dot(const Vec<I, T>& a, const Vec<I, T>& b) {
  T s = a[0] * b[0];
  for (int i = 1; i < I; ++i) s += a[i] * b[i];
  return s;
}

template <typename T>
Vec<3, T> cross(const Vec<3, T>& a, const Vec<3, T>& b) {
  return Vec<3, T>(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}

template <typename T>
T cross(const Vec<2, T>& a, const Vec<2, T>& b) {
  return a[0] * b[1] - b[0] * a[1];
}

// The sum of squares stays in T; the root is taken in double (so a float
// result is the rounded double root).
template <int I, typename T>
T magnitude(const Vec<I, T>& v) {
  return static_cast<T>(std::sqrt(static_cast<double>(dot(v, v))));
}

template <typename T>
T invSqrt(T x) {
  return T(1) / static_cast<T>(std::sqrt(static_cast<double>(x)));
}

// No guard for the zero vector: it normalises to non-finite components.
template <int I, typename T>
Vec<I, T> normalize(const Vec<I, T>& v) {
  if constexpr (I == 2 && std::is_same<T, float>::value) {
    return v * invSqrt(dot(v, v));
  } else {
    return v * (T(1) / magnitude(v));
  }
}

template <typename T>
Vec<2, T> noZ(const Vec<3, T>& v) {
  return Vec<2, T>(v[0], v[1]);
}

}  // namespace math
}  // namespace Kx
