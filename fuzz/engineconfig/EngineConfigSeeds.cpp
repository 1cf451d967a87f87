// Seeds: the built-in engine document as a host sends it back, and documents
// that change what engine creation checks and reads: the base tile size, the
// Mercator table, retry delays and logging levels out of range, an atlas of
// bad sizes, vertex budgets of 0 and texture names that leave the folder.
#include <string>

#include "FuzzSeeds.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"

namespace {

Kx::Fuzz::Seed Text(const std::string& name, const std::string& text) {
  return {name, std::vector<uint8_t>(text.begin(), text.end())};
}

std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  return {
      Text("built-in", configs_default_engine_json),
      Text("base-tile-size", R"({"hardcodes": {"base_tile_size": 300}})"),
      Text("mercator-table", R"({"mercator_table_size_kb": 64, "hardcodes": {"raster_zoom_bias": 1e300}})"),
      Text("retry-and-logging", R"({"network": {"init_retry_delay_time": -5, "retry_delay_increase": 1e40,)"
                                R"( "max_retry_delay_time": "soon"}, "debug": {"logger":)"
                                R"( {"default_logging_level_debug": 99}}})"),
      Text("atlas", R"({"hardcodes": {"text": {"glyph_bucket_size": 8192, "glyph_bucket_glyphs_per_row": 3,)"
                    R"( "glyph_loads_per_frame": -1}}, "mipmap": "sideways", "texture_load_speed": 0})"),
      Text("budgets", R"({"hardcodes": {"max_vbo_vertex": 0, "max_vbo_vertex_per_frame": -20000}})"),
      Text("textures", R"({"global_textures": {"default": "../../etc/passwd", "moon": "",)"
                       R"( "scalebar": "http://x/y.png", "scalebar_halo": 5}})"),
      Text("missing-key", R"({"enable_cull_face": null, "precompile_if_available": "yes"})"),
  };
}

}  // namespace

VELMARA_FUZZ_SEEDS(engineconfig, MakeSeeds);
