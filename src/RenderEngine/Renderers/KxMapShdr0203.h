/*
 * Binds a texture-only vertex layout to the shader pair 0203, with the template flags choosing the
 * fragment shader while the vertex shader stays the same.
 */
#pragma once
// Textured, without colour: two texture coordinates and a 3-D position
// (16-byte vertices).
#include <memory>

#include "RenderEngine/Renderers/KxMapShdr.h"
#include "RenderEngine/Renderers/KxMapShdrAttributes.h"

template <bool fogActive, bool ATActive>
class KxMapShdr0203 : public KxMapShdr<fogActive, ATActive> {
 public:
  KxMapShdr0203(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface)
      : KxMapShdr<fogActive, ATActive>(resourceProxy, renderInterface) {
    using namespace KxMapShdrAttributes;
    SetProgramNames();
    // The offsets must match the vertex buffers: two 16-bit coordinates fill bytes 0 to 3, three
    // floats fill bytes 4 to 15, and that end gives the 16-byte stride.
    const Kx::Graphics::InputComponent components[] = {Uv(0), Position(3, 4)};
    this->SetInputComponents(components, 2);
  }
  static std::shared_ptr<KxMapShdr0203> Create(
      const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface) {
    return std::make_shared<KxMapShdr0203>(resourceProxy, renderInterface);
  }
  void SetProgramNames() {
    this->SetShaderNames("shader_0203.vert",
                         KxMapShdrAttributes::FragmentName("shader_0203", fogActive, ATActive));
  }
  void SetTexture(const std::shared_ptr<KxMapTexture>& texture) {
    // The uniforms live in m_params, which is null until StartUsing has loaded the program.
    const unsigned textureUnit = 0;
    this->SetTextureUniforms(texture, textureUnit);
  }
};
