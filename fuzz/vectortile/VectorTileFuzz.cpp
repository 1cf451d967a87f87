// Vector tiles from the tile service and the download cache: parsed as a
// download's completion parses them and decoded into a request that checks
// what the decoder promises the engine's vector data.
#include <google/protobuf/stubs/logging.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "FuzzCheck.h"
#include "GenericProxy/KxProtoBufToVectorDataTSI.h"
#include "RenderEngine/Proxy/KxMapVectorData.h"
#include "map.vector.pb.h"
#include "proto/KxProtoParse.h"

namespace {

bool Finite(double latitude, double longitude) { return std::isfinite(latitude) && std::isfinite(longitude); }

// Every point after the item it extends; spans that do not wrap; finite
// positions; one completion.
class CheckingVectorData : public KxMapVectorData {
 public:
  CheckingVectorData() : KxMapVectorData(true, true, true, false, 3), m_id(Kx::math::QuadCoord(1u, 2u, 3u), 256) {}

  void SetRequestResult(eKxMapRequestResult) override {
    VELMARA_FUZZ_CHECK(!completed);
    completed = true;
  }
  const KxMapTileId& GetTileId() const override { return m_id; }

  void NewEdge(const std::string&, const std::string&) override { m_open = Edge; }
  void AddEdgePoint(double latitude, double longitude, double) override {
    VELMARA_FUZZ_CHECK(m_open == Edge && Finite(latitude, longitude));
  }
  void AddLeftTraffic(const std::string&, unsigned int first, unsigned int count) override { Span(first, count); }
  void AddRightTraffic(const std::string&, unsigned int first, unsigned int count) override { Span(first, count); }
  void AddLandmarkRef(int, int, int) override { m_open = None; }
  void NewPolygon(const std::string&, const std::string&) override { m_open = Polygon; }
  void NewContour() override {
    VELMARA_FUZZ_CHECK(m_open == Polygon || m_open == Contour);
    m_open = Contour;
  }
  void AddPolygonPoint(double latitude, double longitude, double) override {
    VELMARA_FUZZ_CHECK(m_open == Contour && Finite(latitude, longitude));
  }
  void NewArrow(const std::vector<Kx::math::LatLonHeight>& points, eKxMapArrowStyle style) override {
    VELMARA_FUZZ_CHECK(points.size() >= 2);
    VELMARA_FUZZ_CHECK(style == eKxMapArrowStyle_Full || style == eKxMapArrowStyle_LabelLine);
    m_open = None;
  }
  void NewLabel(const std::string&, const std::string&) override { m_open = Label; }
  void NewLabel(const std::string&, const std::set<std::string>& styles) override {
    VELMARA_FUZZ_CHECK(!styles.empty());
    m_open = Label;
  }
  void AddLabelPoint(double latitude, double longitude, double) override {
    VELMARA_FUZZ_CHECK(m_open == Label && Finite(latitude, longitude));
  }
  void CreateAnnotation(KxMapAnnotationParams params, const std::shared_ptr<const IKxMapEngine::Pickable>&) override {
    VELMARA_FUZZ_CHECK(!params.GetStyleKey().empty());
    VELMARA_FUZZ_CHECK(Finite(params.GetLatitudeDegrees(), params.GetLongitudeDegrees()));
    m_open = None;
  }
  KxMapAnnotationParams GetDefaultAnnotationParams(const std::string& styleKey, unsigned int zoom) const override {
    return KxMapAnnotationParams(nullptr, styleKey, zoom);
  }
  void ClearAnnotationLayer(eKxMapLayer) override { VELMARA_FUZZ_CHECK(false); }
  std::set<eKxMapLayer> RequestedLayers() override { return {}; }
  bool CompletedSuccessfully() const override { return completed; }

  bool completed = false;

 private:
  enum Open { None, Edge, Polygon, Contour, Label };

  void Span(unsigned int first, unsigned int count) {
    VELMARA_FUZZ_CHECK(m_open == Edge);
    // The builders walk first .. first + count: it must not wrap.
    VELMARA_FUZZ_CHECK(uint64_t(first) + count <= UINT32_MAX);
  }

  const KxMapTileId m_id;
  Open m_open = None;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The runtime's line about a missing required field, once per input.
  static const bool s_quiet = (google::protobuf::SetLogHandler(nullptr), true);
  (void)s_quiet;
  static const auto s_positions = std::make_shared<KxProtoBufToVectorDataTSI::PositionQueue>(4);
  auto tile = std::make_shared<com::koramex::proto::map::VectorMapTile>();
  // What parsed is decoded, as a download's completion does.
  com::koramex::proto::KxProtoParse(*tile, data, size);
  auto request = std::make_shared<CheckingVectorData>();
  KxProtoBufToVectorDataTSI decoder(request, s_positions);
  decoder.SetVectorData(tile);
  decoder.SetRequestResult(eKxMapRequestResult_Complete);
  VELMARA_FUZZ_CHECK(request->completed);
  return 0;
}
