#pragma once
// The source of the 3D landmarks of tiles.
#include <cstdint>
#include <memory>

class KxMapLandmarkData;

class IKxMapLandmarkProxy {
 public:
  virtual ~IKxMapLandmarkProxy() = default;
  virtual void RequestTile(const std::shared_ptr<KxMapLandmarkData>& request) = 0;
  virtual void CancelRequest(const std::shared_ptr<KxMapLandmarkData>& request) = 0;
  // Moves each time the host sets a new address for the service: the engine
  // then reloads the landmarks of the tiles it has. 0 for a source whose
  // address never changes.
  virtual uint64_t AddressVersion() const { return 0; }
};
