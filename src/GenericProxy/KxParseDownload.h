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
// `message`; false, with a Warning under `topic`, when they are not such a
// message at all (an error page answered with 200, a tile cut short): the
// caller then fails the request rather than draw a blank tile. A well-formed
// message that lacks a required field is taken.
bool KxParseDownload(google::protobuf::MessageLite& message, const KxMapResource& resource, const std::string& name,
                     const Kx::Foundation::Topic& topic);
