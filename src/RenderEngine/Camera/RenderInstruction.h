#pragma once
// What a renderer needs to draw one tile for one camera, the render sets the
// viewing algorithm builds each frame from such instructions, and the choice
// of the camera that marked a tile.
#include <list>
#include <map>
#include <memory>
#include <utility>

#include "RenderEngine/Camera/KxMapRenderOrder.h"
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"
#include "RenderEngine/Engine/KxMapTileQuadTree.h"
#include "foundation/Math/Matrix.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/QuadCoord.h"

class KxMapCamera;
class KxMapCameraManager;
class KxMapTile;

class RenderInstruction {
 public:
  RenderInstruction() = default;
  // The view matrix of origin (a global grid point) for the camera that
  // marked the tile.
  RenderInstruction(const std::shared_ptr<KxMapCameraManager>& cameras,
                    KxMapTileQuadNode::eCameraVisibility visibility, const Kx::math::Point3<double>& origin);

  // The model-view matrix of the tile's origin; copies share it.
  std::shared_ptr<Kx::math::Matrix<float>> m_viewMatrix;
  // The copy of the world the tile is drawn in, by whole world widths east
  // of the grid (0 for the tile's own place): where the camera beside the
  // 180th meridian or zoomed out to the world shows it again.
  int m_worldCopy = 0;
};

// The tiles of one criterion in a frame, in the order of the frame's camera
// (KxMapRenderOrder), each with the instructions that draw it.
using KxMapRenderSet =
    std::map<Kx::math::QuadCoord, std::pair<std::shared_ptr<KxMapTile>, std::shared_ptr<std::list<RenderInstruction>>>,
             KxMapRenderOrder>;
// The frame's render sets by criterion.
using KxMapRenderSetMap = std::map<eKxMapLoadedCriteria, std::shared_ptr<KxMapRenderSet>>;

// The slave camera for visibility 2, the master camera for any other value.
const KxMapCamera& GetUsedCamera(const std::shared_ptr<KxMapCameraManager>& cameras,
                                 KxMapTileQuadNode::eCameraVisibility visibility);
