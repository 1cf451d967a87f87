#include "GenericProxy/Decoders/KxParseDownload.h"

#include <google/protobuf/arena.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/Topic.h"
#include "map.traffic.pb.h"
#include "map.vector.pb.h"
#include "support/LogCapture.h"

namespace {

using com::koramex::proto::map::TrafficResponse;
using com::koramex::proto::map::VectorMapTile;

KxMapResource Download(const std::vector<uint8_t>& bytes) {
  KxMapResource resource;
  resource.data.reset(new unsigned char[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), resource.data.get());
  resource.size = resource.length = uint32_t(bytes.size());
  return resource;
}

// `count` six-byte items, each a message holding a sub-message with one
// unknown field (kept on the arena, with a cleanup record), then an unknown
// field of the tile itself.
std::vector<uint8_t> ItemsWithUnknownFields(uint8_t itemTag, uint8_t subTag, size_t count) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < count; ++i) bytes.insert(bytes.end(), {itemTag, 0x04, subTag, 0x02, 0x48, 0x00});
  bytes.insert(bytes.end(), {0x48, 0xac, 0x02});
  return bytes;
}

// The arena keeps its cleanup records at the end of each block: a block
// size that is not a multiple of 8 misaligns every one of them. Downloads of
// lengths whose doubled size is not such a multiple fill more than the first
// block; every block the arena took is still a multiple of 8.
TEST(KxParseDownload, EveryArenaBlockOfADownloadIsAMultipleOfEight) {
  const Kx::Foundation::Topic topic("KxParseDownloadTest");
  // The incidents lack a required field: taken, with a Warning each.
  const Kx::Test::TopicLevelScope quiet("KxParseDownloadTest", Kx::Foundation::LogLevel_Disabled);
  // 341 items are the 2,049 bytes of an area tile that once broke alignment.
  for (const size_t count : {1u, 341u, 342u, 700u, 2001u}) {
    const auto vector = KxParseDownloadOnArena<VectorMapTile>(
        Download(ItemsWithUnknownFields(0x12, 0x0a, count)), "http://127.0.0.1/vector", topic);
    ASSERT_TRUE(vector) << count;
    EXPECT_EQ(vector->af_size(), int(count));
    ASSERT_NE(vector->GetArena(), nullptr);
    EXPECT_EQ(vector->GetArena()->SpaceAllocated() % 8, 0u) << count << " areas";

    const auto traffic = KxParseDownloadOnArena<TrafficResponse>(
        Download(ItemsWithUnknownFields(0x1a, 0x22, count)), "http://127.0.0.1/traffic", topic);
    ASSERT_TRUE(traffic) << count;
    EXPECT_EQ(traffic->traffic_incident_size(), int(count));
    EXPECT_EQ(traffic->GetArena()->SpaceAllocated() % 8, 0u) << count << " incidents";
  }
}

}  // namespace
