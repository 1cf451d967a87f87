// A document merged into the configuration of a view that shows the town,
// changing what the view takes from its documents rather than reads live:
// the drawing order, the draw groups and whether points of interest show.
// Once complete again the view draws what a fresh engine whose view was
// made with the document draws (a pixel differs when a channel is more than
// 8 apart; at most 0.5 % may). A 2-D view at 320 x 240.
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "TownScene.h"
#include "support/ImageCompare.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"

namespace {

using Kx::Tools::RgbaImage;
using Kx::Tools::SceneHost;

// What the merged document sets: members of "view" and of its "defaults",
// written as JSON members ("" for none).
struct Merge {
  const char* name;
  std::string view;
  std::string defaults;
};

std::string Joined(const std::string& first, const std::string& more) {
  if (first.empty() || more.empty()) return first + more;
  return first + ", " + more;
}

// The view document a host starts with, with the merge's members in it.
std::string ViewDocument(const Merge& merge) {
  return R"({"view": {)" + Joined(R"("default_zoom": 2.5)", merge.view) + R"(, "defaults": {)" +
         Joined(R"("show_sky": false, "show_traffic_incidents": false)", merge.defaults) +
         R"(}}, "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})";
}

// The merge alone, as a host sends it.
std::vector<char> MergedDocument(const Merge& merge) {
  std::string view = merge.view;
  if (!merge.defaults.empty()) view = Joined(view, R"("defaults": {)" + merge.defaults + "}");
  const std::string text = R"({"view": {)" + view + "}}";
  return std::vector<char>(text.begin(), text.end());
}

// Opens the 2-D town on the document, its traffic held still, and loads it
// until complete.
::testing::AssertionResult Open(SceneHost& host, Kx::Test::TempDir& folder, const std::string& name,
                                const std::string& document) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(folder.WriteFile(name, document));
  options.width = 320;
  options.height = 240;
  options.hostObjects = false;
  const ::testing::AssertionResult opened = Kx::Test::OpenStill(host, options);
  if (!opened) return opened;
  host.Engine().SetRenderingMode(host.View(), IKxMapEngine::eRenderingMode_2DNorthUp);
  if (!host.LoadUntilComplete(options.loadLimit)) return ::testing::AssertionFailure() << host.Missing();
  return ::testing::AssertionSuccess();
}

// The built-in drawing order, and as a JSON member with the layers `moved`
// taken out and put last, and those `dropped` left out.
const std::vector<std::string> kOrder = {
    "aerial_image", "terrain", "polygon", "edge", "route", "traffic", "range_ring", "breadcrumb", "bounding_box",
    "text_2d", "route_arrow", "adi_line", "traffic_incident", "landmark", "alpha_overlay", "blur_overlay",
    "highlighted_route", "text_3d", "annotation_billboard_label", "vehicle", "annotation_3d", "annotation_model",
    "annotation_2d", "annotation_screen", "scale_bar", "model"};

std::string RenderOrder(const std::string& moved = "", const std::string& dropped = "") {
  std::vector<std::string> names;
  for (const std::string& name : kOrder) {
    if (name != moved && name != dropped) names.push_back(name);
  }
  if (!moved.empty()) names.push_back(moved);
  std::string json = R"("render_order": [)";
  for (size_t i = 0; i < names.size(); ++i) json += (i ? ", \"" : "\"") + names[i] + "\"";
  return json + "]";
}

const char* const kEdgeGroups =
    R"("draw_grouping": {"edge_draw_groups": ["edge2", "edge3", "edge3.5", "edge4", "edge5", "edge6", "edge7", )"
    R"("edge8", "edge9", "edge10", "edge11", "edge12", "traffic"]})";

TEST(MergedDocumentScene, TheDrawingOrderDrawGroupsAndViewDefaultsOfAMergeTake) {
  const Merge merges[] = {
      {"areas-drawn-last", RenderOrder("polygon"), ""},
      {"roads-not-drawn", RenderOrder("", "edge"), ""},
      {"roads-drawn-as-traffic", R"("draw_grouping": {"edge_draw_groups": ["traffic"]})", ""},
      {"no-points-of-interest", "", R"("show_poi": false)"},
  };
  // What each row changes back, for the next.
  const Merge builtIn{"built-in", RenderOrder() + ", " + kEdgeGroups, R"("show_poi": true)"};
  // Each fresh engine before the running one: a scene's context is current
  // on this thread while it is open.
  Kx::Test::TempDir folder;
  std::vector<RgbaImage> fresh;
  for (const Merge& merge : merges) {
    SceneHost made;
    ASSERT_TRUE(Open(made, folder, std::string(merge.name) + ".json", ViewDocument(merge))) << merge.name;
    fresh.push_back(made.Read());
  }
  SceneHost host;
  ASSERT_TRUE(Open(host, folder, "view.json", ViewDocument(Merge{"", "", ""})));
  const RgbaImage unmerged = host.Read();
  for (size_t i = 0; i < std::size(merges); ++i) {
    const Merge& merge = merges[i];
    SCOPED_TRACE(merge.name);
    EXPECT_GT(Kx::Test::DifferingPixels(fresh[i], unmerged, 8), size_t(320 * 240 / 100)) << "the merge shows";
    ASSERT_TRUE(host.Engine().AddConfig(host.Conf(), MergedDocument(merge)));
    ASSERT_TRUE(host.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(60)))) << host.Missing();
    Kx::Test::ExpectImagesMatch(host.Read(), fresh[i], std::string("merged-") + merge.name, 8, 0.005);
    ASSERT_TRUE(host.Engine().AddConfig(host.Conf(), MergedDocument(builtIn)));
    ASSERT_TRUE(host.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(60)))) << host.Missing();
    Kx::Test::ExpectImagesMatch(host.Read(), unmerged, std::string("merged-back-from-") + merge.name, 8, 0.005);
  }
}

}  // namespace
