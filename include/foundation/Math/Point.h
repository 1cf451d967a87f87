#pragma once
#include <type_traits>

#include "foundation/Math/Components.h"
#include "foundation/Math/PerElement.h"
#include "foundation/Math/Vec.h"

namespace Kx {
namespace math {

// A position of I components of type T. Points and vectors are distinct types: point - point is a vector, and there
// is no point + point (use midpoint or center).
template <int I, typename T>
class Point : public Components<I, T> {
 public:
  using Components<I, T>::Components;

  Point& operator+=(const Vec<I, T>& v) {
    pe<I - 1, T>::add(this->data(), this->data(), v.data());
    return *this;
  }
  Point& operator-=(const Vec<I, T>& v) {
    pe<I - 1, T>::sub(this->data(), this->data(), v.data());
    return *this;
  }
};

template <typename T>
class Point2 : public Point<2, T> {
 public:
  Point2(T x, T y) : Point<2, T>(NoInit{}) {
    (*this)[0] = x;
    (*this)[1] = y;
  }
  Point2(const Point<2, T>& p) : Point<2, T>(p) {}
};

template <typename T>
class Point3 : public Point<3, T> {
 public:
  Point3() : Point<3, T>() {}
  Point3(T x, T y, T z) : Point<3, T>(x, y, z) {}
  Point3(const Point<3, T>& p) : Point<3, T>(p) {}
};

using Point2f = Point2<float>;
using Point2d = Point2<double>;
using Point3f = Point3<float>;
using Point3d = Point3<double>;

template <int I, typename T>
Vec<I, T> operator-(const Point<I, T>& a, const Point<I, T>& b) {
  Vec<I, T> r(NoInit{});
  pe<I - 1, T>::sub(r.data(), a.data(), b.data());
  return r;
}

template <int I, typename T>
Point<I, T> operator+(const Point<I, T>& p, const Vec<I, T>& v) {
  Point<I, T> r(NoInit{});
  pe<I - 1, T>::add(r.data(), p.data(), v.data());
  return r;
}

template <int I, typename T>
Point<I, T> operator-(const Point<I, T>& p, const Vec<I, T>& v) {
  Point<I, T> r(NoInit{});
  pe<I - 1, T>::sub(r.data(), p.data(), v.data());
  return r;
}

// True when any component differs; a NaN component always differs.
template <int I, typename T>
bool operator!=(const Point<I, T>& a, const Point<I, T>& b) {
  for (int i = 0; i < I; ++i)
    if (a[i] != b[i]) return true;
  return false;
}

template <int I, typename T>
bool operator==(const Point<I, T>& a, const Point<I, T>& b) {
  return !(a != b);
}

template <typename T>
Point<2, T> noZ(const Point<3, T>& p) {
  return Point<2, T>(p[0], p[1]);
}

template <int I, typename T>
Point<I, T> midpoint(const Point<I, T>& a, const Point<I, T>& b) {
  Point<I, T> r(NoInit{});
  for (int i = 0; i < I; ++i) r[i] = static_cast<T>((a[i] + b[i]) * 0.5);
  return r;
}

// The midpoint of two points of one named point type, kept in that type.
template <typename P>
P center(const P& a, const P& b) {
  P r = a;
  for (int i = 0; i < P::Dim; ++i) r[i] = static_cast<typename P::value_type>((a[i] + b[i]) * 0.5);
  return r;
}

// a + (b - a)·t; types with fields beyond a point's (route points) bring their
// own specialisation.
template <typename T>
T lerp(const T& a, const T& b, double t) {
  return a + (b - a) * t;
}

template <int I, typename T>
Vec<I, T> toVec(const Point<I, T>& p) {
  Vec<I, T> r(NoInit{});
  pe<I - 1, T>::copy(r.data(), p.data());
  return r;
}

template <int I, typename T>
Point<I, T> toPoint(const Vec<I, T>& v) {
  Point<I, T> r(NoInit{});
  pe<I - 1, T>::copy(r.data(), v.data());
  return r;
}

}  // namespace math
}  // namespace Kx
