// Uniform colour
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform vec4 color_unif;

void main() {
  vec4 c = color_unif;
  gl_FragColor = c;
}
