#pragma once
// Traffic bands: a road strip whose vertices are also shifted sideways along
// their shift vectors (28- or 32-byte vertices).
#include <memory>

#include "RenderEngine/Gpu/KxMapShdr.h"
#include "RenderEngine/Gpu/KxMapShdrAttributes.h"

template <bool fogActive, bool ATActive>
class KxMapShdrU202Traffic : public KxMapShdr<fogActive, ATActive> {
 public:
  // floatUv: float texture coordinates, else normalised 16-bit ones.
  KxMapShdrU202Traffic(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                       const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, bool floatUv)
      : KxMapShdr<fogActive, ATActive>(resourceProxy, renderInterface) {
    using namespace KxMapShdrAttributes;
    SetProgramNames();
    const uint32_t pos = UvBytes(floatUv);
    const Kx::Graphics::InputComponent components[] = {Uv(0, floatUv), Position(2, pos), OffsetVector(pos + 8), ShiftVector(pos + 16)};
    this->SetInputComponents(components, 4);
  }
  static std::shared_ptr<KxMapShdrU202Traffic> Create(
      const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, bool floatUv) {
    return std::make_shared<KxMapShdrU202Traffic>(resourceProxy, renderInterface, floatUv);
  }
  void SetProgramNames() {
    this->SetShaderNames("shader_U202_VOO.vert",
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
  // Scales each vertex's shift vector: the band's sideways shift.
  void SetEdgeShiftMultiplier(float value) {
    this->SetFloatUniform(UniformValues::edge_shift_multiplier, value);
  }
  // The texture runs along the band at (u + offset) / divisor.
  void SetTextureXOffset(float value) { this->SetFloatUniform(UniformValues::texture_x_offset, value); }
  void SetTextureXDivisor(float value) {
    this->SetFloatUniform(UniformValues::texture_x_divisor, value);
  }
};
