#pragma once
// The engine-wide register of landmark sets, shared by every landmark
// request, so that a landmark block is built once while any tile shows it.
class KxMapLandmarkManager {
 public:
  KxMapLandmarkManager() = default;
  KxMapLandmarkManager(const KxMapLandmarkManager&) = delete;
  KxMapLandmarkManager& operator=(const KxMapLandmarkManager&) = delete;
};
