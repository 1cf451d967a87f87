// Uniform colour times the texture, lit, alpha-tested
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform vec4 color_unif;
uniform sampler2D tex_unif;
varying vec2 v_uv;
varying float v_shade;
uniform float alpha_value_unif;

void main() {
  vec4 c = color_unif * texture2D(tex_unif, v_uv);
  c.rgb *= v_shade;
  if (c.a <= alpha_value_unif) discard;
  gl_FragColor = c;
}
