#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"

using Kx::Test::LogCapture;
using Kx::Test::MergeJson;

namespace {

const uint32_t kOwn = 0xFFFFFFFF;

std::string Rgba(unsigned r, unsigned g, unsigned b, unsigned a) {
  std::ostringstream out;
  out << r << "," << g << "," << b << "," << a;
  return out.str();
}

struct KxMapStyleParamsFactoryTest : ::testing::Test {
  std::shared_ptr<KxMapConf> conf = std::make_shared<KxMapConf>(configs_default_view_json);
  KxMapStyleParamsFactory factory{conf};
};

TEST(AppendZoomLevel, StyleKeyMarkerAndDecimalLevel) {
  struct Case {
    const char* key;
    unsigned level;
    const char* expected;
  } cases[] = {{"polygon.water", 12, "polygon.water|&L&|12"},
               {"polygon.water", 0, "polygon.water|&L&|0"},
               {" x ", 4294967295u, " x |&L&|4294967295"},
               {"", 7, "|&L&|7"}};
  for (const Case& c : cases) {
    std::string key = c.key;
    AppendZoomLevel(key, c.level);
    EXPECT_EQ(key, c.expected);
  }
}

TEST_F(KxMapStyleParamsFactoryTest, PolygonIsBuiltOncePerKeyAndLevel) {
  const KxMapPolygonParams first = factory.GetPolygonParams("polygon.water", 12);
  EXPECT_EQ(Rgba(first.GetColorRed(), first.GetColorGreen(), first.GetColorBlue(), first.GetColorAlpha()),
            Rgba(0x8f, 0xb2, 0xe0, 0xff));
  // A later merge reaches the cached object at its next request.
  MergeJson(*conf, R"({"polygon": {"water": {"color": "#01020304"}}})");
  const KxMapPolygonParams again = factory.GetPolygonParams("polygon.water", 12);
  EXPECT_EQ(again.GetColorRed(), 1);
  EXPECT_EQ(again.GetZoomLevel(), 12u);
  EXPECT_EQ(again.Config(), conf);
  EXPECT_EQ(again.GetStyleKey(), "polygon.water");  // built from the plain key
  EXPECT_EQ(factory.GetPolygonParams("polygon.water", 13).GetColorRed(), 1);
  EXPECT_EQ(factory.GetPolygonParams(" polygon.water", 12).GetColorRed(), 124);  // keys are not normalised

  // Copies are independent values.
  KxMapPolygonParams mine = factory.GetPolygonParams("polygon.water", 12);
  mine.SetColor(9, 9, 9, 9);
  EXPECT_EQ(factory.GetPolygonParams("polygon.water", 12).GetColorRed(), 1);
}

TEST_F(KxMapStyleParamsFactoryTest, EdgeIsCachedByKeyAndCopiesShareTheLists) {
  const KxMapEdgeParams at5 = factory.GetEdgeParams("edge.highway", 5);
  const KxMapEdgeParams at9 = factory.GetEdgeParams("edge.highway", 9);
  EXPECT_EQ(at5.GetZoomLevel(), 5u);
  EXPECT_EQ(at9.GetZoomLevel(), 9u);
  EXPECT_EQ(at9.DrawGroup1(kOwn), "edge9");
  EXPECT_EQ(at5.Width1(kOwn), 2.0);
  EXPECT_EQ(at9.Width1(kOwn), 0.9);
  // One list behind both copies.
  EXPECT_EQ(&at5.DrawGroup1(kOwn), &at9.DrawGroup1(kOwn));
  EXPECT_EQ(&at5.Color1(3), &at9.Color1(3));
}

TEST_F(KxMapStyleParamsFactoryTest, AnnotationCopiesAreIndependentButShareTheGroupIcon) {
  KxMapAnnotationParams mine = factory.GetAnnotationParams("traffic_annotation.test_group_annotation", 4);
  mine.SetText("12 km/h").SetAnnotationLayer(eKxMapLayer_Vehicle);
  const KxMapAnnotationParams fresh = factory.GetAnnotationParams("traffic_annotation.test_group_annotation", 4);
  EXPECT_EQ(fresh.GetText(), "");
  EXPECT_EQ(fresh.GetAnnotationLayer(), eKxMapLayer_NoLayer);
  ASSERT_TRUE(fresh.SuperGroupPtr());
  EXPECT_EQ(fresh.SuperGroupPtr(), mine.SuperGroupPtr());

  // Another style of the super group, at another level, and the same style
  // after a reset all get the one object kept in the configuration.
  MergeJson(*conf, R"({"poi_annotations": {"grouped": {"super_group": "traffic_annotation_group"}}})");
  EXPECT_EQ(factory.GetAnnotationParams("poi_annotations.grouped", 11).SuperGroupPtr(), fresh.SuperGroupPtr());
  EXPECT_EQ(factory.GetBillboardParams("poi_annotations.grouped", 2).SuperGroupPtr(), fresh.SuperGroupPtr());
  factory.ResetFactory();
  EXPECT_EQ(factory.GetAnnotationParams("traffic_annotation.test_group_annotation", 4).SuperGroupPtr(),
            fresh.SuperGroupPtr());
}

// Every kind is cached: a merge does not reach a second request. A reset
// empties every cache but the traffic levels'.
// A document merged into the configuration reaches every kind of cached
// object at its next request, as a fresh factory would read it; the reset
// the host's events make reaches every kind but traffic.
TEST_F(KxMapStyleParamsFactoryTest, MergedDocumentsReachEveryKindAndResetsAllButTraffic) {
  using Read = std::function<std::string(KxMapStyleParamsFactory&)>;
  struct Case {
    const char* kind;
    const char* merge;
    Read read;
    std::string before;
    std::string after;
  } cases[] = {
      {"annotation", R"({"poi_annotations": {"restaurant": {"icon_name": "new.png"}}})",
       [](KxMapStyleParamsFactory& f) { return f.GetAnnotationParams("poi_annotations.restaurant", 3).GetIconName(); },
       "poi_7315.png", "new.png"},
      {"billboard", R"({"billboard_labels": {"arterial": {"priority": 99}}})",
       [](KxMapStyleParamsFactory& f) {
         return std::to_string(f.GetBillboardParams("billboard_labels.arterial", 3).GetPriority());
       },
       std::to_string(13.0), std::to_string(99.0)},
      {"flat label", R"({"flat_labels": {"highway": {"label_four_ways": true}}})",
       [](KxMapStyleParamsFactory& f) {
         return std::to_string(f.GetFlatLabelParams("flat_labels.highway", 3).LabelFourWays());
       },
       "0", "1"},
      {"landmark", R"({"landmark": {"default": {"priority": 99}}})",
       [](KxMapStyleParamsFactory& f) {
         return std::to_string(f.GetLandmarkParams("landmark.default").GetPriority());
       },
       std::to_string(25.0), std::to_string(99.0)},
      {"edge", R"({"edge": {"highway": {"draw_group1": "changed"}}})",
       [](KxMapStyleParamsFactory& f) { return f.GetEdgeParams("edge.highway", 3).DrawGroup1(kOwn); }, "edge9",
       "changed"},
      {"arrow", R"({"route_arrows": {"default": {"length_forward": 99}}})",
       [](KxMapStyleParamsFactory& f) {
         return std::to_string(f.GetArrowParams("route_arrows.default").LengthForward());
       },
       std::to_string(4.0), std::to_string(99.0)},
      {"polygon", R"({"polygon": {"water": {"color": "#01020304"}}})",
       [](KxMapStyleParamsFactory& f) {
         const KxMapPolygonParams p = f.GetPolygonParams("polygon.water", 3);
         return Rgba(p.GetColorRed(), p.GetColorGreen(), p.GetColorBlue(), p.GetColorAlpha());
       },
       Rgba(0x8f, 0xb2, 0xe0, 0xff), Rgba(1, 2, 3, 4)},
      {"traffic", R"({"traffic": {"CONGESTED": {"color1": "#01020304"}}})",
       [](KxMapStyleParamsFactory& f) {
         const KxMapColor c = f.GetTrafficParams("traffic.CONGESTED").Color();
         return Rgba(c.r, c.g, c.b, c.a);
       },
       Rgba(255, 0, 0, 0xc8), Rgba(1, 2, 3, 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(factory), c.before) << c.kind;
  for (const Case& c : cases) MergeJson(*conf, c.merge);
  for (const Case& c : cases) EXPECT_EQ(c.read(factory), c.after) << c.kind;

  // A run-time setting is no document: what was built stays until a reset.
  ASSERT_TRUE(conf->SetParam<double>("landmark.default.priority", 7));
  EXPECT_EQ(factory.GetLandmarkParams("landmark.default").GetPriority(), 99.0);
  factory.ResetFactory();
  EXPECT_EQ(factory.GetLandmarkParams("landmark.default").GetPriority(), 7.0);
}

// Threads that ask for one style at once build it once: each build of these
// styles (a super group that is missing, an arrow style without widths) logs
// a line, so the lines count the builds.
TEST_F(KxMapStyleParamsFactoryTest, ConcurrentFirstRequestsBuildOnce) {
  MergeJson(*conf, R"({"poi_annotations": {"lost": {"super_group": "nowhere"}},
                        "route_arrows": {"lost": {"length_forward": 2}}})");
  LogCapture log;
  const int kThreads = 8;
  std::mutex mutex;
  std::condition_variable cv;
  int ready = 0;
  bool go = false;
  std::vector<std::string> icons(kThreads);
  std::vector<size_t> widths(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      {
        std::unique_lock<std::mutex> lock(mutex);
        ++ready;
        cv.notify_all();
        cv.wait(lock, [&] { return go; });
      }
      icons[t] = factory.GetAnnotationParams("poi_annotations.lost", 6).GetIconName();
      widths[t] = factory.GetArrowParams("route_arrows.lost").OuterWidths().size();
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return ready == kThreads; });
    go = true;
  }
  cv.notify_all();
  for (auto& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(icons[t], "poi.png");
    EXPECT_EQ(widths[t], 0u);
  }
  EXPECT_EQ(log.Count("nowhere.style: failed to find style kind"), 1u);
  EXPECT_EQ(log.Count("route_arrows.lost.outer_width.count\"): not found"), 1u);
  EXPECT_EQ(log.Count("route_arrows.lost.inner_width.count\"): not found"), 1u);
}

// A host asking for ever new style names that the view lacks: the first
// few are reported one Warning each, then one line says later ones are not,
// and only the reported names are kept; a reset starts the count again.
TEST_F(KxMapStyleParamsFactoryTest, UnknownStyleNamesAreReportedAndKeptUpToABound) {
  const size_t bound = KxMapStyleParamsFactory::kReportedUnknownStyles;
  LogCapture log;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    log.Clear();
    for (int i = 0; i < 5000; ++i) {
      EXPECT_FALSE(factory.KnowsStyle("annotations.nosuch" + std::to_string(i), "Lookup"));
      EXPECT_FALSE(factory.KnowsStyle("annotations.nosuch0", "Lookup"));
    }
    EXPECT_EQ(log.Count("Lookup: no style \"nosuch"), bound);
    EXPECT_EQ(log.Count("Lookup: no style \"nosuch0\""), 1u);
    EXPECT_EQ(log.Count("Lookup: more than " + std::to_string(bound) +
                        " styles the view configuration lacks were looked up; later ones are not reported"),
              1u);
    EXPECT_EQ(log.Texts().size(), bound + 1);
    EXPECT_EQ(factory.ReportedUnknownStyles(), bound);
    factory.ResetFactory();
    EXPECT_EQ(factory.ReportedUnknownStyles(), 0u);
  }
}

}  // namespace
