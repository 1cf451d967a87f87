// Uniform colour, fogged
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform vec4 color_unif;
uniform vec4 fog_color_unif;
uniform float fog_start_unif;
uniform float fog_end_unif;
varying float v_fog_depth;

// Linear fog over the eye distance; none until the fog range is set.
vec4 applyFog(vec4 c) {
  float visible = fog_end_unif > fog_start_unif
      ? clamp((fog_end_unif - v_fog_depth) / (fog_end_unif - fog_start_unif), 0.0, 1.0)
      : 1.0;
  return vec4(mix(fog_color_unif.rgb, c.rgb, visible), c.a);
}

void main() {
  vec4 c = color_unif;
  gl_FragColor = applyFog(c);
}
