// The canvas's vehicle operations: the host's fixes with their accuracy and
// the terrain elevation under them, the accuracy animation and the range
// rings, and the host's vehicle taken over by a view made after them.
#include <cmath>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapHostVehicle.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "foundation/Math/GlobalGrid.h"

void KxMapCanvas::SetVehiclePosition(const Kx::math::LatLonHeight& position, const double& heading,
                                     const uint32_t& accuracy) {
  m_vehicle->SetPosition(OnGround(position), static_cast<float>(heading));
  TakeVehicleFix(position, accuracy);
}

void KxMapCanvas::SetVehiclePosition(const Kx::math::LatLonHeight& position, const double& heading,
                                     const uint32_t& accuracy, const Kx::math::LatLonHeight& routePointAhead,
                                     const Kx::math::LatLonHeight& routePointBehind) {
  m_vehicle->SetPosition(OnGround(position), static_cast<float>(heading), routePointAhead, routePointBehind);
  TakeVehicleFix(position, accuracy);
}

Kx::math::LatLonHeight KxMapCanvas::OnGround(const Kx::math::LatLonHeight& position) const {
  // The car stands on the ground the view draws, whatever height the fix
  // gives; where no ground is drawn at all, at the fix's own height, as a
  // view made there shows it, not at the height the last ground left.
  const Kx::math::Point3<double> global = Kx::math::latLonToGlobal(position.Latitude(), position.Longitude(), 0.0);
  const std::optional<double> ground = GroundUnder(global);
  return Kx::math::LatLonHeight(position.Latitude(), position.Longitude(), ground ? *ground : position.HeightMeters());
}

void KxMapCanvas::TakeVehicleFix(const Kx::math::LatLonHeight& position, uint32_t accuracy) {
  // The height of a fix the vehicle took (it stands at its place) is the
  // host's; a refused one changes nothing.
  const Kx::math::LatLonHeight& took = m_vehicle->GetTrack().Position();
  if (took.Latitude() == position.Latitude() && took.Longitude() == position.Longitude() &&
      std::isfinite(position.HeightMeters())) {
    m_fixHeight = position.HeightMeters();
  }
  // At the poles (and for a NaN) the metres-per-unit scale is meaningless.
  if (std::fabs(position.Latitude()) < 90.0) {
    m_vehicle->SetAccuracyRadius(Kx::math::metersToGlobalAtLat(static_cast<float>(accuracy), position.Latitude()));
  }
  m_cameraManager->SetVehiclePosition(position);
}

void KxMapCanvas::TakeHostVehicle(const KxMapHostVehicle& host) { TakeHostVehicle(host, true); }

void KxMapCanvas::StartWithHostVehicle(const KxMapHostVehicle& host) {
  TakeHostVehicle(host, false);
  std::lock_guard<std::mutex> lock(m_stateMutex);
  GetCanvasState(m_latchedState);
}

void KxMapCanvas::TakeHostVehicle(const KxMapHostVehicle& host, bool groundKnown) {
  const KxMapVehicleTrack& track = host.Track();
  if (track.Fixed()) {
    // Until the frames find the ground, at the height of the host's fix.
    const Kx::math::LatLonHeight& position = track.Position();
    const double elevation = groundKnown ? OnGround(position).HeightMeters() : position.HeightMeters();
    m_fixHeight = position.HeightMeters();
    m_vehicle->TakeTrack(track, elevation);
    if (const std::optional<KxMapHostVehicle::Accuracy>& accuracy = host.LastAccuracy()) {
      m_vehicle->SetAccuracyRadius(
          Kx::math::metersToGlobalAtLat(static_cast<float>(accuracy->metres), accuracy->latitude));
    }
    m_cameraManager->SetVehiclePosition(position);
  }
  if (const auto& range = host.Range()) SetVehicleRangeRadius(range->inner, range->outer);
  if (const auto& animation = host.Animation()) SetGPSAccuracyAnimation(animation->on, animation->radius);
}

void KxMapCanvas::SetGPSAccuracyAnimation(const bool& on, const double& radius) {
  m_vehicle->SetGPSAccuracyAnimation(on, radius);
}

void KxMapCanvas::SetVehicleRangeRadius(const double& inner, const double& outer) {
  m_vehicle->SetRangeRadius(static_cast<float>(inner), static_cast<float>(outer));
}
