#pragma once
// The regular grid a terrain tile is drawn over: the unit square divided into
// an N x N lattice of samples, one per texel of the tile's heightmap, with a
// skirt hanging down from the tile's borders so that neighbouring tiles of
// different heights leave no gaps. The mesh holds no heights; the terrain
// drawing keeps one mesh per grid size and vertex layout for every tile.
//
// Two layouts exist. The texture-coordinate mesh carries s, t (the texel
// centres, as shorts) and x, y, with the skirt as a strip of its own. The
// position mesh carries x, y, z on a grid of N + 2 a side whose outer ring
// repeats the border positions with z set to the lowest float: the skirt is
// built into the grid.
//
// N comes from downloaded heightmaps, and indices are 16-bit: a size outside
// 2 .. MaxGridSize() is refused with an error and leaves every buffer empty.
// The buffers are made on any thread and baked by the terrain drawing on the
// rendering thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "RenderEngine/Builders/KxMapIBO.h"
#include "RenderEngine/Builders/KxMapVBO.h"
#include "foundation/Math/Vertex.h"

namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

// s, t as shorts (value x 32767), then x, y.
using KxMapTexCoordMeshVertex = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 2, false, false>;
// x, y, z.
using KxMapPositionMeshVertex = Kx::math::Vertex<0, Kx::math::TexCoord<0, short>, 0, 3, false, false>;
// s, t as shorts, then x, y, z.
using KxMapSkirtVertex = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;

template <typename VERTEX>
class KxMapTileMesh {
 public:
  using MeshVBO = KxMapVBO<VERTEX>;
  using SkirtVBO = KxMapVBO<KxMapSkirtVertex>;

  // The z of the position mesh's outer ring: the lowest finite float.
  static constexpr float s_skirtMarker = -3.4028235e38f;
  // The z of the bottom edge of the texture-coordinate mesh's skirt.
  static constexpr float s_skirtDepth = -100.0f;

  // Builds the mesh, its strip indices and its skirt for a heightmap of
  // gridSize texels a side.
  KxMapTileMesh(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, unsigned gridSize);
  KxMapTileMesh(const KxMapTileMesh&) = delete;
  KxMapTileMesh& operator=(const KxMapTileMesh&) = delete;

  // The largest N whose grid 16-bit indices reach: 256 for the
  // texture-coordinate mesh, 254 for the position mesh.
  static unsigned MaxGridSize();
  unsigned GridSize() const { return m_gridSize; }
  // The vertices a side of the grid the indices walk: N, or N + 2 with the
  // position mesh's ring.
  unsigned InternalGridSize() const;

  void GenerateMesh();
  // One triangle strip over the grid, rows joined by repeated indices.
  void CalculateIBO();
  // The texture-coordinate mesh's skirt; nothing for the position mesh.
  void GenerateSkirt();

  const std::shared_ptr<MeshVBO>& GetMeshVBO() const { return m_meshVBO; }
  const std::shared_ptr<KxMapIBO>& GetMeshIBO() const { return m_meshIBO; }
  const std::shared_ptr<SkirtVBO>& GetSkirtVBO() const { return m_skirtVBO; }
  const std::shared_ptr<KxMapIBO>& GetSkirtIBO() const { return m_skirtIBO; }

 private:
  bool SizeAllowed() const { return m_gridSize >= 2 && m_gridSize <= MaxGridSize(); }

  unsigned m_gridSize;
  std::shared_ptr<MeshVBO> m_meshVBO;
  std::shared_ptr<KxMapIBO> m_meshIBO;
  std::shared_ptr<SkirtVBO> m_skirtVBO;
  std::shared_ptr<KxMapIBO> m_skirtIBO;
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};

using KxMapTexCoordTileMesh = KxMapTileMesh<KxMapTexCoordMeshVertex>;
using KxMapPositionTileMesh = KxMapTileMesh<KxMapPositionMeshVertex>;

// What the two layouts do differently.
template <>
unsigned KxMapTexCoordTileMesh::MaxGridSize();
template <>
unsigned KxMapTexCoordTileMesh::InternalGridSize() const;
template <>
void KxMapTexCoordTileMesh::GenerateMesh();
template <>
void KxMapTexCoordTileMesh::GenerateSkirt();
template <>
unsigned KxMapPositionTileMesh::MaxGridSize();
template <>
unsigned KxMapPositionTileMesh::InternalGridSize() const;
template <>
void KxMapPositionTileMesh::GenerateMesh();
template <>
void KxMapPositionTileMesh::GenerateSkirt();

extern template class KxMapTileMesh<KxMapTexCoordMeshVertex>;
extern template class KxMapTileMesh<KxMapPositionMeshVertex>;
