#pragma once
// The program of the skirts that hang from the terrain tiles' borders:
// 3-D positions whose depth is added to the heightmap's height.
#include <memory>
#include <optional>

#include "RenderEngine/Renderers/KxMapTerrainSetter.h"

class KxMapShdrTerrainSkirt : public KxMapTerrainSetter {
 public:
  KxMapShdrTerrainSkirt(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                        const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface);
  // Unset while the device leaves the vertex texture query unanswered; set
  // but empty when vertex shaders cannot sample textures.
  static std::optional<std::shared_ptr<KxMapShdrTerrainSkirt>> Create(
      const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface);
};
