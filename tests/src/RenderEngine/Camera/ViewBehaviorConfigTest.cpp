// A view's tile-selection settings: live handles with built-in fallbacks,
// and the tile-filling mode named by its first letter.
#include "RenderEngine/Camera/ViewBehaviorConfig.h"

#include <gtest/gtest.h>

#include "RenderEngine/Config/KxMapConf.h"
#include "support/CameraManagerFixture.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"

namespace {

using Behavior = ViewBehaviorConfig::eRenderBehavior;
using Kx::Test::LogCapture;
using Kx::Test::TopicLevelScope;

// Splices the mode between two raw strings, so "ideal" becomes {"view": {"tile_filling":
// {"rendering": "ideal"}}}. Nothing is escaped, so the mode must not contain quotes or
// backslashes. The merge leaves other settings as they were, such as a lod_bias set earlier.
void SetMode(KxMapConf& conf, const std::string& mode) {
  Kx::Test::MergeJson(conf, R"({"view": {"tile_filling": {"rendering": ")" + mode + R"("}}})");
}

// The rows show that what follows the first letter is ignored: "zoom" and
// "zooming_coverage_otherwise_ideal" give the same mode. Leading blanks are not trimmed, so "
// overlay" is judged by its space and reaches Overlay through the fallback, which the expected
// warning tells apart from a real match.
TEST(ViewBehaviorConfigTest, ModeFromTheFirstLetterInEitherCase) {
  const struct {
    const char* text;
    Behavior mode;
    bool warns;
  } cases[] = {
      {"Overlay", ViewBehaviorConfig::eRenderBehavior_Overlay, false},
      {"o", ViewBehaviorConfig::eRenderBehavior_Overlay, false},
      {"OVERLAY", ViewBehaviorConfig::eRenderBehavior_Overlay, false},
      {"zoom", ViewBehaviorConfig::eRenderBehavior_ZoomingCoverage, false},
      {"zooming_coverage_otherwise_ideal", ViewBehaviorConfig::eRenderBehavior_ZoomingCoverage, false},
      {"stencil", ViewBehaviorConfig::eRenderBehavior_Stencil, false},
      {"coverage", ViewBehaviorConfig::eRenderBehavior_Coverage, false},
      {"Ideal", ViewBehaviorConfig::eRenderBehavior_Ideal, false},
      // Nothing to go by: the built-in mode, with a warning.
      {"", ViewBehaviorConfig::eRenderBehavior_Overlay, true},
      {"x", ViewBehaviorConfig::eRenderBehavior_Overlay, true},
      {" overlay", ViewBehaviorConfig::eRenderBehavior_Overlay, true},
      {nullptr, ViewBehaviorConfig::eRenderBehavior_Overlay, true},
  };
  for (const auto& c : cases) {
    const std::string text = c.text ? c.text : "(null)";
    // Both objects live for one row, so the count below covers that row's call and not the
    // warnings of earlier rows.
    TopicLevelScope level("KxMapViewingAlgorithm", Kx::Foundation::LogLevel_Warning);
    LogCapture log;
    EXPECT_EQ(c.mode, ViewBehaviorConfig::toRenderBehavior(c.text)) << text;
    EXPECT_EQ(c.warns ? 1u : 0u, log.Count("names no tile-filling mode")) << text;
  }
}

// EXPECT_STREQ compares the characters; a plain EXPECT_EQ on C strings would compare pointers. The
// five names start with different letters, which is what lets a mode be recognised by its first
// letter.
TEST(ViewBehaviorConfigTest, DisplayNames) {
  EXPECT_STREQ("Coverage", rbToString(ViewBehaviorConfig::eRenderBehavior_Coverage));
  EXPECT_STREQ("Ideal", rbToString(ViewBehaviorConfig::eRenderBehavior_Ideal));
  EXPECT_STREQ("Zooming Coverage", rbToString(ViewBehaviorConfig::eRenderBehavior_ZoomingCoverage));
  EXPECT_STREQ("Overlay", rbToString(ViewBehaviorConfig::eRenderBehavior_Overlay));
  EXPECT_STREQ("Stencil", rbToString(ViewBehaviorConfig::eRenderBehavior_Stencil));
}

TEST(ViewBehaviorConfigTest, HandlesFollowTheConfiguration) {
  auto conf = Kx::Test::MakeViewConf();
  TopicLevelScope level("KxMapViewingAlgorithm", Kx::Foundation::LogLevel_Warning);
  LogCapture log;
  // Built once, after the capture starts, so that warnings raised during construction would be
  // counted. The same object is read again after the settings change.
  const ViewBehaviorConfig behaviour(conf);
  // A complete view document resolves every key, so construction stays silent.
  EXPECT_EQ(0u, log.Count("Warning"));
  EXPECT_FALSE(behaviour.m_disableAutoTileLevelSelection.Get());
  EXPECT_EQ(2.0, behaviour.m_levelsPastIdealParam.Get());
  EXPECT_EQ(0.0, behaviour.m_lodBiasParam.Get());
  EXPECT_FALSE(behaviour.m_preloadParentTiles.Get());
  EXPECT_TRUE(behaviour.m_rebuildFlatLabels.Get());
  EXPECT_EQ(-70.0, behaviour.m_switch2d3dDeclination.Get());
  EXPECT_EQ(30.0, behaviour.m_flatLabelRebuildFrameDelay.Get());
  EXPECT_EQ(0.25, behaviour.m_flatLabelRebuildZoomTolerance.Get());
  EXPECT_EQ(ViewBehaviorConfig::eRenderBehavior_Overlay, behaviour.RenderBehavior());

  // From here the configuration changes while the behaviour object stays the same; the new values
  // below can therefore come only through its live handles.
  conf->SetParam<double>("view.defaults.lod_bias", 1.5);
  conf->SetParam<bool>("view.preload_parent_tiles", true);
  SetMode(*conf, "stencil");
  EXPECT_EQ(1.5, behaviour.m_lodBiasParam.Get());
  EXPECT_TRUE(behaviour.m_preloadParentTiles.Get());
  EXPECT_EQ(ViewBehaviorConfig::eRenderBehavior_Stencil, behaviour.RenderBehavior());
}

TEST(ViewBehaviorConfigTest, AnUnknownModeIsLoggedOncePerValue) {
  auto conf = Kx::Test::MakeViewConf(R"({"view": {"tile_filling": {"rendering": "wavy"}}})");
  const ViewBehaviorConfig behaviour(conf);
  TopicLevelScope level("KxMapViewingAlgorithm", Kx::Foundation::LogLevel_Warning);
  LogCapture log;
  // The mode is read three times with the same unknown text, as happens frame after frame, and
  // gives one warning in total rather than three.
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(ViewBehaviorConfig::eRenderBehavior_Overlay, behaviour.RenderBehavior());
  EXPECT_EQ(1u, log.Count("\"wavy\", which names no tile-filling mode"));
  SetMode(*conf, "ideal");
  EXPECT_EQ(ViewBehaviorConfig::eRenderBehavior_Ideal, behaviour.RenderBehavior());
  // Going from "wavy" to "ideal" and back warns again, so the count goes from 1 to 2. A value is
  // reported anew once another has come between; it is not silenced for good after its first
  // report.
  SetMode(*conf, "wavy");
  EXPECT_EQ(ViewBehaviorConfig::eRenderBehavior_Overlay, behaviour.RenderBehavior());
  EXPECT_EQ(2u, log.Count("\"wavy\", which names no tile-filling mode"));
}

TEST(ViewBehaviorConfigTest, KeysThatDoNotResolveReadTheirBuiltInValues) {
  // A view document that does not start from the built-in one: one key of
  // another type, the rest missing.
  auto conf = std::make_shared<KxMapConf>(R"({"view": {"defaults": {"lod_bias": "fine"}}})");
  TopicLevelScope level("KxMapViewingAlgorithm", Kx::Foundation::LogLevel_Warning);
  LogCapture log;
  const ViewBehaviorConfig behaviour(conf);
  // One warning per setting: the eight handles read in the test above plus the rendering mode make
  // nine. A setting added to the class with the same fallback changes this number, here and at the
  // end of the test.
  EXPECT_EQ(9u, log.Count("Warning"));
  // The key exists but holds the text "fine", and a wrong type is reported in the same words as a
  // missing key.
  EXPECT_EQ(1u, log.Count("\"view.defaults.lod_bias\" is missing or not a number; using the built-in value 0"));
  EXPECT_EQ(1u, log.Count("\"view.tile_filling.rendering\" is missing or not a text; using the built-in value overlay"));
  EXPECT_FALSE(behaviour.m_disableAutoTileLevelSelection.Get());
  EXPECT_EQ(2.0, behaviour.m_levelsPastIdealParam.Get());
  EXPECT_EQ(0.0, behaviour.m_lodBiasParam.Get());
  EXPECT_TRUE(behaviour.m_rebuildFlatLabels.Get());
  EXPECT_EQ(-70.0, behaviour.m_switch2d3dDeclination.Get());
  // The fallback is itself a text, "overlay", which goes through the first-letter rule and so
  // raises no second warning about an unknown mode.
  EXPECT_EQ(ViewBehaviorConfig::eRenderBehavior_Overlay, behaviour.RenderBehavior());
  // The total is still nine after the reads, because the fallbacks were settled and reported
  // during construction.
  EXPECT_EQ(9u, log.Count("Warning")) << "reading logs nothing further";
}

}  // namespace
