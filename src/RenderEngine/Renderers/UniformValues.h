#pragma once
// The names of the uniforms the shader programs share; each string equals
// its member's name. Never destroyed: a GL thread may still draw while the
// process exits.
#include <string>

struct UniformValues {
  static const std::string& alpha_value_unif;
  static const std::string& fog_start_unif;
  static const std::string& fog_end_unif;
  static const std::string& fog_color_unif;
  static const std::string& proj_unif;
  static const std::string& modelview_unif;
  static const std::string& color_unif;
  static const std::string& tex_scale_unif;
  static const std::string& tex_offset_unif;
  static const std::string& tex_unif;
  static const std::string& light_color_unif;
  static const std::string& light_pos_unif;
  static const std::string& edge_width_multiplier;
  static const std::string& edge_shift_multiplier;
  static const std::string& meter_scale_unif;
  static const std::string& heightmap_unif;
  static const std::string& projected_tile_size_unif;
  static const std::string& wire_color_unif;
  static const std::string& background_color_unif;
  static const std::string& render_mode_flag;
  static const std::string& render_scale;
  static const std::string& texture_x_offset;
  static const std::string& texture_x_divisor;
};
