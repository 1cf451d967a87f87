/*
 * Loads the engine and view documents built into the program as KxMapConf objects and compares
 * them with figures and values written here. A document becomes a flat set of dotted keys, and an
 * array becomes one key per element plus a ".count" key, so the totals include those. CountKinds
 * does the tallying for the tests that compare totals; the rest look at single values, at
 * relations between road widths and at the picture files on disk. Adding or removing an entry in a
 * built-in document therefore means changing the totals here too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapConfSchema.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "support/LogCapture.h"
#include "support/ProjectFolders.h"

namespace {

// Tally by stored type. `other` takes the keys that give neither a bool, a double nor a string, so
// a test can require it to be zero.
struct KindCounts {
  int bools = 0, doubles = 0, strings = 0, other = 0;
};

// Counts the entries of `conf` whose key starts with one of `prefixes` (all
// entries when none is given), by kind.
KindCounts CountKinds(const KxMapConf& conf, const std::vector<std::string>& prefixes = {}) {
  KindCounts counts;
  for (const std::string& key : conf.Keys()) {
    bool selected = prefixes.empty();
    // The added dot makes the prefix match a whole first part: "traffic" selects
    // "traffic.CONGESTED.animation_texture" but not "traffic_rules" or "traffic_annotation" keys.
    // rfind with position 0 looks only at the start of the key.
    for (const auto& prefix : prefixes) selected = selected || key.rfind(prefix + ".", 0) == 0;
    if (!selected) continue;
    // Each test asks whether a handle of that type exists, not what it holds, so a stored false
    // still counts as a bool. The lookups without logging are used because misses are normal here:
    // a string entry fails two of them before it is counted.
    if (conf.GetParamNoLog<bool>(key))
      ++counts.bools;
    else if (conf.GetParamNoLog<double>(key))
      ++counts.doubles;
    else if (conf.GetParamNoLog<std::string>(key))
      ++counts.strings;
    else
      ++counts.other;
  }
  return counts;
}

TEST(KxMapDefaultEngineConf, HoldsTheEngineEntriesByKind) {
  KxMapConf conf(configs_default_engine_json);
  // The three kinds below add up to this size, 8 + 25 + 11 = 44, which leaves no room for an entry
  // of another kind.
  EXPECT_EQ(conf.Size(), 44u);
  KindCounts counts = CountKinds(conf);
  EXPECT_EQ(counts.bools, 8);
  EXPECT_EQ(counts.doubles, 25);
  EXPECT_EQ(counts.strings, 11);
  // No key with ".count" means that the engine document holds no arrays.
  for (const std::string& key : conf.Keys()) EXPECT_EQ(key.find(".count"), std::string::npos) << key;
  // The length constant leaves out the terminating NUL. Building a std::string stops at the first
  // NUL, so one inside the document would also make the two lengths differ.
  EXPECT_EQ(configs_default_engine_json_len, std::string(configs_default_engine_json).size());
  EXPECT_EQ(std::string(configs_default_engine_json).substr(configs_default_engine_json_len - 2), "}\n");
}

TEST(KxMapDefaultEngineConf, ValuesThatReadersAndHostsDependOn) {
  KxMapConf conf(configs_default_engine_json);
  const std::map<std::string, double> doubles = {
      {"mercator_table_size_kb", 0},
      {"polygon_offset_depth", -0.1},
      {"hardcodes.max_vbo_vertex", 500000},
      {"hardcodes.max_vbo_vertex_per_frame", 20000},
      {"hardcodes.base_tile_size", 256},
      {"hardcodes.raster_zoom_bias", -1.0},
      {"debug.logger.default_logging_level_debug", 2},
      {"network.init_retry_delay_time", 5},
      {"network.retry_delay_increase", 5},
      {"network.max_retry_delay_time", 30},
  };
  // The fallback -999 is none of the expected values, so a missing key, or one of another type,
  // fails the comparison instead of passing by chance.
  for (const auto& [key, value] : doubles) EXPECT_EQ(conf.GetParam<double>(key).GetOr(-999), value) << key;
  const std::map<std::string, std::string> strings = {
      {"mipmap", "software_on_update"},
      {"global_textures.scalebar_halo", "MapBarHalo.png"},
      {"hardcodes.comment raster_zoom_bias",
       "0 is highest detail, more negative is lower detail. Preloader unaffected by this (hardcoded to -1"},
      {"debug.logger.log_levels",
       "LOG LEVELS: 0 - 4 || Disabled = 0 || Error = 1 || Warning = 2 || Info = 3 || Verbose = 4"},
      {"debug.bounding_box.flat_feature_bounding_box_color.optimized", "#00009650"},
  };
  for (const auto& [key, value] : strings) EXPECT_EQ(conf.GetParam<std::string>(key).GetOr(""), value) << key;
  // Each fallback is the opposite of the expected value: a missing key reads as false where true
  // is wanted, and as true where false is wanted.
  EXPECT_TRUE(conf.GetParam<bool>("enable_cull_face").GetOr(false));
  EXPECT_TRUE(conf.GetParam<bool>("hardcodes.text.enable_fast_halo").GetOr(false));
  EXPECT_FALSE(conf.GetParam<bool>("debug.logger.trace_gl_calls").GetOr(true));
}

TEST(KxMapDefaultViewConf, SettingsGroupsHoldTheirEntries) {
  KxMapConf conf(configs_default_view_json);
  // Number of entries under each top-level settings group, array elements and counts included.
  // They add up to the 311 checked below, and the style groups, tested separately, make up the
  // other 1797 of the document's 2108 entries.
  const std::map<std::string, int> groups = {
      {"traffic_rules", 1}, {"vehicle", 62}, {"view", 167}, {"touch", 4},      {"map", 12},
      {"text", 16},         {"cull", 16},    {"sky", 10},   {"breadcrumb", 6}, {"scalebar", 17},
  };
  std::vector<std::string> names;
  for (const auto& [group, expected] : groups) {
    KindCounts counts = CountKinds(conf, {group});
    EXPECT_EQ(counts.bools + counts.doubles + counts.strings, expected) << group;
    names.push_back(group);
  }
  // Counting all groups in one call checks the split by kind, which the per-group sums above can't
  // show: a value changed from number to text would leave those sums as they are.
  KindCounts all = CountKinds(conf, names);
  EXPECT_EQ(all.bools, 51);
  EXPECT_EQ(all.doubles, 176);
  EXPECT_EQ(all.strings, 84);
  EXPECT_EQ(all.other, 0);
  EXPECT_EQ(all.bools + all.doubles + all.strings, 311);
  EXPECT_EQ(configs_default_view_json_len, std::string(configs_default_view_json).size());
}

TEST(KxMapDefaultViewConf, ArraysAndValues) {
  KxMapConf conf(configs_default_view_json);
  EXPECT_NE(conf.GetParam<std::string>("view.tile_filling.comment").GetOr("").find("stencil: overlay algorithm"),
            std::string::npos);
  EXPECT_NE(conf.GetParam<std::string>("view.terrain.comment").GetOr("").find("Options: [none], [wireframe]"),
            std::string::npos);
  // Indexes start at 0, so a count of 26 puts the last element at ".25", read on the next line. In
  // the same way the 17 declinations further down end at ".16".
  EXPECT_EQ(*conf.GetParam<double>("view.render_order.count"), 26);
  EXPECT_EQ(*conf.GetParam<std::string>("view.render_order.25"), "model");
  EXPECT_EQ(*conf.GetParam<std::string>("view.draw_grouping.edge_draw_groups.2"), "edge3.5");
  EXPECT_EQ(*conf.GetParam<std::string>("view.danger_cone.operates_on.0"), "traffic_annotation");
  EXPECT_EQ(*conf.GetParam<double>("view.default_declination_3d.count"), 17);
  EXPECT_EQ(*conf.GetParam<double>("view.default_declination_3d.16"), -65.0);
  // The name of an array holds no value of its own; only its elements and its count can be read.
  // The merge at the end of this test reverses that.
  EXPECT_FALSE(conf.GetParamNoLog<double>("view.default_declination_3d"));
  EXPECT_EQ(*conf.GetParam<double>("vehicle.adi_line.width.16"), 0.28);
  EXPECT_EQ(*conf.GetParam<std::string>("cull.coexist.landmark.2"), "point_labels");
  EXPECT_EQ(*conf.GetParam<double>("view.default_lon"), -122.005027);
  EXPECT_EQ(*conf.GetParam<double>("view.cache.capacity_bytes"), 16777216);
  EXPECT_EQ(*conf.GetParam<std::string>("scalebar.outline_color"), "#ffeeddaa");
  EXPECT_EQ(*conf.GetParam<std::string>("cull.road_label_count comment"),
            "parameter to determine the maximum number of duplicate road labels are allowed");

  // A host document may turn the per-level array into one value.
  const std::string text = R"({"view":{"default_declination_3d":-30}})";
  // Merging a single value over the array must remove the old count as well. If it stayed, a
  // reader that looks for ".count" first would still take the setting for a list.
  conf.ExtendFromJSON(std::vector<char>(text.begin(), text.end()));
  EXPECT_EQ(*conf.GetParam<double>("view.default_declination_3d"), -30);
  EXPECT_FALSE(conf.GetParamNoLog<double>("view.default_declination_3d.count"));
}

// A host starts from a copy of a built-in document: merged whole as the
// host's own, each gives no warning (before: the view document six, for
// keys given twice) and changes nothing.
TEST(KxMapDefaultConf, TheBuiltInDocumentsMergedAsAHostsGiveNoWarning) {
  // Pairs each document with the schema it is checked against, since the view and engine documents
  // have different ones.
  const struct {
    const char* document;
    std::shared_ptr<const KxMapConfSchema> schema;
  } documents[] = {{configs_default_view_json, KxMapConfSchema::View()},
                   {configs_default_engine_json, KxMapConfSchema::Engine()}};
  for (const auto& d : documents) {
    KxMapConf conf(d.document);
    // The schema has to be set before the merge, so that the merge is the step being checked
    // against it.
    conf.CheckDocumentsAgainst(d.schema);
    const KxMapConf before(d.document);
    // Capturing starts after both objects are built, so the empty list expected below speaks for
    // the merge alone and not for loading the documents.
    Kx::Test::LogCapture log;
    const std::string text(d.document);
    EXPECT_TRUE(conf.ExtendFromJSON(std::vector<char>(text.begin(), text.end()), "copy.json"));
    EXPECT_EQ(log.Texts(), std::vector<std::string>{});
    // Comparing the whole key lists shows a key that the merge added or dropped, for example a
    // leftover or doubled array element.
    EXPECT_EQ(conf.Keys(), before.Keys());
  }
}

TEST(KxMapDefaultViewConf, StyleGroupsHoldTheirStylesAndEntries) {
  KxMapConf conf(configs_default_view_json);
  // `styles` is the number of distinct second key parts in a group, `entries` the number of all
  // keys below it. The edge group has 17 styles but 1036 entries, mostly because of its per-level
  // lists.
  struct Group {
    int styles, entries;
  };
  const std::map<std::string, Group> groups = {
      {"polygon", {21, 26}},           {"edge", {17, 1036}},           {"traffic", {6, 42}},
      {"route", {7, 91}},              {"route_arrows", {1, 42}},      {"vertical_labels", {4, 22}},
      {"billboard_labels", {6, 30}},   {"flat_labels", {30, 111}},     {"annotations", {11, 49}},
      {"city_annotations", {17, 44}},  {"traffic_annotation", {90, 189}}, {"poi_annotations", {56, 84}},
      {"landmark", {1, 6}},
  };
  // A set per group, so that a style counts once however many entries it has.
  std::map<std::string, std::set<std::string>> styles;
  for (const std::string& key : conf.Keys()) {
    const size_t dot = key.find('.');
    const std::string group = key.substr(0, dot);
    // Takes the second part of the key. For "polygon.water.color" the first dot is at 7 and the
    // next at 13, so 13 - 7 - 1 = 5 characters from position 8 give "water". Without a second dot
    // the length becomes huge and substr stops at the end of the key.
    if (groups.count(group)) styles[group].insert(key.substr(dot + 1, key.find('.', dot + 1) - dot - 1));
  }
  int total = 0;
  for (const auto& [group, expected] : groups) {
    KindCounts counts = CountKinds(conf, {group});
    EXPECT_EQ(counts.bools + counts.doubles + counts.strings, expected.entries) << group;
    EXPECT_EQ(counts.other, 0) << group;
    EXPECT_EQ(static_cast<int>(styles[group].size()), expected.styles) << group;
    total += expected.entries;
  }
  // "traffic_annotation_group" is one style, not a group of them.
  KindCounts icon = CountKinds(conf, {"traffic_annotation_group"});
  EXPECT_EQ(icon.bools + icon.doubles + icon.strings, 25);
  // The group entries sum to 1772, and the 25 of the single style bring them to 1797. With the 311
  // settings entries that makes 2108, the size checked next, so a new top-level group can't go
  // unnoticed.
  EXPECT_EQ(total + 25, 1797);
  EXPECT_EQ(conf.Size(), 2108u);
  EXPECT_EQ(configs_default_view_json_len, std::string(configs_default_view_json).size());
}

TEST(KxMapDefaultViewConf, StyleValuesFromTheRules) {
  KxMapConf conf(configs_default_view_json);
  const std::map<std::string, std::string> strings = {
      {"polygon.water.color", "#8fb2e0ff"},
      {"edge.rail.texture1", "RailRoadTexture.png"},
      {"edge.ferryboat.draw_group1", "edge3.5"},
      {"traffic.CONGESTED.animation_texture", "traffic_red.png"},
      {"route.DEBUG_UNKNOWN_EDGE.color1", "#0000ffc8"},
      {"flat_labels.house_number.style", "flat_point"},
      {"annotations.highway_USC_3.icon_name", "USC_3.png"},
      {"city_annotations.capital_city_large.immunity_group", "point_labels"},
      {"traffic_annotation.congestion_block_routing.icon_name", "traffic1.png"},
      {"traffic_annotation.congestion_minor.icon_name", "traffic_congestion.png"},
      {"traffic_annotation.disabled vehicle_major.icon_name", "traffic2.png"},
      {"traffic_annotation.weather_critical.icon_name", "traffic3.png"},
      {"traffic_annotation.road hazard_low_impact.icon_name", "traffic1.png"},
      {"traffic_annotation.scheduled construction_unknown.icon_name", "traffic_construction.png"},
      {"traffic_annotation.hw entr ext camera.icon_name", "traffic_cam.png"},
      {"traffic_annotation.traffic_speed_icon_mph_FREE_FLOW.icon_name", "speed_icon_billboard_grey_mph.png"},
      {"traffic_annotation.test_group_annotation.super_group", "traffic_annotation_group"},
      {"poi_annotations.bar_or_pub.icon_name", "poi.png"},
      {"poi_annotations.public_transport_stop.icon_name", "poi_9942.png"},
      {"traffic_annotation_group.style", "super_group_icon"},
  };
  for (const auto& [key, value] : strings) EXPECT_EQ(conf.GetParam<std::string>(key).GetOr(""), value) << key;
  EXPECT_EQ(*conf.GetParam<double>("edge.highway.width1.0"), 6.4);
  EXPECT_EQ(*conf.GetParam<double>("edge.highway.animation_traffic_width.1"), 5.2);
  EXPECT_EQ(*conf.GetParam<double>("route_arrows.default.inner_width.9"), 2.325);
  EXPECT_EQ(*conf.GetParam<double>("traffic_annotation_group.font_halo_size"), 4);
  // Levels 5 and 6 are the two sides of the switch: traffic is on up to the first and off at the
  // second.
  EXPECT_TRUE(*conf.GetParam<bool>("edge.default.traffic_enabled.5"));
  EXPECT_FALSE(*conf.GetParam<bool>("edge.default.traffic_enabled.6"));
  EXPECT_TRUE(*conf.GetParam<bool>("annotations.highway_exit.disabled"));
}

// The chosen per-level lists must draw a legible map: at every level a road
// class is at least as wide as the classes below it, every list has one entry
// per level, and widths never grow as the view moves out.
TEST(KxMapDefaultViewConf, RoadWidthsFollowTheRoadClasses) {
  KxMapConf conf(configs_default_view_json);
  // Ordered from widest to narrowest. The checks below compare only neighbours, which is enough to
  // order the whole list, so a new class must go in at its right place.
  const std::vector<std::string> classes = {"highway", "arterial", "highwayramp", "ramp", "street", "smallstreet"};
  for (const std::string field : {"width1", "width2", "traffic_width"}) {
    for (const std::string& style : classes) {
      const std::string key = "edge." + style + "." + field;
      // ASSERT ends the test on a wrong count, because the loops below dereference elements 0 to
      // 16 without asking whether they exist.
      ASSERT_EQ(*conf.GetParam<double>(key + ".count"), 17) << key;
      // Starts at 1 since each level is compared with the one before it. Equal widths pass, as
      // lists may stay flat over several levels.
      for (int level = 1; level < 17; ++level)
        EXPECT_LE(*conf.GetParam<double>(KxMapAppendIndex(key, level)),
                  *conf.GetParam<double>(KxMapAppendIndex(key, level - 1)))
            << key << " at " << level;
    }
    for (int level = 0; level < 17; ++level)
      for (size_t i = 1; i < classes.size(); ++i)
        EXPECT_GE(*conf.GetParam<double>(KxMapAppendIndex("edge." + classes[i - 1] + "." + field, level)),
                  *conf.GetParam<double>(KxMapAppendIndex("edge." + classes[i] + "." + field, level)))
            << classes[i - 1] << " vs " << classes[i] << " " << field << " at " << level;
  }
}

// Every picture the built-in documents name is in the resource folder, drawn
// by the texture generator: a name without its file leaves an icon or sign
// out of the map.
TEST(KxMapDefaultConf, EveryTextureItNamesIsInTheResources) {
  const std::string folder = Kx::Test::SourceFolder() + "/resources/textures/";
  size_t named = 0;
  for (const char* json : {configs_default_engine_json, configs_default_view_json}) {
    KxMapConf conf(json);
    for (const std::string& key : conf.Keys()) {
      // Reads without logging, because many keys hold numbers or bools and are simply skipped.
      const auto handle = conf.GetParamNoLog<std::string>(key);
      if (!handle) continue;
      const std::string value = handle.Get();
      // The size test must come first: for a text shorter than four characters, size() - 4 would
      // wrap around and compare would throw std::out_of_range.
      if (value.size() < 4 || value.compare(value.size() - 4, 4, ".png") != 0) continue;
      ++named;
      EXPECT_TRUE(std::filesystem::exists(folder + value)) << key << ": " << value;
    }
  }
  // Guards against a loop that passes because it found nothing to check. `named` counts every
  // mention, so a picture used by several styles adds to it each time.
  EXPECT_GT(named, 50u);
}

}  // namespace
