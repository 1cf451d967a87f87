#pragma once
// Roads and routes draped over the terrain: as KxMapShdrU202VectorOffset,
// with heights from the tile's heightmap.
#include <memory>

#include "RenderEngine/Gpu/KxMapShdr.h"
#include "RenderEngine/Gpu/KxMapShdrAttributes.h"

template <bool fogActive, bool ATActive>
class KxMapShdrU202VectorOffsetTerrain : public KxMapShdr<fogActive, ATActive> {
 public:
  // floatUv: float texture coordinates, else normalised 16-bit ones.
  KxMapShdrU202VectorOffsetTerrain(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                                   const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, bool floatUv)
      : KxMapShdr<fogActive, ATActive>(resourceProxy, renderInterface) {
    using namespace KxMapShdrAttributes;
    SetProgramNames();
    const uint32_t pos = UvBytes(floatUv);
    const Kx::Graphics::InputComponent components[] = {Uv(0, floatUv), Position(2, pos), OffsetVector(pos + 8)};
    this->SetInputComponents(components, 3);
  }
  static std::shared_ptr<KxMapShdrU202VectorOffsetTerrain> Create(
      const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, bool floatUv) {
    return std::make_shared<KxMapShdrU202VectorOffsetTerrain>(resourceProxy, renderInterface, floatUv);
  }
  void SetProgramNames() {
    this->SetShaderNames("shader_U202_VO_Terrain.vert",
                         KxMapShdrAttributes::FragmentName("shader_U203", fogActive, ATActive));
  }
  void SetColor(const KxMapColor& color) { this->SetColorUniform(UniformValues::color_unif, color); }
  void SetTexture(const std::shared_ptr<KxMapTexture>& texture) {
    const unsigned textureUnit = 0;
    this->SetTextureUniforms(texture, textureUnit);
  }
  // Scales each vertex's offset vector: the width of the strip.
  void SetEdgeWidthMultiplier(float value) {
    this->SetFloatUniform(UniformValues::edge_width_multiplier, value);
  }
  // Global units per metre at the tile: heights from the heightmap.
  void SetMeterScaleValue(float value) { this->SetFloatUniform(UniformValues::meter_scale_unif, value); }
  // The tile side in global units: positions over it address the heightmap.
  void SetProjectedTileSize(unsigned value) {
    this->SetIntegerUniform(UniformValues::projected_tile_size_unif, static_cast<int>(value));
  }
  // The heightmap on texture unit 1; no texture matrix.
  void SetHeightmap(const std::shared_ptr<KxMapTexture>& heightmap) {
    const unsigned textureUnit = 1;
    this->BindTextureUnit(heightmap, UniformValues::heightmap_unif, textureUnit);
  }
};
