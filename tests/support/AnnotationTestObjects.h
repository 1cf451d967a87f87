#pragma once
// Annotations for tests that need one at a place rather than from a style.
#include <memory>

#include "foundation/Math/DM5Position.h"

class KxMapAnnotationScreen;

namespace Kx {
namespace Test {

// An idle screen annotation without icon size, text or vehicle, at p.
std::shared_ptr<KxMapAnnotationScreen> ScreenAnnotationAt(const math::DM5Position& p);

}  // namespace Test
}  // namespace Kx
