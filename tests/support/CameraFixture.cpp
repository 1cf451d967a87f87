/*
 * Builds one fixed camera state in the middle of the global grid, so that tests can reckon with
 * known numbers.
 */
#include "support/CameraFixture.h"

#include "foundation/Math/GlobalGrid.h"

namespace Kx {
namespace Test {

KxMapCameraAttributes MakeCameraAttributes() {
  const double half = Kx::math::grid::Size / 2.0;
  return KxMapCameraAttributes(1080, 1920, 144, Kx::math::DM5Position(half, half, 0.0), 60.0, 3.0, 0.0, 0.0, 0.0,
                               1.0, 10.0, 0.0, -90.0, 0.0, 0.0, 0.0, 0.0, 0.7, 1.0, 1.0, 1.0, 256);
}

}  // namespace Test
}  // namespace Kx
