#pragma once
#include <cstddef>

namespace google {
namespace protobuf {
class MessageLite;
}  // namespace protobuf
}  // namespace google

namespace com {
namespace koramex {
namespace proto {

// Nesting and size limits of every parse. The runtime's own defaults are
// looser (100 levels, no size limit), so readers parse through KxProtoParse
// rather than MessageLite::ParseFromArray.
constexpr int kKxProtoRecursionLimit = 64;
constexpr std::size_t kKxProtoTotalBytesLimit = std::size_t(64) << 20;

enum eKxProtoParseResult {
  KxProtoParse_Ok = 0,
  // Bad wire data: truncation, wire type 6 or 7, an over-long varint, a length
  // past its limit, a stray end-group tag, too deep nesting, too many bytes,
  // or bytes left over after the message.
  KxProtoParse_Malformed = 1,
  // The bytes are well formed and were all read, but a required field of the
  // message or of a present sub-message is missing.
  KxProtoParse_MissingRequired = 2,
};

// Clears `message` and parses the whole of `data` into it. After a failure the
// message keeps the fields read before the fault (every field, when only a
// required field is missing); whether to use them is the caller's choice.
eKxProtoParseResult KxProtoParse(google::protobuf::MessageLite& message, const void* data,
                                 std::size_t size);

// True only for KxProtoParse_Ok: the drop-in for MessageLite::ParseFromArray.
bool KxProtoParseFromArray(google::protobuf::MessageLite& message, const void* data,
                           std::size_t size);

}  // namespace proto
}  // namespace koramex
}  // namespace com
