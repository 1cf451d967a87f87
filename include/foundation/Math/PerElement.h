#pragma once

namespace Kx {
namespace math {

// Tag for the constructors that leave the components unset, for results that
// are filled right after.
struct NoInit {};

// Per-element operations over plain arrays, covering the indices 0 to I
// inclusive (so pe<2, T> works on three components).
template <int I, typename T>
struct pe {
  static void copy(T* dst, const T* src) {
    for (int i = 0; i <= I; ++i) dst[i] = src[i];
  }
  static void zero(T* dst) {
    for (int i = 0; i <= I; ++i) dst[i] = T(0);
  }
  static void add(T* dst, const T* a, const T* b) {
    for (int i = 0; i <= I; ++i) dst[i] = a[i] + b[i];
  }
  static void sub(T* dst, const T* a, const T* b) {
    for (int i = 0; i <= I; ++i) dst[i] = a[i] - b[i];
  }
};

}  // namespace math
}  // namespace Kx
