#include "GenericProxy/Decoders/KxParseDownload.h"

#include <algorithm>

#include "url/KxMapResource.h"
#include "foundation/Log.h"
#include "proto/KxProtoParse.h"
#include "url/MaskUrl.h"

bool KxParseDownload(google::protobuf::MessageLite& message, const KxMapResource& resource, const std::string& name,
                     const Kx::Foundation::Topic& topic) {
  const size_t size = resource.data ? resource.length : 0;
  const auto parsed = com::koramex::proto::KxProtoParse(message, resource.data.get(), size);
  if (parsed == com::koramex::proto::KxProtoParse_Malformed) {
    KX_LOG(topic, Kx::Foundation::LogLevel_Warning)
        << "not a tile (" << size << " bytes), failed: " << Kx::Url::MaskUrl(name);
    return false;
  }
  if (parsed != com::koramex::proto::KxProtoParse_Ok) {
    KX_LOG(topic, Kx::Foundation::LogLevel_Warning)
        << "tile lacks a required field (" << size << " bytes): " << Kx::Url::MaskUrl(name);
  }
  return true;
}

std::shared_ptr<google::protobuf::Arena> KxMessageArena(std::size_t bytes) {
  // A decoded tile takes about twice its wire size: with the first block
  // that large most tiles fit in one or two blocks.
  constexpr std::size_t kSmallest = 4 << 10;
  constexpr std::size_t kLargest = 1 << 20;
  // The arena takes a block size as it is and keeps its cleanup records,
  // 8-byte aligned, at the block's end (the next block is twice the size):
  // every size must be a multiple of 8.
  constexpr std::size_t kAlignment = 8;
  google::protobuf::ArenaOptions options;
  const std::size_t wanted = std::clamp(bytes * 2, kSmallest, kLargest);
  options.start_block_size = (wanted + kAlignment - 1) / kAlignment * kAlignment;
  options.max_block_size = kLargest;
  return std::make_shared<google::protobuf::Arena>(options);
}
