// The canvas's vehicle operations: the host's fixes with their accuracy and
// the terrain elevation under them, the accuracy animation and the range
// rings.
#include <cmath>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "foundation/Math/GlobalGrid.h"

void KxMapCanvas::SetVehiclePosition(const Kx::math::LatLonHeight& position, const double& heading,
                                     const uint32_t& accuracy) {
  m_vehicle->SetPosition(position, static_cast<float>(heading));
  TakeVehicleFix(position, accuracy);
}

void KxMapCanvas::SetVehiclePosition(const Kx::math::LatLonHeight& position, const double& heading,
                                     const uint32_t& accuracy, const Kx::math::LatLonHeight& previousRoutePoint,
                                     const Kx::math::LatLonHeight& nextRoutePoint) {
  m_vehicle->SetPosition(position, static_cast<float>(heading), previousRoutePoint, nextRoutePoint);
  TakeVehicleFix(position, accuracy);
}

void KxMapCanvas::TakeVehicleFix(const Kx::math::LatLonHeight& position, uint32_t accuracy) {
  if (ShowTerrain()) {
    const Kx::math::Point3<double> global =
        Kx::math::latLonToGlobal(position.Latitude(), position.Longitude(), position.HeightMeters());
    // Without a drawn terrain tile under it the vehicle keeps its elevation.
    if (const std::shared_ptr<KxMapTile> tile =
            m_viewingAlgorithm->RenderableTileAtPoint(KxMapGetRasterRenderCriteria(GetRasterState()), global)) {
      m_vehicle->SetElevationDM5(tile->ElevationAtPoint(global));
    }
  }
  // At the poles (and for a NaN) the metres-per-unit scale is meaningless.
  if (std::fabs(position.Latitude()) < 90.0) {
    m_vehicle->SetAccuracyRadius(Kx::math::metersToGlobalAtLat(static_cast<float>(accuracy), position.Latitude()));
  }
  m_cameraManager->SetVehiclePosition(position);
}

void KxMapCanvas::SetGPSAccuracyAnimation(const bool& on, const double& radius) {
  m_vehicle->SetGPSAccuracyAnimation(on, radius);
}

void KxMapCanvas::SetVehicleRangeRadius(const double& inner, const double& outer) {
  m_vehicle->SetRangeRadius(static_cast<float>(inner), static_cast<float>(outer));
}
