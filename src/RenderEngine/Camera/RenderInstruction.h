#pragma once
// What a renderer needs to draw one tile for one camera, and the render sets
// the viewing algorithm builds each frame from such instructions.
#include <list>
#include <map>
#include <memory>
#include <utility>

#include "RenderEngine/Engine/KxMapLoadedCriteria.h"
#include "foundation/Math/Matrix.h"
#include "foundation/Math/QuadCoord.h"

class KxMapTile;

class RenderInstruction {
 public:
  // The model-view matrix of the tile's origin for the camera that sees it;
  // copies share it.
  std::shared_ptr<Kx::math::Matrix<float>> m_viewMatrix;
};

// The tiles of one criterion in a frame, coarser levels first, each with the
// instructions that draw it.
using KxMapRenderSet =
    std::map<Kx::math::QuadCoord, std::pair<std::shared_ptr<KxMapTile>, std::shared_ptr<std::list<RenderInstruction>>>>;
// The frame's render sets by criterion.
using KxMapRenderSetMap = std::map<eKxMapLoadedCriteria, std::shared_ptr<KxMapRenderSet>>;
