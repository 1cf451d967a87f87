/*
 * Merges host documents over the two built-in ones under their schemas and checks what is refused,
 * what is logged and what the tree then holds. Each row of a table goes through Merge, which
 * builds a fresh tree, attaches the schema, captures the log during the merge and then runs the
 * row's own checks. The tests separate three outcomes: an unknown key is merged and named, a value
 * of a wrong type or range is left out so that the earlier value stays, and a text that is no JSON
 * object changes nothing. The last test merges without a schema.
 */
#include "RenderEngine/Config/KxMapConfSchema.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "support/LogCapture.h"

using Kx::Test::LogCapture;

namespace {

// A key missing or of another kind reads as NaN, false or "(none)": the
// case fails rather than the run.
double D(const KxMapConf& conf, const std::string& key) { return conf.GetParam<double>(key).GetOr(std::nan("")); }
bool B(const KxMapConf& conf, const std::string& key) { return conf.GetParam<bool>(key).GetOr(false); }
std::string S(const KxMapConf& conf, const std::string& key) {
  return conf.GetParam<std::string>(key).GetOr("(none)");
}
// Tells whether the key holds a number, bool or text, without logging. Three lookups are needed
// because a handle is empty when the type differs. An array or object has no value at its own key,
// so a list shows itself by its ".count" instead.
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
  // Parts of log lines, matched as substrings; each must be found exactly once, in no set order.
  std::vector<std::string> lines;
  // Runs after the log has been counted, so lookups that log an error do not upset the count.
  std::function<void(const KxMapConf&)> holds;
};

// The order matters: the schema must be attached before the merge it is to check, and the log is
// captured only after the tree is built, so that the merge alone is counted.
void Merge(const char* builtIn, const std::shared_ptr<const KxMapConfSchema>& schema, const Case& c) {
  SCOPED_TRACE(c.name);
  KxMapConf conf(builtIn);
  conf.CheckDocumentsAgainst(schema);
  LogCapture log;
  const std::string text(c.document);
  EXPECT_EQ(conf.ExtendFromJSON(std::vector<char>(text.begin(), text.end()), "host.json"), c.parses);
  // Counting the total as well makes an unexpected extra line fail, even when all expected ones
  // are there.
  EXPECT_EQ(log.Count("(KxMapConf)"), c.lines.size());
  for (const std::string& line : c.lines) EXPECT_EQ(log.Count(line), 1u) << line;
  c.holds(conf);
}

// An unknown top-level object is named once and its contents pass without further lines, as "veiw"
// shows. With the style "super_group_icon" the name is the host's to choose, and its fields are
// checked instead: "other_group" is accepted and "icon_nmae" is named.
TEST(KxMapConfSchema, HostDocumentsOverTheViewDocument) {
  // The fault position in the row that lacks a comma can be worked out by hand: the first three
  // lines have 2, 12 and 22 bytes with their newlines, and four blanks follow, so the quote at
  // fault is byte 40 counted from 0, and column 5 counted from 1.
  const Case cases[] = {
      {"a setting, and a number given as text", R"({"view": {"default_zoom": 5, "default_range": "12.5"}})", true, {},
       [](const KxMapConf& conf) {
         EXPECT_EQ(D(conf, "view.default_zoom"), 5);
         // The text "12.5" is stored as a number because the built-in key holds one; D would give
         // NaN for a text.
         EXPECT_EQ(D(conf, "view.default_range"), 12.5);
       }},
      {"a misspelt key is merged and named", R"({"view": {"defualt_zoom": 4}})", true,
       {"Warning(KxMapConf): KxMapConf::ExtendFromJSON: host.json: \"view.defualt_zoom\" is not a key of the built-in "
        "document; merged as given"},
       [](const KxMapConf& conf) {
         EXPECT_EQ(D(conf, "view.defualt_zoom"), 4);
         // The misspelt key becomes an entry of its own and leaves the right one at its built-in
         // 3.
         EXPECT_EQ(D(conf, "view.default_zoom"), 3);
       }},
      {"an unknown section is named once", R"({"veiw": {"default_zoom": 4, "defaults": {"show_roads": false}}})",
       true, {"\"veiw\" is not a key"},
       [](const KxMapConf& conf) { EXPECT_FALSE(B(conf, "veiw.defaults.show_roads")); }},
      {"text that is no number", R"({"view": {"default_zoom": "far", "default_range": 20}})", true,
       {"Warning(KxMapConf): KxMapConf::ExtendFromJSON: host.json: \"view.default_zoom\" is a number in the built-in "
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
         // A refused array must leave no count behind; the key is still a single number.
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
         // This key takes one number in place of a list, and the merged number leaves no count;
         // "vehicle.adi_line.width" takes a list only and keeps its 17 values.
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
         // Indices start at 0, so this is the second width. The names "my_road" and "my_group" are
         // free, while the fields below a style are still checked, as rows further down show.
         EXPECT_EQ(D(conf, "edge.my_road.width1.1"), 2);
         EXPECT_EQ(S(conf, "cull.coexist.my_group.0"), "my_group");
       }},
      {"a style field may be one value or a per-zoom list",
       R"({"edge": {"highway": {"width1": 3}}, "polygon": {"water": {"color": ["#0000ffff", "#0000ffff"]}}})", true,
       {},
       [](const KxMapConf& conf) {
         // One number is read at the key itself, a list at ".count" and the indices, so the two
         // forms are told apart by which keys exist.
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
      {"a document that is no object", "[1, 2]", false,
       {"Error(KxMapConf): KxMapConf::ExtendFromJSON: host.json: the document is an array, not an object; nothing "
        "merged"},
       [](const KxMapConf& conf) { EXPECT_FALSE(Has(conf, ".count")); }},
      {"not JSON: nothing of it is merged", "{\n  \"view\": {\n    \"default_zoom\": 5\n    \"default_lat\": 1\n",
       false,
       {"Error(KxMapConf): KxMapConf::ExtendFromJSON: host.json: not a JSON document, fault at line 4, column 5 "
        "(byte 40); nothing merged"},
       [](const KxMapConf& conf) { EXPECT_EQ(D(conf, "view.default_zoom"), 3); }},
      {"an empty text", "", false, {"host.json: no JSON document in it, it is empty; nothing merged"},
       [](const KxMapConf&) {}},
  };
  // Each row starts from its own fresh tree, so rows neither see each other's merges nor depend on
  // their order.
  for (const Case& c : cases) Merge(configs_default_view_json, KxMapConfSchema::View(), c);
}

// Values of the right type that no reader can use are refused, each named
// with what its key takes, and the key keeps the value it had.
TEST(KxMapConfSchema, ValuesNoReaderCanUseAreRefused) {
  // Start of a full warning line. Rows that use it also fix the level and the file name; the
  // others match a part of the message.
  const std::string refused = "Warning(KxMapConf): KxMapConf::ExtendFromJSON: host.json: ";
  // Draw groups are checked against the list as it stands with the same document merged: "edge13"
  // is refused alone, yet accepted where the document adds it under "view", although "edge" comes
  // first in the text. A check made member by member in reading order would refuse it.
  const Case cases[] = {
      {"colours as designers write them: six or three digits opaque, the table's names with either grey",
       R"json({"polygon": {"default": {"color": "#808080"}, "water": {"color": "#0f0"}, "park": {"color": "grey"},
                           "building": {"color": "Transparent"}, "my_area": {"color": "rgb(128, 128, 128)"}}})json",
       true,
       {refused + "\"polygon.my_area.color\" cannot be \"rgb(128, 128, 128)\": it takes a colour: \"#\" and 8, 6, 4 "
                  "or 3 hexadecimal digits (red, green, blue, and alpha where given), or a colour name of the table; "
                  "not merged"},
       [](const KxMapConf& conf) {
         // The tree keeps the text as written; turning it into a colour is left to the reader, so
         // both must agree on these short forms.
         EXPECT_EQ(KxMapColor(S(conf, "polygon.default.color")), KxMapColor(128, 128, 128, 255));
         EXPECT_EQ(KxMapColor(S(conf, "polygon.water.color")), KxMapColor(0, 255, 0, 255));
         EXPECT_EQ(KxMapColor(S(conf, "polygon.park.color")), KxMapColor(128, 128, 128, 255));
         EXPECT_EQ(KxMapColor(S(conf, "polygon.building.color")), KxMapColor(0, 0, 0, 0));
         // A name of the host's has no earlier value to fall back on, so a refusal leaves no
         // entry.
         EXPECT_FALSE(Has(conf, "polygon.my_area.color"));
       }},
      {"a per-zoom colour list with one wrong colour, and the empty text a style skips",
       R"({"edge": {"street": {"color1": ["#ff0000ff", "#ff000"], "color2": ["#ff0000ff", ""]}}})", true,
       {"\"edge.street.color1.1\" cannot be \"#ff000\": it takes a colour: \"#\" and 8, 6, 4 or 3 hexadecimal digits "
        "(red, green, blue, and alpha where given), or a colour name of the table; the array \"edge.street.color1\" is "
        "not merged"},
       [](const KxMapConf& conf) {
         // One bad element refuses the whole list, including the valid "#ff0000ff" before it, so
         // no partial list arises.
         EXPECT_EQ(S(conf, "edge.street.color1"), "#ffffffff");
         EXPECT_FALSE(Has(conf, "edge.street.color1.count"));
         // The empty text is no colour but is accepted in the list, and stored as it is.
         EXPECT_EQ(S(conf, "edge.street.color2.1"), "");
       }},
      {"a draw group the view does not draw", R"({"edge": {"street": {"draw_group1": "edge13", "draw_group2": "edge3"}}})",
       true,
       {refused + "\"edge.street.draw_group1\" cannot be \"edge13\": it takes an entry of "
                  "\"view.draw_grouping.edge_draw_groups\" (\"edge10\", \"edge11\", \"edge12\", \"edge2\", \"edge3\", "
                  "\"edge3.5\", \"edge4\", \"edge5\", \"edge6\", \"edge7\", \"edge8\", \"edge9\", \"traffic\"); not "
                  "merged"},
       [](const KxMapConf& conf) {
         EXPECT_EQ(S(conf, "edge.street.draw_group1"), "edge5");
         // The neighbour in the same object is merged, since each key is judged by itself.
         EXPECT_EQ(S(conf, "edge.street.draw_group2"), "edge3");
       }},
      {"a draw group the same document adds to the view",
       R"({"edge": {"street": {"draw_group1": "edge13"}, "my_road": {"draw_group2": "route_edge"}},
           "view": {"draw_grouping": {"edge_draw_groups": ["edge4", "edge5", "edge13"]}}})",
       true, {"\"edge.my_road.draw_group2\" cannot be \"route_edge\""},
       [](const KxMapConf& conf) { EXPECT_EQ(S(conf, "edge.street.draw_group1"), "edge13"); }},
      {"widths out of range", R"({"edge": {"street": {"width1": -5, "width2": 1e308, "traffic_width": [1, 2, -0.5]}}})",
       true,
       {refused + "\"edge.street.width1\" cannot be -5: it takes a number from 0 to 1000; not merged",
        "\"edge.street.width2\" cannot be 1e+308: it takes a number from 0 to 1000; not merged",
        "\"edge.street.traffic_width.2\" cannot be -0.5: it takes a number from 0 to 1000; the array "
        "\"edge.street.traffic_width\" is not merged"},
       [](const KxMapConf& conf) {
         // The built-in width is a list, so element 0 still being 3.2 shows that -5 did not
         // replace it.
         EXPECT_EQ(D(conf, "edge.street.width1.0"), 3.2);
         EXPECT_EQ(D(conf, "edge.street.width2.count"), 17);
         // Only the third element, -0.5, is out of range; had the first two been merged as a list,
         // the count would no longer be 17.
         EXPECT_EQ(D(conf, "edge.street.traffic_width.count"), 17);
       }},
      {"sizes and zooms out of range, as numbers or as texts",
       R"({"annotations": {"default": {"font_size": -26}}, "flat_labels": {"default": {"font_size": "0"}},
           "scalebar": {"font_size": 30}, "view": {"default_zoom": 45, "default_zoom_upper_bound": 22}})",
       true,
       {"\"annotations.default.font_size\" cannot be -26: it takes a number from 1 to 512",
        "\"flat_labels.default.font_size\" cannot be \"0\": it takes a number from 1 to 512",
        "\"view.default_zoom\" cannot be 45: it takes a number from -10 to 30"},
       [](const KxMapConf& conf) {
         // Text that stands for a number is held to the same range: "0" is refused for the labels
         // as -26 is here.
         EXPECT_EQ(D(conf, "annotations.default.font_size"), 26);
         EXPECT_EQ(D(conf, "scalebar.font_size"), 30);
         EXPECT_EQ(D(conf, "view.default_zoom"), 3);
         EXPECT_EQ(D(conf, "view.default_zoom_upper_bound"), 22);
       }},
      {"words no reader knows",
       R"({"flat_labels": {"default": {"show_in_map": "2D"}, "my_label": {"show_in_map": "3d"}},
           "poi_annotations": {"default": {"animation_type": "none"}},
           "view": {"tile_filling": {"rendering": "fast"}, "terrain": {"render_textureless_terrain": "Wire"}}})",
       true,
       {refused + "\"flat_labels.default.show_in_map\" cannot be \"2D\": it takes one of \"2d\", \"3d\", "
                  "\"2d_and_3d\"; not merged",
        "\"poi_annotations.default.animation_type\" cannot be \"none\": it takes one of \"fading\", \"resizing\", "
        "\"dropping\"",
        "\"view.tile_filling.rendering\" cannot be \"fast\": it takes one of \"coverage\", \"ideal\", "
        "\"zooming_coverage_otherwise_ideal\", \"overlay\", \"stencil\", or a word of its first letter"},
       [](const KxMapConf& conf) {
         EXPECT_EQ(S(conf, "poi_annotations.default.animation_type"), "fading");
         // Letter case counts for this key: "3d" is merged where "2D" was refused.
         EXPECT_EQ(S(conf, "flat_labels.my_label.show_in_map"), "3d");
         // This key would also take a word by its first letter, but no allowed word begins with
         // "f", so "fast" fails and the built-in word stays.
         EXPECT_EQ(S(conf, "view.tile_filling.rendering"), "overlay");
         EXPECT_EQ(S(conf, "view.terrain.render_textureless_terrain"), "Wire") << "its reader takes the first letter";
       }},
      {"null values", R"({"view": {"overlay_alpha": null, "render_order": ["edge", null]}})", true,
       {refused + "\"view.overlay_alpha\" is null; not merged",
        refused + "\"view.render_order.1\" is null; the array \"view.render_order\" is not merged"},
       [](const KxMapConf& conf) {
         EXPECT_EQ(D(conf, "view.overlay_alpha"), 0.65);
         // A null in a list refuses the list, so the count stays 26 instead of becoming 2.
         EXPECT_EQ(D(conf, "view.render_order.count"), 26);
       }},
      // As JSON.parse, Python's json and jq read it (before: the first stood).
      {"a key given twice: the last stands",
       R"({"view": {"overlay_alpha": 0.25, "default_zoom": 4, "overlay_alpha": 0.5},
           "sky": {"alpha_scale": 2}, "sky": {"max_stars": 3}})",
       true,
       {refused + "\"view.overlay_alpha\" is given twice in one object; the last stands",
        refused + "\"sky\" is given twice in one object; the last stands"},
       [](const KxMapConf& conf) {
         EXPECT_EQ(D(conf, "view.overlay_alpha"), 0.5);
         EXPECT_EQ(D(conf, "view.default_zoom"), 4);
         EXPECT_EQ(D(conf, "sky.alpha_scale"), 0.95) << "the first \"sky\" object is passed over whole";
         // The later "sky" object stands in place of the earlier one and is not combined with it;
         // built-in keys it lacks keep their values.
         EXPECT_EQ(D(conf, "sky.max_stars"), 3);
       }},
      {"bytes that are not UTF-8", "{\"annotations\": {\"default\": {\"font_face\": \"Ari\xe9l\"}}, \"x\xff\": 1}", true,
       {refused + "\"annotations.default.font_face\" is not UTF-8 text: \"Ari\\xe9l\"; not merged",
        refused + "a name in the document's root is not UTF-8: \"x\\xff\"; not merged"},
       [](const KxMapConf& conf) { EXPECT_EQ(S(conf, "annotations.default.font_face"), "Arial"); }},
  };
  for (const Case& c : cases) Merge(configs_default_view_json, KxMapConfSchema::View(), c);
}

TEST(KxMapConfSchema, HostDocumentsOverTheEngineDocument) {
  // The same rules under the other schema: a text may convert to a number, but a number is not
  // turned into a text, as "mipmap" shows.
  const Case cases[] = {
      {"a number given as text", R"({"hardcodes": {"max_vbo_vertex_per_frame": "30000"}})", true, {},
       [](const KxMapConf& conf) { EXPECT_EQ(D(conf, "hardcodes.max_vbo_vertex_per_frame"), 30000); }},
      {"a number for the mip-map policy", R"({"mipmap": 5})", true,
       {"\"mipmap\" is a string in the built-in document, not a number; not merged"},
       [](const KxMapConf& conf) { EXPECT_EQ(S(conf, "mipmap"), "software_on_update"); }},
      {"a misspelt key", R"({"hardcodes": {"max_vbo_vertx": 1}})", true, {"\"hardcodes.max_vbo_vertx\" is not a key"},
       [](const KxMapConf&) {}},
      {"a mip-map policy no loader knows", R"({"mipmap": "software_fallback"})", true,
       {"\"mipmap\" cannot be \"software_fallback\": it takes one of \"hardware\", \"software\", "
        "\"software_on_update\", \"disable\"; not merged"},
       [](const KxMapConf& conf) { EXPECT_EQ(S(conf, "mipmap"), "software_on_update"); }},
      {"a debug colour that is none", R"({"debug": {"bounding_box": {"projected_bounding_box_color": "red!"}}})",
       true, {"\"debug.bounding_box.projected_bounding_box_color\" cannot be \"red!\": it takes a colour"},
       [](const KxMapConf& conf) { EXPECT_EQ(S(conf, "debug.bounding_box.projected_bounding_box_color"), "#96960000"); }},
  };
  for (const Case& c : cases) Merge(configs_default_engine_json, KxMapConfSchema::Engine(), c);
}

// Without a schema the tree merges as it always did, only a text that is not
// JSON is reported.
TEST(KxMapConfSchema, TreesWithoutASchemaAreNotChecked) {
  KxMapConf conf(configs_default_engine_json);
  LogCapture log;
  EXPECT_TRUE(conf.ExtendFromJSON({'{', '"', 'x', '"', ':', '1', '}'}));
  // The unknown "x" is merged without a line, where a schema would have named it.
  EXPECT_EQ(D(conf, "x"), 1);
  EXPECT_EQ(log.Count("(KxMapConf)"), 0u);
}

}  // namespace
