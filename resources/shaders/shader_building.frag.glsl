// Untextured buildings: the shaded vertex colour
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying vec4 v_color;

void main() {
  vec4 c = v_color;
  gl_FragColor = c;
}
