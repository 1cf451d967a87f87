#include "RenderEngine/Engine/KxMapTileMesh.h"

#include <algorithm>
#include <cassert>

#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Verbose;

KX_LOG_INIT();
static Kx::Foundation::Topic s_meshTopic("KxMapTileMesh");

namespace {

using SkirtVertices = std::vector<KxMapSkirtVertex>;

// The texture coordinate of sample i of n: the texel's centre.
float TexelCentre(uint32_t i, uint32_t n) { return (static_cast<float>(i) + 0.5f) / static_cast<float>(n); }
// The position of sample i of n, from 0 at the first to 1 at the last.
float SamplePosition(uint32_t i, uint32_t n) { return static_cast<float>(i) / static_cast<float>(n - 1); }
short ToShort(float coordinate) { return static_cast<short>(coordinate * 32767.0f); }

// The top (z = 0) and the bottom vertex of the skirt at one border sample.
void AddSkirtPair(float s, float t, float x, float y, SkirtVertices& skirt) {
  for (float z : {0.0f, KxMapTexCoordTileMesh::s_skirtDepth}) {
    KxMapSkirtVertex v{};
    v.SetTexCoord(0, ToShort(s));
    v.SetTexCoord(1, ToShort(t));
    v.SetCoord(0, x);
    v.SetCoord(1, y);
    v.SetCoord(2, z);
    KX_LOG(s_meshTopic, LogLevel_Verbose) << "Adding Vertex x:" << x << " y:" << y << " z:" << z
                                          << " s:" << v.GetTexCoord(0) << " t:" << v.GetTexCoord(1);
    skirt.push_back(v);
  }
}

// The skirt along one row, columns ascending when forward.
void GenerateYLine(uint32_t row, uint32_t n, const std::shared_ptr<SkirtVertices>& skirt, bool forward) {
  const float t = TexelCentre(row, n);
  assert(t <= 1.0 && "t <= 1.0");
  const float y = SamplePosition(row, n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t column = forward ? i : n - 1 - i;
    const float s = TexelCentre(column, n);
    assert(s <= 1.0 && "s <= 1.0");
    AddSkirtPair(s, t, SamplePosition(column, n), y, *skirt);
  }
}

// The skirt along one column, rows ascending when forward.
void GenerateXLine(uint32_t column, uint32_t n, const std::shared_ptr<SkirtVertices>& skirt, bool forward) {
  const float s = TexelCentre(column, n);
  assert(s <= 1.0 && "s <= 1.0");
  const float x = SamplePosition(column, n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t row = forward ? i : n - 1 - i;
    const float t = TexelCentre(row, n);
    assert(t <= 1.0 && "t <= 1.0");
    AddSkirtPair(s, t, x, SamplePosition(row, n), *skirt);
  }
}

}  // namespace

template <typename VERTEX>
KxMapTileMesh<VERTEX>::KxMapTileMesh(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                     unsigned gridSize)
    : m_gridSize(gridSize),
      m_meshVBO(std::make_shared<MeshVBO>(renderInterface, std::make_shared<typename MeshVBO::Geometry>())),
      m_meshIBO(std::make_shared<KxMapIBO>(renderInterface)),
      m_skirtVBO(std::make_shared<SkirtVBO>(renderInterface, std::make_shared<SkirtVertices>())),
      m_skirtIBO(std::make_shared<KxMapIBO>(renderInterface)),
      m_renderInterface(renderInterface) {
  if (!SizeAllowed()) {
    KX_LOG(s_meshTopic, LogLevel_Error) << "KxMapTileMesh: a heightmap of " << gridSize
                                        << " samples a side is outside 2 to " << MaxGridSize() << "; no mesh made";
    return;
  }
  GenerateMesh();
  CalculateIBO();
  GenerateSkirt();
}

template <typename VERTEX>
void KxMapTileMesh<VERTEX>::CalculateIBO() {
  if (!SizeAllowed()) return;
  const uint32_t g = InternalGridSize();
  auto indices = std::make_shared<std::vector<uint16_t>>();
  indices->reserve((g - 1) * (2 * g + 2));
  for (uint32_t r = 0; r + 1 < g; ++r) {
    if (r > 0) indices->push_back(static_cast<uint16_t>((r + 1) * g));
    for (uint32_t c = 0; c < g; ++c) {
      indices->push_back(static_cast<uint16_t>((r + 1) * g + c));
      indices->push_back(static_cast<uint16_t>(r * g + c));
    }
    indices->push_back(indices->back());
  }
  m_meshIBO = std::make_shared<KxMapIBO>(m_renderInterface, indices);
}

// The texture-coordinate mesh: N x N samples, the skirt a strip of its own.

template <>
unsigned KxMapTexCoordTileMesh::MaxGridSize() {
  return 256;  // 256 x 256 vertices
}

template <>
unsigned KxMapTexCoordTileMesh::InternalGridSize() const {
  return m_gridSize;
}

template <>
void KxMapTexCoordTileMesh::GenerateMesh() {
  if (!SizeAllowed()) return;
  const uint32_t n = m_gridSize;
  auto vertices = std::make_shared<MeshVBO::Geometry>();
  vertices->reserve(n * n);
  for (uint32_t r = 0; r < n; ++r) {
    const float t = TexelCentre(r, n);
    assert(t <= 1.0 && "t <= 1.0");
    const float y = SamplePosition(r, n);
    for (uint32_t c = 0; c < n; ++c) {
      const float s = TexelCentre(c, n);
      assert(s <= 1.0 && "s <= 1.0");
      const float x = SamplePosition(c, n);
      KxMapTexCoordMeshVertex v{};
      v.SetTexCoord(0, ToShort(s));
      v.SetTexCoord(1, ToShort(t));
      v.SetCoord(0, x);
      v.SetCoord(1, y);
      KX_LOG(s_meshTopic, LogLevel_Verbose) << "Adding Vertex x:" << x << " y:" << y << " s:" << v.GetTexCoord(0)
                                            << " t:" << v.GetTexCoord(1);
      vertices->push_back(v);
    }
  }
  m_meshVBO = std::make_shared<MeshVBO>(m_renderInterface, vertices);
}

template <>
void KxMapTexCoordTileMesh::GenerateSkirt() {
  if (!SizeAllowed()) return;
  const uint32_t n = m_gridSize;
  auto skirt = std::make_shared<SkirtVertices>();
  skirt->reserve(8 * n);
  // Once around the border; each corner ends one side and starts the next,
  // and the walk ends where it began, closing the ring.
  GenerateYLine(0, n, skirt, true);
  GenerateXLine(n - 1, n, skirt, true);
  GenerateYLine(n - 1, n, skirt, false);
  GenerateXLine(0, n, skirt, false);
  auto indices = std::make_shared<std::vector<uint16_t>>(skirt->size());
  for (size_t i = 0; i < indices->size(); ++i) (*indices)[i] = static_cast<uint16_t>(i);
  m_skirtVBO = std::make_shared<SkirtVBO>(m_renderInterface, skirt);
  m_skirtIBO = std::make_shared<KxMapIBO>(m_renderInterface, indices);
}

// The position mesh: the samples with a ring around them that carries the
// marker, so the skirt hangs from the grid itself.

template <>
unsigned KxMapPositionTileMesh::MaxGridSize() {
  return 254;  // with the ring, 256 x 256 vertices
}

template <>
unsigned KxMapPositionTileMesh::InternalGridSize() const {
  return m_gridSize + 2;
}

template <>
void KxMapPositionTileMesh::GenerateMesh() {
  if (!SizeAllowed()) return;
  const int n = static_cast<int>(m_gridSize);
  auto vertices = std::make_shared<MeshVBO::Geometry>();
  vertices->reserve((n + 2) * (n + 2));
  // The ring repeats the border samples' positions.
  const auto clamped = [n](int i) { return std::clamp(static_cast<float>(i) / static_cast<float>(n - 1), 0.0f, 1.0f); };
  for (int r = -1; r <= n; ++r) {
    for (int c = -1; c <= n; ++c) {
      const float x = clamped(c);
      const float y = clamped(r);
      const bool ring = r == -1 || r == n || c == -1 || c == n;
      const float z = ring ? s_skirtMarker : 0.0f;
      KxMapPositionMeshVertex v{};
      v.SetCoord(0, x);
      v.SetCoord(1, y);
      v.SetCoord(2, z);
      KX_LOG(s_meshTopic, LogLevel_Verbose) << "Adding Vertex x:" << x << " y:" << y << " z:" << z;
      vertices->push_back(v);
    }
  }
  m_meshVBO = std::make_shared<MeshVBO>(m_renderInterface, vertices);
}

template <>
void KxMapPositionTileMesh::GenerateSkirt() {}

template class KxMapTileMesh<KxMapTexCoordMeshVertex>;
template class KxMapTileMesh<KxMapPositionMeshVertex>;
