// Per-vertex colour times the texture, alpha-tested
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying vec4 v_color;
uniform sampler2D tex_unif;
varying vec2 v_uv;
uniform float alpha_value_unif;

void main() {
  vec4 c = v_color * texture2D(tex_unif, v_uv);
  if (c.a <= alpha_value_unif) discard;
  gl_FragColor = c;
}
