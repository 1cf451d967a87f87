// Texture coordinates, normal, 3-D position; lit from above the viewer
attribute vec2 uv_attr;
attribute vec3 normal_attr;
attribute vec3 pos_attr;
uniform mat4 proj_unif;
uniform mat4 modelview_unif;
uniform vec2 tex_scale_unif;
uniform vec2 tex_offset_unif;
varying vec2 v_uv;
varying float v_shade;
varying float v_fog_depth;

void main() {
  v_uv = uv_attr * tex_scale_unif + tex_offset_unif;
  vec3 normal = (modelview_unif * vec4(normal_attr, 0.0)).xyz;
  float len = length(normal);
  float lambert = len > 0.0 ? max(dot(normal / len, vec3(0.0, 0.0, 1.0)), 0.0) : 1.0;
  v_shade = 0.5 + 0.5 * lambert;
  vec4 position = vec4(pos_attr, 1.0);
  vec4 eye = modelview_unif * position;
  v_fog_depth = length(eye.xyz);
  gl_Position = proj_unif * eye;
}
