#pragma once
// Roads and routes: a textured strip of uniform colour whose vertices are moved
// along their offset vectors by the edge width (20- or 24-byte vertices).
#include <memory>

#include "RenderEngine/Gpu/KxMapShdr.h"
#include "RenderEngine/Gpu/KxMapShdrAttributes.h"

template <bool fogActive, bool ATActive>
class KxMapShdrU202VectorOffset : public KxMapShdr<fogActive, ATActive> {
 public:
  // floatUv: float texture coordinates, else normalised 16-bit ones.
  KxMapShdrU202VectorOffset(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                            const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, bool floatUv)
      : KxMapShdr<fogActive, ATActive>(resourceProxy, renderInterface) {
    using namespace KxMapShdrAttributes;
    SetProgramNames();
    const uint32_t pos = UvBytes(floatUv);
    const Kx::Graphics::InputComponent components[] = {Uv(0, floatUv), Position(2, pos), OffsetVector(pos + 8)};
    this->SetInputComponents(components, 3);
  }
  static std::shared_ptr<KxMapShdrU202VectorOffset> Create(
      const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, bool floatUv) {
    return std::make_shared<KxMapShdrU202VectorOffset>(resourceProxy, renderInterface, floatUv);
  }
  void SetProgramNames() {
    this->SetShaderNames("shader_U202_VO.vert",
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
};
