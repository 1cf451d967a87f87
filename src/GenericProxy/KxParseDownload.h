#pragma once
#include <string>

// The parse step of the protobuf tile downloads.
namespace google {
namespace protobuf {
class MessageLite;
}  // namespace protobuf
}  // namespace google
namespace Kx {
namespace Foundation {
class Topic;
}
}  // namespace Kx

struct KxMapResource;

// Parses the downloaded bytes of `resource` (fetched from `name`) into
// `message`. Bytes that do not
// parse whole leave what was read before the damage in the message, which
// the caller decodes all the same; a Warning under `topic` says why the tile
// looks thin.
void KxParseDownload(google::protobuf::MessageLite& message, const KxMapResource& resource, const std::string& name,
                     const Kx::Foundation::Topic& topic);
