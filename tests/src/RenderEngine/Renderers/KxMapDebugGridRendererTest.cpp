// The debug grid on the real device with FreeType digits: the outline
// colour by the tiles' data states, the pattern texture it queues, nothing
// until pattern and digit glyphs have loaded, a digit for single-digit
// levels only, digit buffers dropped while the grid is hidden, and a digit's
// atlas cell kept for it while its buffer draws.
#include "RenderEngine/Renderers/KxMapDebugGridRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Renderers/KxMapRendererPack.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphBucket.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "support/FontFrameFixture.h"
#include "support/TestTiles.h"

namespace {

using Kx::Test::GlCall;
using State = KxMapTile::eState;

TEST(KxMapDebugGridOutline, TheColourFollowsTheVectorAndTrafficStates) {
  struct Case {
    State vector;
    State traffic;
    const char* colour;
  };
  const State none = KxMapTile::eState_NotLoaded, pending = KxMapTile::eState_Pending,
              loaded = KxMapTile::eState_Loaded, failed = KxMapTile::eState_Failed;
  // Traffic reads as loaded while vector data is not loaded.
  const Case cases[] = {
      {loaded, loaded, "Blue"},   {loaded, pending, "Orange"},     {pending, pending, "Aquamarine"},
      {pending, none, "Aquamarine"}, {loaded, none, "Black"},     {none, pending, "Black"},
      {failed, none, "Black"},
  };
  const Kx::Test::TestTiles tiles;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    const auto tile = tiles.Make(Kx::math::QuadCoord(1u, 1u, 5u));
    tile->SetTileDataState(eTileDataType_Vector, c.vector);
    tile->SetTileDataState(eTileDataType_Traffic, c.traffic);
    EXPECT_EQ(KxMapDebugGridRenderer::OutlineColour(*tile), KxMapColor(c.colour));
  }
}

TEST(KxMapDebugGridOutline, ThePatternIsAFaintRingAroundAClearInside) {
  const std::vector<unsigned char> pattern = KxMapDebugGridRenderer::GridPattern();
  ASSERT_EQ(pattern.size(), 128u);
  for (unsigned y = 0; y < 8; ++y) {
    for (unsigned x = 0; x < 8; ++x) {
      const bool edge = x == 0 || y == 0 || x == 7 || y == 7;
      EXPECT_EQ(pattern[2 * (8 * y + x)], 255);
      EXPECT_EQ(pattern[2 * (8 * y + x) + 1], edge ? 0x40 : 0) << x << ", " << y;
    }
  }
}

class KxMapDebugGridRendererTest : public Kx::Test::FontFrameFixture {
 protected:
  void SetUp() override {
    FontFrameFixture::SetUp();
    if (HasFatalFailure()) return;
    m_view = MakeView(R"({"view": {"render_order": [], "defaults": {"show_sky": false}}})");
    ASSERT_TRUE(m_view);
    m_grid = m_engine->GetRendererPack()->m_debugGridRenderer;
    // Two tiles, levels 7 and 12, one instruction each.
    for (const unsigned level : {7u, 12u}) {
      // The zoom level counts down from quad level 17.
      const Kx::math::QuadCoord coord(0u, 0u, 17 - level);
      const auto tile = m_tiles.Make(coord);
      ASSERT_EQ(tile->GetZoomLevel(), level);
      auto instructions = std::make_shared<std::list<RenderInstruction>>(1);
      instructions->front().m_viewMatrix = std::make_shared<Kx::math::Matrix<float>>();
      (*m_set)[coord] = {tile, instructions};
    }
  }
  // The grid of the set on top of one frame of the view.
  void Draw(const std::shared_ptr<KxMapRenderSet>& set) {
    Frames(m_view, 1);
    m_recorder->ClearCalls();
    m_grid->Render(set, Canvas(m_view)->CameraManager()->GetMasterCamera(), m_engine->GetTextureLoader());
  }

  const IKxMapEngine::View* m_view = nullptr;
  std::shared_ptr<KxMapDebugGridRenderer> m_grid;
  Kx::Test::TestTiles m_tiles;
  std::shared_ptr<KxMapRenderSet> m_set = std::make_shared<KxMapRenderSet>();
};

TEST_F(KxMapDebugGridRendererTest, NothingShowsUntilThePatternAndTheDigitHaveLoaded) {
  auto isPattern = [](const Kx::Test::RecordingGlesDevice::Upload& upload) {
    return upload.param.width == 8 && upload.param.height == 8 && upload.levels.size() == 1 &&
           upload.levels[0] == KxMapDebugGridRenderer::GridPattern();
  };
  Draw(nullptr);
  Frames(m_view, 1);
  for (const auto& upload : m_recorder->Creations()) EXPECT_FALSE(isPattern(upload)) << "no pattern for no set";

  Draw(m_set);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty()) << "the pattern was only queued";
  bool queued = false;
  for (int frame = 0; frame < 30 && m_recorder->Calls(GlCall::eDraw).size() < 3; ++frame) {
    Draw(m_set);
    for (const auto& upload : m_recorder->Creations()) queued |= isPattern(upload);
  }
  EXPECT_TRUE(queued);
  // Two outlines with the pattern, then the level-7 digit from the atlas;
  // level 12 gets no digit.
  EXPECT_EQ(m_recorder->CallTexts(GlCall::eDraw),
            (std::vector<std::string>(3, "DrawArray(2, 0, 6)")));
  std::vector<const void*> textures;
  for (const GlCall& call : m_recorder->Calls(GlCall::eBind)) {
    if (call.name == "BindTexture") textures.push_back(call.object);
  }
  ASSERT_EQ(textures.size(), 2u);
  EXPECT_EQ(textures[1], m_engine->GetGlyphServer()->GetTexture()->GetTexture().get());
  EXPECT_TRUE(m_grid->ZoomLevelVBO(7));
  EXPECT_FALSE(m_grid->ZoomLevelVBO(12));
}

TEST_F(KxMapDebugGridRendererTest, HidingTheGridDropsTheDigitBuffersAndShowingRebuildsThem) {
  std::shared_ptr<KxMapDebugGridRenderer::VBO> digit;
  for (int frame = 0; frame < 30 && !digit; ++frame) {
    Frames(m_view, 1);
    digit = m_grid->ZoomLevelVBO(7);
  }
  ASSERT_TRUE(digit);
  EXPECT_EQ(m_grid->ZoomLevelVBO(7), digit) << "kept while shown";
  // The view's grid is off: its frame drops the buffers.
  Frames(m_view, 1);
  const auto rebuilt = m_grid->ZoomLevelVBO(7);
  ASSERT_TRUE(rebuilt);
  EXPECT_NE(rebuilt, digit);

  // While the grid is shown its frames keep them.
  const auto shown = MakeView(R"({"view": {"render_order": [], "defaults": {"show_sky": false,
                                                                           "show_debug_grid": true}}})");
  ASSERT_TRUE(shown);
  m_engine->DeleteView(m_view);
  m_view = shown;
  Frames(shown, 1);
  const auto kept = m_grid->ZoomLevelVBO(7);
  Frames(shown, 1);
  EXPECT_EQ(m_grid->ZoomLevelVBO(7), kept);
}

// A digit buffer draws its glyph's atlas cell as long as it is kept: the
// cell goes to no other glyph however full the atlas gets.
TEST_F(KxMapDebugGridRendererTest, ADigitKeepsItsGlyphsCellWhileItsBufferIsKept) {
  std::shared_ptr<KxMapDebugGridRenderer::VBO> digit;
  const auto shown = MakeView(R"({"view": {"render_order": [], "defaults": {"show_sky": false,
                                                                           "show_debug_grid": true}}})");
  ASSERT_TRUE(shown);
  m_engine->DeleteView(m_view);
  m_view = shown;
  for (int frame = 0; frame < 30 && !digit; ++frame) {
    Frames(shown, 1);
    digit = m_grid->ZoomLevelVBO(7);
  }
  ASSERT_TRUE(digit);
  const std::shared_ptr<KxMapGlyphServer> server = m_engine->GetGlyphServer();
  const auto seven = [&] { return server->GetBucket()->FindGlyph('7', "Arial", eKxMapFontStyle_Regular, 26); };
  ASSERT_TRUE(seven());
  const unsigned column = seven()->GetColumn(), row = seven()->GetRow();

  // Other text takes every cell that is free or that nothing holds.
  std::vector<std::shared_ptr<KxMapGlyph>> held;
  for (unsigned code = 0x410; server->UnusedSlots() > 0 && code < 0x410 + 512; ++code) {
    if (auto glyph = server->GetGlyph(code, "Arial", eKxMapFontStyle_Regular, 26, 2)) held.push_back(glyph);
  }
  ASSERT_EQ(server->UnusedSlots(), 0);
  const auto kept = seven();
  ASSERT_TRUE(kept) << "the digit's cell went to another glyph";
  EXPECT_EQ(kept->GetColumn(), column);
  EXPECT_EQ(kept->GetRow(), row);
  EXPECT_EQ(m_grid->ZoomLevelVBO(7), digit);
}

}  // namespace
