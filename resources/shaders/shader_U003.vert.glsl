// 3-D position only
attribute vec3 pos_attr;
uniform mat4 proj_unif;
uniform mat4 modelview_unif;
varying float v_fog_depth;

void main() {
  vec4 position = vec4(pos_attr, 1.0);
  vec4 eye = modelview_unif * position;
  v_fog_depth = length(eye.xyz);
  gl_Position = proj_unif * eye;
}
