#pragma once
#include <cassert>
#include <type_traits>

#include "foundation/Math/PerElement.h"

namespace Kx {
namespace math {

// The storage and component access shared by points and vectors: I
// components of type T, contiguous (x, y (, z)), and nothing else, since both
// fill GPU-bound vertex arrays. Points and vectors derive from it as distinct
// types.
template <int I, typename T>
class Components {
 public:
  static constexpr int Dim = I;
  using value_type = T;

  Components() { pe<I - 1, T>::zero(m_v); }
  explicit Components(NoInit) {}
  template <int J = I, std::enable_if_t<J == 2, int> = 0>
  Components(T x, T y) : m_v{x, y} {}
  template <int J = I, std::enable_if_t<J == 3, int> = 0>
  Components(T x, T y, T z) : m_v{x, y, z} {}

  // Indices come only from code.
  T& operator[](int i) {
    assert((i<I) && (i>=0));
    return m_v[i];
  }
  const T& operator[](int i) const {
    assert((i<I) && (i>=0));
    return m_v[i];
  }
  template <int N>
  const T& get() const {
    static_assert(N >= 0 && N < I, "component index out of range");
    return m_v[N];
  }
  const T& getX() const { return get<0>(); }
  const T& getY() const { return get<1>(); }

  T* data() { return m_v; }
  const T* data() const { return m_v; }

 private:
  T m_v[I];
};

}  // namespace math
}  // namespace Kx
