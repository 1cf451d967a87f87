// Turn-arrow and landmark styles: both read at zoom level 0.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapLandmarkParams.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"

using Kx::Test::LogCapture;
using Kx::Test::MergeJson;

namespace {

// Gathers the channels in the order red, green, blue, alpha, so that one comparison covers the
// whole colour.
std::vector<unsigned> Outer(const KxMapArrowParams& p) {
  return {p.GetOuterColorRed(), p.GetOuterColorGreen(), p.GetOuterColorBlue(), p.GetOuterColorAlpha()};
}
std::vector<unsigned> Inner(const KxMapArrowParams& p) {
  return {p.GetInnerColorRed(), p.GetInnerColorGreen(), p.GetInnerColorBlue(), p.GetInnerColorAlpha()};
}

TEST(KxMapArrowParams, DefaultArrowOfTheBuiltInDocument) {
  auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
  LogCapture log;
  KxMapArrowParams p(conf, "route_arrows.default");
  EXPECT_EQ(p.GetZoomLevel(), 0u);
  // Asserted, not just expected, because front() and back() on an empty list would be undefined.
  ASSERT_EQ(p.OuterWidths().size(), 17u);
  EXPECT_EQ(p.OuterWidths().front(), 6.75);
  EXPECT_EQ(p.OuterWidths().back(), 1.275);
  ASSERT_EQ(p.InnerWidths().size(), 17u);
  EXPECT_EQ(p.InnerWidths()[9], 2.325);
  // Trailing zeros are kept as entries: the inner list is as long as the outer one, so both can be
  // indexed alike.
  for (size_t i = 10; i < 17; ++i) EXPECT_EQ(p.InnerWidths()[i], 0.0) << i;
  EXPECT_EQ(p.LengthForward(), 4.0);
  EXPECT_EQ(p.LengthBackward(), 4.0);
  EXPECT_TRUE(p.DetachedHead());
  EXPECT_FALSE(p.StretchRight());
  EXPECT_EQ(Outer(p), std::vector<unsigned>({128, 51, 51, 255}));
  EXPECT_EQ(Inner(p), std::vector<unsigned>({255, 144, 0, 255}));
  EXPECT_TRUE(log.Lines().empty());

  p.SetOuterColor(10, 20, 30, 40);
  p.SetInnerColor(1, 2, 3, 4);
  p.SetStretchRight(true);
  p.SetLengthForward(7);
  EXPECT_EQ(Outer(p), std::vector<unsigned>({10, 20, 30, 40}));
  EXPECT_EQ(Inner(p), std::vector<unsigned>({1, 2, 3, 4}));
  EXPECT_TRUE(p.StretchRight());
  EXPECT_EQ(p.LengthForward(), 7);
}

// Colours, lengths and the head flag fall back to "route_arrows.default", but the two width lists
// do not: a style without its own list gets an empty one and a log line for the missing count.
TEST(KxMapArrowParams, WidthsComeFromTheStyleAlone) {
  auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
  // Merged into the built-in document, so the default arrow stays available as the fallback. A
  // list may be written as an array or as an object with "count" and numbered entries.
  MergeJson(*conf, R"({"route_arrows": {"thin": {"outer_color": "#01020304"},
      "mixed": {"outer_width": [3, "x", 5], "inner_width": [1, 2, 3]},
      "short": {"outer_width": {"count": 2.9, "0": 1, "1": 2, "2": 3}, "inner_width": {"count": -4, "0": 1}},
      "huge": {"outer_width": {"count": 1e300, "0": 8, "1": 9}, "inner_width": {"count": 2}}}})");
  LogCapture log;
  KxMapArrowParams thin(conf, "route_arrows.thin");
  EXPECT_EQ(Outer(thin), std::vector<unsigned>({1, 2, 3, 4}));
  EXPECT_EQ(Inner(thin), std::vector<unsigned>({255, 144, 0, 255}));
  EXPECT_EQ(thin.LengthForward(), 4.0);
  EXPECT_TRUE(thin.DetachedHead());
  EXPECT_TRUE(thin.OuterWidths().empty());
  EXPECT_TRUE(thin.InnerWidths().empty());
  EXPECT_TRUE(log.Contains("KxMapConf::GetParam(\"route_arrows.thin.outer_width.count\"): not found"));
  EXPECT_TRUE(log.Contains("KxMapConf::GetParam(\"route_arrows.thin.inner_width.count\"): not found"));

  // Reading stops at the count or at the first entry that is not a number, whichever comes first.
  // "mixed" keeps 3 and never reaches 5; "short" has count 2.9, cut to 2, so its third entry is
  // ignored; "huge" ends after 8 and 9 because entry 2 does not exist.
  struct Case {
    const char* style;
    std::vector<double> outer;
    std::vector<double> inner;
  } cases[] = {
      {"route_arrows.mixed", {3}, {1, 2, 3}},  // an element that is not a number ends the list
      {"route_arrows.short", {1, 2}, {}},      // counts truncate; a negative count reads nothing
      {"route_arrows.huge", {8, 9}, {}},       // an out-of-range count is clamped, not converted
  };
  for (const Case& c : cases) {
    KxMapArrowParams p(conf, c.style);
    EXPECT_EQ(p.OuterWidths(), c.outer) << c.style;
    EXPECT_EQ(p.InnerWidths(), c.inner) << c.style;
  }
  // A NaN count reads nothing.
  ASSERT_TRUE(conf->SetParam<double>("route_arrows.mixed.outer_width.count", std::nan("")));
  // The array form can be given a new count because loading it created a count entry; the same
  // style gave {3} before.
  EXPECT_TRUE(KxMapArrowParams(conf, "route_arrows.mixed").OuterWidths().empty());
}

// Here the group has no default at first, so the initial values show: a detached head, a backward
// length of 0 and the same outer colour as in the built-in document.
TEST(KxMapArrowParams, DetachedHeadFoundNowhereIsTrue) {
  auto conf = std::make_shared<KxMapConf>(R"({"arrows": {"a": {"length_forward": 2}}})");
  LogCapture log;
  KxMapArrowParams p(conf, "arrows.a");
  EXPECT_TRUE(p.DetachedHead());
  EXPECT_EQ(p.LengthForward(), 2);
  EXPECT_EQ(p.LengthBackward(), 0.0);
  EXPECT_EQ(Outer(p), std::vector<unsigned>({128, 51, 51, 255}));
  // Params are read at construction, so the new default is checked on a new object.
  MergeJson(*conf, R"({"arrows": {"default": {"detached_head": false}}})");
  EXPECT_FALSE(KxMapArrowParams(conf, "arrows.a").DetachedHead());
}

TEST(KxMapLandmarkParams, DefaultLandmarkAndTheLiveShowSwitch) {
  auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
  LogCapture log;
  KxMapLandmarkParams p(conf, "landmark.default");
  EXPECT_EQ(p.GetPriority(), 25);
  EXPECT_EQ(p.GetTransitionDuration(), 0.5);
  EXPECT_TRUE(p.GetAlwaysVisible());
  EXPECT_EQ(p.GetCullImmunityGroupName(), "landmark");
  EXPECT_EQ(p.GetPriorityBias(), 0.0);
  EXPECT_EQ(p.GetAlpha(), 1.0);  // no ".alpha" in the document
  EXPECT_EQ(p.GetZoomLevel(), 0u);
  EXPECT_TRUE(log.Lines().empty());

  const KxMapLandmarkParams copy = p;
  // The show switch is held as a handle to the configuration's value, unlike the other fields,
  // which are read once. Setting the parameter is therefore seen by the object and by its earlier
  // copy without building either again.
  ASSERT_TRUE(copy.GetShowLandmarkParam());
  EXPECT_FALSE(*copy.GetShowLandmarkParam());
  ASSERT_TRUE(conf->SetParam<bool>("view.defaults.show_landmarks", true));
  EXPECT_TRUE(*p.GetShowLandmarkParam());
  EXPECT_TRUE(*copy.GetShowLandmarkParam());

  MergeJson(*conf, R"({"landmark": {"tower": {"priority": 30, "alpha": 0.25}}})");
  KxMapLandmarkParams tower(conf, "landmark.tower");
  // The style's 30 replaces the group's 25, and the bias is added on top: 30 + 5 = 35. Duration
  // and visibility still come from "landmark.default".
  EXPECT_EQ(tower.GetBiasedPriority(), 30);
  tower.SetPriorityBias(5);
  EXPECT_EQ(tower.GetBiasedPriority(), 35);
  EXPECT_EQ(tower.GetTransitionDuration(), 0.5);
  EXPECT_TRUE(tower.GetAlwaysVisible());
  EXPECT_EQ(tower.GetAlpha(), 0.25);
}

// A missing switch is logged but does not stop the rest from being read: priority 2 still comes
// from the default. Callers must test the handle before they dereference it.
TEST(KxMapLandmarkParams, WithoutTheShowSwitchTheHandleIsEmpty) {
  auto conf = std::make_shared<KxMapConf>(R"({"landmark": {"default": {"priority": 2}}})");
  LogCapture log;
  KxMapLandmarkParams p(conf, "landmark.x");
  EXPECT_FALSE(p.GetShowLandmarkParam());
  EXPECT_TRUE(log.Contains("KxMapConf::GetParam(\"view.defaults.show_landmarks\"): not found"));
  EXPECT_EQ(p.GetPriority(), 2);
  EXPECT_EQ(p.GetCullImmunityGroupName(), "landmark");
  // Visibility and duration have no key here and show their initial values, false and 0, where the
  // built-in document gives true and 0.5.
  EXPECT_FALSE(p.GetAlwaysVisible());
  EXPECT_EQ(p.GetTransitionDuration(), 0.0);
  EXPECT_EQ(p.GetAlpha(), 1.0);
}

}  // namespace
