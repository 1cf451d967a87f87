#pragma once
// The one picture comparison of the tests: a rendered image against its
// reference PNG in tests/data/render, and the colour checks that state what
// a picture must show.
//
//   auto image = Kx::Test::ReadBack(*m_target);               // rows top first
//   EXPECT_TRUE(Kx::Test::RectHasColour(image, 0, 0, 8, 8, {235, 230, 220, 255}, 1));
//   Kx::Test::ExpectMatchesReference(image, "ground", 8, 0.005);
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RgbaPng.h"

namespace Kx {
namespace Headless {
class HeadlessRenderTarget;
}

namespace Test {

// The ground colour of the built-in view document, "#ebe6dcff".
constexpr std::array<uint8_t, 4> kGround = {235, 230, 220, 255};

// The folder of the reference pictures, tests/data/render.
std::string ReferenceFolder();
// Where failed comparisons leave their pictures: test-output/ in the build.
std::string TestOutputFolder();

// The target's pixels, read back from GL and flipped to rows top first.
Tools::RgbaImage ReadBack(Headless::HeadlessRenderTarget& target);

// Expects the image to match the reference `name` (tests/data/render/<name>.png,
// decoded with the engine's PNG decoder): the same size, and at most
// `maxDifferingShare` (0 to 1) of the pixels with a channel more than
// `tolerance` away. Renderer scenes use 8 and 0.005. A missing reference or
// another size fails. On a mismatch <name>.actual.png and <name>.diff.png (red
// where pixels differ, the reference dimmed elsewhere) are written to
// TestOutputFolder() and their paths printed. With VELMARA_UPDATE_REFERENCES=1
// in the environment the reference is written from the image instead.
void ExpectMatchesReference(const Tools::RgbaImage& image, const std::string& name, int tolerance,
                            double maxDifferingShare);
// The columns [x, x + width) of the image.
Tools::RgbaImage Columns(const Tools::RgbaImage& image, uint32_t x, uint32_t width);
// The pixels with a channel more than `tolerance` apart; all of them when
// the sizes differ.
size_t DifferingPixels(const Tools::RgbaImage& image, const Tools::RgbaImage& expected, int tolerance);
// The same against a picture made in the test, called `name` in the
// messages and output files.
void ExpectImagesMatch(const Tools::RgbaImage& image, const Tools::RgbaImage& expected, const std::string& name,
                       int tolerance, double maxDifferingShare);
// Of the pixels where `before` differs from `expected` (what a change was to
// take away or bring), those where the image still differs from it; all of
// them when the sizes differ.
size_t StillDifferingPixels(const Tools::RgbaImage& image, const Tools::RgbaImage& before,
                            const Tools::RgbaImage& expected, int tolerance);

// Expects two renderings of one scene to differ at anti-aliased edges only:
// no channel more than `tolerance` apart, and a pixel that differs at all
// only where `expected`'s 5 x 5 neighbourhood spans at least four times the
// difference in a channel (within two pixels of an edge, not in a flat
// area). On a mismatch
// the image and the pixels that differ are written as for a reference.
void ExpectSameButAtEdges(const Tools::RgbaImage& image, const Tools::RgbaImage& expected, const std::string& name,
                          int tolerance);

// Whether every pixel of the w x h rectangle at (x, y) (y counted from the
// top) is within `tolerance` of the colour in each channel; the first pixel
// that is not, and how many are not, when it fails.
::testing::AssertionResult RectHasColour(const Tools::RgbaImage& image, uint32_t x, uint32_t y, uint32_t w,
                                         uint32_t h, const std::array<uint8_t, 4>& rgba, int tolerance);
// The same for red, green and blue only: blending also blends the target's
// alpha, which a picture shown on screen does not show.
::testing::AssertionResult RectHasColour(const Tools::RgbaImage& image, uint32_t x, uint32_t y, uint32_t w,
                                         uint32_t h, const std::array<uint8_t, 3>& rgb, int tolerance);

}  // namespace Test
}  // namespace Kx
