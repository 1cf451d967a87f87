// The scale bar: the round distance and bar length for a camera, the bar
// and label geometry with real glyphs, the placement on the screen and the
// settings' fallbacks.
#include "RenderEngine/Overlays/KxMapScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "support/CameraFixture.h"
#include "support/FreeTypeGlyphFixture.h"
#include "support/ImageFixtures.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"

using Kx::Foundation::LogLevel_Warning;
using Kx::Test::DefaultViewWith;
using Kx::Test::LogCapture;
using Kx::Test::MergeJson;
using Kx::Test::TopicLevelScope;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

KxMapCamera MakeCamera(unsigned width, unsigned height) {
  KxMapCameraAttributes attributes = Kx::Test::MakeCameraAttributes();
  attributes.SetScreenSize(width, height, 144);
  return KxMapCamera(attributes, -90, -45, 1.1);
}

// Where a point of an element's own pixel space lands on a W x H screen,
// in pixels from the top-left corner.
Kx::math::Point2<float> OnScreen(const Kx::math::Matrix<float>& m, float x, float y, float w, float h) {
  const auto ndc = Kx::math::transform(m, Kx::math::Point<3, float>(x, y, 0));
  return {(ndc[0] + 1) / 2 * w, (1 - ndc[1]) / 2 * h};
}

TEST(KxMapScaleCalcBarTest, RoundsTheDistanceAcrossTheMaximumWidth) {
  struct Case {
    float metres;
    bool english;
    const char* label;
    float width;
  };
  const Case cases[] = {
      {150, false, "100 m", 133.333f}, {200, false, "100 m", 100},  {500, false, "200 m", 80},
      {1000, false, "1 km", 200},      {999, false, "500 m", 100.1f}, {0.5f, false, "1 m", 400},
      {1609.344f, true, "1 mi", 200},  {1609, true, "5000 ft", 189.43f}, {30, true, "50 ft", 101.6f},
      {25000, false, "20 km", 160},
  };
  for (const Case& c : cases) {
    const KxMapScale::Bar bar = KxMapScale::CalcBar(c.metres, 200, c.english);
    EXPECT_EQ(bar.label, c.label) << c.metres;
    EXPECT_NEAR(bar.width, c.width, 0.01) << c.metres;
  }
}

TEST(KxMapScaleCalcBarTest, RoundsToOneTwoOrFiveTimesAPowerOfTen) {
  const float cases[][2] = {{1, 1}, {2, 1}, {2.5f, 2}, {5, 2}, {7, 5}, {10, 10}, {19, 10}, {0.5f, 1}, {4999, 2000}};
  for (const auto& c : cases) EXPECT_EQ(KxMapScale::Round(c[0]), c[1]) << c[0];
}

class KxMapScaleTest : public ::testing::Test {
 protected:
  std::unique_ptr<KxMapScale> Make(const std::shared_ptr<KxMapConf>& conf) {
    return std::make_unique<KxMapScale>(nullptr, conf, conf->GetParam<bool>("map.english_units"), m_noAtlas, 1.0f,
                                        nullptr, nullptr);
  }

  std::shared_ptr<KxMapConf> m_conf = std::make_shared<KxMapConf>(configs_default_view_json);
  // Labels never build without an atlas; bars do.
  std::shared_ptr<KxMapGlyphServer> m_noAtlas = std::make_shared<KxMapGlyphServer>(
      nullptr, nullptr, std::make_shared<KxMapConf>(configs_default_engine_json));
};

TEST_F(KxMapScaleTest, TheBarIsAStripWithACapAtEachEnd) {
  auto scale = Make(m_conf);
  scale->BuildBarGeom(100, 10);
  const auto vbo = scale->GetBarVBO();
  ASSERT_TRUE(vbo);
  const auto& v = *vbo->GetVertices();
  ASSERT_EQ(v.size(), 8u);
  const float expected[8][4] = {{-5, -15, 0, 1},   {-5, 5, 0, 0},   {5, -15, 0.5f, 1},  {5, 5, 0.5f, 0},
                                {95, -15, 0.5f, 1}, {95, 5, 0.5f, 0}, {105, -15, 0, 1}, {105, 5, 0, 0}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(v[i].GetCoord(0), expected[i][0]) << i;
    EXPECT_EQ(v[i].GetCoord(1), expected[i][1]) << i;
    EXPECT_EQ(v[i].GetCoord(2), 0.0f) << i;
    EXPECT_EQ(v[i].GetTexCoord(0), short(expected[i][2] * 32767)) << i;
    EXPECT_EQ(v[i].GetTexCoord(1), short(expected[i][3] * 32767)) << i;
  }
  EXPECT_EQ(scale->GetBarVBO(), vbo) << "handed over once";
}

// The committed bar textures drawn over the bar's strip: the line at the
// anchor line, the end ticks rising from it at each end, the middle column
// the line alone.
TEST_F(KxMapScaleTest, TheBarTexturesFitTheStrip) {
  const float h = 10;
  // Texture v of a pixel y below the anchor line: 1 at -1.5 h, 0 at 0.5 h.
  auto v = [h](float y) { return (0.5f * h - y) / (2 * h); };
  for (const char* name : {"MapBar.png", "MapBarHalo.png"}) {
    const std::shared_ptr<KxBitmap> image = Kx::Test::DecodeCommittedTexture(name);
    ASSERT_TRUE(image) << name;
    const uint32_t w = image->GetWidth(), ht = image->GetHeight();
    auto alpha = [&](float u, float vv) {
      const uint32_t x = std::min(w - 1, uint32_t(u * w)), row = std::min(ht - 1, uint32_t(vv * ht));
      return image->GetPixels()[4 * (row * w + x) + 3];
    };
    for (float u : {0.25f, 0.5f, 0.75f}) {
      EXPECT_EQ(alpha(u, v(0)), 255) << name << ": the line at u " << u;
      EXPECT_EQ(alpha(u, v(0.45f * h)), 0) << name << ": below the line at u " << u;
    }
    EXPECT_EQ(alpha(0.25f, v(-h)), 255) << name << ": the left tick";
    EXPECT_EQ(alpha(0.75f, v(-h)), 255) << name << ": the right tick";
    EXPECT_EQ(alpha(0.5f, v(-h)), 0) << name << ": no tick in the middle";
  }
}

// Metric, 200 px across the 200 px maximum, so the distance across the
// maximum is the metres given; 125 m draws a 160 px bar. However little the
// distance moved, the bar is the length for it: one left a pixel or two off
// would draw a still map by the way there.
TEST_F(KxMapScaleTest, TheBarIsTheLengthOfItsDistanceHoweverLittleItMoved) {
  auto scale = Make(DefaultViewWith("\"english_units\": true", "\"english_units\": false"));
  scale->Build(125.0, 200);
  EXPECT_EQ(scale->GetBarWidth(), 160.0f);
  const struct {
    double metres;
    float width;
  } steps[] = {
      {126.582275390625, 158},    // 2 px shorter
      {123.456787109375, 162},    // 162 px
      {123.52941176470588, 161.9048f},  // a tenth of a pixel
      {125.0, 160},               // back where it started
  };
  for (const auto& step : steps) {
    scale->Build(step.metres, 200);
    EXPECT_NEAR(scale->GetBarWidth(), step.width, 1e-3) << step.metres;
  }
}

TEST_F(KxMapScaleTest, ADegenerateDistanceLeavesTheScaleAsItWas) {
  auto scale = Make(m_conf);
  scale->Build(100.0, 200);
  const float width = scale->GetBarWidth();
  ASSERT_GT(width, 0);
  const auto bar = scale->GetBarVBO();
  const struct {
    double metres;
    float screenWidth;
  } cases[] = {{0, 200}, {-100, 200}, {kNaN, 200}, {kInf, 200}, {-kInf, 200}, {100, 0}, {100, -200}, {1e300, 200}};
  for (const auto& c : cases) {
    scale->Build(c.metres, c.screenWidth);
    EXPECT_EQ(scale->GetBarWidth(), width) << c.metres << " across " << c.screenWidth;
  }
  EXPECT_EQ(scale->GetBarVBO(), bar) << "no new geometry";

  // Cameras that measure no distance at all.
  for (double distance : {0.0, kNaN, kInf}) {
    KxMapCameraAttributes attributes = Kx::Test::MakeCameraAttributes();
    attributes.SetDistance(distance);
    scale->Build(KxMapCamera(attributes, -90, -45, 1.1));
    EXPECT_EQ(scale->GetBarWidth(), width) << distance;
  }
}

TEST_F(KxMapScaleTest, ColoursFallBackWhenTheViewLacksThem) {
  EXPECT_EQ(Make(m_conf)->GetForegroundColor(), KxMapColor(0x00, 0x11, 0x22, 0xff));
  EXPECT_EQ(Make(m_conf)->GetHaloColor(), KxMapColor(0xff, 0xee, 0xdd, 0xaa));
  auto scale = Make(DefaultViewWith("\"text_color\": \"#001122ff\",\n    \"outline_color\": \"#ffeeddaa\",", ""));
  EXPECT_EQ(scale->GetForegroundColor(), KxMapColor(0, 0, 0, 255));
  EXPECT_EQ(scale->GetHaloColor(), KxMapColor(255, 255, 255, 255));
}

// With real glyphs from the atlas.
class KxMapScaleGlyphTest : public Kx::Test::FreeTypeGlyphFixture {
 protected:
  std::unique_ptr<KxMapScale> Make(const std::shared_ptr<KxMapConf>& conf) {
    return std::make_unique<KxMapScale>(m_device, conf, conf->GetParam<bool>("map.english_units"), m_glyphServer,
                                        1.0f, nullptr, nullptr);
  }
  KxMapGlyphString Glyphs(const std::string& text, unsigned fontSize) {
    return m_glyphServer->GetGlyphString(KxUTF8StringToUnicodeString(text), "Arial", eKxMapFontStyle_Regular,
                                         fontSize, 4);
  }
  // Builds until the label is shown, loading glyphs in between.
  void BuildLabel(KxMapScale& scale, double metres, float screenWidth, const std::string& label) {
    scale.Build(metres, screenWidth);
    ASSERT_TRUE(LoadGlyphs(Glyphs(label, 26)));
    scale.Build(metres, screenWidth);
    ASSERT_EQ(scale.GetLabel(), label);
  }

  std::shared_ptr<KxMapConf> m_metric = DefaultViewWith("\"english_units\": true", "\"english_units\": false");
};

TEST_F(KxMapScaleGlyphTest, TheLabelWaitsForItsGlyphsThenLaysThemOut) {
  auto scale = Make(m_metric);
  EXPECT_FALSE(scale->BuildTextGeom("100 m"));
  EXPECT_FALSE(scale->GetTextVBO()) << "nothing built yet";
  const KxMapGlyphString glyphs = Glyphs("100 m", 26);
  ASSERT_TRUE(LoadGlyphs(glyphs));
  ASSERT_TRUE(scale->BuildTextGeom("100 m"));

  const auto vbo = scale->GetTextVBO();
  ASSERT_TRUE(vbo && vbo->GetVertices());
  const auto& v = *vbo->GetVertices();
  ASSERT_EQ(v.size(), 6u * glyphs->size());
  EXPECT_FLOAT_EQ(scale->GetLabelWidth(), KxMapGlyphStringGetWidth(glyphs, 14, 1.0));

  // The first glyph's quad: its origin on the pen at 0, its cell scaled to
  // the render size, the atlas cell's corners as texture coordinates.
  const KxMapGlyph& one = *glyphs->front();
  const float s = one.GetScaleAdjust(14);
  const float left = -one.GetOrigin(14)[0], bottom = one.GetCenter(14)[1];
  EXPECT_FLOAT_EQ(v[2].GetCoord(0), left);
  EXPECT_FLOAT_EQ(v[2].GetCoord(1), bottom);
  EXPECT_FLOAT_EQ(v[0].GetCoord(0), left + one.GetWidth() * s);
  EXPECT_FLOAT_EQ(v[1].GetCoord(1), bottom - one.GetHeight() * s);
  EXPECT_EQ(v[2].GetTexCoord(0), short(one.GetLowerLeftTexCoord()[0] * 32767));
  EXPECT_EQ(v[1].GetTexCoord(1), short(one.GetUpperRightTexCoord()[1] * 32767));
  EXPECT_EQ(scale->GetTextVBO(), vbo) << "handed over once";
}

TEST_F(KxMapScaleGlyphTest, BuildShowsTheCameraDistanceAtTheScreenCorner) {
  auto scale = Make(m_metric);
  const KxMapCamera camera = MakeCamera(480, 800);
  const KxMapScale::Bar bar = KxMapScale::CalcBar(
      static_cast<float>(camera.GetMetersHorizontal()) * 200 / camera.GetScreenSize()[0], 200, false);
  scale->Build(camera);
  ASSERT_TRUE(LoadGlyphs(Glyphs(bar.label, 26)));
  scale->Build(camera);
  ASSERT_EQ(scale->GetLabel(), bar.label);
  EXPECT_FLOAT_EQ(scale->GetBarWidth(), bar.width);

  // Right and bottom, 10 px in; the label ends 7 px before the bar's end and
  // sits 11 px above its line.
  const auto anchor = OnScreen(scale->GetBarViewMatrix(camera), 0, 0, 480, 800);
  EXPECT_NEAR(anchor[0], 480 - bar.width - 10, 1e-3);
  EXPECT_NEAR(anchor[1], 790, 1e-3);
  const auto labelEnd = OnScreen(scale->GetTextViewMatrix(camera), scale->GetLabelWidth(), 0, 480, 800);
  EXPECT_NEAR(labelEnd[0], 480 - 10 - 7, 1e-3);
  EXPECT_NEAR(labelEnd[1], 790 - 11, 1e-3);
}

TEST_F(KxMapScaleGlyphTest, AlignmentsChangeWithTheNextLabel) {
  TopicLevelScope warnings("KxMapScale (Scale Bar)", LogLevel_Warning);
  const KxMapCamera camera = MakeCamera(480, 800);
  auto scale = Make(m_metric);
  BuildLabel(*scale, 150, 200, "100 m");
  MergeJson(*m_metric, R"({"scalebar": {"vertical_alignment": "middle", "horizontal_alignment": "left",
                                        "text_alignment": "center"}})");
  scale->Build(140, 200);  // the same label: nothing read again
  EXPECT_NEAR(OnScreen(scale->GetBarViewMatrix(camera), 0, 0, 480, 800)[1], 790, 1e-3);

  LogCapture log;
  BuildLabel(*scale, 300, 200, "200 m");
  EXPECT_EQ(log.Count("Warning(KxMapScale (Scale Bar)): "
                      "KxMapScale::GetVerticalAlignment(\"middle\"): expected one of bottom, center, top"),
            1u);
  const float labelHeight = 14 + 11;
  const auto anchor = OnScreen(scale->GetBarViewMatrix(camera), 0, 0, 480, 800);
  EXPECT_NEAR(anchor[0], 10, 1e-3);
  EXPECT_NEAR(anchor[1], (800 - labelHeight) / 2, 1e-3);
  const auto labelStart = OnScreen(scale->GetTextViewMatrix(camera), 0, 0, 480, 800);
  EXPECT_NEAR(labelStart[0], 10 + (scale->GetBarWidth() - scale->GetLabelWidth()) / 2, 1e-3);
}

TEST_F(KxMapScaleGlyphTest, ADegenerateDistanceKeepsTheLabel) {
  auto scale = Make(m_metric);
  BuildLabel(*scale, 150, 200, "100 m");
  const auto text = scale->GetTextVBO();
  for (double metres : {0.0, -3000.0, kNaN, kInf}) scale->Build(metres, 200);
  EXPECT_EQ(scale->GetLabel(), "100 m");
  EXPECT_EQ(scale->GetTextVBO(), text) << "no new geometry";
}

// A size the host document removed or retyped reads its built-in value with
// one Warning.
TEST_F(KxMapScaleGlyphTest, BrokenSizesFallBackToTheBuiltInValues) {
  TopicLevelScope warnings("KxMapScale (Scale Bar)", LogLevel_Warning);
  const struct {
    const char* from;
    const char* to;
    const char* warning;
  } cases[] = {
      {"\"font_size\": 26,\n    \"render_size\": 14,\n    \"text_color\"", "\"render_size\": 14,\n    \"text_color\"",
       "\"scalebar.font_size\" is missing"},
      {"\"render_size\": 14,\n    \"text_color\"", "\"render_size\": \"14\",\n    \"text_color\"",
       "\"scalebar.render_size\" is missing or not a number"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    auto conf = DefaultViewWith(c.from, c.to);
    MergeJson(*conf, R"({"map": {"english_units": false}})");
    auto scale = Make(conf);
    EXPECT_EQ(log.Count("Warning(KxMapScale (Scale Bar))"), 1u) << c.warning;
    EXPECT_EQ(log.Count(c.warning), 1u) << c.warning;
    BuildLabel(*scale, 150, 200, "100 m");
    EXPECT_FLOAT_EQ(scale->GetLabelWidth(), KxMapGlyphStringGetWidth(Glyphs("100 m", 26), 14, 1.0)) << c.warning;
  }
}

// Whatever the way to a distance, the bar ends at the length that distance
// reads, with its label: a zoom in or out that keeps the label, and back,
// or units switched at the same zoom.
TEST_F(KxMapScaleGlyphTest, TheBarMatchesTheDistanceWhateverTheWayToIt) {
  struct Step {
    double metres;
    bool english;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"in and back", {{150, false}, {120, false}, {150, false}}},
      {"out and back", {{150, false}, {180, false}, {150, false}}},
      {"units alone", {{150, false}, {150, true}}},
      {"units and back", {{150, false}, {150, true}, {150, false}}},
  };
  for (const auto& c : cases) {
    auto conf = DefaultViewWith("\"english_units\": true", "\"english_units\": false");
    auto scale = Make(conf);
    for (const Step& step : c.steps) {
      MergeJson(*conf, step.english ? R"({"map": {"english_units": true}})" : R"({"map": {"english_units": false}})");
      const KxMapScale::Bar bar = KxMapScale::CalcBar(static_cast<float>(step.metres), 200, step.english);
      scale->Build(step.metres, 200);
      if (scale->GetLabel() != bar.label) {
        ASSERT_TRUE(LoadGlyphs(Glyphs(bar.label, 26))) << c.name;
        scale->Build(step.metres, 200);
      }
      EXPECT_EQ(scale->GetLabel(), bar.label) << c.name << " at " << step.metres;
      EXPECT_NEAR(scale->GetBarWidth(), bar.width, 1.0) << c.name << " at " << step.metres;
    }
  }
}

// A new label refused atlas cells is asked for again once more cells are
// free than before it asked, not at every Build, and the bar keeps the
// length the shown label reads until then: the map never shows "100 m" over
// the bar of 200 m.
TEST_F(KxMapScaleGlyphTest, ALabelRefusedCellsIsAskedAgainAndItsBarWaitsWithIt) {
  auto scale = Make(m_metric);
  BuildLabel(*scale, 150, 200, "100 m");
  const float width = scale->GetBarWidth();
  ASSERT_NEAR(width, 133.333f, 1e-3);
  const auto text = scale->GetTextVBO();
  const auto bar = scale->GetBarVBO();

  // Other text holds every cell the atlas has left; "2" has none.
  std::vector<std::shared_ptr<KxMapGlyph>> held;
  for (unsigned code = 0x410; m_glyphServer->UnusedSlots() > 0 && code < 0x410 + 512; ++code) {
    if (auto glyph = m_glyphServer->GetGlyph(code, "Arial", eKxMapFontStyle_Regular, 26, 4)) held.push_back(glyph);
  }
  ASSERT_EQ(m_glyphServer->UnusedSlots(), 0);
  ASSERT_TRUE(LoadGlyphs(std::make_shared<std::deque<std::shared_ptr<KxMapGlyph>>>(held.begin(), held.end())));
  TopicLevelScope errors("KxMapGlyphServer", Kx::Foundation::LogLevel_Error);
  LogCapture log;
  for (int frame = 0; frame < 3; ++frame) {
    scale->Build(400, 200);
    EXPECT_TRUE(scale->LabelWaiting());
    EXPECT_TRUE(scale->LabelRefused());
    EXPECT_EQ(scale->GetLabel(), "100 m");
    EXPECT_FLOAT_EQ(scale->GetBarWidth(), width) << "the bar waits with its label";
    EXPECT_EQ(scale->GetBarVBO(), bar) << "no new bar geometry";
    EXPECT_EQ(scale->GetTextVBO(), text);
  }
  EXPECT_EQ(log.Count("failed to allocate new glyph"), 1u) << "asked once while no cell came free";

  held.clear();
  scale->Build(400, 200);
  const KxMapGlyphString glyphs = Glyphs("200 m", 26);
  ASSERT_TRUE(LoadGlyphs(glyphs));
  scale->Build(400, 200);
  EXPECT_FALSE(scale->LabelWaiting());
  EXPECT_EQ(scale->GetLabel(), "200 m");
  EXPECT_FLOAT_EQ(scale->GetBarWidth(), 100.0f);
  EXPECT_NE(scale->GetTextVBO(), text) << "both new together";
  EXPECT_NE(scale->GetBarVBO(), bar);
}

// Whether a refused label fits depends on the glyphs it lacks: another
// text that brought them leaves no more cells free than at the refusal, and
// the label is asked again all the same.
TEST_F(KxMapScaleGlyphTest, ARefusedLabelIsAskedAgainOnceAnotherTextBroughtItsGlyphs) {
  auto scale = Make(m_metric);
  BuildLabel(*scale, 150, 200, "100 m");
  std::vector<std::shared_ptr<KxMapGlyph>> held;
  for (unsigned code = 0x410; m_glyphServer->UnusedSlots() > 0 && code < 0x410 + 512; ++code) {
    if (auto glyph = m_glyphServer->GetGlyph(code, "Arial", eKxMapFontStyle_Regular, 26, 4)) held.push_back(glyph);
  }
  ASSERT_EQ(m_glyphServer->UnusedSlots(), 0);
  ASSERT_TRUE(LoadGlyphs(std::make_shared<std::deque<std::shared_ptr<KxMapGlyph>>>(held.begin(), held.end())));
  scale->Build(400, 200);
  ASSERT_TRUE(scale->LabelRefused()) << "\"200 m\" lacks a \"2\"";

  // A text takes the cell given back for a "2": none is free, as before.
  held.pop_back();
  const KxMapGlyphString two = Glyphs("2", 26);
  ASSERT_TRUE(LoadGlyphs(two));
  ASSERT_EQ(m_glyphServer->UnusedSlots(), 0);
  scale->Build(400, 200);
  EXPECT_FALSE(scale->LabelWaiting());
  EXPECT_EQ(scale->GetLabel(), "200 m");
}

}  // namespace
