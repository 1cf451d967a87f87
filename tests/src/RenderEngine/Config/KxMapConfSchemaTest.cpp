#include "RenderEngine/Config/KxMapConfSchema.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "support/LogCapture.h"

using Kx::Test::LogCapture;

namespace {

double D(const KxMapConf& conf, const std::string& key) { return *conf.GetParam<double>(key); }
bool B(const KxMapConf& conf, const std::string& key) { return *conf.GetParam<bool>(key); }
std::string S(const KxMapConf& conf, const std::string& key) { return *conf.GetParam<std::string>(key); }
bool Has(const KxMapConf& conf, const std::string& key) {
  return static_cast<bool>(conf.GetParamNoLog<double>(key)) || static_cast<bool>(conf.GetParamNoLog<bool>(key)) ||
         static_cast<bool>(conf.GetParamNoLog<std::string>(key));
}

// A host document merged over a built-in one: whether it parses, the
// configuration's lines it logs (each once, and no others), and what the
// configuration holds afterwards.
struct Case {
  const char* name;
  const char* document;
  bool parses;
  std::vector<std::string> lines;
  std::function<void(const KxMapConf&)> holds;
};

void Merge(const char* builtIn, const std::shared_ptr<const KxMapConfSchema>& schema, const Case& c) {
  SCOPED_TRACE(c.name);
  KxMapConf conf(builtIn);
  conf.CheckDocumentsAgainst(schema);
  LogCapture log;
  const std::string text(c.document);
  EXPECT_EQ(conf.ExtendFromJSON(std::vector<char>(text.begin(), text.end())), c.parses);
  EXPECT_EQ(log.Count("(KxMapConf)"), c.lines.size());
  for (const std::string& line : c.lines) EXPECT_EQ(log.Count(line), 1u) << line;
  c.holds(conf);
}

TEST(KxMapConfSchema, HostDocumentsOverTheViewDocument) {
  const Case cases[] = {
      {"a setting, and a number given as text", R"({"view": {"default_zoom": 5, "default_range": "12.5"}})", true, {},
       [](const KxMapConf& conf) {
         EXPECT_EQ(D(conf, "view.default_zoom"), 5);
         EXPECT_EQ(D(conf, "view.default_range"), 12.5);
       }},
      {"a misspelt key is merged and named", R"({"view": {"defualt_zoom": 4}})", true,
       {"Warning(KxMapConf): KxMapConf::ExtendFromJSON: \"view.defualt_zoom\" is not a key of the built-in "
        "document; merged as given"},
       [](const KxMapConf& conf) {
         EXPECT_EQ(D(conf, "view.defualt_zoom"), 4);
         EXPECT_EQ(D(conf, "view.default_zoom"), 3);
       }},
      {"an unknown section is named once", R"({"veiw": {"default_zoom": 4, "defaults": {"show_roads": false}}})",
       true, {"\"veiw\" is not a key"},
       [](const KxMapConf& conf) { EXPECT_FALSE(B(conf, "veiw.defaults.show_roads")); }},
      {"text that is no number", R"({"view": {"default_zoom": "far", "default_range": 20}})", true,
       {"Warning(KxMapConf): KxMapConf::ExtendFromJSON: \"view.default_zoom\" is a number in the built-in "
        "document, not a string; not merged"},
       [](const KxMapConf& conf) {
         EXPECT_EQ(D(conf, "view.default_zoom"), 3);
         EXPECT_EQ(D(conf, "view.default_range"), 20);  // the rest of the document is merged
       }},
      {"a number for a bool", R"({"view": {"defaults": {"show_roads": 0}}})", true,
       {"\"view.defaults.show_roads\" is a bool in the built-in document, not a number; not merged"},
       [](const KxMapConf& conf) { EXPECT_TRUE(B(conf, "view.defaults.show_roads")); }},
      {"an array for a setting", R"({"sky": {"alpha_scale": [1, 2]}})", true,
       {"\"sky.alpha_scale\" is a number in the built-in document, not an array; not merged"},
       [](const KxMapConf& conf) {
         EXPECT_TRUE(conf.GetParamNoLog<double>("sky.alpha_scale"));
         EXPECT_FALSE(Has(conf, "sky.alpha_scale.count"));
       }},
      {"one value for a list of settings", R"({"view": {"render_order": "edge"}})", true,
       {"\"view.render_order\" is an array of strings in the built-in document, not a string; not merged"},
       [](const KxMapConf& conf) { EXPECT_EQ(D(conf, "view.render_order.count"), 26); }},
      {"one number for every level, where the reader takes it",
       R"({"view": {"default_declination_3d": -2}, "vehicle": {"adi_line": {"width": 2}}})", true,
       {"\"vehicle.adi_line.width\" is an array of numbers in the built-in document, not a number; not merged"},
       [](const KxMapConf& conf) {
         EXPECT_EQ(D(conf, "view.default_declination_3d"), -2);
         EXPECT_FALSE(Has(conf, "view.default_declination_3d.count"));
         EXPECT_EQ(D(conf, "vehicle.adi_line.width.count"), 17);
       }},
      {"an object for a list", R"({"view": {"render_order": {"count": 4000000000}}})", true,
       {"\"view.render_order\" is an array of strings in the built-in document, not an object; not merged"},
       [](const KxMapConf& conf) { EXPECT_EQ(D(conf, "view.render_order.count"), 26); }},
      {"a list holding a stranger", R"({"vehicle": {"adi_line": {"width": [1.4, "wide"]}}})", true,
       {"\"vehicle.adi_line.width\" is an array of numbers in the built-in document, not an array holding a "
        "string; not merged"},
       [](const KxMapConf& conf) { EXPECT_EQ(D(conf, "vehicle.adi_line.width.0"), 1.5); }},
      {"styles and immunity groups are the host's to name",
       R"({"edge": {"my_road": {"width1": [1, 2], "color1": "#ff0000ff"}},
           "cull": {"coexist": {"my_group": ["my_group"]}, "coexists_by_default": {"my_group": true}}})",
       true, {},
       [](const KxMapConf& conf) {
         EXPECT_EQ(D(conf, "edge.my_road.width1.1"), 2);
         EXPECT_EQ(S(conf, "cull.coexist.my_group.0"), "my_group");
       }},
      {"a style field may be one value or a per-zoom list",
       R"({"edge": {"highway": {"width1": 3}}, "polygon": {"water": {"color": ["#0000ffff", "#0000ffff"]}}})", true,
       {},
       [](const KxMapConf& conf) {
         EXPECT_EQ(D(conf, "edge.highway.width1"), 3);
         EXPECT_EQ(D(conf, "polygon.water.color.count"), 2);
       }},
      {"a misspelt style field", R"({"edge": {"highway": {"widht1": 3}}})", true,
       {"\"edge.highway.widht1\" is not a key"}, [](const KxMapConf&) {}},
      {"a style field of another type", R"({"edge": {"my_road": {"width1": "wide"}}})", true,
       {"\"edge.my_road.width1\" is a number or an array of numbers in the built-in document, not a string"},
       [](const KxMapConf& conf) { EXPECT_FALSE(Has(conf, "edge.my_road.width1")); }},
      {"a group icon of the host's",
       R"({"my_group": {"style": "super_group_icon", "icon_name": "g.png", "priority": 3},
           "other_group": {"style": "super_group_icon", "icon_nmae": "g.png"}})",
       true, {"\"other_group.icon_nmae\" is not a key"},
       [](const KxMapConf& conf) { EXPECT_EQ(D(conf, "my_group.priority"), 3); }},
      {"a document that is no object", "[1, 2]", true,
       {"the document's root is an object in the built-in document, not an array; not merged"},
       [](const KxMapConf& conf) { EXPECT_FALSE(Has(conf, ".count")); }},
      {"not JSON: nothing of it is merged", "{\n  \"view\": {\n    \"default_zoom\": 5\n    \"default_lat\": 1\n",
       false,
       {"Error(KxMapConf): KxMapConf::ExtendFromJSON: not a JSON document, fault at line 4, column 5 (byte 40); "
        "nothing merged"},
       [](const KxMapConf& conf) { EXPECT_EQ(D(conf, "view.default_zoom"), 3); }},
      {"an empty text", "", false, {"not a JSON document, fault at line 1, column 1 (byte 0)"},
       [](const KxMapConf&) {}},
  };
  for (const Case& c : cases) Merge(configs_default_view_json, KxMapConfSchema::View(), c);
}

TEST(KxMapConfSchema, HostDocumentsOverTheEngineDocument) {
  const Case cases[] = {
      {"a number given as text", R"({"hardcodes": {"max_vbo_vertex_per_frame": "30000"}})", true, {},
       [](const KxMapConf& conf) { EXPECT_EQ(D(conf, "hardcodes.max_vbo_vertex_per_frame"), 30000); }},
      {"a number for the mip-map policy", R"({"mipmap": 5})", true,
       {"\"mipmap\" is a string in the built-in document, not a number; not merged"},
       [](const KxMapConf& conf) { EXPECT_EQ(S(conf, "mipmap"), "software_on_update"); }},
      {"a misspelt key", R"({"hardcodes": {"max_vbo_vertx": 1}})", true, {"\"hardcodes.max_vbo_vertx\" is not a key"},
       [](const KxMapConf&) {}},
  };
  for (const Case& c : cases) Merge(configs_default_engine_json, KxMapConfSchema::Engine(), c);
}

// Without a schema the tree merges as it always did, only a text that is not
// JSON is reported.
TEST(KxMapConfSchema, TreesWithoutASchemaAreNotChecked) {
  KxMapConf conf(configs_default_engine_json);
  LogCapture log;
  EXPECT_TRUE(conf.ExtendFromJSON({'{', '"', 'x', '"', ':', '1', '}'}));
  EXPECT_EQ(D(conf, "x"), 1);
  EXPECT_EQ(log.Count("(KxMapConf)"), 0u);
}

}  // namespace
