#pragma once
// A request for the protobuf traffic tile of one tile id.
#include <memory>

#include "RenderEngine/Proxy/KxMapTileDataRequest.h"

namespace com {
namespace koramex {
namespace proto {
namespace map {
class TrafficResponse;
}  // namespace map
}  // namespace proto
}  // namespace koramex
}  // namespace com

class IKxTrafficProtoBufData : public KxMapTileDataRequest {
 public:
  // The parsed message, before the result; only when bytes arrived that
  // parse as a traffic tile (others end in Fail without a message).
  virtual void SetTrafficData(const std::shared_ptr<com::koramex::proto::map::TrafficResponse>& response) = 0;
};
