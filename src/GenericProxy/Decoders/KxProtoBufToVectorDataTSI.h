#pragma once
// The vector tile decoder: receives one parsed vector tile for one engine
// request, writes its roads (with their traffic spans), areas, lines,
// building-block references, labels, arrows and annotations into the request
// in that order, and completes it with the download's result. While writing
// the roads it records one position per traffic id in the traffic position
// queue, where the traffic decoder finds it. Points off the globe are dropped
// with a warning (a road that loses some loses its traffic spans too), and a
// feature left without any is dropped whole.
//
// The static look-ups turn the tile's type codes into the view's style names;
// five of them read tables built when the library is loaded.
#include <map>
#include <memory>
#include <string>

#include "GenericProxy/Decoders/IKxVDProtoBufData.h"
#include "GenericProxy/Decoders/KxMapQueue.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/Point.h"

class KxMapVectorData;

namespace com {
namespace koramex {
namespace proto {
namespace map {
class PointFeature;
}  // namespace map
}  // namespace proto
}  // namespace koramex
}  // namespace com

class KxProtoBufToVectorDataTSI : public IKxVDProtoBufData {
 public:
  using PositionQueue = KxMapQueue<std::string, Kx::math::Point2<double>, Kx::math::QuadCoord>;
  using StyleMap = std::map<std::string, std::string>;

  // `request` must be given; `queue` may be empty.
  KxProtoBufToVectorDataTSI(const std::shared_ptr<KxMapVectorData>& request,
                            const std::shared_ptr<PositionQueue>& queue);

  // On Complete with a message, decodes it into the request; then completes
  // the request with the same result and the server's refusal of a
  // failure. Only the first call does anything.
  void SetRequestResult(eKxMapRequestResult result) override;
  const KxMapTileId& GetTileId() const override { return m_tileId; }
  // The engine request's, until it completes.
  std::function<void()> ReplacedHook() const override;
  void SetVectorData(const std::shared_ptr<com::koramex::proto::map::VectorMapTile>& tile) override;

  // The whole translation of a tile into a request; does not complete it.
  static void Decode(const std::shared_ptr<com::koramex::proto::map::VectorMapTile>& tile,
                     const std::shared_ptr<KxMapVectorData>& request, const std::shared_ptr<PositionQueue>& queue);

  // Builds the five tables on the first true; registered as a
  // reference-counted module initialiser. The tables are never freed.
  static void InitDecoder(bool init);
  static void BuildIconStyleMap();
  static void BuildCityIconMap();
  static void BuildPolygonBuildingMap();
  static void BuildRailStyleMap();
  static void BuildBorderMap();

  // Style names; empty for a code with no style.
  static std::string RoadTypeToEdge(int roadType);
  static std::string AreaTypeToPolygon(int areaType, const std::string& subType);
  static std::string LineTypeToEdge(int lineType, const std::string& subType);
  static std::string PoiTypeTo2dLabel(const com::koramex::proto::map::PointFeature& feature);
  static std::string PoiTypeTo3dLabel(const com::koramex::proto::map::PointFeature& feature);
  // Empty for a number of more than 7 characters, so the shield is skipped.
  static std::string RoadIconStyleName(const std::string& number, const std::string& country,
                                       const std::string& subType);
  // "default" for a category missing from the table.
  static std::string PoiIconStyleName(const std::string& subType);
  // "city" for a class missing from the table.
  static std::string CityTypeToLabelStyle(const std::string& subType);

  // The tables, empty pointers before the library's statics made them.
  static StyleMap* s_PoiIconStyleMap;
  static StyleMap* s_PoiCityIconMap;
  static StyleMap* s_PolygonBuildingTypeMap;
  static StyleMap* s_RailStyleMap;
  static StyleMap* s_BorderStyleMap;

 private:
  std::shared_ptr<KxMapVectorData> m_request;
  std::shared_ptr<com::koramex::proto::map::VectorMapTile> m_tile;
  const KxMapTileId m_tileId;
  const std::shared_ptr<PositionQueue> m_queue;
};
