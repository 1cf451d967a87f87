// Vector tiles from the tile service and the download cache, the whole way
// the engine takes them: a view's tile requested through the tile builder,
// the bytes served to the vector source, parsed and decoded into the
// engine's vector data request, its label rebuilds made, and every render
// package it queued built and delivered (edges with traffic bands, areas,
// arrows, icons, point, billboard and line labels). First the same bytes go
// to a request that checks what the decoder promises the engine.
#include <google/protobuf/stubs/logging.h>

#include <cstdint>
#include <memory>

#include "FuzzCheck.h"
#include "GenericProxy/Decoders/KxProtoBufToVectorDataTSI.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapVectorData.h"
#include "foundation/Math/LatLonHeight.h"
#include "foundation/Topic.h"
#include "map.vector.pb.h"
#include "proto/KxProtoParse.h"
#include "support/EngineParts.h"

namespace {

// The decoder drops points that cannot go on the map.
bool OnTheGlobe(double latitude, double longitude) {
  return Kx::math::IsPlaceable(Kx::math::LatLonHeight(latitude, longitude, 0.0));
}

// Every point after the item it extends; spans that do not wrap; positions
// on the globe; one completion.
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
    VELMARA_FUZZ_CHECK(m_open == Edge && OnTheGlobe(latitude, longitude));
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
    VELMARA_FUZZ_CHECK(m_open == Contour && OnTheGlobe(latitude, longitude));
  }
  void NewArrow(const std::vector<Kx::math::LatLonHeight>& points, eKxMapArrowStyle style) override {
    VELMARA_FUZZ_CHECK(points.size() >= 2);
    for (const Kx::math::LatLonHeight& p : points) VELMARA_FUZZ_CHECK(Kx::math::IsPlaceable(p));
    VELMARA_FUZZ_CHECK(style == eKxMapArrowStyle_Full || style == eKxMapArrowStyle_LabelLine);
    m_open = None;
  }
  void NewLabel(const std::string&, const std::string&) override { m_open = Label; }
  void NewLabel(const std::string&, const std::set<std::string>& styles) override {
    VELMARA_FUZZ_CHECK(!styles.empty());
    m_open = Label;
  }
  void AddLabelPoint(double latitude, double longitude, double) override {
    VELMARA_FUZZ_CHECK(m_open == Label && OnTheGlobe(latitude, longitude));
  }
  void CreateAnnotation(KxMapAnnotationParams params, const std::shared_ptr<const IKxMapEngine::Pickable>&) override {
    VELMARA_FUZZ_CHECK(!params.GetStyleKey().empty());
    VELMARA_FUZZ_CHECK(OnTheGlobe(params.GetLatitudeDegrees(), params.GetLongitudeDegrees()));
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

void CheckDecoder(const uint8_t* data, size_t size) {
  static const auto s_positions = std::make_shared<KxProtoBufToVectorDataTSI::PositionQueue>(4);
  auto tile = std::make_shared<com::koramex::proto::map::VectorMapTile>();
  // What parsed is decoded, as a download's completion does.
  com::koramex::proto::KxProtoParse(*tile, data, size);
  auto request = std::make_shared<CheckingVectorData>();
  KxProtoBufToVectorDataTSI decoder(request, s_positions);
  decoder.SetVectorData(tile);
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
  CheckDecoder(data, size);

  static Kx::Fuzz::EngineParts& s_engine = *new Kx::Fuzz::EngineParts();
  s_engine.Reset();
  s_engine.Resources().Set(Kx::Fuzz::EngineParts::kVectorUrl, std::vector<uint8_t>(data, data + size));
  const std::shared_ptr<KxMapTile> tile = s_engine.Request(
      Kx::math::QuadCoord(37u, 21u, 6u), eViewShowMask_Regions | eViewShowMask_Roads | eViewShowMask_Text2D |
                                             eViewShowMask_Text3D);
  VELMARA_FUZZ_CHECK(tile);
  s_engine.Frames(1);
  // Whatever the bytes, the request settles: loaded, or failed to retry.
  const KxMapTile::eState state = tile->GetTileDataState(eTileDataType_Vector);
  VELMARA_FUZZ_CHECK(state == KxMapTile::eState_Loaded || state == KxMapTile::eState_Failed);
  // Labels laid out at a street-level view's text zoom, where names fit.
  s_engine.RebuildLabels(tile, 3.0f);
  // Glyphs and textures arrive within a frame: nothing waits on.
  VELMARA_FUZZ_CHECK(s_engine.Frames(2) == 0);
  return 0;
}
