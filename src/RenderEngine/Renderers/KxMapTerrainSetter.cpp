/*
 * Passes wireframe colours, metre scale, heightmap and imagery to a terrain program by uniform
 * name, with a fixed texture unit for each texture.
 */
#include "RenderEngine/Renderers/KxMapTerrainSetter.h"

#include "RenderEngine/Renderers/KxMapShdrHelper.h"

void KxMapTerrainSetter::SetWireframeColors(const KxMapColor& wire, const KxMapColor& background) {
  SetColorUniform(UniformValues::wire_color_unif, wire);
  SetColorUniform(UniformValues::background_color_unif, background);
}

void KxMapTerrainSetter::SetMeterScaleValue(float value) {
  SetFloatUniform(UniformValues::meter_scale_unif, value);
}

void KxMapTerrainSetter::SetHeightmap(const std::shared_ptr<KxMapTexture>& heightmap, bool) {
  // Without a heightmap or parameters nothing is written, so the texture unit and the matrix
  // uniforms keep what an earlier call set.
  if (!heightmap || !m_params) return;
  const unsigned textureUnit = 1;
  BindTextureUnit(heightmap, UniformValues::heightmap_unif, textureUnit);
  KxMapShdrHelper::SetTextureMatrix(heightmap, m_params);
}

void KxMapTerrainSetter::SetTexture(const std::shared_ptr<KxMapTexture>& texture) {
  const unsigned textureUnit = 0;
  SetTextureUniforms(texture, textureUnit);
}
