// Uniform colour times the texture
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform vec4 color_unif;
uniform sampler2D tex_unif;
varying vec2 v_uv;

void main() {
  vec4 c = color_unif * texture2D(tex_unif, v_uv);
  gl_FragColor = c;
}
