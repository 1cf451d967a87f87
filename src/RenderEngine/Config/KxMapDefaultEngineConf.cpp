/*
 * Holds the built-in engine settings as one JSON text, kept as a raw string so that its quotes
 * need no escapes. KxMapConfSchema::Engine parses the same text to learn which keys exist and what
 * type each has, so adding, removing or retyping a value here also changes what is accepted from a
 * host's document. Text that no longer parses would leave that schema without any keys. The value
 * of "mipmap" should stay one of the words listed there, and values that begin with "#" and read
 * as a colour make their key a colour key.
 */
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"

// Engine-wide settings only; view settings and styles live in the view document.
const char configs_default_engine_json[] = R"json({
  "mipmap": "software_on_update",
  "enable_cull_face": true,
  "precompile_if_available": false,
  "mercator_table_size_kb": 0,
  "use_polygon_offset": false,
  "polygon_offset_depth": -0.1,
  "texture_load_speed": 5,
  "renderers": {
    "alpha_test_tile_annotation": 0.3,
    "alpha_test_annotation_3d": 0.3,
    "alpha_test_annotation_model": 0.3,
    "alpha_test_billboard_icon": 0.3,
    "alpha_test_billboard_icon_text": 0.1,
    "alpha_test_billboard_label": 0.3,
    "alpha_test_billboard_label_text": 0.1,
    "alpha_test_group_icon": 0.3,
    "alpha_test_landmark": 0.1
  },
  "hardcodes": {
    "max_vbo_vertex": 500000,
    "max_vbo_vertex_per_frame": 20000,
    "vbo_min_vertex_count": 16,
    "base_tile_size": 256,
    "raster_zoom_bias": -1.0,
    "comment raster_zoom_bias": "0 is highest detail, more negative is lower detail. Preloader unaffected by this (hardcoded to -1",
    "fog": false,
    "alpha_test": true,
    "text": {
      "glyph_bucket_size": 512,
      "glyph_bucket_glyphs_per_row": 16,
      "glyph_loads_per_frame": 3,
      "enable_fast_halo": true
    }
  },
  "global_textures": {
    "default": "RoadTexture.png",
    "moon": "moon.png",
    "scalebar": "MapBar.png",
    "scalebar_halo": "MapBarHalo.png"
  },
  "debug": {
    "logger": {
      "default_logging_level_debug": 2,
      "default_logging_level_release": 0,
      "trace_gl_calls": false,
      "log_levels": "LOG LEVELS: 0 - 4 || Disabled = 0 || Error = 1 || Warning = 2 || Info = 3 || Verbose = 4"
    },
    "bounding_box": {
      "show_bounding_box_for_flat_feature": false,
      "projected_bounding_box_color": "#96960000",
      "flat_feature_bounding_box_color": {
        "label": "#0050003c",
        "orthogonal": "#96000050",
        "optimized": "#00009650"
      }
    }
  },
  "network": {
    "init_retry_delay_time": 5,
    "retry_delay_increase": 5,
    "max_retry_delay_time": 30
  }
}
)json";

// The length without the terminating zero, but with the line breaks at both ends of the raw
// string. It has to be computed here, where the array's size is known: the header declares the
// array without a size, so sizeof cannot be used on it elsewhere. The header's extern declarations
// also give both constants external linkage, which const objects at namespace scope lack by
// default.
const unsigned configs_default_engine_json_len = sizeof(configs_default_engine_json) - 1;
