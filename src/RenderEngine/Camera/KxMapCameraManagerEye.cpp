// The camera manager's eye over the map: the tilt a frame draws stays within
// the view's bounds whatever the vehicle's speed adds, and over terrain the
// eye stands clear of the ground under it.
#include <algorithm>
#include <cmath>

#include "RenderEngine/Camera/KxMapCameraManager.h"

using Kx::math::DM5Position;

namespace {

// How clear of the ground under it the eye stands, as a share of its
// distance from the look-at point: less than the height of an eye at the
// built-in upper bound (1 degree) over flat ground, so a flat map is never
// steepened.
constexpr double kEyeClearance = 0.01;
// The tilt is steepened a degree at a time, then the shallowest clear tilt
// within the last degree is found by halving it this often.
constexpr float kTiltStep = 1.0f;
constexpr int kTiltHalvings = 8;

}  // namespace

void KxMapCameraManager::HoldTilt(KxMapCameraAttributes& a) const {
  const double drawn = a.GetDeclination();
  const double held = std::min(std::max(drawn, m_declinationLowerBound.Get()), m_declinationUpperBound.Get());
  if (held != drawn) a.SetDrawnDeclination(held);
}

bool KxMapCameraManager::ClearEye(KxMapCameraAttributes& a, const GroundAt& groundAt) const {
  const double clearance = kEyeClearance * KxMapCamera::EyeDistance(a);
  // How far the eye stands under the height it should stand at; not above
  // 0 where it stands clear, or where no ground is known under it.
  const auto shortfall = [&](const KxMapCameraAttributes& camera) {
    const Kx::math::Vec3d eye = KxMapCamera::EyeOffset(camera);
    const DM5Position& o = camera.GetOrigin();
    const std::optional<double> ground = groundAt(Point3d(o.X() + eye[0], o.Y() + eye[1], 0.0));
    return ground ? *ground + clearance - (o.ElevationMeters() + eye[2]) : 0.0;
  };
  if (!(shortfall(a) > 0.0)) return false;
  const float lower = static_cast<float>(m_declinationLowerBound.Get());
  const float from = a.GetDeclination();
  float clear = from, unclear = from;
  bool found = false;
  for (float tilt = from;;) {
    tilt = std::max(tilt - kTiltStep, lower);
    a.SetDrawnDeclination(tilt);
    if (!(shortfall(a) > 0.0)) {
      clear = tilt;
      found = true;
      break;
    }
    unclear = tilt;
    if (tilt <= lower) break;
  }
  if (found) {
    for (int i = 0; i < kTiltHalvings; ++i) {
      const float middle = 0.5f * (clear + unclear);
      a.SetDrawnDeclination(middle);
      (shortfall(a) > 0.0 ? unclear : clear) = middle;
    }
    a.SetDrawnDeclination(clear);
    return true;
  }
  // As steep as the view allows and still not clear: the eye rises the rest.
  a.SetDrawnDeclination(lower);
  a.SetOriginElevation(a.GetOrigin().ElevationMeters() + shortfall(a));
  return true;
}

void KxMapCameraManager::KeepEyeAboveGround(const GroundAt& groundAt) {
  // The ground is looked up without the state mutex: its owner may take
  // locks of its own.
  KxMapCameraAttributes shown = MasterCameraCopy().GetAttributes();
  if (!ClearEye(shown, groundAt)) return;
  std::lock_guard<std::mutex> lock(m_stateMutex);
  KxMapCameraAttributes now = m_masterCamera.GetAttributes();
  now.SetDrawnDeclination(shown.GetDeclination());
  now.SetOriginElevation(shown.GetOrigin().ElevationMeters());
  RebuildCameras(now);
}
