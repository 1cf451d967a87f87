#pragma once
// Wall-clock limits of tests that wait for real work: a scene loading its
// tiles over loopback and settling, the render command drawing one. The
// sanitizer builds run 5 to 15 times slower than a plain build, and a busy
// machine slower still, so each limit is given as it fits a plain build and
// stretched here for the build at hand.
#include <chrono>

namespace Kx {
namespace Test {

// The limit `plain` that fits a plain build, for this build.
std::chrono::seconds TimeLimit(std::chrono::seconds plain);

}  // namespace Test
}  // namespace Kx
