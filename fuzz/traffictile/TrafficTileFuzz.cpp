// Traffic tiles from the traffic service and the download cache: parsed as
// a download's completion parses them and decoded into a request that checks
// what the decoder promises the engine's traffic data.
#include <google/protobuf/stubs/logging.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "FuzzCheck.h"
#include "GenericProxy/KxProtoBufToTrafficDataTSI.h"
#include "RenderEngine/Proxy/KxMapTrafficData.h"
#include "map.traffic.pb.h"
#include "proto/KxProtoParse.h"

namespace {

// Flows before the cleared layers, and they before the incidents; finite
// positions on the traffic layers; at most one speed icon; one completion.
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
    VELMARA_FUZZ_CHECK(std::isfinite(params.GetLatitudeDegrees()) && std::isfinite(params.GetLongitudeDegrees()));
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The runtime's line about a missing required field, once per input.
  static const bool s_quiet = (google::protobuf::SetLogHandler(nullptr), true);
  (void)s_quiet;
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
  return 0;
}
