#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "headless/HeadlessGlContext.h"
#include "headless/HeadlessRenderTarget.h"

namespace Kx {
namespace Test {

// Gives each test its own headless OpenGL ES context, current on the test's
// thread, drawing into an off-screen target of kWidth x kHeight pixels.
class GlTestFixture : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 64;

  void SetUp() override;
  void TearDown() override;

  // RGBA of one pixel of the target; (0, 0) is the bottom-left corner.
  std::vector<uint8_t> Pixel(int x, int y) { return m_target->ReadPixel(x, y); }

  std::unique_ptr<Headless::HeadlessGlContext> m_context;
  std::unique_ptr<Headless::HeadlessRenderTarget> m_target;
};

}  // namespace Test
}  // namespace Kx
