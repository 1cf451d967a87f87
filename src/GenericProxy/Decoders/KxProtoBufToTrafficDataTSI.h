#pragma once
// The traffic tile decoder: receives one parsed traffic tile for one engine
// request and writes into it the flow of every traffic id whose level the
// tile's dictionary names, a speed icon on the most delayed qualifying flows
// (placed where the vector decoder recorded their ids), and an icon with a
// pick result for every incident; then completes the request with the
// download's result.
#include <cstdint>
#include <memory>
#include <string>

#include "GenericProxy/Decoders/IKxTrafficProtoBufData.h"
#include "GenericProxy/Decoders/KxMapQueue.h"
#include "GenericProxy/Decoders/KxTrafficSpeedIcon.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/Point.h"

class KxMapTrafficData;

class KxProtoBufToTrafficDataTSI : public IKxTrafficProtoBufData {
 public:
  using PositionQueue = KxMapQueue<std::string, Kx::math::Point2<double>, Kx::math::QuadCoord>;
  using Response = com::koramex::proto::map::TrafficResponse;

  // `request` must be given; its data version, if any, becomes this
  // request's, which the tile source puts into the URL. `threshold` is the
  // least free-flow speed (metres per second) of a flow that gets an icon;
  // `count` the most icons one tile carries (0 acts as 1).
  KxProtoBufToTrafficDataTSI(const std::shared_ptr<KxMapTrafficData>& request,
                             const std::shared_ptr<PositionQueue>& queue, eKxSpeedUnits units, double threshold,
                             unsigned int count);

  // On Complete with a message, decodes it into the request; then completes
  // the request with the same result and the server's refusal of a
  // failure. Only the first call does anything.
  void SetRequestResult(eKxMapRequestResult result) override;
  const KxMapTileId& GetTileId() const override { return m_tileId; }
  // The engine request's, until it completes.
  std::function<void()> ReplacedHook() const override;
  void SetTrafficData(const std::shared_ptr<Response>& response) override;

  // Flows with their speed icons, then the incidents; does not complete.
  static void Decode(const std::shared_ptr<Response>& response, const std::shared_ptr<KxMapTrafficData>& data,
                     const std::shared_ptr<PositionQueue>& queue, eKxSpeedUnits units, double threshold,
                     unsigned int count);
  static void DecodeFlow(const std::shared_ptr<Response>& response, const std::shared_ptr<KxMapTrafficData>& data,
                         const std::shared_ptr<PositionQueue>& queue, eKxSpeedUnits units, double threshold,
                         unsigned int count);
  // Replaces the traffic annotation layers with the tile's incidents.
  static void DecodeIncidents(const std::shared_ptr<Response>& response,
                              const std::shared_ptr<KxMapTrafficData>& data);
  // One incident; `type` lower case. Cameras go to layer 3 and traps to
  // layer 4, both only on tiles of zoom 0 to 4; the rest to layer 2 with the
  // severity in the style. A position that is not finite is skipped.
  static void DecodeIncident(const std::shared_ptr<KxMapTrafficData>& data, double latitude, double longitude,
                             const std::string& type, int32_t severity, int32_t laneClosed,
                             const std::string& description, const std::string& firstCrossStreet,
                             const std::string& secondCrossStreet);
  // The style suffix of a severity: "_critical" for 1 down to "_low_impact"
  // for 4, "_block_routing" for -1, "_unknown" for any other.
  static std::string SeverityToStyle(int32_t severity);

  // The speed in the units, rounded to the nearest whole number: 0 for a
  // negative or NaN speed, 4294967295 for one beyond.
  static uint32_t convertSpeed(double speed, eKxSpeedUnits units);
  // Places one speed icon on layer 2, its text the speed in the units.
  static void AddTrafficSpeedIcon(const std::shared_ptr<KxMapTrafficData>& data, const KxTrafficSpeedIcon& icon,
                                  eKxSpeedUnits units);

 private:
  std::shared_ptr<KxMapTrafficData> m_request;
  std::shared_ptr<Response> m_response;
  const KxMapTileId m_tileId;
  const std::shared_ptr<PositionQueue> m_queue;
  const eKxSpeedUnits m_units;
  const double m_threshold;
  const unsigned int m_count;
};
