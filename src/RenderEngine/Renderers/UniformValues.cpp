/*
 * Defines the shared uniform names as strings built during static initialisation, so initialisers
 * in other source files cannot count on them being ready.
 */
#include "RenderEngine/Renderers/UniformValues.h"

// Stringizing the member keeps name and text identical, so renaming one changes the uniform looked
// up. The reference has no destructor to run at exit.
#define KX_UNIFORM_NAME(member) const std::string& UniformValues::member = *new std::string(#member)

KX_UNIFORM_NAME(alpha_value_unif);
KX_UNIFORM_NAME(fog_start_unif);
KX_UNIFORM_NAME(fog_end_unif);
KX_UNIFORM_NAME(fog_color_unif);
KX_UNIFORM_NAME(proj_unif);
KX_UNIFORM_NAME(modelview_unif);
KX_UNIFORM_NAME(color_unif);
KX_UNIFORM_NAME(tex_scale_unif);
KX_UNIFORM_NAME(tex_offset_unif);
KX_UNIFORM_NAME(tex_unif);
KX_UNIFORM_NAME(light_color_unif);
KX_UNIFORM_NAME(light_pos_unif);
KX_UNIFORM_NAME(edge_width_multiplier);
KX_UNIFORM_NAME(edge_shift_multiplier);
KX_UNIFORM_NAME(meter_scale_unif);
KX_UNIFORM_NAME(heightmap_unif);
KX_UNIFORM_NAME(projected_tile_size_unif);
KX_UNIFORM_NAME(wire_color_unif);
KX_UNIFORM_NAME(background_color_unif);
KX_UNIFORM_NAME(render_mode_flag);
KX_UNIFORM_NAME(render_scale);
KX_UNIFORM_NAME(texture_x_offset);
KX_UNIFORM_NAME(texture_x_divisor);
