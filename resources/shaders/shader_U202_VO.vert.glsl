// Road and route strips: each vertex moved along its offset vector by the width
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

void main() {
  v_uv = uv_attr * tex_scale_unif + tex_offset_unif;
  vec2 p = pos_attr + vector_offset_attr * edge_width_multiplier;
  vec4 position = vec4(p, 0.0, 1.0);
  vec4 eye = modelview_unif * position;
  v_fog_depth = length(eye.xyz);
  gl_Position = proj_unif * eye;
}
