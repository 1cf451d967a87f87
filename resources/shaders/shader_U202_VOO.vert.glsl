// Traffic bands: widened along the offset vector, shifted along the shift vector, textured along the band
attribute vec2 uv_attr;
attribute vec2 pos_attr;
attribute vec2 vector_offset_attr;
uniform mat4 proj_unif;
uniform mat4 modelview_unif;
uniform vec2 tex_scale_unif;
uniform vec2 tex_offset_unif;
uniform float edge_width_multiplier;
varying vec2 v_uv;
varying float v_fog_depth;
attribute vec2 vector_shift_attr;
uniform float edge_shift_multiplier;
uniform float texture_x_offset;
uniform float texture_x_divisor;

void main() {
  vec2 uv = vec2((uv_attr.x + texture_x_offset) / texture_x_divisor, uv_attr.y);
  v_uv = uv * tex_scale_unif + tex_offset_unif;
  vec2 p = pos_attr + vector_offset_attr * edge_width_multiplier
      + vector_shift_attr * edge_shift_multiplier;
  vec4 position = vec4(p, 0.0, 1.0);
  vec4 eye = modelview_unif * position;
  v_fog_depth = length(eye.xyz);
  gl_Position = proj_unif * eye;
}
