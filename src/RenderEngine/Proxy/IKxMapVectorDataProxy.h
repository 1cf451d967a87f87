#pragma once
// The source of vector tiles.
#include <cstdint>
#include <memory>

class KxMapVectorData;
class KxMapTileId;

class IKxMapVectorDataProxy {
 public:
  virtual ~IKxMapVectorDataProxy() = default;
  virtual bool PrefetchSupported() const = 0;
  virtual void RequestTilePrefetch(const KxMapTileId& id) = 0;
  // Returns at once; the source completes the request later on a worker thread.
  virtual void RequestTile(const std::shared_ptr<KxMapVectorData>& request) = 0;
  virtual void CancelRequest(const std::shared_ptr<KxMapVectorData>& request) = 0;
  // Moves each time the host sets a new address for the service: the engine
  // then reloads the vector data of the tiles it has. 0 for a source whose
  // address never changes.
  virtual uint64_t AddressVersion() const { return 0; }
};
