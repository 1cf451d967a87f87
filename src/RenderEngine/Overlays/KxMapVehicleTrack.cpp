#include "RenderEngine/Overlays/KxMapVehicleTrack.h"

#include <cmath>

#include "foundation/Math/DM5Position.h"
#include "foundation/Math/GlobalGrid.h"

namespace {

constexpr double kEarthRadiusMetres = 6371010.0;
// Samples need time between two fixes; below this there is none to divide by.
const double kMinSampleSeconds = std::ldexp(1.0, -52);

}  // namespace

KxMapVehicleTrack::KxMapVehicleTrack(unsigned speedSamples) : m_speedAverage(speedSamples) {}

bool KxMapVehicleTrack::OnGrid(const Kx::math::LatLonHeight& p) {
  if (!std::isfinite(p.Latitude()) || !std::isfinite(p.Longitude()) || !std::isfinite(p.HeightMeters()))
    return false;
  // One past a pole is no place, though the grid would put it on its edge.
  if (std::fabs(p.Latitude()) > 90.0) return false;
  const Kx::math::DM5Position global(p);
  return std::isfinite(global.X()) && std::isfinite(global.Y());
}

bool KxMapVehicleTrack::Fix(const Kx::math::LatLonHeight& position, float heading) {
  if (!OnGrid(position) || !std::isfinite(heading)) return false;
  const Kx::math::LatLonHeight previous = m_position;
  m_position = position;
  m_heading = heading;
  m_hasPredictiveHeading = false;
  if (!m_fixed) {
    // The way is counted from the first fix on.
    m_fixed = true;
    m_sampleTime = 0;
    return true;
  }
  // A fix in the same frame as the previous one samples nothing.
  if (!(m_sampleTime > kMinSampleSeconds)) return true;
  const double metres = Kx::math::sphericalDistance(previous, m_position) * kEarthRadiusMetres;
  const float kmh = static_cast<float>(metres / m_sampleTime * 3600.0 / 1000.0);
  // A jump, or a fix right after the last one: not a speed.
  if (kmh < 1000.0f) m_speedAverage.Add(kmh);
  m_sampleTime = 0;
  return true;
}

bool KxMapVehicleTrack::Fix(const Kx::math::LatLonHeight& position, float heading, const Kx::math::LatLonHeight& to,
                            const Kx::math::LatLonHeight& from) {
  if (!OnGrid(to) || !OnGrid(from) || !Fix(position, heading)) return false;
  m_predictiveTo = to;
  m_predictiveFrom = from;
  m_predictiveHeading = static_cast<float>(Kx::math::getMercatorHeading(from, to));
  m_hasPredictiveHeading = true;
  return true;
}

void KxMapVehicleTrack::Place(const Kx::math::LatLonHeight& position) { m_position = position; }

void KxMapVehicleTrack::AddFrameTime(float dt) {
  if (!m_timing) {
    m_timing = true;
    return;
  }
  if (dt > 0) m_sampleTime += dt;
}

KxMapVehicleTrack KxMapVehicleTrack::WithSamples(unsigned speedSamples) const {
  KxMapVehicleTrack copy(*this);
  copy.m_speedAverage = m_speedAverage.Last(speedSamples);
  return copy;
}
