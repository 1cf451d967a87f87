#pragma once
#include "foundation/Math/BoundingBox.h"
#include "foundation/Math/Matrix.h"
#include "foundation/Math/Plane.h"

namespace Kx {
namespace math {

// Whether a box may be seen through a projection (times view) matrix. The six
// clip planes (left, right, bottom, top, near, far) are kept normalised with
// their inner side positive. The test is conservative: a box is rejected only
// when all its corners lie on or behind one single plane.
template <typename T>
class FrustumVisibilityTest {
 public:
  explicit FrustumVisibilityTest(const Matrix<T>& matrix) {
    const T* m = matrix.m;
    // Row r of the column-major matrix is m[r], m[4 + r], m[8 + r], m[12 + r].
    auto combine = [m](int r, T sign) {
      return normalize(Plane<T>(m[3] + sign * m[r], m[7] + sign * m[4 + r], m[11] + sign * m[8 + r],
                                m[15] + sign * m[12 + r]));
    };
    for (int r = 0; r < 3; ++r) {
      m_planes[2 * r] = combine(r, T(1));
      m_planes[2 * r + 1] = combine(r, T(-1));
    }
  }

  bool operator()(const BoundingBox<T>& box) const {
    bool centreInside = true;
    for (const Plane<T>& plane : m_planes) {
      if (intersect(plane, box.center) < T(0)) {
        centreInside = false;
        break;
      }
    }
    if (centreInside) return true;

    for (const Plane<T>& plane : m_planes) {
      bool passed = false;
      for (int i = 0; i < 8 && !passed; ++i) passed = intersect(plane, box.corner(i)) > T(0);
      if (!passed) return false;
    }
    return true;
  }

  const Plane<T>& plane(int i) const { return m_planes[i]; }

 private:
  Plane<T> m_planes[6];
};

}  // namespace math
}  // namespace Kx
