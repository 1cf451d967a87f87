#pragma once
// The trail of positions the vehicle passed, drawn as crumbs along its way.
#include <memory>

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
  KxMapBreadcrumbTrail(const std::shared_ptr<Kx::Graphics::RenderInterface>&, const std::shared_ptr<KxMapConf>&,
                       const std::shared_ptr<KxMapTextureLoader>&, unsigned zoomLevel, unsigned baseTileSize,
                       double eyeDistance)
      : m_zoomLevel(zoomLevel), m_eyeDistance(eyeDistance) {}
  KxMapBreadcrumbTrail(const KxMapBreadcrumbTrail&) = delete;
  KxMapBreadcrumbTrail& operator=(const KxMapBreadcrumbTrail&) = delete;

  // Records a vehicle position far enough from the last one.
  void Add(const Kx::math::DM5Position&) {}
  // Forgets every recorded position.
  void Clear() {}
  // Rescales crumb spacing and size for the view's zoom level.
  void SetZoomLevel(unsigned zoomLevel, double eyeDistance) {
    m_zoomLevel = zoomLevel;
    m_eyeDistance = eyeDistance;
  }

 private:
  unsigned m_zoomLevel;
  double m_eyeDistance;
};
