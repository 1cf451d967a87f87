/*
 * Steps a camera along a timed curve whose control points are whole camera states. IncrementTime
 * adds to the elapsed time, eases it if asked and has Blend weigh the control points into
 * m_current. The setters edit the control points in mid-flight and leave the elapsed time alone;
 * those that can put two states on different copies of the world end with KeepBeside, because
 * Blend's curves mix x as a plain number. The class holds no lock, so its callers must serialise
 * their calls.
 */
#include "RenderEngine/Camera/KxMapCameraAnimation.h"

#include <cassert>

KxMapCameraAnimation::KxMapCameraAnimation(const KxMapCameraAttributes& origin,
                                           const KxMapCameraAttributes& destination, double duration,
                                           bool smoothstep)
    : KxMapCameraAnimation(origin, destination, {}, duration, smoothstep) {}

KxMapCameraAnimation::KxMapCameraAnimation(const KxMapCameraAttributes& origin,
                                           const KxMapCameraAttributes& destination,
                                           const std::vector<KxMapCameraAttributes>& intermediates,
                                           double duration, bool smoothstep)
    : m_duration(duration), m_smoothstep(smoothstep), m_current(origin) {
  assert(intermediates.size() <= 2 && "a curve of at most four control points");
  m_controlPoints.reserve(intermediates.size() + 2);
  m_controlPoints.push_back(origin);
  m_controlPoints.insert(m_controlPoints.end(), intermediates.begin(), intermediates.end());
  m_controlPoints.push_back(destination);
  KeepBeside();
}

void KxMapCameraAnimation::SetOrigin(const KxMapCameraAttributes& origin) {
  // m_current keeps its old blend until the next IncrementTime.
  m_controlPoints.front() = origin;
  KeepBeside();
}

void KxMapCameraAnimation::SetDestination(const KxMapCameraAttributes& destination) {
  m_controlPoints.back() = destination;
  KeepBeside();
}

void KxMapCameraAnimation::KeepBeside() {
  // Front to back, as each state is compared with its already moved predecessor: x at 0.9 and then
  // 0.1 world widths becomes 0.9 and 1.1.
  for (size_t i = 1; i < m_controlPoints.size(); ++i)
    m_controlPoints[i].MoveOriginNear(m_controlPoints[i - 1].GetOrigin().X());
}

bool KxMapCameraAnimation::GoesNowhere() const {
  for (const KxMapCameraAttributes& state : m_controlPoints) {
    if (state != m_controlPoints.back()) return false;
  }
  return true;
}

bool KxMapCameraAnimation::Finished() const { return m_elapsed > m_duration || m_duration == 0.0; }

const KxMapCameraAttributes& KxMapCameraAnimation::IncrementTime(double dt) {
  m_elapsed += dt;
  // Tested before the division below, so a duration of 0 never divides.
  if (Finished()) {
    m_current = m_controlPoints.back();
    return m_current;
  }
  double t = m_elapsed / m_duration;
  if (t > 1.0) t = 1.0;
  // Eases in and out, with zero speed at both ends: t = 0.25 gives 0.15625, while 0.5 stays 0.5.
  if (m_smoothstep) t = 3.0 * t * t - 2.0 * t * t * t;
  m_current = Blend(t);
  return m_current;
}

void KxMapCameraAnimation::SetScreen(unsigned width, unsigned height, float dpi, double fov) {
  const auto resize = [&](KxMapCameraAttributes& state) {
    state.SetScreenSize(width, height, dpi);
    state.SetFov(fov);
  };
  for (KxMapCameraAttributes& state : m_controlPoints) resize(state);
  resize(m_current);
}

// Needs no KeepBeside: the same shift in x leaves the distances between the states as they were.
void KxMapCameraAnimation::MoveBy(const Kx::math::Vec3d& by) {
  for (KxMapCameraAttributes& state : m_controlPoints) state.MoveOriginBy(by);
  m_current.MoveOriginBy(by);
}

void KxMapCameraAnimation::SetElevation(double metres) {
  for (KxMapCameraAttributes& state : m_controlPoints) state.SetOriginElevation(metres);
  m_current.SetOriginElevation(metres);
}

void KxMapCameraAnimation::Hold(const KxMapCameraAttributes& held, unsigned parts) {
  for (KxMapCameraAttributes& state : m_controlPoints) state.TakeParts(held, parts);
  m_current.TakeParts(held, parts);
  KeepBeside();
}

KxMapCameraAttributes KxMapCameraAnimation::Blend(double t) const {
  const std::vector<KxMapCameraAttributes>& p = m_controlPoints;
  const double u = 1.0 - t;
  switch (p.size()) {
    case 1:
      return p[0];
    case 2:
      return KxMapCameraAttributes::Lerp(p[0], p[1], t);
    case 3:
      // The weights add up to 1; at t = 0.5 they are 0.25, 0.5 and 0.25. Headings 170 and -170
      // blend through 0 here, but through 180 in Lerp.
      return (p[0] * (u * u) + p[1] * (2.0 * u * t)) + p[2] * (t * t);
    case 4:
      return ((p[0] * (u * u * u) + p[1] * (3.0 * u * u * t)) + p[2] * (3.0 * u * t * t)) + p[3] * (t * t * t);
    default:
      assert(false && "a curve of at most four control points");
      return p.back();
  }
}
