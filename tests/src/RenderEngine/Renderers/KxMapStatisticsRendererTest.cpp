// The statistics graphs on the real device: the pass's state reset before
// its draws, the four squares at their fixed clip-space places on targets
// of any size and aspect, and the square a graph still loading leaves empty.
#include "RenderEngine/Renderers/KxMapStatisticsRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Gpu/KxMapTextureLoaderQueue.h"
#include "RenderEngine/Overlays/KxMapStatisticsGraphs.h"
#include "RenderEngine/Renderers/KxMapRendererPack.h"
#include "headless/HeadlessRenderTarget.h"
#include "support/FrameFixture.h"

namespace {

using Kx::Test::GlCall;

const uint8_t kGround[3] = {235, 230, 220};

class KxMapStatisticsRendererTest : public Kx::Test::FrameFixture {
 protected:
  // Whether the picture shows the ground colour where clip point (x, y) falls.
  static bool GroundAt(const Kx::Tools::RgbaImage& image, float x, float y) {
    const uint32_t column = uint32_t(std::floor((x + 1) / 2 * image.width));
    const uint32_t row = image.height - 1 - uint32_t(std::floor((y + 1) / 2 * image.height));
    const uint8_t* p = image.At(column, row);
    for (int c = 0; c < 3; ++c) {
      if (std::abs(int(p[c]) - kGround[c]) > 2) return false;
    }
    return true;
  }
};

TEST_F(KxMapStatisticsRendererTest, ThePassResetsDepthCullAndBlendingThenDrawsTheFourSquares) {
  const auto view = MakeView(R"({"view": {"render_order": [], "defaults": {"show_sky": false,
                                                                          "show_stats_graph": true}}})");
  ASSERT_TRUE(view);
  for (int frame = 0; frame < 10 && m_recorder->Calls(GlCall::eDraw).size() != 4; ++frame) Frames(view, 1);
  EXPECT_EQ(m_recorder->CallTexts(GlCall::eDraw),
            (std::vector<std::string>{"DrawArray(2, 0, 6)", "DrawArray(2, 6, 6)", "DrawArray(2, 12, 6)",
                                      "DrawArray(2, 18, 6)"}));
  const std::vector<std::string> calls = m_recorder->CallTexts(GlCall::eState | GlCall::eDraw);
  size_t firstDraw = 0;
  while (firstDraw < calls.size() && calls[firstDraw].rfind("Draw", 0) != 0) ++firstDraw;
  ASSERT_GE(firstDraw, 3u);
  EXPECT_EQ(std::vector<std::string>(calls.begin() + firstDraw - 3, calls.begin() + firstDraw),
            (std::vector<std::string>{"EnableDepthBufferTest(0)", "SetCullFaceParam(2)", "SetBlendParam(1, 6, 7)"}));
}

// Graphs of opaque samples, the data-request graph's texture never loading:
// squares 0, 2 and 3 show their graphs around their centres, square 1 and
// the space between stay ground, on a square and on a wide target.
TEST_F(KxMapStatisticsRendererTest, TheSquaresKeepTheirClipPlacesAndAGraphStillLoadingLeavesItsSquareEmpty) {
  for (const auto& size : {std::make_pair(64u, 64u), std::make_pair(200u, 100u)}) {
    SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
    m_target = std::make_unique<Kx::Headless::HeadlessRenderTarget>(size.first, size.second);
    m_target->Bind();
    const auto view = MakeView(R"({"view": {"render_order": [], "defaults": {"show_sky": false}}})", 0, 0,
                               size.first, size.second);
    ASSERT_TRUE(view);
    const std::shared_ptr<KxMapTextureLoader>& loader = m_engine->GetTextureLoader();
    auto graphs = std::make_shared<KxMapStatisticsGraphs>(loader, 4);
    // Its upload withdrawn, the data-request graph never loads.
    loader->GetQueue()->EnqueueUnload(graphs->GraphDataRequestsTexture());
    for (int frame = 0; frame < 10 && !(graphs->GraphMemoryTexture()->IsLoaded() &&
                                        graphs->GraphTrafficRequestsTexture()->IsLoaded() &&
                                        graphs->GraphResourceRequestsTexture()->IsLoaded());
         ++frame) {
      Frames(view, 1);
    }
    for (unsigned row = 0; row < graphs->Size(); ++row) graphs->Update();
    Frames(view, 1);
    m_recorder->ClearCalls();
    m_engine->GetRendererPack()->m_statisticsRenderer->Render(graphs);
    EXPECT_EQ(m_recorder->Calls(GlCall::eDraw).size(), 3u);
    const auto image = Picture();
    EXPECT_FALSE(GroundAt(image, -0.666f, -0.666f)) << "square 0";
    EXPECT_TRUE(GroundAt(image, -0.222f, -0.666f)) << "square 1";
    EXPECT_FALSE(GroundAt(image, 0.222f, -0.666f)) << "square 2";
    EXPECT_FALSE(GroundAt(image, 0.666f, -0.666f)) << "square 3";
    EXPECT_TRUE(GroundAt(image, -0.666f, -0.4f)) << "above square 0";
    EXPECT_TRUE(GroundAt(image, -0.9f, -0.666f)) << "left of square 0";
    m_engine->DeleteView(view);
  }
}

}  // namespace
