// Landmark buildings on the real device: sets made by the landmark builder
// on tiles, drawn by the landmark renderer with the building and landmark
// programs, fading as their tiles come and go.
#include "RenderEngine/Renderers/KxMapLandmarkRenderer.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "RenderEngine/Builders/KxMapLandmarkBuilder.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Model/KxMapLandmarkModel.h"
#include "RenderEngine/Proxy/KxMapLandmarks.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderInterface/GLES/GLESGpuProgram.h"
#include "support/TileRendererFixture.h"

namespace {

using Kx::Test::GlCall;
using Kx::math::Point2;
using Kx::math::Point3;
using Kx::math::QuadCoord;

// A GL uniform of a program object, as the last draw left it.
struct UniformOf : KxMapShdrBase {
  static std::vector<float> Get(const KxMapShdrBase& program, const char* name, int size = 1) {
    const auto* gles = static_cast<const Kx::Graphics::GLESGpuProgram*>((program.*(&UniformOf::m_program)).get());
    std::vector<float> values(4, -1.0f);
    glGetUniformfv(gles->m_program, glGetUniformLocation(gles->m_program, name), values.data());
    values.resize(size);
    return values;
  }
};

class KxMapLandmarkRendererTest : public Kx::Test::TileRendererFixture {
 protected:
  void SetUp() override {
    TileRendererFixture::SetUp();
    if (HasFatalFailure()) return;
    SetCamera(2.0f);
    m_tile = Tile(QuadCoord(1u << 16, 1u << 16, 17));
  }

  // A flat square of 200 grid units at the tile's centre, red, or showing
  // the texture.
  std::shared_ptr<KxMapLandmarkModel> Building(const std::shared_ptr<KxMapTexture>& texture = nullptr) {
    const double half = m_tile->GetTileSize() / 2.0;
    auto model = std::make_shared<KxMapLandmarkModel>(
        Point3<double>(m_tile->GetOrigin()[0] + half, m_tile->GetOrigin()[1] + half, 0.0),
        m_tiles.styles->GetLandmarkParams("landmark.default"), "");
    const float c[6][2] = {{-100, -100}, {100, -100}, {100, 100}, {-100, -100}, {100, 100}, {-100, 100}};
    for (const auto& p : c) {
      if (texture)
        model->AddVertex(Point3<float>(p[0], p[1], 10), Point2<float>(0.5f, 0.5f));
      else
        model->AddVertex(Point3<float>(p[0], p[1], 10), KxMapColor(255, 0, 0, 255));
    }
    model->AddTexture(texture);
    return model;
  }
  // The tile's landmark set of the buildings, delivered and loaded.
  std::shared_ptr<KxMapLandmarks> Landmarks(const std::vector<std::shared_ptr<KxMapLandmarkModel>>& buildings) {
    auto set = std::make_shared<KxMapLandmarks>();
    for (const auto& b : buildings) set->AddModel(b);
    std::weak_ptr<Kx::Graphics::RenderInterface> device = m_device;
    KxMapLandmarkBuilder builder(device, m_tile, set, KxMapTile::kNoTicket);
    EXPECT_TRUE(builder.Deliver());
    m_tile->SetTileDataState(eTileDataType_Landmark, KxMapTile::eState_Loaded);
    return set;
  }
  bool Render(const std::shared_ptr<KxMapRenderSet>& set, bool night = false,
              const KxMapColor& nightColor = KxMapColor(255, 255, 255, 255)) {
    BeginFrame();
    return m_renderer.Render(m_device, m_shaderPack, set, *m_camera, nightColor, night);
  }
  size_t Draws() const { return m_recorder->Calls(GlCall::eDraw).size(); }

  KxMapLandmarkRenderer m_renderer;
  std::shared_ptr<KxMapTile> m_tile;
  uint64_t m_frame = 0;
};

// In view the set fades in; out of view it is still drawn, sinking, until
// its fade reaches 0, and is dropped after that frame; back in view it
// fades in again.
TEST_F(KxMapLandmarkRendererTest, SetsFadeOutAfterTheirTileLeavesAndComeBack) {
  const auto set = Landmarks({Building()});
  const auto inView = RenderSet({m_tile});
  const auto empty = std::make_shared<KxMapRenderSet>();
  // At 0 after the passes it is dropped, but marked fading in.
  EXPECT_TRUE(Render(inView));
  EXPECT_TRUE(m_renderer.ShownSets().empty());
  set->UpdateTimer(1.0f, ++m_frame);
  EXPECT_FLOAT_EQ(set->GetAnimationParam(), 1.0f);
  EXPECT_TRUE(Render(inView));
  EXPECT_EQ(m_renderer.ShownSets().size(), 1u);

  const float expected[] = {0.5f, 0.0f};
  for (const float scale : expected) {
    EXPECT_TRUE(Render(empty));  // marks it fading out
    set->UpdateTimer(0.25f, ++m_frame);
    EXPECT_TRUE(Render(empty));
    EXPECT_EQ(Draws(), 1u);
    EXPECT_EQ(UniformOf::Get(*m_shaderPack->m_building, "render_scale"), std::vector<float>{scale});
  }
  EXPECT_TRUE(m_renderer.ShownSets().empty());
  EXPECT_FALSE(Render(empty));

  Render(inView);
  set->UpdateTimer(0.25f, ++m_frame);
  EXPECT_FLOAT_EQ(set->GetAnimationParam(), 0.5f);
  Render(inView);
  EXPECT_EQ(m_renderer.ShownSets().size(), 1u);
}

// A set no tile holds any more (a reload found none of its blocks) fades
// out by the renderer's own timer, which a tile's timer in the same frame
// does not double, and is dropped once it has faded: it is not drawn flat.
TEST_F(KxMapLandmarkRendererTest, ASetNoTileHoldsFadesOutByTheRenderersTimerAndGoes) {
  const auto set = Landmarks({Building()});
  const auto inView = RenderSet({m_tile});
  Render(inView);
  set->UpdateTimer(1.0f, ++m_frame);
  Render(inView);
  EXPECT_FALSE(m_renderer.Fading());

  const auto empty = std::make_shared<KxMapRenderSet>();
  Render(empty);
  EXPECT_TRUE(m_renderer.Fading());
  set->UpdateTimer(0.125f, ++m_frame);
  m_renderer.UpdateTimer(0.125f, m_frame);
  EXPECT_FLOAT_EQ(set->GetAnimationParam(), 0.75f);
  m_renderer.UpdateTimer(0.125f, ++m_frame);
  ASSERT_EQ(m_renderer.ShownSets().size(), 1u);
  EXPECT_FLOAT_EQ(set->GetAnimationParam(), 0.5f);
  EXPECT_TRUE(Render(empty));
  m_renderer.UpdateTimer(0.25f, ++m_frame);
  EXPECT_TRUE(m_renderer.ShownSets().empty());
  EXPECT_FALSE(m_renderer.Fading());
  EXPECT_FALSE(Render(empty));
}

// Tiles whose landmark data is not loaded contribute nothing; an absent
// set draws nothing and leaves the shown sets as they were.
TEST_F(KxMapLandmarkRendererTest, OnlyLoadedTilesContributeAndANullSetChangesNothing) {
  const auto set = Landmarks({Building()});
  m_tile->SetTileDataState(eTileDataType_Landmark, KxMapTile::eState_Pending);
  EXPECT_FALSE(Render(RenderSet({m_tile})));
  EXPECT_TRUE(m_renderer.ShownSets().empty());
  m_tile->SetTileDataState(eTileDataType_Landmark, KxMapTile::eState_Loaded);
  EXPECT_TRUE(Render(RenderSet({m_tile})));
  set->UpdateTimer(0.25f, ++m_frame);
  Render(RenderSet({m_tile}));
  ASSERT_EQ(m_renderer.ShownSets().size(), 1u);
  EXPECT_FALSE(Render(nullptr));
  EXPECT_TRUE(m_recorder->Calls().empty());
  EXPECT_EQ(m_renderer.ShownSets().size(), 1u);
  set->UpdateTimer(0.25f, ++m_frame);
  EXPECT_FLOAT_EQ(set->GetAnimationParam(), 1.0f) << "still fading in";
}

// Night mode darkens the plain buildings by its flag; the textured ones
// are tinted by the night colour with night mode on or off.
TEST_F(KxMapLandmarkRendererTest, NightModeSetsTheFlagAndTheNightColourAlwaysTints) {
  const auto texture = m_loader->AsyncLoad("textures/PolygonTexture.png", Kx::Graphics::eColorFormat_RGBA, false,
                                           Kx::Graphics::eSamplerAddressMode_Wrap, {}, eTileDataType_End);
  const auto set = Landmarks({Building(), Building(texture)});
  PumpTextures();
  ASSERT_TRUE(texture && texture->IsLoaded());
  const KxMapColor dusk(10, 20, 30, 255);
  for (const bool night : {false, true}) {
    SCOPED_TRACE(night);
    EXPECT_TRUE(Render(RenderSet({m_tile}), night, dusk));
    EXPECT_EQ(Draws(), 2u);
    EXPECT_EQ(UniformOf::Get(*m_shaderPack->m_building, "render_mode_flag"), std::vector<float>{night ? 1.0f : 0.0f});
    EXPECT_EQ(UniformOf::Get(*m_shaderPack->m_landmark, "color_unif", 4),
              (std::vector<float>{10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0f}));
  }
}

// A textured building waits for its texture while the plain one draws.
TEST_F(KxMapLandmarkRendererTest, TexturedBuildingsWaitForTheirTexture) {
  const auto texture = m_loader->AsyncLoad("textures/PolygonTexture.png", Kx::Graphics::eColorFormat_RGBA, false,
                                           Kx::Graphics::eSamplerAddressMode_Wrap, {}, eTileDataType_End);
  ASSERT_TRUE(texture);
  Landmarks({Building(texture), Building()});
  ASSERT_FALSE(texture->IsLoaded());
  EXPECT_TRUE(Render(RenderSet({m_tile})));
  EXPECT_EQ(m_recorder->CallTexts(GlCall::eDraw), std::vector<std::string>{"DrawArray(2, 0, 6)"});
  PumpTextures();
  ASSERT_TRUE(texture->IsLoaded());
  Render(RenderSet({m_tile}));
  EXPECT_EQ(Draws(), 2u);
}

}  // namespace
