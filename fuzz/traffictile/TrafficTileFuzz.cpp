// Traffic tiles from the traffic service and the download cache, with the
// vector tile whose roads give the traffic its positions: the input is a
// little-endian 16-bit length, that many bytes of vector tile, and the
// traffic tile. Both are served to a view's tile requested through the tile
// builder, decoded by the vector and traffic sources sharing their position
// queue into the engine's requests, and the incident icons and every other
// package built and delivered. First the traffic bytes go to a request that
// checks what the decoder promises the engine.
#include <google/protobuf/stubs/logging.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "FuzzCheck.h"
#include "GenericProxy/Decoders/KxProtoBufToTrafficDataTSI.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapTrafficData.h"
#include "foundation/Math/LatLonHeight.h"
#include "foundation/Topic.h"
#include "map.traffic.pb.h"
#include "proto/KxProtoParse.h"
#include "support/EngineParts.h"

namespace {

// Flows before the cleared layers, and they before the incidents; positions
// on the globe on the traffic layers; at most one speed icon; one completion.
class CheckingTrafficData : public KxMapTrafficData {
 public:
  // Level 13 (zoom 4): cameras and traps are placed too.
  CheckingTrafficData() : KxMapTrafficData(false), m_id(Kx::math::QuadCoord(1u, 2u, 13u), 256) {}

  void SetRequestResult(eKxMapRequestResult) override {
    VELMARA_FUZZ_CHECK(!completed);
    completed = true;
  }
  const KxMapTileId& GetTileId() const override { return m_id; }
  void NewTrafficFlow(const std::string&, const std::string&) override {
    VELMARA_FUZZ_CHECK(m_cleared == 0 && m_speedIcons == 0);
  }
  void CreateAnnotation(KxMapAnnotationParams params, const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) override {
    VELMARA_FUZZ_CHECK(!completed);
    VELMARA_FUZZ_CHECK(Kx::math::IsPlaceable(
        Kx::math::LatLonHeight(params.GetLatitudeDegrees(), params.GetLongitudeDegrees(), 0.0)));
    const int layer = int(params.GetAnnotationLayer());
    VELMARA_FUZZ_CHECK(layer >= 2 && layer <= 4);
    if (pickable) {
      VELMARA_FUZZ_CHECK(m_cleared == 3);
    } else {
      // Speed icons come first, before the layers are cleared.
      VELMARA_FUZZ_CHECK(m_cleared == 0 && layer == 2);
      VELMARA_FUZZ_CHECK(++m_speedIcons <= 1);
    }
  }
  KxMapAnnotationParams GetDefaultAnnotationParams(const std::string& styleKey, unsigned int zoom) const override {
    return KxMapAnnotationParams(nullptr, styleKey, zoom);
  }
  void ClearAnnotationLayer(eKxMapLayer) override { VELMARA_FUZZ_CHECK(++m_cleared <= 3); }
  std::set<eKxMapLayer> RequestedLayers() override { return {}; }

  bool completed = false;

 private:
  const KxMapTileId m_id;
  int m_cleared = 0;
  int m_speedIcons = 0;
};

std::shared_ptr<KxProtoBufToTrafficDataTSI::PositionQueue> Positions() {
  // The ids the seeds use, so the speed icons are placed.
  auto positions = std::make_shared<KxProtoBufToTrafficDataTSI::PositionQueue>(4);
  positions->push();
  for (const char* id : {"HWY+8", "HWY+2", "HWY-1", "ART1+0", "T1", "T2"})
    positions->insert(id, Kx::math::Point2<double>(-122.3, 47.6));
  return positions;
}

void CheckDecoder(const uint8_t* data, size_t size) {
  static const auto s_positions = Positions();
  auto response = std::make_shared<com::koramex::proto::map::TrafficResponse>();
  // What parsed is decoded, as a download's completion does.
  com::koramex::proto::KxProtoParse(*response, data, size);
  auto request = std::make_shared<CheckingTrafficData>();
  // 49 mph and one icon a tile, as the data-source factory sets them.
  KxProtoBufToTrafficDataTSI decoder(request, s_positions, eKxSpeedUnits_MilesPerHour,
                                     toMetersPerSecond(49.0, eKxSpeedUnits_MilesPerHour), 1);
  decoder.SetTrafficData(response);
  decoder.SetRequestResult(eKxMapRequestResult_Complete);
  VELMARA_FUZZ_CHECK(request->completed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The runtime's line about a missing required field, and the engine's
  // warnings about what it refuses: once per input would drown the run.
  static const bool s_quiet = (google::protobuf::SetLogHandler(nullptr),
                               Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Disabled), true);
  (void)s_quiet;
  const size_t vectorSize = size < 2 ? 0 : std::min(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
  const uint8_t* vector = data + std::min<size_t>(size, 2);
  const uint8_t* traffic = vector + vectorSize;
  const size_t trafficSize = size - size_t(traffic - data);
  CheckDecoder(traffic, trafficSize);

  static Kx::Fuzz::EngineParts& s_engine = *new Kx::Fuzz::EngineParts();
  s_engine.Reset();
  s_engine.Resources().Set(Kx::Fuzz::EngineParts::kVectorUrl, std::vector<uint8_t>(vector, vector + vectorSize));
  s_engine.Resources().Set(Kx::Fuzz::EngineParts::kTrafficUrl, std::vector<uint8_t>(traffic, traffic + trafficSize));
  // Level 13 (zoom 4): cameras and traps are placed too.
  const std::shared_ptr<KxMapTile> tile =
      s_engine.Request(Kx::math::QuadCoord(1u, 2u, 13u), eViewShowMask_Roads | eViewShowMask_Text2D |
                                                            eViewShowMask_TrafficHighlight |
                                                            eViewShowMask_TrafficIncidents);
  VELMARA_FUZZ_CHECK(tile);
  s_engine.Frames(1);
  // Whatever the bytes, both requests settle.
  for (const eTileDataType kind : {eTileDataType_Vector, eTileDataType_Traffic}) {
    VELMARA_FUZZ_CHECK(tile->GetTileDataState(kind) != KxMapTile::eState_Pending);
  }
  // Labels laid out at a street-level view's text zoom, where names fit.
  s_engine.RebuildLabels(tile, 3.0f);
  VELMARA_FUZZ_CHECK(s_engine.Frames(2) == 0);
  return 0;
}
