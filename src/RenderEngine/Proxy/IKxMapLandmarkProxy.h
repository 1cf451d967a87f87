#pragma once
// The source of the 3D landmarks of tiles.
#include <memory>

class KxMapLandmarkData;

class IKxMapLandmarkProxy {
 public:
  virtual ~IKxMapLandmarkProxy() = default;
  virtual void RequestTile(const std::shared_ptr<KxMapLandmarkData>& request) = 0;
  virtual void CancelRequest(const std::shared_ptr<KxMapLandmarkData>& request) = 0;
};
