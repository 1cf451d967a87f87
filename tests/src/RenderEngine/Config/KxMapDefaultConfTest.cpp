#include <gtest/gtest.h>

#include <map>
#include <string>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"

namespace {

struct KindCounts {
  int bools = 0, doubles = 0, strings = 0, other = 0;
};

// Counts the entries of `conf` whose key starts with one of `prefixes` (all
// entries when none is given), by kind.
KindCounts CountKinds(const KxMapConf& conf, const std::vector<std::string>& prefixes = {}) {
  KindCounts counts;
  for (const std::string& key : conf.Keys()) {
    bool selected = prefixes.empty();
    for (const auto& prefix : prefixes) selected = selected || key.rfind(prefix + ".", 0) == 0;
    if (!selected) continue;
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
  EXPECT_EQ(conf.Size(), 43u);
  KindCounts counts = CountKinds(conf);
  EXPECT_EQ(counts.bools, 7);
  EXPECT_EQ(counts.doubles, 25);
  EXPECT_EQ(counts.strings, 11);
  for (const std::string& key : conf.Keys()) EXPECT_EQ(key.find(".count"), std::string::npos) << key;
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
      {"network.max_retry_delay_time", 2147483647.0},
  };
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
  EXPECT_TRUE(conf.GetParam<bool>("enable_cull_face").GetOr(false));
  EXPECT_TRUE(conf.GetParam<bool>("hardcodes.text.enable_fast_halo").GetOr(false));
}

TEST(KxMapDefaultViewConf, SettingsGroupsHoldTheirEntries) {
  KxMapConf conf(configs_default_view_json);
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
  KindCounts all = CountKinds(conf, names);
  EXPECT_EQ(all.bools, 51);
  EXPECT_EQ(all.doubles, 176);
  EXPECT_EQ(all.strings, 84);
  EXPECT_EQ(all.other, 0);
  EXPECT_EQ(all.bools + all.doubles + all.strings, 311);
  EXPECT_EQ(configs_default_view_json_len, std::string(configs_default_view_json).size());
}

TEST(KxMapDefaultViewConf, RepeatedKeysArraysAndValues) {
  KxMapConf conf(configs_default_view_json);
  EXPECT_EQ(*conf.GetParam<std::string>("view.tile_filling.comment"),
            "stencil:  overlay algorithm without double drawing");
  EXPECT_EQ(*conf.GetParam<std::string>("view.terrain.comment"), "Options.  [none], [wireframe], [colormap]");
  EXPECT_EQ(*conf.GetParam<double>("view.render_order.count"), 26);
  EXPECT_EQ(*conf.GetParam<std::string>("view.render_order.25"), "model");
  EXPECT_EQ(*conf.GetParam<std::string>("view.draw_grouping.edge_draw_groups.2"), "edge3.5");
  EXPECT_EQ(*conf.GetParam<std::string>("view.danger_cone.operates_on.0"), "traffic_annotation");
  EXPECT_EQ(*conf.GetParam<double>("view.default_declination_3d.count"), 17);
  EXPECT_EQ(*conf.GetParam<double>("view.default_declination_3d.16"), -65.0);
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
  conf.ExtendFromJSON(std::vector<char>(text.begin(), text.end()));
  EXPECT_EQ(*conf.GetParam<double>("view.default_declination_3d"), -30);
  EXPECT_FALSE(conf.GetParamNoLog<double>("view.default_declination_3d.count"));
}

}  // namespace
