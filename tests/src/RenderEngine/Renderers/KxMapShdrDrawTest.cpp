// The engine's programs with the project's shader files on the real driver:
// known colours, matrices and uniforms give known pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "RenderEngine/Renderers/KxMapShdrTerrain.h"
#include "RenderEngine/Renderers/KxMapShdrU003.h"
#include "RenderEngine/Renderers/KxMapShdrU202Traffic.h"
#include "RenderEngine/Renderers/KxMapShdrU202VectorOffset.h"
#include "RenderEngine/Renderers/KxMapShdrU203.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "support/ShaderFixture.h"

using namespace Kx::Graphics;
using Kx::math::Matrix;
namespace mt = Kx::math::matrix_type;

namespace {

using Rgba = std::vector<uint8_t>;

// Pixel coordinates of the 64 x 64 target to clip space.
Matrix<float> PixelProjection() {
  // The last four values are the translation, so a pixel coordinate x becomes x / 32 - 1: 0 gives
  // -1, 32 gives 0 and 64 gives 1. Clip y is worked out the same way, so rows count upwards from
  // the bottom.
  return Matrix<float>(2.0f / 64, 0, 0, 0, 0, 2.0f / 64, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1,
                       mt::General);
}

// Scale by s in x and y, then move by (x, y).
Matrix<float> Place(float s, float x, float y) {
  // Applied to the unit square this covers x to x + s and y to y + s: Place(16, 16, 16) fills
  // pixels 16 to 31 in both directions.
  return Matrix<float>(s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1, 0, x, y, 0, 1, mt::General);
}

// Goes to the vertex buffer as raw bytes, so the order and sizes of the fields are the vertex
// format: two 16-bit texture coordinates, then three floats, 16 bytes without padding.
struct UvVertex {
  int16_t s, t;
  float x, y, z;
};

// The unit square as a triangle strip, texture coordinates over [0, 1].
const std::vector<UvVertex> kUnitSquare = {
    {0, 0, 0, 0, 0}, {32767, 0, 1, 0, 0}, {0, 32767, 0, 1, 0}, {32767, 32767, 1, 1, 0}};

class KxMapShdrDrawTest : public Kx::Test::ShaderFixture {
 protected:
  // Expects the program to be in use already, with its colour, texture and other parameters set;
  // it adds the matrices and the vertices and then draws.
  template <class Program>
  void DrawSquare(Program& program, const Matrix<float>& modelView) {
    auto buffer = MakeBuffer(0, kUnitSquare.data(), kUnitSquare.size() * sizeof(UvVertex));
    program.SetProjection(PixelProjection());
    program.SetModelView(modelView);
    program.SetBufferObject(buffer);
    program.DrawArray(ePrimitiveTopology_TriangleStrip, 0, 4);
  }
};

TEST_F(KxMapShdrDrawTest, UniformColourProgramDrawsItsColourWhereTheMatricesPutIt) {
  PlainState();
  auto program = KxMapShdrU003<false, false>::Create(m_proxy, m_device);
  {
    // The inner block ends the use of the program before the pixels are read back.
    KxMapUse<KxMapShdrU003<false, false>> use(program);
    ASSERT_TRUE(program->IsLoaded());
    // The alpha of 64 must reach the target unchanged, so blending with the black ground would
    // show up as a wrong colour.
    program->SetColor(KxMapColor(255, 128, 0, 64));
    // Positions only: 12-byte vertices.
    const std::vector<float> square = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    program->SetProjection(PixelProjection());
    program->SetModelView(Place(16, 16, 16));
    program->SetBufferObject(MakeBytesBuffer(square));
    program->DrawArray(ePrimitiveTopology_TriangleStrip, 0, 4);
  }
  // The square covers 16 to 32 in x and y. The first two points lie near its lower left and upper
  // right corners, the third just right of it and the fourth below it.
  EXPECT_EQ(Pixel(20, 20), (Rgba{255, 128, 0, 64}));
  EXPECT_EQ(Pixel(31, 31), (Rgba{255, 128, 0, 64}));
  EXPECT_EQ(Pixel(33, 20), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(Pixel(20, 12), (Rgba{0, 0, 0, 255}));
}

TEST_F(KxMapShdrDrawTest, TexturedProgramMultipliesColourAndTextureThroughTheTextureMatrix) {
  PlainState();
  // Texels: red, green (bottom row), blue, white (top row).
  auto texture = MakeTexture(2, 2, eColorFormat_RGBA,
                             {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
  auto program = KxMapShdrU203<false, false>::Create(m_proxy, m_device, false);
  KxMapUse<KxMapShdrU203<false, false>> use(program);
  // Halving only the blue channel makes the product visible: the blue texel becomes 255 * 128 /
  // 255 = 128, while red and green stay as they are.
  program->SetColor(KxMapColor(255, 255, 128, 255));
  program->SetTexture(texture);
  DrawSquare(*program, Place(32, 0, 0));
  // The square is 32 pixels wide, so each texel covers 16 pixels and the four points fall in one
  // texel each.
  EXPECT_EQ(Pixel(4, 4), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(28, 4), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(Pixel(4, 28), (Rgba{0, 0, 128, 255}));
  EXPECT_EQ(Pixel(28, 28), (Rgba{255, 255, 128, 255}));

  // A matrix that addresses the upper-right quarter shows the white texel only.
  texture->SetTextureMatrix(
      Matrix<float>(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1, mt::General));
  program->SetTexture(texture);
  // The second square starts at (32, 32) and does not touch the first. Pixel 36 has the coordinate
  // 4.5 / 32 = 0.14, which the matrix turns into 0.5 + 0.07 = 0.57. That is inside the white texel
  // but short of its centre at 0.75, so the exact colour also depends on sampling without
  // interpolation.
  DrawSquare(*program, Place(32, 32, 32));
  EXPECT_EQ(Pixel(36, 36), (Rgba{255, 255, 128, 255}));
}

TEST_F(KxMapShdrDrawTest, FogProgramBlendsToTheFogColourBeyondTheFogEnd) {
  // The corners at (16, 16) and (32, 32) are about 22.6 and 45.3 units from the origin. An end of
  // 1 is therefore well passed and gives pure fog colour, a start of 1000 is not reached, and a
  // start and end both of 0 must leave the colour unfogged.
  struct Case {
    float start, end;
    Rgba expected;
  };
  // The square lies 20 to 50 units from the eye.
  for (const Case& c : {Case{0, 1, {0, 0, 255, 255}}, Case{1000, 2000, {255, 0, 0, 255}},
                        Case{0, 0, {255, 0, 0, 255}}}) {
    PlainState();
    // The first template argument selects the variant with m_fog, the second the one with
    // m_alphaTest.
    auto program = KxMapShdrU003<true, false>::Create(m_proxy, m_device);
    KxMapUse<KxMapShdrU003<true, false>> use(program);
    program->SetColor(KxMapColor(255, 0, 0, 255));
    program->m_fog.SetColor(KxMapColor(0, 0, 255, 255));
    program->m_fog.m_start = c.start;
    program->m_fog.m_end = c.end;
    const std::vector<float> square = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    program->SetProjection(PixelProjection());
    program->SetModelView(Place(16, 16, 16));
    program->SetBufferObject(MakeBytesBuffer(square));
    program->DrawArray(ePrimitiveTopology_TriangleStrip, 0, 4);
    EXPECT_EQ(Pixel(24, 24), c.expected) << "fog " << c.start << " to " << c.end;
  }
}

TEST_F(KxMapShdrDrawTest, AlphaTestDiscardsFragmentsAtOrBelowTheThreshold) {
  // 51 / 255 = 0.2, which lies between the two thresholds, so one run must discard the fragment
  // and the other must keep it.
  auto texture = MakeTexture(1, 1, 255, 255, 255, 51);  // alpha 0.2
  for (float threshold : {0.5f, 0.1f}) {
    PlainState();
    auto program = KxMapShdrU203<false, true>::Create(m_proxy, m_device, false);
    KxMapUse<KxMapShdrU203<false, true>> use(program);
    program->SetColor(KxMapColor(0, 255, 0, 255));
    program->SetTexture(texture);
    program->m_alphaTest.m_value = threshold;
    DrawSquare(*program, Place(32, 0, 0));
    // A discarded fragment leaves the black ground. A kept one has alpha 255 * 51 / 255 = 51,
    // written without blending.
    EXPECT_EQ(Pixel(8, 8), threshold > 0.2f ? (Rgba{0, 0, 0, 255}) : (Rgba{0, 255, 0, 51}))
        << "threshold " << threshold;
  }
}

// A horizontal strip along y = 32 from x = 8 to 56: centre positions with
// unit offset vectors up and down, and a shift vector of (0, 1).
struct StripVertex {
  // Raw vertex layout of 28 bytes: texture coordinates, centre position, offset vector, shift
  // vector. The edge program reads it in this order.
  int16_t s, t;
  float x, y, ox, oy, sx, sy;
};
// Both vertices at each end share one centre position and differ in their offset vectors, so the
// strip has no area until the program widens it.
const std::vector<StripVertex> kStrip = {{0, 0, 8, 32, 0, -1, 0, 1},
                                         {0, 32767, 8, 32, 0, 1, 0, 1},
                                         {32767, 0, 56, 32, 0, -1, 0, 1},
                                         {32767, 32767, 56, 32, 0, 1, 0, 1}};

TEST_F(KxMapShdrDrawTest, EdgeProgramsWidenByTheOffsetAndShiftByTheShiftVector) {
  struct Case {
    float width, shift;
    int coveredRow, clearRow;
  };
  // A single white texel gives the same value at all coordinates, so the expected colour is the
  // set colour alone and the texture offset and divisor do not influence it.
  auto texture = MakeTexture(1, 1, 255, 255, 255, 255);
  // The strip reaches from 32 + shift - width to 32 + shift + width. Width 4 covers 28 to 36,
  // width 10 covers 22 to 42, and width 4 with shift 10 covers 38 to 46, which leaves the old
  // centre row 34 clear.
  for (const Case& c : {Case{4, 0, 34, 38}, Case{10, 0, 40, 44}, Case{4, 10, 44, 34}}) {
    PlainState();
    auto program = KxMapShdrU202Traffic<false, false>::Create(m_proxy, m_device, false);
    KxMapUse<KxMapShdrU202Traffic<false, false>> use(program);
    program->SetColor(KxMapColor(0, 255, 0, 255));
    program->SetTexture(texture);
    program->SetEdgeWidthMultiplier(c.width);
    program->SetEdgeShiftMultiplier(c.shift);
    program->SetTextureXOffset(0);
    program->SetTextureXDivisor(1);
    program->SetProjection(PixelProjection());
    // The strip is already in pixel coordinates, so the model-view matrix stays the identity.
    program->SetModelView(Matrix<float>());
    program->SetBufferObject(MakeBuffer(0, kStrip.data(), kStrip.size() * sizeof(StripVertex)));
    program->DrawArray(ePrimitiveTopology_TriangleStrip, 0, 4);
    EXPECT_EQ(Pixel(32, c.coveredRow), (Rgba{0, 255, 0, 255})) << c.width << " " << c.shift;
    EXPECT_EQ(Pixel(32, c.clearRow), (Rgba{0, 0, 0, 255})) << c.width << " " << c.shift;
  }
}

TEST_F(KxMapShdrDrawTest, RoadProgramReadsTheSameStripWithoutShift) {
  // The strip layout without the shift vector: 20 bytes instead of 28. The stride has to match, or
  // the later vertices would be read from the wrong place.
  struct RoadVertex {
    int16_t s, t;
    float x, y, ox, oy;
  };
  const std::vector<RoadVertex> strip = {{0, 0, 8, 32, 0, -1},
                                         {0, 32767, 8, 32, 0, 1},
                                         {32767, 0, 56, 32, 0, -1},
                                         {32767, 32767, 56, 32, 0, 1}};
  PlainState();
  auto program = KxMapShdrU202VectorOffset<false, false>::Create(m_proxy, m_device, false);
  KxMapUse<KxMapShdrU202VectorOffset<false, false>> use(program);
  program->SetColor(KxMapColor(255, 0, 255, 255));
  program->SetTexture(MakeTexture(1, 1, 255, 255, 255, 255));
  program->SetEdgeWidthMultiplier(6);
  program->SetProjection(PixelProjection());
  program->SetModelView(Matrix<float>());
  program->SetBufferObject(MakeBuffer(0, strip.data(), strip.size() * sizeof(RoadVertex)));
  program->DrawArray(ePrimitiveTopology_TriangleStrip, 0, 4);
  // Width 6 covers 26 to 38, so rows 27 and 37 test both edges from the inside and row 40 lies
  // just beyond the upper one.
  EXPECT_EQ(Pixel(32, 27), (Rgba{255, 0, 255, 255}));
  EXPECT_EQ(Pixel(32, 37), (Rgba{255, 0, 255, 255}));
  EXPECT_EQ(Pixel(32, 40), (Rgba{0, 0, 0, 255}));
}

TEST_F(KxMapShdrDrawTest, TerrainProgramRaisesTheGridByTheHeightmapAndDrapesTheImagery) {
  PlainState();
  // Luminance 128, alpha 0: normalised 0.5, that is 2166 m.
  auto heightmap = MakeTexture(2, 2, eColorFormat_LuminanceAlpha, {128, 0, 128, 0, 128, 0, 128, 0});
  auto imagery = MakeTexture(2, 2, 0, 200, 0, 255);
  auto program = KxMapShdrTerrain::Create(m_proxy, m_device, KxMapShdrTerrain::eProgram_Choose);
  KxMapUse<KxMapShdrTerrain> use(program);
  ASSERT_TRUE(program->IsLoaded());
  // The choice was left to the program, and it has to be the heightmap variant because the rest of
  // the test takes its height from a texture.
  EXPECT_EQ(program->Program(), KxMapShdrTerrain::eProgram_Heightmap);
  // Clip x = 2x - 1 and clip y = y + height - 1: a height of 0.5 lifts the
  // tile from the lower half of the target to its middle.
  program->SetMeterScaleValue(0.5f / 2166.0f);
  // With this scale 2166 m become 0.5 units. The third column of the model-view matrix then adds
  // that height to clip y, so the tile spans -0.5 to 0.5, which is rows 16 to 48.
  program->SetHeightmap(heightmap, true);
  program->SetTexture(imagery);
  program->SetProjection(Matrix<float>());
  program->SetModelView(
      Matrix<float>(2, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, -1, 0, 1, mt::General));
  struct GridVertex {
    int16_t s, t;
    float x, y;
  };
  // 8191 / 32767 and 24575 / 32767 are 0.25 and 0.75, the texel centres of a 2 x 2 texture, so the
  // grid corners sample exactly on texels.
  const std::vector<GridVertex> grid = {
      {8191, 8191, 0, 0}, {24575, 8191, 1, 0}, {8191, 24575, 0, 1}, {24575, 24575, 1, 1}};
  program->SetBufferObject(MakeBuffer(0, grid.data(), grid.size() * sizeof(GridVertex)));
  program->DrawArray(ePrimitiveTopology_TriangleStrip, 0, 4);
  // Row 40 is covered only if the tile was raised, and row 8 is clear only then: a flat tile would
  // fill rows 0 to 32. Row 56 shows that it was not raised too far.
  EXPECT_EQ(Pixel(32, 40), (Rgba{0, 200, 0, 255}));
  EXPECT_EQ(Pixel(32, 20), (Rgba{0, 200, 0, 255}));
  EXPECT_EQ(Pixel(32, 8), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(Pixel(32, 56), (Rgba{0, 0, 0, 255}));
}

}  // namespace
