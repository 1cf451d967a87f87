// Texture coordinates, 3-D position
attribute vec2 uv_attr;
attribute vec3 pos_attr;
uniform mat4 proj_unif;
uniform mat4 modelview_unif;
uniform vec2 tex_scale_unif;
uniform vec2 tex_offset_unif;
varying vec2 v_uv;
varying float v_fog_depth;

void main() {
  v_uv = uv_attr * tex_scale_unif + tex_offset_unif;
  vec4 position = vec4(pos_attr, 1.0);
  vec4 eye = modelview_unif * position;
  v_fog_depth = length(eye.xyz);
  gl_Position = proj_unif * eye;
}
