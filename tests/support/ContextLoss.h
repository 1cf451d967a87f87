#pragma once
// A scene's GL context lost and replaced as a host's EGL context is: a new
// context made current and the old one destroyed, then one frame in the new
// one. What the view draws is then to come back by itself.
#include <gtest/gtest.h>

namespace Kx {
namespace Tools {
class SceneHost;
}

namespace Test {

// A failure says why the new context could not be made.
::testing::AssertionResult ReplaceContext(Tools::SceneHost& host);

}  // namespace Test
}  // namespace Kx
