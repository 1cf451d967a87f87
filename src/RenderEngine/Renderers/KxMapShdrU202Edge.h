#pragma once
// What the four strip programs of roads, routes and traffic share: the
// vertex layout of a textured strip of uniform colour whose vertices move
// along their offset vectors by the edge width (normalised 16-bit or float
// texture coordinates, 2-D position, offset vector and, for traffic, a
// shift vector), the U203 fragment shaders, and their setters. The traffic
// and the terrain setters come as mix-ins.
#include <cstdint>
#include <memory>

#include "RenderEngine/Renderers/KxMapShdr.h"
#include "RenderEngine/Renderers/KxMapShdrAttributes.h"

template <bool fogActive, bool ATActive>
class KxMapShdrU202Edge : public KxMapShdr<fogActive, ATActive> {
 public:
  void SetColor(const KxMapColor& color) {
    this->SetColorUniform(UniformValues::color_unif, color);
  }
  void SetTexture(const std::shared_ptr<KxMapTexture>& texture) {
    const unsigned textureUnit = 0;
    this->SetTextureUniforms(texture, textureUnit);
  }
  // Scales each vertex's offset vector: the width of the strip.
  void SetEdgeWidthMultiplier(float value) {
    this->SetFloatUniform(UniformValues::edge_width_multiplier, value);
  }

 protected:
  // floatUv: float texture coordinates, else normalised 16-bit ones.
  KxMapShdrU202Edge(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                    bool floatUv, bool withShift)
      : KxMapShdr<fogActive, ATActive>(resourceProxy, renderInterface) {
    using namespace KxMapShdrAttributes;
    const uint32_t pos = UvBytes(floatUv);
    const Kx::Graphics::InputComponent components[] = {
        Uv(0, floatUv), Position(2, pos), OffsetVector(pos + 8), ShiftVector(pos + 16)};
    this->SetInputComponents(components, withShift ? 4 : 3);
  }
  void SetEdgeShaderNames(const char* vertexName) {
    this->SetShaderNames(vertexName,
                         KxMapShdrAttributes::FragmentName("shader_U203", fogActive, ATActive));
  }
};

// The traffic band's setters.
template <class Base>
class KxMapShdrU202TrafficSetters : public Base {
 public:
  // Scales each vertex's shift vector: the band's sideways shift.
  void SetEdgeShiftMultiplier(float value) {
    this->SetFloatUniform(UniformValues::edge_shift_multiplier, value);
  }
  // The texture runs along the band at (u + offset) / divisor.
  void SetTextureXOffset(float value) {
    this->SetFloatUniform(UniformValues::texture_x_offset, value);
  }
  void SetTextureXDivisor(float value) {
    this->SetFloatUniform(UniformValues::texture_x_divisor, value);
  }

 protected:
  using Base::Base;
};

// The setters of a strip draped over a tile's heightmap.
template <class Base>
class KxMapShdrU202TerrainSetters : public Base {
 public:
  // Global units per metre at the tile: heights from the heightmap.
  void SetMeterScaleValue(float value) {
    this->SetFloatUniform(UniformValues::meter_scale_unif, value);
  }
  // The tile side in global units: positions over it address the heightmap.
  void SetProjectedTileSize(unsigned value) {
    this->SetIntegerUniform(UniformValues::projected_tile_size_unif, static_cast<int>(value));
  }
  // The heightmap on texture unit 1; no texture matrix.
  void SetHeightmap(const std::shared_ptr<KxMapTexture>& heightmap) {
    const unsigned textureUnit = 1;
    this->BindTextureUnit(heightmap, UniformValues::heightmap_unif, textureUnit);
  }

 protected:
  using Base::Base;
};
