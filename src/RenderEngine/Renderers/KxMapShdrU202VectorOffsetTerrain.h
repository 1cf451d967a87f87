#pragma once
// Roads and routes draped over the terrain: as KxMapShdrU202VectorOffset,
// with heights from the tile's heightmap.
#include <memory>

#include "RenderEngine/Renderers/KxMapShdrU202Edge.h"

template <bool fogActive, bool ATActive>
class KxMapShdrU202VectorOffsetTerrain
    : public KxMapShdrU202TerrainSetters<KxMapShdrU202Edge<fogActive, ATActive>> {
 public:
  // floatUv: float texture coordinates, else normalised 16-bit ones.
  KxMapShdrU202VectorOffsetTerrain(
      const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, bool floatUv)
      : KxMapShdrU202TerrainSetters<KxMapShdrU202Edge<fogActive, ATActive>>(
            resourceProxy, renderInterface, floatUv, false) {
    SetProgramNames();
  }
  static std::shared_ptr<KxMapShdrU202VectorOffsetTerrain> Create(
      const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, bool floatUv) {
    return std::make_shared<KxMapShdrU202VectorOffsetTerrain>(resourceProxy, renderInterface,
                                                              floatUv);
  }
  void SetProgramNames() { this->SetEdgeShaderNames("shader_U202_VO_Terrain.vert"); }
};
