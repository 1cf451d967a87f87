#include "KxProtoParse.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message_lite.h>
#include <google/protobuf/stubs/logging.h>

#include <cstdint>

namespace com {
namespace koramex {
namespace proto {

eKxProtoParseResult KxProtoParse(google::protobuf::MessageLite& message, const void* data,
                                 std::size_t size) {
  message.Clear();
  // Checked before the stream is built: its sizes are ints.
  if (size > kKxProtoTotalBytesLimit) {
    GOOGLE_LOG(ERROR) << "Can't parse message of type \"" << message.GetTypeName()
                      << "\": " << size << " bytes exceed the limit of "
                      << kKxProtoTotalBytesLimit;
    return KxProtoParse_Malformed;
  }
  static const std::uint8_t s_empty = 0;
  const auto* bytes = size == 0 ? &s_empty : static_cast<const std::uint8_t*>(data);
  if (bytes == nullptr) {
    return KxProtoParse_Malformed;
  }

  google::protobuf::io::CodedInputStream input(bytes, static_cast<int>(size));
  input.SetRecursionLimit(kKxProtoRecursionLimit);
  input.SetTotalBytesLimit(static_cast<int>(kKxProtoTotalBytesLimit));
  // The message must end exactly at the end of the array: a zero or end-group
  // tag anywhere before it, or an end-group tag at the very end, is no
  // legitimate end.
  if (!message.MergePartialFromCodedStream(&input) || !input.ConsumedEntireMessage()) {
    return KxProtoParse_Malformed;
  }
  if (!message.IsInitialized()) {
    // The same line the runtime's ParseFromArray writes.
    GOOGLE_LOG(ERROR) << "Can't parse message of type \"" << message.GetTypeName()
                      << "\" because it is missing required fields: "
                      << message.InitializationErrorString();
    return KxProtoParse_MissingRequired;
  }
  return KxProtoParse_Ok;
}

bool KxProtoParseFromArray(google::protobuf::MessageLite& message, const void* data,
                           std::size_t size) {
  return KxProtoParse(message, data, size) == KxProtoParse_Ok;
}

}  // namespace proto
}  // namespace koramex
}  // namespace com
