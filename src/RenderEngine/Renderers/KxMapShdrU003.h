/*
 * Draws geometry in one flat colour, in a variant for each combination of the fog and alpha-test
 * flags. The constructor records names and layout, and the base class loads the program at first
 * use; SetColor has no effect before that.
 */
#pragma once
// A uniform colour and a 3-D position (12-byte vertices).
#include <memory>

#include "RenderEngine/Renderers/KxMapShdr.h"
#include "RenderEngine/Renderers/KxMapShdrAttributes.h"

// The flags are fixed at compile time, so each combination is a separate type with its own
// program.
template <bool fogActive, bool ATActive>
class KxMapShdrU003 : public KxMapShdr<fogActive, ATActive> {
 public:
  KxMapShdrU003(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface)
      : KxMapShdr<fogActive, ATActive>(resourceProxy, renderInterface) {
    using namespace KxMapShdrAttributes;
    SetProgramNames();
    // With nothing ahead of it, the position starts at byte 0.
    const Kx::Graphics::InputComponent components[] = {Position(3, 0)};
    this->SetInputComponents(components, 1);
  }
  static std::shared_ptr<KxMapShdrU003> Create(
      const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface) {
    return std::make_shared<KxMapShdrU003>(resourceProxy, renderInterface);
  }
  void SetProgramNames() {
    this->SetShaderNames("shader_U003.vert",
                         KxMapShdrAttributes::FragmentName("shader_U003", fogActive, ATActive));
  }
  void SetColor(const KxMapColor& color) {
    this->SetColorUniform(UniformValues::color_unif, color);
  }
};
