#pragma once
// Roads and routes: a textured strip of uniform colour whose vertices are moved
// along their offset vectors by the edge width (20- or 24-byte vertices).
#include <memory>

#include "RenderEngine/Renderers/KxMapShdrU202Edge.h"

template <bool fogActive, bool ATActive>
class KxMapShdrU202VectorOffset : public KxMapShdrU202Edge<fogActive, ATActive> {
 public:
  // floatUv: float texture coordinates, else normalised 16-bit ones.
  KxMapShdrU202VectorOffset(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                            const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                            bool floatUv)
      : KxMapShdrU202Edge<fogActive, ATActive>(resourceProxy, renderInterface, floatUv, false) {
    SetProgramNames();
  }
  static std::shared_ptr<KxMapShdrU202VectorOffset> Create(
      const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, bool floatUv) {
    return std::make_shared<KxMapShdrU202VectorOffset>(resourceProxy, renderInterface, floatUv);
  }
  void SetProgramNames() { this->SetEdgeShaderNames("shader_U202_VO.vert"); }
};
