// The landmark builder on the device: the set's buildings merged into draw
// ranges when it is made, its render data made at delivery, and the count
// the package pump charges for it.
#include "RenderEngine/Builders/KxMapLandmarkBuilder.h"

#include <gtest/gtest.h>

#include <memory>

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Model/KxMapLandmarkModel.h"
#include "RenderEngine/Proxy/KxMapLandmarks.h"
#include "support/GlesDeviceFixture.h"
#include "support/TestTiles.h"

namespace {

using Kx::math::Point2;
using Kx::math::Point3;

// Makes small buildings with a known vertex count and x position, so that a test can tell from a
// draw range's numbers which building it came from. The fixture supplies a real device, which the
// textures and the delivered vertex buffers are made with. A texture decides how a building is
// made up: with one its vertices carry texture coordinates, without one they carry a colour, and
// the builder sorts the two kinds into separate render data.
class KxMapLandmarkBuilderTest : public Kx::Test::GlesDeviceFixture {
 protected:
  // A box-sized building of n vertices, textured when given a texture.
  std::shared_ptr<KxMapLandmarkModel> Building(int n, double x, const std::shared_ptr<KxMapTexture>& texture) {
    auto model = std::make_shared<KxMapLandmarkModel>(Point3<double>(x, 0.0, 0.0),
                                                      m_tiles.styles->GetLandmarkParams("landmark.default"), "");
    for (int i = 0; i < n; ++i) {
      if (texture)
        model->AddVertex(Point3<float>(float(i), 1, 2), Point2<float>(0, 1));
      else
        model->AddVertex(Point3<float>(float(i), 1, 2), KxMapColor(9, 8, 7, 255));
    }
    // Called for plain buildings too, where the texture is null; the builder must still treat such
    // a model as untextured.
    model->AddTexture(texture);
    return model;
  }
  std::shared_ptr<KxMapTexture> Texture() const {
    return std::make_shared<KxMapTexture>(m_device, KxMapTexture::eMipPolicy_Disable,
                                          Kx::Graphics::eSamplerAddressMode_Wrap, false);
  }

  Kx::Test::TestTiles m_tiles;
};

// The textured building stands between the two plain ones on purpose. Plain vertices are packed
// without it, so the third building starts at 36, not 72, and the count is 36 + 12 = 48. The
// textured building starts again at 0 in a buffer of its own.
TEST_F(KxMapLandmarkBuilderTest, BuildingsBecomeConsecutiveRangesAndOnlyPlainOnesAreCounted) {
  std::weak_ptr<Kx::Graphics::RenderInterface> device = m_device;
  const auto tile = m_tiles.Make(Kx::math::QuadCoord(3u, 4u, 5u), device);
  const auto set = std::make_shared<KxMapLandmarks>();
  set->AddModel(Building(36, 10.0, nullptr));
  set->AddModel(Building(36, 20.0, Texture()));
  set->AddModel(Building(12, 30.0, nullptr));
  KxMapLandmarkBuilder builder(device, tile, set, KxMapTile::kNoTicket);
  EXPECT_EQ(48u, builder.Count());
  ASSERT_TRUE(builder.Deliver());

  const auto& plain = set->GetRenderDataPlain();
  ASSERT_TRUE(plain);
  const auto& segments = plain->GetSegments();
  ASSERT_EQ(2u, segments.size());
  EXPECT_EQ(0u, segments[0].first);
  EXPECT_EQ(36u, segments[1].first);
  EXPECT_EQ(12u, segments[1].count);
  // Each range keeps its building's own position; 30 shows that the second plain range is the
  // third building, not the textured one at 20.
  EXPECT_EQ(30.0, segments[1].position[0]);
  EXPECT_EQ(48u, plain->GetVBO()->Count());
  const auto& textured = set->GetRenderDataTex();
  ASSERT_TRUE(textured);
  ASSERT_EQ(1u, textured->GetSegments().size());
  EXPECT_EQ(0u, textured->GetSegments()[0].first);
  EXPECT_EQ(36u, textured->GetSegments()[0].count);
  EXPECT_TRUE(textured->GetSegments()[0].texture);
  EXPECT_EQ(36u, textured->GetVBO()->Count());
  ASSERT_EQ(1u, tile->GetLandmarks().size());

  // Textured buildings only: nothing is counted against the frame's budget.
  const auto texturedOnly = std::make_shared<KxMapLandmarks>();
  texturedOnly->AddModel(Building(36, 0.0, Texture()));
  KxMapLandmarkBuilder second(device, tile, texturedOnly, KxMapTile::kNoTicket);
  EXPECT_EQ(0u, second.Count());
  EXPECT_TRUE(second.Deliver());
  // The second set joins the first on the tile; delivery adds a set and does not replace those
  // already there.
  EXPECT_EQ(2u, tile->GetLandmarks().size());
}

}  // namespace
