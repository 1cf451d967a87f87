/*
 * Describes a program for lit-style vertices that carry a normal beside texture coordinates and
 * position. Construction only records the shader names and the layout; the base class builds the
 * program from them at its first use.
 */
#pragma once
// Two texture coordinates, a normal and a 3-D position (24-byte vertices;
// 2 bytes pad the normal). Only the common uniforms have setters.
#include <memory>

#include "RenderEngine/Renderers/KxMapShdr.h"
#include "RenderEngine/Renderers/KxMapShdrAttributes.h"

template <bool fogActive, bool ATActive>
class KxMapShdrU233 : public KxMapShdr<fogActive, ATActive> {
 public:
  KxMapShdrU233(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface)
      : KxMapShdr<fogActive, ATActive>(resourceProxy, renderInterface) {
    using namespace KxMapShdrAttributes;
    SetProgramNames();
    // Coordinates take bytes 0 to 3 and the normal 4 to 9; bytes 10 and 11 are padding, so the
    // position starts at 12, not 10.
    const Kx::Graphics::InputComponent components[] = {Uv(0), Normal(4), Position(3, 12)};
    this->SetInputComponents(components, 3);
  }
  static std::shared_ptr<KxMapShdrU233> Create(
      const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface) {
    return std::make_shared<KxMapShdrU233>(resourceProxy, renderInterface);
  }
  void SetProgramNames() {
    // The flags alter the fragment shader's name alone.
    this->SetShaderNames("shader_U233.vert",
                         KxMapShdrAttributes::FragmentName("shader_U233", fogActive, ATActive));
  }
};
