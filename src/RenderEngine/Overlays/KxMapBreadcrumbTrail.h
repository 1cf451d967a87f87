#pragma once
// The trail of positions the vehicle passed, drawn as small textured squares
// (crumbs) lying flat along its way.
//
// Positions are recorded at a fixed spacing in global units (spacing x base
// tile size) into a ring that holds the configured length; crumbs are dropped
// among them at a spacing that doubles with each zoom level and written in
// turn into a fixed ring of vertex slots. A zoom change or a position far
// from the origin lays every crumb out again around the newest position.
//
// Every public operation holds the trail's mutex: GetData comes from host
// threads while the rendering thread records, re-lays and sets data. The
// renderer's getters are read on the rendering thread, the only writer.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Config/KxMapConfHandle.h"
#include "foundation/Math/DM5Position.h"
#include "foundation/Math/Vertex.h"

class KxMapConf;
class KxMapTexture;
class KxMapTextureLoader;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapBreadcrumbTrail {
 public:
  // Crumb quads: u, v (16-bit) and x, y, z relative to the trail's origin.
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
  using Bytes = std::vector<unsigned char>;

  // Bytes of one recorded position in the trail's data: global x, global y
  // and elevation in metres, three little-endian IEEE doubles.
  static constexpr size_t s_recordSize = 3 * sizeof(double);
  // Most position slots, and most crumb slots, a layout gets whatever the
  // configuration and the latitude make of the trail's length.
  static constexpr uint32_t s_maxSlots = 65536;

  KxMapBreadcrumbTrail(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                       const std::shared_ptr<KxMapConf>& conf, const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                       uint32_t zoomLevel, uint32_t baseTileSize, double eyeDistance);
  KxMapBreadcrumbTrail(const KxMapBreadcrumbTrail&) = delete;
  KxMapBreadcrumbTrail& operator=(const KxMapBreadcrumbTrail&) = delete;

  // Records a vehicle position far enough from the newest one, dropping a
  // crumb when it is far enough from the last crumb.
  void Add(const Kx::math::DM5Position& position);
  // Re-lays the crumbs for a new zoom level or eye distance.
  void SetZoomLevel(uint32_t zoomLevel, double eyeDistance);
  // Forgets the recorded positions; the crumbs stay drawn until the next
  // recorded position starts a new trail.
  void Clear();

  // Appends one record per recorded position, oldest first.
  void GetData(Bytes& out) const;
  // Appends the positions of the whole records in the range (a trailing part
  // of a record is ignored) and lays the crumbs out again. False, changing
  // nothing, when a record is not a finite position on the grid.
  bool SetData(Bytes::const_iterator begin, Bytes::const_iterator end);
  // Whether SetData would take the range.
  static bool IsValidData(Bytes::const_iterator begin, Bytes::const_iterator end);

  // For the breadcrumb renderer: the crumb texture, the crumb quads (six
  // vertices each), how many leading vertices to draw, and the position the
  // vertices are relative to.
  const std::shared_ptr<KxMapTexture>& GetTexture() const { return m_texture; }
  const std::shared_ptr<KxMapVBO<VertexType>>& GetVBO() const { return m_vbo; }
  uint32_t VertexCount() const { return m_ringMark != 0 ? m_vertexCapacity : m_writeVertex; }
  const Kx::math::DM5Position& GetOrigin() const { return m_origin; }

  // Position slots the trail's length needs at its origin's latitude.
  uint32_t GetCapacity() const;
  // The global edge of the tile crumbs are spaced and sized by; 0 when the
  // level makes it too large for 32 bits, which drops no crumbs.
  uint32_t GetCrumbTileSize() const { return m_crumbTileSize; }

 private:
  using Vertices = std::vector<VertexType>;

  // These run with the mutex held.
  void Setup(const Kx::math::DM5Position& position);
  void Rebuild();
  void AddCrumb(const Kx::math::DM5Position& position, Vertices& vertices);
  bool ShouldRecordPosition(const Kx::math::DM5Position& position) const;
  bool ShouldDropCrumb(const Kx::math::DM5Position& position) const;
  void Append(const Kx::math::DM5Position& position);
  // Slots for the trail's length at the position's latitude, one per step
  // of the spacing, plus one; bounded at s_maxSlots.
  uint32_t Slots(const Kx::math::DM5Position& position, double step) const;

  uint32_t m_baseTileSize;
  uint32_t m_zoomLevel;
  uint32_t m_crumbTileSize;
  KxMapConfHandle<double> m_lengthMeters;
  uint32_t m_vertexCapacity = 0;
  KxMapConfHandle<double> m_spacing;
  KxMapConfHandle<double> m_iconSize;
  std::shared_ptr<KxMapTexture> m_texture;
  KxMapConfHandle<double> m_rebuildDistance;
  std::deque<Kx::math::DM5Position> m_positions;  // oldest first
  uint32_t m_positionCapacity = 0;
  Kx::math::DM5Position m_origin{0.0, 0.0, 0.0};
  std::shared_ptr<KxMapVBO<VertexType>> m_vbo;
  uint32_t m_ringMark = 0;     // while 0, only the vertices below the write position are drawn
  uint32_t m_writeVertex = 0;  // where the next crumb goes
  mutable std::mutex m_mutex;
  double m_eyeDistance;
  double m_baseEyeDistance;
  bool m_hasLastCrumb = false;
  Kx::math::DM5Position m_lastCrumb{0.0, 0.0, 0.0};
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
