#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include <google/protobuf/arena.h>

#include "url/KxMapResource.h"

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

// Parses the downloaded bytes of `resource` (fetched from `name`) into
// `message`; false, with a Warning under `topic`, when they are not such a
// message at all (an error page answered with 200, a tile cut short): the
// caller then fails the request rather than draw a blank tile. A well-formed
// message that lacks a required field is taken.
bool KxParseDownload(google::protobuf::MessageLite& message, const KxMapResource& resource, const std::string& name,
                     const Kx::Foundation::Topic& topic);

// An arena sized for a message parsed from `bytes` bytes.
std::shared_ptr<google::protobuf::Arena> KxMessageArena(std::size_t bytes);

// An empty message of type T on its own arena, which the returned pointer
// owns. A tile parsed into it takes a few large blocks rather than one
// allocation per field, string and list, and is freed at once with the last
// reference, without walking its fields.
template <typename T>
std::shared_ptr<T> KxArenaMessage(std::size_t bytes) {
  std::shared_ptr<google::protobuf::Arena> arena = KxMessageArena(bytes);
  T* message = google::protobuf::Arena::CreateMessage<T>(arena.get());
  return std::shared_ptr<T>(std::move(arena), message);
}

// KxParseDownload into a new message on its own arena; empty when the bytes
// are not such a message.
template <typename T>
std::shared_ptr<T> KxParseDownloadOnArena(const KxMapResource& resource, const std::string& name,
                                          const Kx::Foundation::Topic& topic) {
  std::shared_ptr<T> message = KxArenaMessage<T>(resource.data ? resource.length : 0);
  if (!KxParseDownload(*message, resource, name, topic)) return nullptr;
  return message;
}
