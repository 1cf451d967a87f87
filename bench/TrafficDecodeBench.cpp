// A generated traffic tile of 500 or 5,000 CONGESTED speed-icon candidates,
// each with a recorded position, and 50 incidents: parsed, then decoded as
// a download's completion does. Items are flows; the time per flow at 5,000
// over that at 500 should stay near 1, as the speed-icon heap never holds
// more than its bound plus one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "GenericProxy/Decoders/KxProtoBufToTrafficDataTSI.h"
#include "RenderEngine/Proxy/KxMapTrafficData.h"
#include "map.traffic.pb.h"
#include "proto/KxProtoParse.h"

namespace {

namespace pb = com::koramex::proto::map;
using Queue = KxProtoBufToTrafficDataTSI::PositionQueue;

const int kIncidents = 50;
const double kFreeFlow = 30.0;  // m/s, above the 49 mph of the speed icons

// Takes what the decoder writes and drops it: the figure is the decoder's.
class DiscardingTrafficData : public KxMapTrafficData {
 public:
  DiscardingTrafficData() : KxMapTrafficData(false), m_id(Kx::math::QuadCoord(1u, 2u, 13u), 256) {}
  void SetRequestResult(eKxMapRequestResult) override {}
  const KxMapTileId& GetTileId() const override { return m_id; }
  void NewTrafficFlow(const std::string&, const std::string&) override {}
  void CreateAnnotation(KxMapAnnotationParams params, const std::shared_ptr<const IKxMapEngine::Pickable>&) override {
    benchmark::DoNotOptimize(params);
  }
  KxMapAnnotationParams GetDefaultAnnotationParams(const std::string& styleKey, unsigned int zoom) const override {
    return KxMapAnnotationParams(nullptr, styleKey, zoom);
  }
  void ClearAnnotationLayer(eKxMapLayer) override {}
  std::set<eKxMapLayer> RequestedLayers() override { return {}; }

 private:
  const KxMapTileId m_id;
};

std::string FlowId(int i) { return "HWY+" + std::to_string(i); }

// The tile's bytes; every flow's id gets a position in `positions`. Delays
// are scattered so that the heap's least delay moves through the run.
std::string MakeTile(int flows, Queue& positions) {
  pb::TrafficResponse response;
  pb::TrafficLevelPair* congested = response.mutable_dictionary()->add_level_pairs();
  congested->set_traffic_level_id(3);
  congested->set_traffic_level_str("CONGESTED");
  positions.push();
  uint32_t scatter = 12345;
  for (int i = 0; i < flows; ++i) {
    scatter = scatter * 1103515245u + 12345u;
    pb::TrafficFlow* flow = response.add_traffic_flow();
    flow->set_traffic_id(FlowId(i));
    flow->set_speed_in_mps(kFreeFlow * double(scatter % 1000) / 1000.0);
    flow->set_traffic_level(3);
    flow->set_free_flow_speed_in_mps(kFreeFlow);
    positions.insert(FlowId(i), Kx::math::Point2<double>(-122.3 + i * 1e-5, 47.6));
  }
  for (int i = 0; i < kIncidents; ++i) {
    pb::TrafficIncident* incident = response.add_traffic_incident();
    incident->set_incident_type(i % 5 == 0 ? "Speed Camera" : "Accident");
    incident->set_incident_severity(pb::SEVERITY_2);
    incident->mutable_incident_location()->set_lat(47.6 + i * 1e-4);
    incident->mutable_incident_location()->set_lon(-122.3);
    incident->set_description("Two cars");
  }
  return response.SerializeAsString();
}

void BM_ParseAndDecode(benchmark::State& state) {
  const int flows = int(state.range(0));
  const auto positions = std::make_shared<Queue>(1);
  const std::string bytes = MakeTile(flows, *positions);
  const auto data = std::make_shared<DiscardingTrafficData>();
  const double threshold = toMetersPerSecond(49.0, eKxSpeedUnits_MilesPerHour);
  for (auto _ : state) {
    auto response = std::make_shared<pb::TrafficResponse>();
    com::koramex::proto::KxProtoParse(*response, bytes.data(), bytes.size());
    KxProtoBufToTrafficDataTSI::Decode(response, data, positions, eKxSpeedUnits_MilesPerHour, threshold, 1);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * flows);
}
BENCHMARK(BM_ParseAndDecode)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
