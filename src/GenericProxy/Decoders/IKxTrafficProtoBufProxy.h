#pragma once
// A source of traffic tiles as protobuf messages.
#include <cstdint>
#include <memory>

class IKxTrafficProtoBufData;
class KxMapTileId;

class IKxTrafficProtoBufProxy {
 public:
  virtual ~IKxTrafficProtoBufProxy() = default;
  virtual bool PrefetchSupported() const = 0;
  // Fills the download cache ahead of need; nobody is told of the outcome.
  virtual void RequestTilePrefetch(const KxMapTileId& id) = 0;
  // Hands the parsed message and then the result to the request, on a worker
  // thread.
  virtual void RequestTile(const std::shared_ptr<IKxTrafficProtoBufData>& data) = 0;
  virtual void CancelRequest(const std::shared_ptr<IKxTrafficProtoBufData>& data) = 0;
  // Moves each time the service's address changes; 0 for a source whose
  // address never does.
  virtual uint64_t AddressVersion() const { return 0; }
};
