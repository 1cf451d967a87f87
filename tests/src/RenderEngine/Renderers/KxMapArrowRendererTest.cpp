// Tile arrows and label lines drawn from the arrow builder's real output on
// the device: colours from the vertices, one draw per range and instruction,
// only the textures a tile needs, and nothing while a texture is missing.
#include "RenderEngine/Renderers/KxMapArrowRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <memory>

#include "RenderEngine/Builders/KxMapArrowBuilder.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/LatLonHeight.h"
#include "support/CameraFixture.h"
#include "support/ImageCompare.h"
#include "support/RendererFixture.h"
#include "support/TestTiles.h"

namespace {

using Arrow = KxMapBaseVectorDataImpl::LLHArrow;
using Kx::Test::GlCall;

const KxMapColor kArrowColor(0, 0, 255, 255);
const KxMapColor kLineColor(255, 0, 0, 255);
// Level 15 of the 2^25 grid (1,024 units, zoom 2), at the camera's look-at
// point: some 56 pixels wide.
const Kx::math::QuadCoord kTileCoord(1u << 14, 1u << 14, 15);

class KxMapArrowRendererTest : public Kx::Test::RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    if (HasFatalFailure()) return;
    // White textures: what is drawn shows the vertex colours unchanged.
    m_arrowTexture = MakeTexture(4, 4, 255, 255, 255, 255);
    m_lineTexture = MakeTexture(4, 4, 255, 255, 255, 255);
    m_tile = m_tiles.Make(kTileCoord, m_device);
    m_placement = std::make_shared<Kx::math::Matrix<float>>(
        m_camera.GetViewMatrix(Kx::math::DM5Position(m_tile->GetOrigin())));
  }

  // The point (x, y) of the tile in map units from its origin.
  Kx::math::LatLonHeight At(double x, double y) const {
    const Kx::math::Point3d global(m_tile->GetOrigin()[0] + x, m_tile->GetOrigin()[1] + y, 0);
    return Kx::math::LatLonHeight(Kx::math::globalToLat(global), Kx::math::globalToLon(global), 0);
  }
  // Builds the arrows into the tile as the tile builder does.
  void Build(const std::vector<Arrow>& arrows) {
    std::weak_ptr<Kx::Graphics::RenderInterface> device = m_device;
    const auto list = std::make_shared<KxMapArrowBuilder::Arrows>(arrows.begin(), arrows.end());
    KxMapArrowBuilder builder(device, m_tile, 40.0, kArrowColor, 800.0, kLineColor, list);
    ASSERT_TRUE(builder.Deliver());
  }
  std::shared_ptr<KxMapRenderSet> Set(int instructions) const {
    auto list = std::make_shared<std::list<RenderInstruction>>();
    for (int i = 0; i < instructions; ++i) {
      RenderInstruction instruction;
      instruction.m_viewMatrix = m_placement;
      list->push_back(instruction);
    }
    auto set = std::make_shared<KxMapRenderSet>();
    (*set)[kTileCoord] = {m_tile, list};
    return set;
  }
  // The image pixel (column, row from the top) of the tile point (x, y).
  std::pair<int, int> Pixel(float x, float y) const {
    const Kx::math::Matrix<float> toClip = *m_camera.GetProjectionMatrixPtr() * *m_placement;
    const Kx::math::Point<3, float> p = Kx::math::transform(toClip, Kx::math::Point<3, float>(x, y, 0.0f));
    return {int(std::lround((p[0] + 1) * kWidth / 2)), kHeight - 1 - int(std::lround((p[1] + 1) * kHeight / 2))};
  }
  ::testing::AssertionResult ColourAt(const Kx::Tools::RgbaImage& image, float x, float y, const KxMapColor& c) const {
    const auto p = Pixel(x, y);
    return Kx::Test::RectHasColour(image, p.first - 1, p.second - 1, 3, 3, std::array<uint8_t, 3>{c.r, c.g, c.b}, 2);
  }
  void Render(const std::shared_ptr<KxMapRenderSet>& set) {
    m_renderer.Render(m_device, m_shaderPack, set, m_camera, m_arrowTexture, m_lineTexture);
  }

  const KxMapCamera m_camera{Kx::Test::MakeCameraAttributes(), -90, -45, 1.1};
  Kx::Test::TestTiles m_tiles;
  std::shared_ptr<KxMapTile> m_tile;
  std::shared_ptr<Kx::math::Matrix<float>> m_placement;
  std::shared_ptr<KxMapTexture> m_arrowTexture;
  std::shared_ptr<KxMapTexture> m_lineTexture;
  KxMapArrowRenderer m_renderer;
};

TEST_F(KxMapArrowRendererTest, DrawsArrowsAndLabelLinesInTheirVertexColoursOncePerInstruction) {
  Build({{{At(80, 850), At(944, 850)}, eKxMapArrowStyle_Full}, {{At(80, 200), At(944, 200)}, eKxMapArrowStyle_LabelLine}});
  BeginFrame();
  Render(Set(1));
  const auto image = Picture();
  EXPECT_TRUE(ColourAt(image, 512, 850, kArrowColor));
  EXPECT_TRUE(ColourAt(image, 512, 200, kLineColor));
  EXPECT_TRUE(ColourAt(image, 512, 500, KxMapColor(Kx::Test::kGround[0], Kx::Test::kGround[1], Kx::Test::kGround[2], 255)));
  const size_t drawsOnce = m_recorder->Calls(GlCall::eDraw).size();
  EXPECT_EQ(drawsOnce, 2u);

  // Two instructions: every range twice, the tile's buffer bound once.
  BeginFrame();
  Render(Set(2));
  EXPECT_EQ(m_recorder->Calls(GlCall::eDraw).size(), 2 * drawsOnce);
  EXPECT_EQ(m_recorder->Count("BindTexture"), 4u);
}

TEST_F(KxMapArrowRendererTest, ATileWithLabelLinesOnlyBindsOnlyTheLabelLineTexture) {
  Build({{{At(80, 200), At(944, 200)}, eKxMapArrowStyle_LabelLine}});
  BeginFrame();
  Render(Set(1));
  const auto binds = m_recorder->Calls(GlCall::eBind);
  size_t textures = 0;
  for (const GlCall& call : binds) {
    if (call.name != "BindTexture") continue;
    ++textures;
    EXPECT_EQ(call.object, m_lineTexture->GetTexture().get());
  }
  EXPECT_EQ(textures, 1u);
  EXPECT_TRUE(ColourAt(Picture(), 512, 200, kLineColor));
}

// A texture that is missing or still loading stops the whole pass; so do an
// empty set and a tile without arrows.
TEST_F(KxMapArrowRendererTest, DrawsNothingWithoutBothTexturesOrWithoutArrows) {
  auto pending = std::make_shared<KxMapTexture>(m_device, KxMapTexture::eMipPolicy_Disable,
                                                Kx::Graphics::eSamplerAddressMode_Clamp, false);
  ASSERT_FALSE(pending->IsLoaded());
  Build({{{At(80, 850), At(944, 850)}, eKxMapArrowStyle_Full}});
  BeginFrame();
  m_renderer.Render(m_device, m_shaderPack, Set(1), m_camera, m_arrowTexture, pending);
  m_renderer.Render(m_device, m_shaderPack, Set(1), m_camera, m_arrowTexture, nullptr);
  m_renderer.Render(m_device, m_shaderPack, Set(1), m_camera, nullptr, m_lineTexture);
  Render(std::make_shared<KxMapRenderSet>());
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw | GlCall::eBind).empty());

  Build({});
  Render(Set(1));
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
}

}  // namespace
