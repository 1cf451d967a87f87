/*
 * Combines the strip base with the traffic and terrain setters by stacking the two mix-ins, whose
 * inherited constructors pass the arguments down to KxMapShdrU202Edge. That base builds the
 * layout, and this class adds only the vertex shader name.
 */
#pragma once
// Traffic bands draped over the terrain: as KxMapShdrU202Traffic, with
// heights from the tile's heightmap.
#include <memory>

#include "RenderEngine/Renderers/KxMapShdrU202Edge.h"

template <bool fogActive, bool ATActive>
class KxMapShdrU202TrafficTerrain
    : public KxMapShdrU202TerrainSetters<
          KxMapShdrU202TrafficSetters<KxMapShdrU202Edge<fogActive, ATActive>>> {
 public:
  // floatUv: float texture coordinates, else normalised 16-bit ones.
  KxMapShdrU202TrafficTerrain(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                              const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                              bool floatUv)
      : KxMapShdrU202TerrainSetters<
            KxMapShdrU202TrafficSetters<KxMapShdrU202Edge<fogActive, ATActive>>>(
            resourceProxy, renderInterface, floatUv, true) {
    // The true passed above adds the shift vector as fourth component. With 16-bit coordinates the
    // position is at byte 4, the offset vector at 12 and the shift at 20; with floats each lies 4
    // bytes further on.
    SetProgramNames();
  }
  static std::shared_ptr<KxMapShdrU202TrafficTerrain> Create(
      const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, bool floatUv) {
    return std::make_shared<KxMapShdrU202TrafficTerrain>(resourceProxy, renderInterface, floatUv);
  }
  void SetProgramNames() { this->SetEdgeShaderNames("shader_U202_VOO_Terrain.vert"); }
};
