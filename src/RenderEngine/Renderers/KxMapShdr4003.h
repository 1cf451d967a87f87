/*
 * Binds an untextured, coloured vertex layout to the shader pair 4003; it adds no setter of its
 * own, as colour arrives with the vertices.
 */
#pragma once
// Per-vertex colour and a 3-D position (16-byte vertices).
#include <memory>

#include "RenderEngine/Renderers/KxMapShdr.h"
#include "RenderEngine/Renderers/KxMapShdrAttributes.h"

template <bool fogActive, bool ATActive>
class KxMapShdr4003 : public KxMapShdr<fogActive, ATActive> {
 public:
  KxMapShdr4003(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface)
      : KxMapShdr<fogActive, ATActive>(resourceProxy, renderInterface) {
    using namespace KxMapShdrAttributes;
    SetProgramNames();
    // Four colour bytes fill bytes 0 to 3 and three floats fill bytes 4 to 15, so a vertex ends at
    // 16. The order here and the offsets have to agree with the vertex buffers.
    const Kx::Graphics::InputComponent components[] = {Color(0), Position(3, 4)};
    this->SetInputComponents(components, 2);
  }
  static std::shared_ptr<KxMapShdr4003> Create(
      const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface) {
    return std::make_shared<KxMapShdr4003>(resourceProxy, renderInterface);
  }
  void SetProgramNames() {
    this->SetShaderNames("shader_4003.vert",
                         KxMapShdrAttributes::FragmentName("shader_4003", fogActive, ATActive));
  }
};
