#include "RenderEngine/Engine/KxMapHostVehicle.h"

#include <cmath>

#include "RenderEngine/Overlays/KxMapVehicle.h"

// As many speed samples as any view's vehicle may keep.
KxMapHostVehicle::KxMapHostVehicle() : m_track(KxMapVehicle::kMaxSpeedSamples) {}

void KxMapHostVehicle::Fix(const Kx::math::LatLonHeight& position, float heading, uint32_t accuracy) {
  if (m_track.Fix(position, heading)) TakeAccuracy(position, accuracy);
}

void KxMapHostVehicle::Fix(const Kx::math::LatLonHeight& position, float heading, uint32_t accuracy,
                           const Kx::math::LatLonHeight& ahead, const Kx::math::LatLonHeight& behind) {
  if (m_track.Fix(position, heading, ahead, behind)) TakeAccuracy(position, accuracy);
}

void KxMapHostVehicle::TakeAccuracy(const Kx::math::LatLonHeight& position, uint32_t accuracy) {
  // A fix at a pole keeps the accuracy before it, as the views do.
  if (std::fabs(position.Latitude()) < 90.0) m_accuracy = Accuracy{accuracy, position.Latitude()};
}
