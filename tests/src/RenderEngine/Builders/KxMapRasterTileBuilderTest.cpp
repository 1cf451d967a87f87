/*
 * Builds vertex lists from raster images and checks them against the images' corners, with no
 * graphics device involved. Image makes one record and Build wraps a list of them for a new
 * builder, which turns each image into six vertices and one segment. The tests then read the
 * vertices, the segments and the total, and finally call Deliver, which has no device to hand data
 * to.
 */
#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/TestTiles.h"

namespace {

using RasterTiles = KxMapRasterTileDataImpl::RasterTiles;

// An image from its north-east and south-west corners, heights included.
KxMapRasterTileDataImpl::RasterTile Image(double east, double north, double west, double south, uint32_t size = 0) {
  KxMapRasterTileDataImpl::RasterTile image;
  image.url = "image";
  // The heights are nonzero and differ, so the later check for height 0 shows that the builder
  // drops them.
  image.cornerA = Kx::math::Point3<double>(east, north, 7.5);
  image.cornerB = Kx::math::Point3<double>(west, south, -3.0);
  image.size = size;
  return image;
}

class KxMapRasterTileBuilderTest : public ::testing::Test {
 protected:
  KxMapRasterTileBuilder Build(const RasterTiles& images) {
    // Each builder gets its own copy of the list, so a braced temporary is enough as the argument.
    return KxMapRasterTileBuilder(m_device, m_tile, KxMapRasterTileData::eProviderType_Heightmap,
                                  std::make_shared<RasterTiles>(images));
  }

  Kx::Test::TestTiles m_tiles;
  // Made from m_tiles, so it has to be declared after it: members are initialised in declaration
  // order.
  std::shared_ptr<KxMapTile> m_tile = m_tiles.Make(Kx::math::QuadCoord(3u, 5u, 4u));
  // Stays empty, so locking it gives null.
  std::weak_ptr<Kx::Graphics::RenderInterface> m_device;
};

TEST_F(KxMapRasterTileBuilderTest, OneQuadSpansTheImageFromSouthWestToNorthEastAtHeightZero) {
  const KxMapRasterTileBuilder builder = Build({Image(10.0, 20.0, 2.0, 4.0, 4096)});
  const auto& vertices = *builder.GetVertices();
  ASSERT_EQ(6u, vertices.size());
  for (const auto& vertex : vertices) {
    const float x = vertex.GetCoord(0), y = vertex.GetCoord(1);
    EXPECT_EQ(0.0f, vertex.GetCoord(2));
    // u runs west to east and v south to north, each 0 to 32767.
    EXPECT_EQ(x == 10.0f ? 32767 : 0, vertex.GetTexCoord(0)) << x << "," << y;
    EXPECT_EQ(y == 20.0f ? 32767 : 0, vertex.GetTexCoord(1)) << x << "," << y;
    EXPECT_TRUE(x == 10.0f || x == 2.0f);
    EXPECT_TRUE(y == 20.0f || y == 4.0f);
  }
  // Two triangles that cover the whole rectangle: each corner appears.
  const struct {
    float x, y;
  } corners[] = {{2, 4}, {10, 4}, {2, 20}, {10, 20}};
  // Six vertices for four corners means some repeat. The checks above would also pass if a corner
  // were missing, so each one is looked for here.
  for (const auto& corner : corners) {
    EXPECT_TRUE(std::any_of(vertices.begin(), vertices.end(), [&](const KxMapRasterTileBuilder::VertexType& v) {
      return v.GetCoord(0) == corner.x && v.GetCoord(1) == corner.y;
    })) << corner.x << "," << corner.y;
  }
  ASSERT_EQ(1u, builder.GetSegments()->size());
  EXPECT_EQ(0u, builder.GetSegments()->front().first);
  EXPECT_EQ(6u, builder.GetSegments()->front().count);
  EXPECT_EQ(4096u, builder.GetSegments()->front().textureBytes);
}

TEST_F(KxMapRasterTileBuilderTest, FourImagesShareOneListOfSixVerticesEach) {
  // Four unit squares that form a 2 by 2 block. Corners they have in common are repeated, hence 4
  // x 6 = 24 vertices.
  KxMapRasterTileBuilder builder = Build({Image(1, 2, 0, 1), Image(2, 2, 1, 1, 64), Image(1, 1, 0, 0), Image(2, 1, 1, 0)});
  EXPECT_EQ(24u, builder.Count());
  ASSERT_EQ(4u, builder.GetSegments()->size());
  for (uint32_t i = 0; i < 4; ++i) {
    // Segments follow the order of the images without gaps: they start at 0, 6, 12 and 18.
    EXPECT_EQ(6 * i, (*builder.GetSegments())[i].first);
    EXPECT_EQ(6u, (*builder.GetSegments())[i].count);
    EXPECT_EQ(i == 1 ? 64u : 0u, (*builder.GetSegments())[i].textureBytes);
  }
  // Without a device there is nothing to hand over, and the package is done.
  EXPECT_TRUE(builder.Deliver());
  EXPECT_EQ(nullptr, m_tile->GetRasterTileRenderData(KxMapRasterTileData::eProviderType_Heightmap));
  EXPECT_EQ(0u, Build({}).Count());
}

}  // namespace
