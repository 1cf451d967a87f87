#pragma once
// A request for the protobuf vector tile of one tile id.
#include <memory>

#include "RenderEngine/Proxy/KxMapTileDataRequest.h"

namespace com {
namespace koramex {
namespace proto {
namespace map {
class VectorMapTile;
}  // namespace map
}  // namespace proto
}  // namespace koramex
}  // namespace com

class IKxVDProtoBufData : public KxMapTileDataRequest {
 public:
  // The parsed message, before the result; only when bytes arrived that
  // parse as a tile (others end in Fail without a message).
  virtual void SetVectorData(const std::shared_ptr<com::koramex::proto::map::VectorMapTile>& tile) = 0;
};
