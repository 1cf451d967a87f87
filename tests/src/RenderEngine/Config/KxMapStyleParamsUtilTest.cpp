#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapStyleParams.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "support/LogCapture.h"

namespace {

template <typename T>
using List = std::shared_ptr<std::vector<T>>;

// A small group "g" with a default style and the style "s" under test.
const char* const kStyles = R"({"g": {
  "default": {"d": 1.5, "flag": true, "name": "fallback", "five": 9, "list": [7, 8],
              "colors": ["#ff0000ff", "#00ff00ff"], "levels": [10, 11, 12]},
  "s": {
    "d": 2.5, "five": [1, 2, 3, 4, 5], "flag": 3, "name": "own",
    "single": 4, "array": [1, 2, 3], "mixed": [1, "two", 3], "empty": [], "list": [],
    "odd": [1, 2, 3], "ints": [2.9, -2.9, 1e300, -1e300],
    "gaps": ["#ff0000ff", "", "#0000ffff"], "blank": "", "blanks": ["", ""],
    "headless": [1, 2]
  }
}})";

class StyleReader : public ::testing::Test {
 protected:
  void SetUp() override {
    conf = std::make_shared<KxMapConf>(kStyles);
    // A count above 0 whose elements are missing or unreadable, and counts
    // out of any range.
    conf->ExtendFromJSON(Text(R"({"g": {"s": {"odd.count": 2.5, "half.count": 0.5, "huge": [1, 2]}}})"));
    conf->KxMapRemoveParam("g.s.headless.0");
    ASSERT_TRUE(conf->SetParam<double>("g.s.huge.count", 1e300));
  }
  static std::vector<char> Text(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

  std::shared_ptr<KxMapConf> conf;
};

TEST(KxMapStyleParamsUtil, DefaultKeys) {
  auto conf = std::make_shared<KxMapConf>("{}");
  EXPECT_EQ(KxMapStyleParamsUtil(conf, "edge.highway", 0).GetDefaultKey(), "edge.default");
  EXPECT_EQ(KxMapStyleParamsUtil(conf, "a.b.c").GetDefaultKey(), "a.b.default");
  EXPECT_EQ(KxMapStyleParamsUtil(conf, "nodot").GetDefaultKey(), "default");
  EXPECT_EQ(KxMapStyleParamsUtil(conf, "edge.").GetDefaultKey(), "edge.default");
}

TEST(KxMapStyleParams, BaseFieldsAndValidity) {
  auto conf = std::make_shared<KxMapConf>("{}");
  KxMapStyleParams params(conf, "edge.highway", 7);
  EXPECT_TRUE(params.Valid());
  EXPECT_EQ(params.Config(), conf);
  EXPECT_EQ(params.GetStyleKey(), "edge.highway");
  params.SetZoomLevel(3);
  EXPECT_EQ(params.GetZoomLevel(), 3u);
  EXPECT_FALSE(KxMapStyleParams(conf, "", 0).Valid());
  EXPECT_FALSE(KxMapStyleParams(nullptr, "edge.highway", 0).Valid());
}

TEST_F(StyleReader, ScalarsSearchTheStyleThenTheDefaultSilently) {
  Kx::Test::LogCapture log;
  KxMapStyleParamsUtil reader(conf, "g.s", 7);
  double d = 0;
  reader.GetValue(".d", d);
  EXPECT_EQ(d, 2.5);
  // Five entries do not reach level 7: the default style's value, not the last entry.
  double five = 0;
  reader.GetValue(".five", five);
  EXPECT_EQ(five, 9);
  KxMapStyleParamsUtil level2(conf, "g.s", 2);
  level2.GetValue(".five", five);
  EXPECT_EQ(five, 3);
  // A number where a bool is wanted counts as absent.
  bool flag = false;
  reader.GetValue(".flag", flag);
  EXPECT_TRUE(flag);
  std::string name;
  reader.GetValue(".name", name);
  EXPECT_EQ(name, "own");
  KxMapStyleParamsUtil other(conf, "g.other", 1);
  other.GetValue(".name", name);
  EXPECT_EQ(name, "fallback");
  // The default style's array at the reader's level.
  double level = 0;
  other.GetValue(".levels", level);
  EXPECT_EQ(level, 11);
  double untouched = -4;
  reader.GetValue(".nowhere", untouched);
  EXPECT_EQ(untouched, -4);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(StyleReader, ColourScalars) {
  KxMapColor color(1, 2, 3, 4);
  KxMapStyleParamsUtil(conf, "g.s", 1).GetValue(".colors", color);
  EXPECT_EQ(color, KxMapColor(0, 255, 0, 255));  // the default style's entry 1
  // An empty text under the style key ends the search and keeps the caller's colour.
  color = KxMapColor(1, 2, 3, 4);
  KxMapStyleParamsUtil(conf, "g.s", 0).GetValue(".blank", color);
  EXPECT_EQ(color, KxMapColor(1, 2, 3, 4));
}

// Ints are searched as doubles and truncated; out-of-range numbers are
// clamped instead of cast, and a NaN keeps the caller's value.
TEST_F(StyleReader, IntsTruncateAndClamp) {
  const std::vector<std::pair<unsigned, int>> cases = {{0, 2}, {1, -2}, {2, INT_MAX}, {3, INT_MIN}};
  for (const auto& [level, expected] : cases) {
    int value = 77;
    KxMapStyleParamsUtil(conf, "g.s", level).GetValue(".ints", value);
    EXPECT_EQ(value, expected) << level;
  }
  int value = 77;
  KxMapStyleParamsUtil(conf, "g.s", 0).GetValue(".nowhere", value);
  EXPECT_EQ(value, 77);
  ASSERT_TRUE(conf->SetParam<double>("g.s.d", std::numeric_limits<double>::quiet_NaN()));
  KxMapStyleParamsUtil(conf, "g.s", 0).GetValue(".d", value);
  EXPECT_EQ(value, 77);
}

// The unsigned conversion saturates: nothing outside the range is cast.
TEST(KxMapStyleParamsUtilConversion, UnsignedTruncatesAndSaturates) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, unsigned>> cases = {
      {0, 0u},          {512.9, 512u},       {-0.5, 0u},         {-1, 0u},         {-inf, 0u},
      {std::nan(""), 0u}, {4294967295.0, UINT_MAX}, {4294967296.5, UINT_MAX}, {1e300, UINT_MAX}, {inf, UINT_MAX},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(KxMapStyleParamsUtil::TruncateToUnsigned(value), expected) << value;
  }
}

TEST_F(StyleReader, Lists) {
  KxMapStyleParamsUtil reader(conf, "g.s", 0);
  auto doubles = [&](const std::string& suffix) {
    List<double> list;
    reader.GetValue(suffix, list);
    return list ? *list : std::vector<double>{-1};
  };
  EXPECT_EQ(doubles(".single"), std::vector<double>({4}));
  EXPECT_EQ(doubles(".array"), std::vector<double>({1, 2, 3}));
  EXPECT_EQ(doubles(".odd"), std::vector<double>({1, 2}));  // count 2.5
  EXPECT_EQ(doubles(".mixed"), std::vector<double>({1}));
  EXPECT_EQ(doubles(".empty"), std::vector<double>({0.0}));  // no default list either
  EXPECT_EQ(doubles(".list"), std::vector<double>({7, 8}));  // both empty: the default's array
  EXPECT_EQ(doubles(".nowhere"), std::vector<double>({0.0}));
  // A huge count reads what is there without reserving for it.
  EXPECT_EQ(doubles(".huge"), std::vector<double>({1, 2}));

  List<bool> bools;
  reader.GetValue(".nowhere", bools);
  EXPECT_EQ(*bools, std::vector<bool>({false}));
  List<std::string> strings;
  reader.GetValue(".nowhere", strings);
  EXPECT_EQ(*strings, std::vector<std::string>({""}));

  List<KxMapColor> colors;
  reader.GetValue(".gaps", colors);
  EXPECT_EQ(*colors, std::vector<KxMapColor>({KxMapColor(255, 0, 0, 255), KxMapColor(0, 0, 255, 255)}));
  reader.GetValue(".nowhere", colors);
  EXPECT_EQ(*colors, std::vector<KxMapColor>({KxMapColor(0, 0, 0, 255)}));
}

// Lists that end up empty: a count whose first element is missing, a count
// below 1, and a colour list of empty texts. The accessor path gives the
// type's default entry for them and for lists never read.
TEST_F(StyleReader, EmptyListsGiveTheDefaultEntry) {
  KxMapStyleParamsUtil reader(conf, "g.s", 0);
  for (const char* suffix : {".headless", ".half"}) {
    List<double> list;
    reader.GetValue(suffix, list);
    ASSERT_TRUE(list) << suffix;
    EXPECT_TRUE(list->empty()) << suffix;
    EXPECT_EQ(KxMapStyleParamsUtil::Entry(5, 3, list), 0.0) << suffix;
    EXPECT_EQ(KxMapStyleParamsUtil::Entry(0xFFFFFFFF, 30, list), 0.0) << suffix;
  }
  List<KxMapColor> blank, blanks;
  reader.GetValue(".blank", blank);
  reader.GetValue(".blanks", blanks);
  for (const auto& colors : {blank, blanks}) {
    ASSERT_TRUE(colors && colors->empty());
    EXPECT_EQ(KxMapStyleParamsUtil::Entry(0xFFFFFFFF, 4, colors), KxMapColor(0, 0, 0, 255));
  }
  EXPECT_EQ(KxMapStyleParamsUtil::Entry(2, 2, List<std::string>()), "");
  EXPECT_FALSE(KxMapStyleParamsUtil::Entry(2, 2, List<bool>()));
  EXPECT_EQ(KxMapStyleParamsUtil::GetZoomLevel(0xFFFFFFFF, 9, std::make_shared<std::vector<double>>()), 0u);

  // A count that is not a number names no array: the default style's list.
  ASSERT_TRUE(conf->SetParam<double>("g.s.headless.count", std::nan("")));
  List<double> list;
  reader.GetValue(".headless", list);
  EXPECT_EQ(*list, std::vector<double>({0.0}));
}

TEST(KxMapStyleParamsUtil, ZoomSelection) {
  auto list = std::make_shared<std::vector<double>>(17);
  for (int i = 0; i < 17; ++i) (*list)[i] = i * 10;
  struct Case {
    unsigned requested, own, index;
  };
  for (const Case& c : {Case{20, 5, 5}, Case{20, 30, 16}, Case{0xFFFFFFFF, 3, 3}, Case{4, 9, 4}, Case{16, 0, 16},
                        Case{17, 0xFFFFFFFF, 16}}) {
    EXPECT_EQ(KxMapStyleParamsUtil::GetZoomLevel(c.requested, c.own, list), c.index) << c.requested << "/" << c.own;
    EXPECT_EQ(KxMapStyleParamsUtil::Entry(c.requested, c.own, list), c.index * 10.0);
  }
}

TEST(KxMapStyleParamsUtil, AnyTrue) {
  EXPECT_FALSE(KxMapStyleParamsUtil::AnyTrue(nullptr));
  EXPECT_FALSE(KxMapStyleParamsUtil::AnyTrue(std::make_shared<std::vector<bool>>()));
  EXPECT_FALSE(KxMapStyleParamsUtil::AnyTrue(std::make_shared<std::vector<bool>>(17, false)));
  EXPECT_TRUE(KxMapStyleParamsUtil::AnyTrue(std::make_shared<std::vector<bool>>(std::vector<bool>{false, true})));
}

}  // namespace
