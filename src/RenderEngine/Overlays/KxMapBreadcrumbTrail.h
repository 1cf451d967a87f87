#pragma once
// The trail of positions the vehicle passed, drawn as crumbs along its way.
#include <memory>
#include <mutex>
#include <vector>

#include "RenderEngine/Builders/KxMapVBO.h"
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

  // Bytes of one recorded position in the trail's data: global x, global y
  // and elevation in metres, three doubles in the device's byte order.
  static constexpr size_t s_recordSize = 3 * sizeof(double);

  KxMapBreadcrumbTrail(const std::shared_ptr<Kx::Graphics::RenderInterface>&, const std::shared_ptr<KxMapConf>&,
                       const std::shared_ptr<KxMapTextureLoader>&, unsigned zoomLevel, unsigned baseTileSize,
                       double eyeDistance)
      : m_zoomLevel(zoomLevel), m_eyeDistance(eyeDistance) {}
  KxMapBreadcrumbTrail(const KxMapBreadcrumbTrail&) = delete;
  KxMapBreadcrumbTrail& operator=(const KxMapBreadcrumbTrail&) = delete;

  // Records a vehicle position far enough from the last one.
  void Add(const Kx::math::DM5Position&) {}
  // Forgets every recorded position.
  void Clear();
  // Rescales crumb spacing and size for the view's zoom level.
  void SetZoomLevel(unsigned zoomLevel, double eyeDistance) {
    m_zoomLevel = zoomLevel;
    m_eyeDistance = eyeDistance;
  }

  // For the breadcrumb renderer: the crumb texture, the crumb quads (six
  // vertices each), how many leading vertices hold crumbs, and the position
  // the vertices are relative to.
  const std::shared_ptr<KxMapTexture>& GetTexture() const { return m_texture; }
  const std::shared_ptr<KxMapVBO<VertexType>>& GetVBO() const { return m_vbo; }
  uint32_t VertexCount() const { return m_ringMark != 0 ? m_vertexCapacity : m_writeVertex; }
  const Kx::math::DM5Position& GetOrigin() const { return m_origin; }

  // Any thread. Appends one record per recorded position, oldest first.
  void GetData(std::vector<unsigned char>& out) const;
  // Appends the positions of the whole records in the range; a trailing
  // part of a record is ignored.
  void SetData(std::vector<unsigned char>::const_iterator begin, std::vector<unsigned char>::const_iterator end);

 protected:
  // The crumb layout; empty until crumbs are dropped.
  uint32_t m_vertexCapacity = 0;
  std::shared_ptr<KxMapTexture> m_texture;
  Kx::math::DM5Position m_origin{0.0, 0.0, 0.0};
  std::shared_ptr<KxMapVBO<VertexType>> m_vbo;
  uint32_t m_ringMark = 0;     // while 0, only the vertices below the write position are in use
  uint32_t m_writeVertex = 0;  // where the next crumb goes

 private:
  unsigned m_zoomLevel;
  double m_eyeDistance;
  mutable std::mutex m_mutex;
  std::vector<Kx::math::DM5Position> m_positions;  // oldest first
};
