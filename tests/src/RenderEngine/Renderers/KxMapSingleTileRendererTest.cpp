#include "RenderEngine/Renderers/KxMapSingleTileRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "support/CameraFixture.h"
#include "support/ImageCompare.h"
#include "support/RendererFixture.h"
#include "support/TestTiles.h"

namespace {

using Kx::Test::GlCall;

class KxMapSingleTileRendererTest : public Kx::Test::RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    if (HasFatalFailure()) return;
    m_renderer = std::make_shared<KxMapSingleTileRenderer>(m_device, m_shaderPack->m_plain.m_U003);
  }

  std::shared_ptr<KxMapSingleTileRenderer> m_renderer;
};

// The tile's placement for the camera, as a render instruction gives it:
// the view matrix of the tile's origin. The tile's unit square is scaled to
// its size first, so its corners land where the camera projects the tile's
// corners.
TEST_F(KxMapSingleTileRendererTest, FillsTheProjectedSquareOfTheTile) {
  const KxMapCamera camera(Kx::Test::MakeCameraAttributes(), -90, -45, 1.1);
  Kx::Test::TestTiles tiles;
  // Level 17 of the 2^25 grid: 256 units, at the camera's look-at point.
  const auto tile = tiles.Make(Kx::math::QuadCoord(1u << 16, 1u << 16, 17));
  ASSERT_EQ(tile->GetTileSize(), 256u);
  const Kx::math::Point3<double> origin = tile->GetOrigin();
  const Kx::math::Matrix<float> placement = camera.GetViewMatrix(Kx::math::DM5Position(origin));

  BeginFrame();
  m_renderer->RenderTile(tile, placement, camera, KxMapColor(255, 0, 0, 255));

  // The pixel rectangle of the projected corners (0, 0) and (256, 256).
  const Kx::math::Matrix<float> toClip = *camera.GetProjectionMatrixPtr() * placement;
  float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
  for (float x : {0.0f, 256.0f}) {
    for (float y : {0.0f, 256.0f}) {
      const Kx::math::Point<3, float> p = Kx::math::transform(toClip, Kx::math::Point<3, float>(x, y, 0.0f));
      left = std::min(left, (p[0] + 1) * kWidth / 2);
      right = std::max(right, (p[0] + 1) * kWidth / 2);
      bottom = std::min(bottom, (p[1] + 1) * kHeight / 2);
      top = std::max(top, (p[1] + 1) * kHeight / 2);
    }
  }
  ASSERT_GT(right - left, 6.0f);
  ASSERT_GT(top - bottom, 6.0f);
  ASSERT_GT(left, 2.0f);
  ASSERT_LT(right, kWidth - 2.0f);
  const auto image = Picture();
  // Whole pixels inside, and the pixel rows and columns just outside; image
  // rows count from the top.
  const int inLeft = int(std::ceil(left)) + 1, inRight = int(std::floor(right)) - 1;
  const int inBottom = int(std::ceil(bottom)) + 1, inTop = int(std::floor(top)) - 1;
  auto row = [](int glRow) { return uint32_t(kHeight - 1 - glRow); };
  const uint32_t w = uint32_t(inRight - inLeft + 1), h = uint32_t(inTop - inBottom + 1);
  EXPECT_TRUE(Kx::Test::RectHasColour(image, inLeft, row(inTop), w, h, {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Kx::Test::RectHasColour(image, int(std::floor(left)) - 1, row(inTop), 1, h, Kx::Test::kGround, 0));
  EXPECT_TRUE(Kx::Test::RectHasColour(image, int(std::ceil(right)) + 1, row(inTop), 1, h, Kx::Test::kGround, 0));
  EXPECT_TRUE(Kx::Test::RectHasColour(image, inLeft, row(int(std::ceil(top)) + 1), w, 1, Kx::Test::kGround, 0));
  EXPECT_TRUE(Kx::Test::RectHasColour(image, inLeft, row(int(std::floor(bottom)) - 1), w, 1, Kx::Test::kGround, 0));
  // Six vertices as triangles.
  EXPECT_EQ(m_recorder->CallTexts(GlCall::eDraw), (std::vector<std::string>{"DrawArray(2, 0, 6)"}));
}

TEST_F(KxMapSingleTileRendererTest, AnEmptyTileDrawsNothingAndBindsNoProgram) {
  const KxMapCamera camera(Kx::Test::MakeCameraAttributes(), -90, -45, 1.1);
  BeginFrame();
  m_renderer->RenderTile(nullptr, Kx::math::Matrix<float>(), camera, KxMapColor(255, 0, 0, 255));
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw | GlCall::eBind).empty());
  EXPECT_TRUE(Kx::Test::RectHasColour(Picture(), 0, 0, kWidth, kHeight, Kx::Test::kGround, 0));
}

}  // namespace
