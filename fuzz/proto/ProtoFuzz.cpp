// Vector tiles, traffic tiles, landmark building blocks and model blobs from
// the services and the caches: each input is parsed as every root message.
#include <google/protobuf/stubs/logging.h>

#include <cstdint>

#include "FuzzCheck.h"
#include "KxBuildingModelProto.pb.h"
#include "KxMapModelData.pb.h"
#include "map.traffic.pb.h"
#include "map.vector.pb.h"
#include "proto/KxProtoParse.h"

namespace {

void Parse(google::protobuf::MessageLite& message, const uint8_t* data, size_t size) {
  using namespace com::koramex::proto;
  const eKxProtoParseResult result = KxProtoParse(message, data, size);
  VELMARA_FUZZ_CHECK(result == KxProtoParse_Ok || result == KxProtoParse_Malformed ||
                     result == KxProtoParse_MissingRequired);
  VELMARA_FUZZ_CHECK((result == KxProtoParse_Ok) == (KxProtoParseFromArray(message, data, size)));
  if (result == KxProtoParse_Ok) VELMARA_FUZZ_CHECK(message.IsInitialized());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The runtime's line about a missing required field, once per input.
  static const bool s_quiet = (google::protobuf::SetLogHandler(nullptr), true);
  (void)s_quiet;
  com::koramex::proto::map::VectorMapTile tile;
  Parse(tile, data, size);
  com::koramex::proto::map::TrafficResponse traffic;
  Parse(traffic, data, size);
  KxBuildingModelProto::BuildingBlock block;
  Parse(block, data, size);
  KxMapModelData::Data model;
  Parse(model, data, size);
  return 0;
}
