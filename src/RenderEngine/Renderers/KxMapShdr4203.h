/*
 * Binds a coloured and textured vertex layout to the shader pair 4203, which needs a texture set
 * through SetTexture besides the common matrices and buffers.
 */
#pragma once
// Per-vertex colour times a texture: colour, two texture coordinates and a
// 3-D position (20-byte vertices).
#include <memory>

#include "RenderEngine/Renderers/KxMapShdr.h"
#include "RenderEngine/Renderers/KxMapShdrAttributes.h"

template <bool fogActive, bool ATActive>
class KxMapShdr4203 : public KxMapShdr<fogActive, ATActive> {
 public:
  KxMapShdr4203(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface)
      : KxMapShdr<fogActive, ATActive>(resourceProxy, renderInterface) {
    using namespace KxMapShdrAttributes;
    SetProgramNames();
    // Colour takes bytes 0 to 3, the two 16-bit coordinates bytes 4 to 7 and the three floats
    // bytes 8 to 19, which gives the stride of 20. The count passed below must equal the number of
    // entries.
    const Kx::Graphics::InputComponent components[] = {Color(0), Uv(4), Position(3, 8)};
    this->SetInputComponents(components, 3);
  }
  static std::shared_ptr<KxMapShdr4203> Create(
      const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface) {
    return std::make_shared<KxMapShdr4203>(resourceProxy, renderInterface);
  }
  void SetProgramNames() {
    this->SetShaderNames("shader_4203.vert",
                         KxMapShdrAttributes::FragmentName("shader_4203", fogActive, ATActive));
  }
  void SetTexture(const std::shared_ptr<KxMapTexture>& texture) {
    const unsigned textureUnit = 0;
    this->SetTextureUniforms(texture, textureUnit);
  }
};
