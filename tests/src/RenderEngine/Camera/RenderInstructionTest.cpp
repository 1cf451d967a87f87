// Render instructions carry the view matrix of a tile for the camera that
// marked it.
#include "RenderEngine/Camera/RenderInstruction.h"

#include <gtest/gtest.h>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "support/CameraManagerFixture.h"

namespace {

using Kx::math::Point3d;

// The camera manager sits in a member initializer, and googletest builds a new fixture object for
// each test, so a test gets its own cameras and can't be affected by what another test did to
// them.
class RenderInstructionTest : public ::testing::Test {
 protected:
  std::shared_ptr<KxMapCameraManager> m_cameras{Kx::Test::MakeCameraManager(Kx::Test::MakeViewConf())};
};

TEST_F(RenderInstructionTest, UsedCameraIsTheSlaveOnlyForTheSlaveMark) {
  // Addresses are compared rather than values, since two cameras could hold equal state. A tile
  // that no camera marked falls back to the master.
  EXPECT_EQ(&m_cameras->GetMasterCamera(), &GetUsedCamera(m_cameras, KxMapTileQuadNode::eCameraVisibility_None));
  EXPECT_EQ(&m_cameras->GetMasterCamera(), &GetUsedCamera(m_cameras, KxMapTileQuadNode::eCameraVisibility_Master));
  EXPECT_EQ(&m_cameras->GetSlaveCamera(), &GetUsedCamera(m_cameras, KxMapTileQuadNode::eCameraVisibility_Slave));
}

TEST_F(RenderInstructionTest, ViewMatrixOfTheOriginForTheMarkingCamera) {
  // The offsets differ in size and sign, so swapped axes or a flipped sign would show in the
  // comparisons below.
  const Point3d origin = m_cameras->GetLookAtPoint() + Kx::math::Vec3d(3000.0, -2000.0, 0.0);
  for (auto visibility : {KxMapTileQuadNode::eCameraVisibility_Master, KxMapTileQuadNode::eCameraVisibility_Slave}) {
    const RenderInstruction instruction(m_cameras, visibility, origin);
    ASSERT_TRUE(instruction.m_viewMatrix);
    const Kx::math::Matrixf expected =
        GetUsedCamera(m_cameras, visibility).GetViewMatrix(Kx::math::DM5Position(origin));
    // Equality is exact, without a tolerance: the instruction has to hold the very floats that the
    // camera's own call returns.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(expected.m[i], instruction.m_viewMatrix->m[i]) << visibility << " " << i;
  }

  // The tile's corner lands where the camera's projection puts the point.
  const RenderInstruction master(m_cameras, KxMapTileQuadNode::eCameraVisibility_Master, origin);
  const auto& camera = m_cameras->GetMasterCamera();
  // The matrix is relative to the tile's origin, so local (0, 0, 0) stands for the origin itself.
  const Kx::math::Point3<float> eye = Kx::math::transform(*master.m_viewMatrix, Kx::math::Point3<float>(0, 0, 0));
  const Kx::math::Point3<float> ndc = Kx::math::transform(*camera.GetProjectionMatrixPtr(), eye);
  const auto expected = camera.DM5ToNormalizedViewport(Kx::math::DM5Position(origin));
  // The viewport result can be empty, and it is dereferenced right after, so an empty one must end
  // the test here.
  ASSERT_TRUE(expected);
  // The two routes round differently, hence the tolerance; x and y are compared, depth is not.
  EXPECT_NEAR((*expected)[0], ndc[0], 1e-4);
  EXPECT_NEAR((*expected)[1], ndc[1], 1e-4);

  // Copies share the matrix.
  const RenderInstruction copy = master;
  EXPECT_EQ(master.m_viewMatrix, copy.m_viewMatrix);
}

}  // namespace
