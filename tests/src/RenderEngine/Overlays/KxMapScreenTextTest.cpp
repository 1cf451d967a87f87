// Screen text with real glyphs: lines, their stacking, rebuilds and the
// placement on the screen.
#include "RenderEngine/Overlays/KxMapScreenText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "support/CameraFixture.h"
#include "support/FreeTypeGlyphFixture.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"

using Kx::Foundation::LogLevel_Warning;
using Kx::Test::DefaultViewWith;
using Kx::Test::LogCapture;
using Kx::Test::MergeJson;
using Kx::Test::TopicLevelScope;

namespace {

// Puts text through a real glyph server and device and checks the vertices, widths and placement
// that come out. A text takes its settings from the configuration it is made with, so a test that
// changes m_conf makes a new text afterwards. Show is the usual path: it sets the text, builds,
// loads the glyphs line by line and builds again, since a text whose glyphs are not loaded has no
// vertices. Glyphs and LineHeight ask the same server for the same glyphs, which gives the tests
// measures to compare the built text with.
class KxMapScreenTextTest : public Kx::Test::FreeTypeGlyphFixture {
 protected:
  std::unique_ptr<KxMapScreenText> Make(const std::shared_ptr<KxMapConf>& conf) {
    return std::make_unique<KxMapScreenText>(conf, m_device, m_glyphServer, 1.0f);
  }
  std::unique_ptr<KxMapScreenText> Make() { return Make(m_conf); }
  // Shows the text: builds, loads the glyphs of its lines, builds again.
  std::vector<KxMapScreenText::Vertex> Show(KxMapScreenText& text, const std::string& value) {
    text.SetText(value);
    // This first pass runs before Show has loaded the line's glyphs; the pass at the end picks
    // them up without another SetText.
    text.Build(m_camera);
    size_t begin = 0;
    while (begin < value.size()) {
      // Without a further newline find gives npos, and min cuts that to the text's size. "Ab\nCd"
      // gives 0 to 2, then 3 to 5, and begin = 6 ends the loop. An empty line gives an empty
      // substring, which must load as well.
      const size_t end = std::min(value.find('\n', begin), value.size());
      EXPECT_TRUE(LoadGlyphs(Glyphs(value.substr(begin, end - begin))));
      begin = end + 1;
    }
    text.Build(m_camera);
    const auto vbo = text.GetTextVBO();
    // The vertices are returned as a copy, so a caller may pass a temporary text, as Show(*Make(),
    // ...) does. A missing buffer or vertex list counts as no vertices.
    return vbo && vbo->GetVertices() ? *vbo->GetVertices() : std::vector<KxMapScreenText::Vertex>();
  }
  KxMapGlyphString Glyphs(const std::string& line) {
    // Font, style and both numbers have to match what the text itself requests; otherwise Show
    // would load glyphs the text is not waiting for.
    return m_glyphServer->GetGlyphString(KxUTF8StringToUnicodeString(line), "Arial", eKxMapFontStyle_Regular, 26, 4);
  }
  // The tallest glyph of a line at the render size.
  float LineHeight(const std::string& line) {
    // An empty line keeps the height 0.
    float height = 0;
    const KxMapGlyphString glyphs = Glyphs(line);
    for (const auto& glyph : *glyphs) height = std::max(height, glyph->GetHeight() * glyph->GetScaleAdjust(14));
    return height;
  }

  // GoogleTest makes a new fixture object for each test, so settings merged into this
  // configuration do not reach the next test.
  std::shared_ptr<KxMapConf> m_conf = std::make_shared<KxMapConf>(configs_default_view_json);
  KxMapCamera m_camera = [] {
    KxMapCameraAttributes attributes = Kx::Test::MakeCameraAttributes();
    // The placement tests convert to pixels with this width of 480 and height of 800.
    attributes.SetScreenSize(480, 800, 144);
    return KxMapCamera(attributes, -90, -45, 1.1);
  }();
};

TEST_F(KxMapScreenTextTest, SecondLinesStackByTheFirstLinesTallestGlyph) {
  // Each line shown alone is the reference for the two-line text. Two glyphs give 12 vertices, six
  // for each.
  const std::vector<KxMapScreenText::Vertex> ab = Show(*Make(), "Ab");
  const std::vector<KxMapScreenText::Vertex> cd = Show(*Make(), "Cd");
  ASSERT_EQ(ab.size(), 12u);
  ASSERT_EQ(cd.size(), 12u);
  // The step comes from the first line's height, not the second's, with a tenth added as spacing.
  const float step = 1.1f * LineHeight("Ab");
  ASSERT_GT(step, 0);

  struct Case {
    const char* alignment;
    float direction;  // of the second line: down (+y) or up
  };
  for (const Case c : {Case{"top", 1}, Case{"bottom", -1}}) {
    // The merge has to come before Make, because an existing text keeps its settings. The
    // references above were built with the default alignment and still hold, as the first line's
    // vertices are the same for both alignments.
    MergeJson(*m_conf, std::string(R"({"scalebar": {"vertical_alignment": ")") + c.alignment + "\"}}");
    auto text = Make();
    const std::vector<KxMapScreenText::Vertex> both = Show(*text, "Ab\nCd");
    ASSERT_EQ(both.size(), 24u) << c.alignment;
    // Vertices 0 to 11 are the first line and 12 to 23 the second. The x values equal those of the
    // lone lines, so a line's x does not depend on the other line's width; y of the second line is
    // a float sum and gets a tolerance.
    for (size_t i = 0; i < 12; ++i) {
      EXPECT_EQ(both[i].GetCoord(0), ab[i].GetCoord(0)) << c.alignment << i;
      EXPECT_EQ(both[i].GetCoord(1), ab[i].GetCoord(1)) << c.alignment << i;
      EXPECT_EQ(both[12 + i].GetCoord(0), cd[i].GetCoord(0)) << c.alignment << i;
      EXPECT_NEAR(both[12 + i].GetCoord(1), cd[i].GetCoord(1) + c.direction * step, 1e-4) << c.alignment << i;
    }
    // The width of a block is that of its widest line, not the sum of the lines.
    const float widest = std::max(KxMapGlyphStringGetWidth(Glyphs("Ab"), 14, 0), KxMapGlyphStringGetWidth(Glyphs("Cd"), 14, 0));
    EXPECT_FLOAT_EQ(text->GetTextWidth(), widest) << c.alignment;
  }
}

TEST_F(KxMapScreenTextTest, EmptyLinesBuildNothing) {
  const std::vector<KxMapScreenText::Vertex> ab = Show(*Make(), "Ab");
  auto text = Make();
  const std::vector<KxMapScreenText::Vertex> trailing = Show(*text, "Ab\n");
  ASSERT_EQ(trailing.size(), ab.size());
  for (size_t i = 0; i < ab.size(); ++i) EXPECT_EQ(trailing[i].GetCoord(1), ab[i].GetCoord(1)) << i;

  // Two empty lines add no height: the line after them sits where a second
  // line would.
  const std::vector<KxMapScreenText::Vertex> gap = Show(*Make(), "Ab\n\n\nCd");
  const std::vector<KxMapScreenText::Vertex> next = Show(*Make(), "Ab\nCd");
  ASSERT_EQ(gap.size(), next.size());
  for (size_t i = 0; i < gap.size(); ++i) EXPECT_EQ(gap[i].GetCoord(1), next[i].GetCoord(1)) << i;

  // This reuses the text that showed "Ab\n", so its old vertices and its old width both have to
  // go.
  EXPECT_TRUE(Show(*text, "\n\n").empty());
  EXPECT_EQ(text->GetTextWidth(), 0.0f);
}

TEST_F(KxMapScreenTextTest, ATextIsRebuiltUntilItsGlyphsLoadAndOnlyWhenItChanges) {
  auto text = Make();
  text->SetText("Xy");
  text->Build(m_camera);
  const auto waiting = text->GetTextVBO();
  // The buffer exists after the first Build even though it holds nothing yet.
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->Count(), 0u) << "the first line's glyphs are not loaded";
  ASSERT_TRUE(LoadGlyphs(Glyphs("Xy")));
  // Build runs again with no SetText in between: a text still waiting for glyphs has to retry by
  // itself.
  text->Build(m_camera);
  const auto built = text->GetTextVBO();
  EXPECT_EQ(built->Count(), 12u);

  text->SetText("Xy");
  text->Build(m_camera);
  // Comparing the buffers themselves, not their contents, shows that no new one was made.
  EXPECT_EQ(text->GetTextVBO(), built) << "the same text again builds nothing";
  text->SetText("");
  text->Build(m_camera);
  EXPECT_EQ(text->GetTextVBO()->Count(), 0u);
}

TEST_F(KxMapScreenTextTest, TheBlockIsAnchoredAtItsAlignedCorner) {
  auto text = Make();
  Show(*text, "Ab");
  const auto anchor = text->CalcScreenOffset(m_camera);
  // The defaults align right and bottom with margins of 10: 480 - 0.95 * 480 - 10 = 14 and 800 -
  // 10 = 790.
  EXPECT_FLOAT_EQ(anchor[0], 14);
  EXPECT_FLOAT_EQ(anchor[1], 790);
  // The text's own origin lands at the anchor moved by the text width less
  // the text margin, 11 px up.
  const auto ndc = Kx::math::transform(text->GetTextViewMatrix(m_camera), Kx::math::Point<3, float>(0, 0, 0));
  // Normalized device coordinates run from -1 to 1, so x maps to pixels by (x + 1) / 2 * 480. For
  // y the sign turns, because it grows upwards there and downwards on the screen.
  EXPECT_NEAR((ndc[0] + 1) / 2 * 480, 14 + text->GetTextWidth() - 7, 1e-3);
  EXPECT_NEAR((1 - ndc[1]) / 2 * 800, 790 - 11, 1e-3);

  MergeJson(*m_conf, R"({"scalebar": {"horizontal_alignment": "center", "vertical_alignment": "top"}})");
  const auto centred = Make()->CalcScreenOffset(m_camera);
  // The block takes 456 of the 480 px, which leaves 12 on either side when centred. At the top, y
  // is the margin of 10 itself.
  EXPECT_FLOAT_EQ(centred[0], (480 - 0.95f * 480) / 2);
  EXPECT_FLOAT_EQ(centred[1], 10);
}

TEST_F(KxMapScreenTextTest, SettingsAreReadOnceWithTheirFallbacks) {
  TopicLevelScope warnings("KxMapScreenText", LogLevel_Warning);
  // The capture must exist before Make, since the Warning is expected as soon as the text is made
  // and before anything is shown.
  LogCapture log;
  auto conf = DefaultViewWith("\"text_alignment\": \"right\",", "\"text_alignment\": \"justified\",");
  MergeJson(*conf, R"({"scalebar": {"text_y": -3}})");
  auto text = Make(conf);
  EXPECT_EQ(log.Count("Warning(KxMapScreenText): KxMapScreenText::GetTextAlignment(\"justified\"): "
                      "expected one of left, center, right"),
            1u);
  Show(*text, "Ab");
  // Centred text; an offset below 0 counts as 0.
  const auto ndc = Kx::math::transform(text->GetTextViewMatrix(m_camera), Kx::math::Point<3, float>(0, 0, 0));
  // Centring moves the origin by half the width and leaves out the 7 px margin of right-aligned
  // text.
  EXPECT_NEAR((ndc[0] + 1) / 2 * 480, 14 + text->GetTextWidth() / 2, 1e-3);
  // Taken as it stands, -3 would put the origin 3 px lower, at 793.
  EXPECT_NEAR((1 - ndc[1]) / 2 * 800, 790, 1e-3);

  // Margins beyond the unsigned range saturate instead of wrapping.
  MergeJson(*m_conf, R"({"scalebar": {"horizontal_margin": 1e300, "vertical_margin": 4294967296.5}})");
  const auto far = Make()->CalcScreenOffset(m_camera);
  EXPECT_FLOAT_EQ(far[0], 480 - 0.95f * 480 - 4294967295.0f);
  EXPECT_FLOAT_EQ(far[1], 800 - 4294967295.0f);

  // The text was made and shown before this merge, so it keeps the colours it read then.
  MergeJson(*conf, R"({"scalebar": {"text_color": "#ff0000ff"}})");
  EXPECT_EQ(text->GetForegroundColor(), KxMapColor(0x00, 0x11, 0x22, 0xff)) << "read once";
  EXPECT_EQ(text->GetHaloColor(), KxMapColor(0xff, 0xee, 0xdd, 0xaa));
}

}  // namespace
