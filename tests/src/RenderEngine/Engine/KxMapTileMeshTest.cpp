/*
 * Checks the grid meshes that a heightmap is drawn with, from single vertices up to drawn pixels.
 * One mesh has texture coordinates and a skirt in buffers of its own; the other has positions only
 * and carries its skirt as an extra ring of vertices inside the grid. The plain tests pass a null
 * device and read vertices and indices from memory, while the device tests bake the buffers first
 * and then use them on the GPU. Both meshes are one triangle strip with 16-bit indices, which
 * limits the grid to 256 vertices a side.
 */
#include "RenderEngine/Engine/KxMapTileMesh.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "support/GlesDeviceFixture.h"
#include "support/LogCapture.h"

using Kx::Test::LogCapture;

namespace {

// Returns a reference into the mesh's own vertex buffer, so the mesh has to outlive it.
template <typename Mesh>
const typename Mesh::MeshVBO::Geometry& Vertices(const Mesh& mesh) {
  return *mesh.GetMeshVBO()->GetVertices();
}

// Counts the strip's triangles that have three distinct corners per grid
// cell; a triangle whose corners span more than one cell counts under -1.
std::map<std::pair<int, int>, int> TrianglesPerCell(const std::vector<uint16_t>& strip, unsigned g) {
  std::map<std::pair<int, int>, int> cells;
  for (size_t i = 2; i < strip.size(); ++i) {
    const uint16_t a = strip[i - 2], b = strip[i - 1], c = strip[i];
    // A triangle with a repeated corner has no area. The strip uses such triangles to get from one
    // row to the next, so they cover no cell.
    if (a == b || b == c || a == c) continue;
    // Index / g is the row and index % g the column: with g = 4, index 6 lies in row 1, column 2.
    const int rows[] = {a / int(g), b / int(g), c / int(g)};
    const int cols[] = {a % int(g), b % int(g), c % int(g)};
    const int row = *std::min_element(rows, rows + 3), col = *std::min_element(cols, cols + 3);
    // The corners must span exactly one step in both directions. The cell is named by its lowest
    // row and column.
    const bool inOneCell = *std::max_element(rows, rows + 3) == row + 1 && *std::max_element(cols, cols + 3) == col + 1;
    ++cells[inOneCell ? std::make_pair(row, col) : std::make_pair(-1, -1)];
  }
  return cells;
}

TEST(KxMapTileMesh, TwoSamplesGiveTheTexelCentresAndAClosedSkirt) {
  KxMapTexCoordTileMesh mesh(nullptr, 2);
  EXPECT_EQ(mesh.InternalGridSize(), 2u);
  const auto& v = Vertices(mesh);
  ASSERT_EQ(v.size(), 4u);
  const float xy[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  // Texel centres lie at (i + 0.5) / 2, that is 0.25 and 0.75. Scaled by 32767 and cut to whole
  // numbers they give 8191 and 24575.
  const short st[4][2] = {{8191, 8191}, {24575, 8191}, {8191, 24575}, {24575, 24575}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].GetCoord(0), xy[i][0]) << i;
    EXPECT_EQ(v[i].GetCoord(1), xy[i][1]) << i;
    EXPECT_EQ(v[i].GetTexCoord(0), st[i][0]) << i;
    EXPECT_EQ(v[i].GetTexCoord(1), st[i][1]) << i;
  }

  const auto& skirt = *mesh.GetSkirtVBO()->GetVertices();
  // Four sides of two samples, with a top and a bottom vertex for each sample: 4 * 2 * 2 = 16.
  ASSERT_EQ(skirt.size(), 16u);
  EXPECT_EQ(mesh.GetSkirtIBO()->Count(), 16u);
  for (size_t i = 0; i < skirt.size(); ++i) {
    // Even vertices lie on the terrain edge and odd ones hang at -100, so the plain index order 0
    // to 15 already makes a strip.
    EXPECT_EQ(skirt[i].GetCoord(2), i % 2 == 0 ? 0.0f : -100.0f) << i;
    EXPECT_EQ((*mesh.GetSkirtIBO()->GetIndices())[i], i);
  }
  // The ring closes: the first and the last pair hang from (0, 0).
  for (size_t i : {size_t(0), size_t(1), size_t(14), size_t(15)}) {
    EXPECT_EQ(skirt[i].GetCoord(0), 0.0f) << i;
    EXPECT_EQ(skirt[i].GetCoord(1), 0.0f) << i;
    EXPECT_EQ(skirt[i].GetTexCoord(0), 8191) << i;
  }
  // The walk goes along row 0 first, then up column 1.
  EXPECT_EQ(skirt[2].GetCoord(0), 1.0f);
  // The corner comes twice, as the end of one side and the start of the next, so the y coordinate
  // moves only with the pair after it.
  EXPECT_EQ(skirt[4].GetCoord(1), 0.0f);
  EXPECT_EQ(skirt[6].GetCoord(1), 1.0f);
}

TEST(KxMapTileMesh, ThePositionMeshRingsItsSamplesWithTheMarker) {
  KxMapPositionTileMesh mesh(nullptr, 2);
  // Two samples plus one ring vertex at either end make four a side.
  EXPECT_EQ(mesh.InternalGridSize(), 4u);
  EXPECT_EQ(mesh.GetSkirtVBO()->Count(), 0u);
  EXPECT_EQ(mesh.GetSkirtIBO()->Count(), 0u);
  const auto& v = Vertices(mesh);
  ASSERT_EQ(v.size(), 16u);
  int ring = 0;
  for (int r = -1; r <= 2; ++r) {
    for (int c = -1; c <= 2; ++c) {
      const auto& vertex = v[(r + 1) * 4 + (c + 1)];
      // Ring vertices sit exactly on the nearest edge sample and differ from it in the third
      // coordinate alone, so the skirt hangs straight down.
      EXPECT_EQ(vertex.GetCoord(0), float(std::clamp(c, 0, 1))) << r << "," << c;
      EXPECT_EQ(vertex.GetCoord(1), float(std::clamp(r, 0, 1))) << r << "," << c;
      const bool outer = r < 0 || r > 1 || c < 0 || c > 1;
      ring += outer;
      EXPECT_EQ(vertex.GetCoord(2), outer ? KxMapPositionTileMesh::s_skirtMarker : 0.0f) << r << "," << c;
    }
  }
  // 16 vertices less the 4 samples.
  EXPECT_EQ(ring, 12);
  // The lowest finite float, which no real height reaches, so a ring vertex cannot be taken for a
  // sample.
  EXPECT_EQ(KxMapPositionTileMesh::s_skirtMarker, -3.4028235e38f);
}

TEST(KxMapTileMesh, TheStripCoversEveryCellWithTwoTriangles) {
  struct Case {
    bool positions;
    unsigned n;
  };
  for (const Case& test : {Case{false, 2}, Case{false, 5}, Case{true, 2}, Case{true, 4}}) {
    // Exactly one of the two meshes exists in each case, and the choices below must test the same
    // flag before they dereference one.
    const std::unique_ptr<KxMapTexCoordTileMesh> texMesh =
        test.positions ? nullptr : std::make_unique<KxMapTexCoordTileMesh>(nullptr, test.n);
    const std::unique_ptr<KxMapPositionTileMesh> posMesh =
        test.positions ? std::make_unique<KxMapPositionTileMesh>(nullptr, test.n) : nullptr;
    const unsigned g = test.positions ? posMesh->InternalGridSize() : texMesh->InternalGridSize();
    const auto& strip = *(test.positions ? posMesh->GetMeshIBO() : texMesh->GetMeshIBO())->GetIndices();
    // Each of the g - 1 rows takes 2g + 1 indices, and g - 2 more join the rows. For g = 2 that is
    // 5, for g = 5 it is 4 * 11 + 3 = 47.
    EXPECT_EQ(strip.size(), (g - 1) * (2 * g + 1) + (g - 2)) << test.n;
    const auto cells = TrianglesPerCell(strip, g);
    // Together with the count of two per cell this rules out both holes and cells drawn twice.
    EXPECT_EQ(cells.size(), (g - 1) * (g - 1)) << test.n;
    for (const auto& cell : cells) {
      EXPECT_NE(cell.first.first, -1) << "a triangle across cells, n " << test.n;
      EXPECT_EQ(cell.second, 2) << cell.first.first << "," << cell.first.second << " n " << test.n;
    }
  }
}

// Heightmap sizes come from downloads: sizes the grid or its 16-bit indices
// cannot take are refused instead of dividing by zero or wrapping indices.
TEST(KxMapTileMesh, SizesOutsideTheIndexRangeAreRefused) {
  struct Case {
    bool positions;
    unsigned n;
  };
  // The upper sizes follow from the 65536 values of a 16-bit index: 257 * 257 = 66049 is too many.
  // The position mesh reaches that at 255 samples, because its ring adds two a side.
  for (const Case& test : {Case{false, 0}, Case{false, 1}, Case{false, 257}, Case{true, 0}, Case{true, 1},
                           Case{true, 255}, Case{true, 256}}) {
    // Has to exist before the mesh, since the refusal is logged while the mesh is constructed.
    LogCapture log;
    uint32_t counts = 0;
    if (test.positions) {
      KxMapPositionTileMesh mesh(nullptr, test.n);
      counts = mesh.GetMeshVBO()->Count() + mesh.GetMeshIBO()->Count() + mesh.GetSkirtVBO()->Count();
    } else {
      KxMapTexCoordTileMesh mesh(nullptr, test.n);
      counts = mesh.GetMeshVBO()->Count() + mesh.GetMeshIBO()->Count() + mesh.GetSkirtVBO()->Count() +
               mesh.GetSkirtIBO()->Count();
    }
    EXPECT_EQ(counts, 0u) << test.n;
    EXPECT_TRUE(log.Contains("LogLevel_Error(KxMapTileMesh): KxMapTileMesh: a heightmap of " +
                             std::to_string(test.n) + " samples a side is outside 2 to " +
                             (test.positions ? "254" : "256")))
        << test.n;
  }
}

TEST(KxMapTileMesh, VerticesAreLoggedAtVerbose) {
  // Raises the level for this topic within the test, and must come before the meshes because they
  // log their vertices while being built.
  Kx::Test::TopicLevelScope verbose("KxMapTileMesh", Kx::Foundation::LogLevel_Verbose);
  LogCapture log;
  KxMapTexCoordTileMesh texMesh(nullptr, 2);
  KxMapPositionTileMesh posMesh(nullptr, 2);
  EXPECT_TRUE(log.Contains("Adding Vertex x:1 y:0 s:24575 t:8191"));
  EXPECT_TRUE(log.Contains("Adding Vertex x:0 y:0 z:-100 s:8191 t:8191"));
  EXPECT_TRUE(log.Contains("Adding Vertex x:1 y:1 z:0"));
  // Four grid vertices and 16 skirt vertices of the first mesh, then the 16 of the second with its
  // ring.
  EXPECT_EQ(log.Count("Adding Vertex"), 4u + 16u + 16u);
}

class KxMapTileMeshDeviceTest : public Kx::Test::GlesDeviceFixture {};

TEST_F(KxMapTileMeshDeviceTest, TheLargestGridsBakeWithIndicesUpTo65535) {
  KxMapTexCoordTileMesh texMesh(m_device, 256);
  // 254 samples and the ring make 256 a side, the same 65536 vertices as the other mesh.
  KxMapPositionTileMesh posMesh(m_device, 254);
  EXPECT_EQ(texMesh.GetMeshVBO()->Count(), 65536u);
  EXPECT_EQ(posMesh.GetMeshVBO()->Count(), 65536u);
  EXPECT_EQ(texMesh.GetSkirtVBO()->Count(), 8u * 256u);
  for (const auto* ibo : {texMesh.GetMeshIBO().get(), posMesh.GetMeshIBO().get()}) {
    const auto& indices = *ibo->GetIndices();
    // The last vertex, 256 * 256 - 1, must be used, and it is also the largest value an index can
    // hold.
    EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), 65535);
  }
  LogCapture log;
  texMesh.GetMeshVBO()->Bake();
  texMesh.GetMeshIBO()->Bake();
  texMesh.GetSkirtVBO()->Bake();
  texMesh.GetSkirtIBO()->Bake();
  posMesh.GetMeshVBO()->Bake();
  posMesh.GetMeshIBO()->Bake();
  EXPECT_TRUE(texMesh.GetMeshVBO()->GetGpuBuffer());
  EXPECT_TRUE(texMesh.GetMeshIBO()->GetGpuBuffer());
  EXPECT_TRUE(texMesh.GetSkirtIBO()->GetGpuBuffer());
  EXPECT_TRUE(posMesh.GetMeshIBO()->GetGpuBuffer());
  EXPECT_TRUE(GlCalls(log).empty());
}

// Drawn over the whole target, the strip leaves no pixel uncovered.
TEST_F(KxMapTileMeshDeviceTest, TheStripFillsTheUnitSquare) {
  using namespace Kx::Graphics;
  KxMapTexCoordTileMesh mesh(m_device, 7);
  mesh.GetMeshVBO()->Bake();
  mesh.GetMeshIBO()->Bake();
  // Stretches the unit square from 0..1 to the clip range -1..1, so the mesh covers the whole
  // target, and paints it green.
  auto program = MakeProgram(
      "attribute vec2 pos_attr;\n"
      "void main() { gl_Position = vec4(pos_attr * 2.0 - 1.0, 0.0, 1.0); }\n",
      "precision mediump float;\n"
      "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n");
  InputComponent position;
  position.type = 6;  // float
  position.count = 2;
  position.name = "pos_attr";
  position.offset = KxMapTexCoordMeshVertex::coord_offset;
  // Two floats of four bytes.
  position.size = 8;
  auto layout = program->CreateInputLayout(&position, 1);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // With depth test and culling off, a missing pixel can come only from the geometry and not from
  // its depth or winding.
  m_device->SetDepthBufferParam(false, false, eCompareFunction_Always);
  m_device->SetCullFaceParam(eCullFaceOption_None);
  m_device->BindGpuProgram(program);
  // The vertex buffer goes before the layout, because GL attribute pointers refer to the buffer
  // bound at the moment they are set.
  m_device->BindGpuBuffer(mesh.GetMeshVBO()->GetGpuBuffer());
  m_device->BindInputLayout(layout);
  m_device->BindGpuBuffer(mesh.GetMeshIBO()->GetGpuBuffer());
  m_device->DrawIndexed(mesh.GetMeshIBO()->PrimitiveType(), 0, mesh.GetMeshIBO()->Count());
  m_device->UnbindGpuBuffer(mesh.GetMeshIBO()->GetGpuBuffer());
  m_device->UnbindInputLayout(layout);
  m_device->UnbindGpuBuffer(mesh.GetMeshVBO()->GetGpuBuffer());
  m_device->UnbindGpuProgram(program);

  int uncovered = 0;
  for (int y = 0; y < kHeight; ++y) {
    // Pixels the strip misses keep the black of the clear, so anything but opaque green counts as
    // uncovered.
    for (int x = 0; x < kWidth; ++x) uncovered += Pixel(x, y) != std::vector<uint8_t>{0, 255, 0, 255};
  }
  EXPECT_EQ(uncovered, 0);
}

}  // namespace
