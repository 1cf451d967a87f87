// Traffic bands draped over the tile's heightmap
attribute vec2 uv_attr;
attribute vec2 pos_attr;
attribute vec2 vector_offset_attr;
uniform mat4 proj_unif;
uniform mat4 modelview_unif;
uniform vec2 tex_scale_unif;
uniform vec2 tex_offset_unif;
uniform float edge_width_multiplier;
varying vec2 v_uv;
varying float v_fog_depth;
attribute vec2 vector_shift_attr;
uniform float edge_shift_multiplier;
uniform float texture_x_offset;
uniform float texture_x_divisor;
uniform int projected_tile_size_unif;
uniform sampler2D heightmap_unif;
uniform float meter_scale_unif;

// Height in global units: 16-bit samples, most significant byte in
// luminance, least in alpha, spanning -80 m to 4412 m.
float terrainHeight(vec2 uv) {
  vec4 s = texture2D(heightmap_unif, clamp(uv, 0.0, 1.0));
  float n = s.r * (65280.0 / 65536.0) + s.a * (255.0 / 65536.0);
  return (n * 4492.0 - 80.0) * meter_scale_unif;
}

void main() {
  vec2 uv = vec2((uv_attr.x + texture_x_offset) / texture_x_divisor, uv_attr.y);
  v_uv = uv * tex_scale_unif + tex_offset_unif;
  vec2 p = pos_attr + vector_offset_attr * edge_width_multiplier
      + vector_shift_attr * edge_shift_multiplier;
  float height = terrainHeight(pos_attr / float(projected_tile_size_unif));
  vec4 position = vec4(p, height, 1.0);
  vec4 eye = modelview_unif * position;
  v_fog_depth = length(eye.xyz);
  gl_Position = proj_unif * eye;
}
