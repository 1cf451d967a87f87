#pragma once
// Traffic bands: a road strip whose vertices are also shifted sideways along
// their shift vectors (28- or 32-byte vertices).
#include <memory>

#include "RenderEngine/Renderers/KxMapShdrU202Edge.h"

template <bool fogActive, bool ATActive>
class KxMapShdrU202Traffic
    : public KxMapShdrU202TrafficSetters<KxMapShdrU202Edge<fogActive, ATActive>> {
 public:
  // floatUv: float texture coordinates, else normalised 16-bit ones.
  KxMapShdrU202Traffic(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                       const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                       bool floatUv)
      : KxMapShdrU202TrafficSetters<KxMapShdrU202Edge<fogActive, ATActive>>(
            resourceProxy, renderInterface, floatUv, true) {
    SetProgramNames();
  }
  static std::shared_ptr<KxMapShdrU202Traffic> Create(
      const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, bool floatUv) {
    return std::make_shared<KxMapShdrU202Traffic>(resourceProxy, renderInterface, floatUv);
  }
  void SetProgramNames() { this->SetEdgeShaderNames("shader_U202_VOO.vert"); }
};
