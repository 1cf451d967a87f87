/*
 * Fixes a tile's placement for one camera: the view matrix at the given origin, and the world copy
 * that origin's x falls in.
 */
#include "RenderEngine/Camera/RenderInstruction.h"

#include <cmath>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "foundation/Math/GlobalGrid.h"

// Floor, not truncation, keeps a copy just west of the grid apart from the tile's own place: x at
// -0.25 world widths gives -1, at 1.25 gives 1. The matrix is computed here, so later camera moves
// don't reach it.
RenderInstruction::RenderInstruction(const std::shared_ptr<KxMapCameraManager>& cameras,
                                     KxMapTileQuadNode::eCameraVisibility visibility,
                                     const Kx::math::Point3<double>& origin)
    : m_viewMatrix(std::make_shared<Kx::math::Matrix<float>>(
          GetUsedCamera(cameras, visibility).GetViewMatrix(Kx::math::DM5Position(origin)))),
      m_worldCopy(static_cast<int>(std::floor(origin[0] / Kx::math::grid::Size))) {}

const KxMapCamera& GetUsedCamera(const std::shared_ptr<KxMapCameraManager>& cameras,
                                 KxMapTileQuadNode::eCameraVisibility visibility) {
  return visibility == KxMapTileQuadNode::eCameraVisibility_Slave ? cameras->GetSlaveCamera()
                                                                  : cameras->GetMasterCamera();
}
