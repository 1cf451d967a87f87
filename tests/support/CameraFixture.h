#pragma once
// Camera states built by hand for tests that need a camera without a camera
// manager.
#include "RenderEngine/Camera/KxMapCameraAttributes.h"

namespace Kx {
namespace Test {

// A portrait 1080 x 1920 screen at 144 dpi looking straight down (heading 0,
// declination -90) at latitude 0, longitude 0, elevation 0; fov 60, zoom 3
// with no bias, eye-distance factor 1, range 10, no offsets, orientation 0,
// billboard perspective 0.7, annotation perspective 1, annotation scales 1,
// base tile size 256.
KxMapCameraAttributes MakeCameraAttributes();

}  // namespace Test
}  // namespace Kx
