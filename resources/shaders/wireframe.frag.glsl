// Terrain without imagery: a grid of wire lines on the background colour
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform vec4 wire_color_unif;
uniform vec4 background_color_unif;
varying vec2 v_grid;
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
  // Lines where the grid coordinate is near a whole number.
  vec2 d = abs(fract(v_grid - 0.5) - 0.5);
  float line = step(min(d.x, d.y), 0.06);
  vec4 c = mix(background_color_unif, wire_color_unif, line);
  gl_FragColor = applyFog(c);
}
