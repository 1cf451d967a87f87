#pragma once
// The trail of positions the vehicle passed, drawn as crumbs along its way.
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/Math/DM5Position.h"

class KxMapConf;
class KxMapTextureLoader;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapBreadcrumbTrail {
 public:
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

  // Any thread. Appends one record per recorded position, oldest first.
  void GetData(std::vector<unsigned char>& out) const;
  // Appends the positions of the whole records in the range; a trailing
  // part of a record is ignored.
  void SetData(std::vector<unsigned char>::const_iterator begin, std::vector<unsigned char>::const_iterator end);

 private:
  unsigned m_zoomLevel;
  double m_eyeDistance;
  mutable std::mutex m_mutex;
  std::vector<Kx::math::DM5Position> m_positions;  // oldest first
};
