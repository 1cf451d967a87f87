// Untextured buildings: darker at night, heights scaled by the fade
attribute vec4 color_attr;
attribute vec3 pos_attr;
uniform mat4 proj_unif;
uniform mat4 modelview_unif;
uniform float render_mode_flag;
uniform float render_scale;
varying vec4 v_color;
varying float v_fog_depth;

void main() {
  v_color = vec4(color_attr.rgb * (1.0 - 0.6 * render_mode_flag), color_attr.a);
  vec4 position = vec4(pos_attr.xy, pos_attr.z * render_scale, 1.0);
  vec4 eye = modelview_unif * position;
  v_fog_depth = length(eye.xyz);
  gl_Position = proj_unif * eye;
}
