/*
 * Drives whole vector data requests and checks the labels that completion builds from them: how
 * many, of which kind, under which style key and where they stand. Tests that need no vehicle list
 * labels as texts with style keys and hand them to Build, which writes them on the fixture's tile,
 * completes the request and copies out the results. Limits and styles come from the fixture's
 * configuration, so settings are merged before anything is written. The two position tests make
 * their own tiles, as the vehicle position is a constructor argument.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapArrowBuilder.h"
#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuildData.h"
#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapPointLabelBuilder.h"
#include "RenderEngine/Proxy/KxMapLabel.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "VectorDataFixture.h"
#include "support/FreshProcess.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"

using Kx::Test::LogCapture;

namespace {

class KxMapVectorDataLabelTest : public Kx::Test::VectorDataFixture {
 protected:
  // One label to write. The keys are a std::set, so a key given twice counts once and completion
  // meets the keys in sorted order, whatever order a test lists them in.
  struct Written {
    std::string text;
    std::set<std::string> keys;
  };
  // The labels of each kind that completion built.
  struct Built {
    KxMapTile::LabelList flat;
    KxMapTile::LabelList point;
    KxMapTile::LabelList billboard;
  };

  void SetUp() override {
    VectorDataFixture::SetUp();
    // A style key such as label.board finds its kind at label.board.style. Group a has an entry of
    // its own only for x, so label.a.y falls back to label.a.default.style and becomes a billboard
    // label.
    Kx::Test::MergeJson(*m_tiles.conf, R"({"label": {"flat": {"style": "flat_feature"},
                                                      "point": {"style": "flat_point"},
                                                      "board": {"style": "billboard_label"},
                                                      "icon": {"style": "billboard_icon"},
                                                      "blank": {"style": ""},
                                                      "a": {"x": {"style": "flat_feature"},
                                                            "default": {"style": "billboard_label"}}}})");
  }

  Built Build(const std::vector<Written>& labels) {
    const auto at = LatLonAt(100, 100);
    const Packages packages = WriteAndComplete([&](KxMapVectorData& d) {
      for (const Written& label : labels) {
        // Points go to the label opened last, so each NewLabel must come before its own point. The
        // labels all stand at one spot, which leaves only texts, keys and limits to decide what is
        // built.
        d.NewLabel(label.text, label.keys);
        d.AddLabelPoint(at.Latitude(), at.Longitude(), 0);
      }
    });
    return Built{*m_tile->GetFlatLabelBuildData()->labels, *Find<KxMapPointLabelBuilder>(packages)->BuildData()->labels,
                 *Find<KxMapBillboardLabelBuilder>(packages)->Labels()};
  }

  // The number in each text keeps the texts different, so the limit on duplicates does not cut in
  // and only the limit per tile can drop a label.
  static std::vector<Written> Distinct(size_t count, const std::string& key) {
    std::vector<Written> labels;
    for (size_t i = 0; i < count; ++i) labels.push_back({"Road " + std::to_string(i), {key}});
    return labels;
  }

  static std::string Text(const std::shared_ptr<KxMapLabel>& label) { return KxMapGetString(label->UnicodeString()); }
};

// The label that passes the limit is still built, so a limit of 100 lets 101 of the 150 through.
// Each kind gets its own request, so neither takes up the other's room.
TEST_F(KxMapVectorDataLabelTest, ATileBuildsOneLabelPastItsLimit) {
  EXPECT_EQ(101u, Build(Distinct(150, "label.board")).billboard.size());
  EXPECT_EQ(101u, Build(Distinct(150, "label.flat")).flat.size());
}

TEST_F(KxMapVectorDataLabelTest, TextsDifferingInCaseCountAsOneWithinTheirGroup) {
  std::vector<Written> labels;
  // Flat and billboard labels are written in turn with the same texts. If the two kinds shared one
  // count, neither could reach three.
  for (const char* text : {"Main St", "MAIN ST", "main st", "Main St"}) {
    labels.push_back({text, {"label.flat"}});
    labels.push_back({text, {"label.board"}});
  }
  // Point labels share the flat labels' counts.
  labels.push_back({"main ST", {"label.point"}});
  // A text not used before shows that the point label main ST was dropped for its count and not
  // for its kind: three flat labels had already used up that text.
  labels.push_back({"Elm St", {"label.point"}});
  const Built built = Build(labels);
  // The first three spellings are kept as written; only the comparison ignores case. The fourth
  // label, Main St again, is one too many.
  ASSERT_EQ(3u, built.flat.size());
  EXPECT_EQ("Main St", Text(built.flat[0]));
  EXPECT_EQ("MAIN ST", Text(built.flat[1]));
  EXPECT_EQ("main st", Text(built.flat[2]));
  EXPECT_EQ(3u, built.billboard.size());
  ASSERT_EQ(1u, built.point.size());
  EXPECT_EQ("Elm St", Text(built.point[0]));
}

TEST_F(KxMapVectorDataLabelTest, EachStyleKeyFindsItsKindOrItsGroupsDefault) {
  LogCapture log;
  const Built built = Build({{"Both", {"label.a.x", "label.a.y"}}});
  ASSERT_EQ(1u, built.flat.size());
  EXPECT_EQ("label.a.x", built.flat[0]->StyleKey());
  ASSERT_EQ(1u, built.billboard.size());
  EXPECT_EQ("label.a.y", built.billboard[0]->StyleKey());
  EXPECT_EQ(0u, log.Count("unknown label style"));
  EXPECT_EQ(0u, log.Count("not found"));

  // A label is built once per key, in the keys' order.
  const Built three = Build({{"Three", {"label.point", "label.flat", "label.a.x"}}});
  // label.a.x sorts before label.flat, so it comes first although it is listed last.
  ASSERT_EQ(2u, three.flat.size());
  EXPECT_EQ("label.a.x", three.flat[0]->StyleKey());
  EXPECT_EQ("label.flat", three.flat[1]->StyleKey());
  ASSERT_EQ(1u, three.point.size());
  EXPECT_EQ("label.point", three.point[0]->StyleKey());
}

TEST_F(KxMapVectorDataLabelTest, UnknownKindsAreLoggedAndSkipped) {
  // The configuration's own miss line is an Error; other tests may have
  // quietened its topic.
  Kx::Foundation::Topic& confTopic = KxMapConf::ConfigurationTopic();
  const Kx::Foundation::LogLevel confLevel = confTopic.GetLevel();
  confTopic.SetLevel(Kx::Foundation::LogLevel_Error);
  LogCapture log;
  const Built built =
      Build({{"Icon", {"label.icon"}}, {"Blank", {"label.blank"}}, {"Lost", {"", "label.flat", "nolabel.q"}}});
  // Restored before the checks, because a failing ASSERT leaves the test at once and the changed
  // level would stay for later tests.
  confTopic.SetLevel(confLevel);
  EXPECT_TRUE(log.Contains("LogLevel_Error(KxMapVectorDataImpl): KxMapVectorDataImpl::BuildLabelBuilder: unknown "
                           "label style: label.icon; Expected one of: billboard_label; billboard_icon; flat_point; "
                           "flat_feature\n"));
  // Neither its own kind nor its group's default: the fallback's miss and ours.
  EXPECT_TRUE(log.Contains("KxMapConf::GetParam(\"nolabel.default.style\"): not found"));
  EXPECT_TRUE(log.Contains("unknown label style: nolabel.q\n"));
  // label.icon, label.blank and nolabel.q are the three unknown keys. The first two have a style
  // entry and their lines list the expected kinds; nolabel.q has none, so its line ends with the
  // key.
  EXPECT_EQ(2u, log.Count("; Expected one of: "));
  EXPECT_EQ(3u, log.Count("unknown label style"));
  // The empty key is skipped after its line; the label's other keys still build.
  EXPECT_TRUE(log.Contains("BuildLabelBuilder: Lost, \n"));
  ASSERT_EQ(1u, built.flat.size());
  EXPECT_EQ("Lost", Text(built.flat[0]));
  EXPECT_TRUE(built.billboard.empty());
}

TEST_F(KxMapVectorDataLabelTest, HostLimitsAreClampedToTheIntRange) {
  struct Case {
    const char* perTile;
    const char* duplicates;
    size_t texts;
    size_t copies;
    size_t built;
  };
  // The first three cases vary the limit per tile with texts that differ: 1e300 builds all 150,
  // -1e300 builds none, and 2.9 is cut to 2, which lets 3 through. The others write 2 texts 5
  // times each and vary the limit on duplicates: 1e300 builds all 10, while -1e300, or 0.5 cut to
  // 0, still builds the first copy of each text.
  const Case cases[] = {
      {"1e300", "2", 150, 1, 150},  {"-1e300", "2", 10, 1, 0}, {"2.9", "2", 10, 1, 3},
      {"100", "1e300", 2, 5, 10},   {"100", "-1e300", 2, 5, 2}, {"100", "0.5", 2, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.perTile) + " " + c.duplicates);
    // The limits are spliced in without quotes, so that JSON reads them as numbers. Both keys are
    // set each time, so neither carries over from the case before.
    Kx::Test::MergeJson(*m_tiles.conf, std::string(R"({"view": {"max_3d_road_text_per_tile": )") + c.perTile +
                                           R"(, "max_3d_road_text_duplicate_count": )" + c.duplicates + "}}");
    std::vector<Written> labels;
    for (size_t copy = 0; copy < c.copies; ++copy)
      for (const Written& label : Distinct(c.texts, "label.board")) labels.push_back(label);
    EXPECT_EQ(c.built, Build(labels).billboard.size());
  }
}

// Every key missing from the view configuration reads as its built-in
// default, with one warning per key in the process.
TEST_F(KxMapVectorDataLabelTest, MissingSettingsReadTheirDefaults) {
  // An earlier test in the same process could have used up the warnings, so the counts of 1 need a
  // new one. The labels show the default limits: of 150 different billboard texts 101 are built,
  // one past 100, and of four equal flat ones 3, one past 2. The second request logs no warning,
  // yet its builders still get the defaults.
  EXPECT_IN_FRESH_PROCESS({
    // A scalar keeps its type under a merge, but an array in its place removes it.
    Kx::Test::MergeJson(*m_tiles.conf, R"({
      "text": {"hardcodes": {"arrow_width": [1], "line_segment_width": [1]},
               "max_label_curve_angle": [1], "max_label_curve_angle_range": [1], "show_culled_labels": [true]},
      "map": {"arrow_color": ["red"], "line_segment_color": ["red"], "billboard_icons_as_billboard_labels": [true],
              "max_edge_segment_angle": [1]},
      "view": {"max_3d_road_text_duplicate_count": [1], "max_2d_road_text_duplicate_count": [1],
               "max_3d_road_text_per_tile": [1], "max_2d_road_text_per_tile": [1],
               "enable_vertical_labels": [true], "enable_scrolling_traffic": [true]}})");
    const char* const keys[] = {"text.hardcodes.arrow_width", "text.hardcodes.line_segment_width",
                                "map.arrow_color", "map.line_segment_color", "text.max_label_curve_angle",
                                "text.max_label_curve_angle_range", "text.show_culled_labels",
                                "view.max_3d_road_text_duplicate_count", "view.max_2d_road_text_duplicate_count",
                                "view.max_3d_road_text_per_tile", "view.max_2d_road_text_per_tile",
                                "map.billboard_icons_as_billboard_labels", "view.enable_vertical_labels",
                                "map.max_edge_segment_angle", "view.enable_scrolling_traffic"};
    LogCapture log;
    std::vector<Written> labels = Distinct(150, "label.board");
    for (int copy = 0; copy < 4; ++copy) labels.push_back({"Same", {"label.flat"}});
    const Built built = Build(labels);
    for (const char* key : keys)
      EXPECT_EQ(1u, log.Count(std::string("LogLevel_Warning(KxMapVectorDataImpl): KxMapVectorDataImpl: setting \"") +
                              key + "\" is missing or of another type; using its default"))
          << key;
    EXPECT_EQ(101u, built.billboard.size());
    EXPECT_EQ(3u, built.flat.size());
    const auto& flat = *m_tile->GetFlatLabelBuildData();
    EXPECT_EQ(60.0, flat.maxCurveAngle);
    EXPECT_EQ(120.0, flat.maxCurveAngleRange);
    EXPECT_FALSE(flat.showCulledLabels);
    EXPECT_FALSE(flat.verticalLabelsEnabled);

    log.Clear();
    const Packages packages = WriteAndComplete([](KxMapVectorData&) {});
    EXPECT_EQ(0u, log.Count("LogLevel_Warning"));
    const auto edges = Find<KxMapOffsetEdgeBuilder>(packages);
    EXPECT_EQ(45.0, edges->MaxSegmentAngle());
    EXPECT_FALSE(edges->ScrollingTraffic());
    const auto arrows = Find<KxMapArrowBuilder>(packages);
    EXPECT_EQ(3.0, arrows->ArrowWidth());
    EXPECT_EQ(25.0, arrows->LineWidth());
    EXPECT_EQ(KxMapColor(0, 0, 255, 255), arrows->ArrowColor());
    EXPECT_EQ(KxMapColor(255, 255, 255, 255), arrows->LineColor());
    EXPECT_FALSE(Find<KxMapBillboardIconBuilder>(packages)->IconsAsBillboardLabels());
  });
}

TEST_F(KxMapVectorDataLabelTest, ABillboardLabelStandsAtTheEndNearerTheVehicleOrMidway) {
  using Offset = std::pair<double, double>;  // from the tile's origin
  struct Case {
    const char* name;
    std::optional<Offset> vehicle;
    std::vector<Offset> points;
    Offset expected;
  };
  // In the first case the vehicle is 10 from the first point and 500 from the last, in the second
  // the other way round. Without a vehicle the line of 100 plus 100 is halved at its corner (100,
  // 0); the middle between its two ends would be (50, 50). Without points the label stands at the
  // tile's origin.
  const Case cases[] = {
      {"first point 10 away, last 500", Offset(1000, 1010), {{1000, 1000}, {1000, 1510}}, {1000, 1000}},
      {"last point nearer", Offset(1000, 1500), {{1000, 1000}, {1000, 1510}}, {1000, 1510}},
      {"no vehicle: half the length", std::nullopt, {{0, 0}, {100, 0}, {100, 100}}, {100, 0}},
      {"no points", Offset(1000, 1010), {}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Kx::math::Point3d origin = m_tile->GetOrigin();
    std::optional<Kx::math::Point3<double> > vehicle;
    if (c.vehicle) vehicle = Kx::math::Point3d(origin[0] + c.vehicle->first, origin[1] + c.vehicle->second, 0);
    // The vehicle position goes in through the constructor, so each case needs its own tile. It
    // has the id of m_tile, so the origin read above holds for it too.
    auto tile = std::make_shared<KxMapTile>(m_tile->GetTileId(), m_renderInterface, m_tiles.conf, m_tiles.styles,
                                            m_tiles.routes, vehicle);
    auto data = MakeData(tile);
    OnWorker([&] {
      data->NewLabel("Sign", "label.board");
      for (const Offset& p : c.points) {
        const auto ll = LatLonAt(p.first, p.second);
        data->AddLabelPoint(ll.Latitude(), ll.Longitude(), 0);
      }
      // Completion builds the labels from what has been written, so this comes after the last
      // point.
      data->SetRequestResult(eKxMapRequestResult_Complete);
    });
    const Packages packages = Drain();
    const auto& labels = *Find<KxMapBillboardLabelBuilder>(packages)->Labels();
    ASSERT_EQ(1u, labels.size());
    // One absolute position.
    ASSERT_EQ(1u, labels[0]->Points().size());
    const Kx::math::Point3d position = labels[0]->Position();
    EXPECT_NEAR(origin[0] + c.expected.first, position[0], 1e-4);
    EXPECT_NEAR(origin[1] + c.expected.second, position[1], 1e-4);
    EXPECT_EQ(0.0, position[2]);
  }
}

// A sign along a street of the world's easternmost tile, the vehicle just
// across the 180th meridian, stands at the street's east end, as on the
// tile just west of Greenwich with the vehicle just east of it.
TEST_F(KxMapVectorDataLabelTest, ABillboardLabelFindsTheVehicleAcrossThe180thMeridian) {
  const unsigned level = 12, columns = 1u << level;
  const double size = Kx::math::grid::Size / columns;
  // Of the 4096 columns, 4095 ends at the 180th meridian and 2047 at Greenwich. The second needs
  // no wrapping and serves as the plain case with the same expected result.
  for (const unsigned column : {columns - 1, columns / 2 - 1}) {
    SCOPED_TRACE("column " + std::to_string(column));
    const KxMapTileId id(Kx::math::QuadCoord(column, 1500u, level), 256);
    const Kx::math::Point3d origin(id.GlobalX(), id.GlobalY(), 0);
    // 50 units east of the tile's east edge, in the next copy of the world
    // for the easternmost tile.
    const Kx::math::Point3d vehicle =
        Kx::math::globalWrapPoint(Kx::math::Point3d(origin[0] + size + 50, origin[1] + 100, 0));
    auto tile = std::make_shared<KxMapTile>(id, m_renderInterface, m_tiles.conf, m_tiles.styles, m_tiles.routes,
                                            vehicle);
    auto data = MakeData(tile);
    OnWorker([&] {
      data->NewLabel("Sign", "label.board");
      for (const double east : {100.0, size - 100}) {
        const Kx::math::Point3d p(origin[0] + east, origin[1] + 100, 0);
        data->AddLabelPoint(Kx::math::globalToLat(p), Kx::math::globalToLon(p), 0);
      }
      data->SetRequestResult(eKxMapRequestResult_Complete);
    });
    const Packages packages = Drain();
    const auto& labels = *Find<KxMapBillboardLabelBuilder>(packages)->Labels();
    ASSERT_EQ(1u, labels.size());
    // The vehicle is 150 units from this east end. In the last column its wrapped x lies just past
    // the world's west edge, so by plain differences of x the street's west end would be nearer;
    // the east end shows that the distance is measured across the meridian.
    EXPECT_NEAR(origin[0] + size - 100, labels[0]->Position()[0], 1e-3);
  }
}

}  // namespace
