#pragma once
#include <string>

#include "support/RgbaPng.h"

namespace Kx {
namespace Test {

// The folder of the reference pictures, tests/data/render.
std::string ReferenceFolder();

// Expects the image to match the reference PNG (a file of ReferenceFolder()):
// the same size, and at most `maxDifferingShare` (0 to 1) of the pixels with
// a channel more than `tolerance` away from the reference. On a mismatch the
// test fails and the image and a difference picture (red where pixels
// differ, the reference dimmed elsewhere) are written beside the build, in
// test-output/. With VELMARA_UPDATE_REFERENCES=1 in the environment the
// reference is written from the image instead.
void ExpectMatchesReference(const Tools::RgbaImage& image, const std::string& reference, int tolerance,
                            double maxDifferingShare);

}  // namespace Test
}  // namespace Kx
