#pragma once
// The terrain surface program: a 2-D tile grid whose heights the vertex
// shader samples from the heightmap, or its wireframe form. The names and
// attributes are chosen at load, once the device has said whether vertex
// shaders can sample textures.
#include <memory>

#include "RenderEngine/Renderers/KxMapTerrainSetter.h"

class KxMapShdrTerrain : public KxMapTerrainSetter {
 public:
  enum eProgram {
    eProgram_Choose = 0,         // chosen at load: becomes eProgram_Heightmap
    eProgram_Heightmap = 1,      // heights sampled in the vertex shader
    eProgram_Precalculated = 2,  // heights in the vertices; no program
    eProgram_Wireframe = 3,
  };

  KxMapShdrTerrain(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                   const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                   eProgram program);
  static std::shared_ptr<KxMapShdrTerrain> Create(
      const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, eProgram program);

  // Without an answer to the vertex texture query nothing loads and the kind
  // stays; the next StartUsing asks again.
  void Init() override;
  eProgram Program() const { return m_program; }

 private:
  eProgram m_program;
};
