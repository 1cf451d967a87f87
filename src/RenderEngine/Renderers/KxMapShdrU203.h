/*
 * Draws textured geometry tinted by one colour, for either of two texture coordinate formats. The
 * format is a constructor argument and changes only the vertex layout, while the fog and
 * alpha-test flags are template arguments and choose the fragment shader.
 */
#pragma once
// A uniform colour times a texture: two texture coordinates (normalised
// 16-bit, or floats) and a 3-D position (16- or 20-byte vertices).
#include <memory>

#include "RenderEngine/Renderers/KxMapShdr.h"
#include "RenderEngine/Renderers/KxMapShdrAttributes.h"

template <bool fogActive, bool ATActive>
class KxMapShdrU203 : public KxMapShdr<fogActive, ATActive> {
 public:
  KxMapShdrU203(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, bool floatUv)
      : KxMapShdr<fogActive, ATActive>(resourceProxy, renderInterface) {
    using namespace KxMapShdrAttributes;
    SetProgramNames();
    // Both helpers must get the same floatUv, or the position would be read from the wrong byte:
    // 16-bit coordinates put it at 4, floats at 8.
    const Kx::Graphics::InputComponent components[] = {Uv(0, floatUv),
                                                       Position(3, UvBytes(floatUv))};
    this->SetInputComponents(components, 2);
  }
  static std::shared_ptr<KxMapShdrU203> Create(
      const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, bool floatUv) {
    return std::make_shared<KxMapShdrU203>(resourceProxy, renderInterface, floatUv);
  }
  void SetProgramNames() {
    // The vertex shader is shared by the variants; only the fragment name depends on the flags.
    this->SetShaderNames("shader_U203.vert",
                         KxMapShdrAttributes::FragmentName("shader_U203", fogActive, ATActive));
  }
  void SetColor(const KxMapColor& color) {
    this->SetColorUniform(UniformValues::color_unif, color);
  }
  // Needs a loaded program, so call it after StartUsing.
  void SetTexture(const std::shared_ptr<KxMapTexture>& texture) {
    const unsigned textureUnit = 0;
    this->SetTextureUniforms(texture, textureUnit);
  }
};
