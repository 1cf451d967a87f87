/*
 * Decodes one downloaded traffic tile into the engine's request object. SetTrafficData only stores
 * the parsed message; SetRequestResult then decodes it and completes the request, so the message
 * has to arrive first. Flows are matched with level texts from the message's own dictionary, and
 * slow ones with enough free-flow speed compete by delay in a bounded heap, whose survivors become
 * speed icons at positions taken from the shared queue. Incidents are sorted by their type text
 * into camera, trap and general layers. The decoding steps are static and take their data as
 * arguments, so they need no decoder object.
 */
#include "GenericProxy/Decoders/KxProtoBufToTrafficDataTSI.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <map>

#include "RenderEngine/Camera/KxMapPickableTrafficIncident.h"
#include "RenderEngine/Proxy/KxMapTrafficData.h"
#include "foundation/Log.h"
#include "foundation/Math/LatLonHeight.h"
#include "map.traffic.pb.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Verbose;
using Kx::Foundation::LogLevel_Warning;
namespace pb = com::koramex::proto::map;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxTraffic");

namespace {

// Cameras and traps show only on tiles of this zoom or a more detailed one.
const uint32_t kCameraZoom = 4;

const char* const kStylePrefix = "traffic_annotation.";

// Speeds in the log lines are always in miles per hour.
double Mph(double metresPerSecond) { return fromMetersPerSecond(metresPerSecond, eKxSpeedUnits_MilesPerHour); }

// Only ASCII capitals change, whatever the locale; other bytes, such as those of UTF-8 text, pass
// through. DecodeIncident relies on this, since it searches the type for lower-case words.
std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

// Level id to level text; the first pair of an id wins.
std::map<int32_t, std::string> LevelDictionary(const pb::TrafficResponse& response) {
  std::map<int32_t, std::string> levels;
  for (const pb::TrafficLevelPair& pair : response.dictionary().level_pairs())
    levels.emplace(pair.traffic_level_id(), pair.traffic_level_str());
  return levels;
}

// Exact, case-sensitive match on the dictionary text. Flows of another level are still recorded in
// the tile but get no speed icon.
bool SlowLevel(const std::string& level) { return level == "CONGESTED" || level == "SLOW_SPEED"; }

}  // namespace

KxProtoBufToTrafficDataTSI::KxProtoBufToTrafficDataTSI(const std::shared_ptr<KxMapTrafficData>& request,
                                                       const std::shared_ptr<PositionQueue>& queue,
                                                       eKxSpeedUnits units, double threshold, unsigned int count)
    : m_request(request),
      m_tileId(request->GetTileId()),
      m_queue(queue),
      m_units(units),
      m_threshold(threshold),
      m_count(count) {
  if (const auto version = request->GetVersion()) SetVersion(*version);
  SetRevalidate(request->Revalidate());
}

std::function<void()> KxProtoBufToTrafficDataTSI::ReplacedHook() const {
  return m_request ? m_request->ReplacedHook() : nullptr;
}

void KxProtoBufToTrafficDataTSI::SetTrafficData(const std::shared_ptr<Response>& response) { m_response = response; }

void KxProtoBufToTrafficDataTSI::SetRequestResult(eKxMapRequestResult result) {
  if (!m_request) return;
  // Any other result, or a Complete without a message, skips the decoding but still completes the
  // request below. Decoding comes first so that the engine finds the tile filled when it is told.
  if (result == eKxMapRequestResult_Complete && m_response)
    Decode(m_response, m_request, m_queue, m_units, m_threshold, m_count);
  // Only the engine's completion is timed: it builds the tile's icons.
  const std::clock_t start = std::clock();
  CompleteNext(*m_request, result);
  const double milliseconds = double(std::clock() - start) / CLOCKS_PER_SEC * 1000.0;
  KX_LOG(s_topic, LogLevel_Info) << "Built the traffic data[TSI], Tile ID: " << m_tileId
                                 << ", Elapsed time: " << milliseconds << "[ms]\n";
  // Without the request every later call returns at the top, so the engine is not completed twice.
  m_request.reset();
}

void KxProtoBufToTrafficDataTSI::Decode(const std::shared_ptr<Response>& response,
                                        const std::shared_ptr<KxMapTrafficData>& data,
                                        const std::shared_ptr<PositionQueue>& queue, eKxSpeedUnits units,
                                        double threshold, unsigned int count) {
  DecodeFlow(response, data, queue, units, threshold, count);
  DecodeIncidents(response, data);
}

void KxProtoBufToTrafficDataTSI::DecodeFlow(const std::shared_ptr<Response>& response,
                                            const std::shared_ptr<KxMapTrafficData>& data,
                                            const std::shared_ptr<PositionQueue>& queue, eKxSpeedUnits units,
                                            double threshold, unsigned int count) {
  if (!response || !data) return;
  const std::map<int32_t, std::string> levels = LevelDictionary(*response);
  KxLowFlowHeap heap(count);
  for (const pb::TrafficFlow& flow : response->traffic_flow()) {
    // A level id missing from the dictionary drops the flow altogether: neither a level nor an
    // icon reaches the tile.
    const auto level = levels.find(flow.traffic_level());
    if (level == levels.end()) continue;
    const double speed = flow.speed_in_mps();
    const double freeFlow = flow.free_flow_speed_in_mps();
    // The share of the free-flow speed that is lost: 10 against 25 gives 1 - 0.4 = 0.6, and 30
    // against 25 gives -0.2. A free-flow speed of 0 counts as no delay, which avoids the division.
    const double delay = freeFlow == 0.0 ? 0.0 : 1.0 - speed / freeFlow;
    // Recorded before the icon tests, so a flow that fails them or has no known position keeps its
    // level.
    data->NewTrafficFlow(flow.traffic_id(), level->second);
    KX_LOG(s_topic, LogLevel_Verbose) << "id: \"" << flow.traffic_id() << "\", level: \"" << level->second
                                      << "\", speed (mph): " << Mph(speed) << ", free_flow: " << Mph(freeFlow);
    // A NaN delay fails the last test, so the heap's order stays sound.
    if (!(freeFlow >= threshold && SlowLevel(level->second) && delay > heap.smallestDelay())) continue;
    // Looked up after the cheaper tests because it takes the queue's lock and may reorder its
    // maps. This tile's own map answers first, then the newest map with the id; no queue means no
    // position.
    const std::optional<Kx::math::Point2<double>> position =
        queue ? queue->find(flow.traffic_id(), data->GetTileId().GetQuadCoord())
              : std::optional<Kx::math::Point2<double>>();
    if (!position) {
      KX_LOG(s_topic, LogLevel_Warning) << "can't find location for id: \"" << flow.traffic_id() << "\"";
      continue;
    }
    heap.push(KxTrafficSpeedIcon(flow.traffic_id(), *position, speed, freeFlow, level->second));
    KX_LOG(s_topic, LogLevel_Info) << "pushing tsi to heap: \"" << flow.traffic_id() << "\", speed: " << Mph(speed)
                                   << ", delay: " << delay;
  }
  // Icons are made only once all flows are read, because a flow with a longer delay may still come
  // later and displace one in the heap.
  while (const std::optional<KxTrafficSpeedIcon> icon = heap.pop()) {
    AddTrafficSpeedIcon(data, *icon, units);
    KX_LOG(s_topic, LogLevel_Info) << "adding tsi to map: \"" << icon->TrafficId()
                                   << "\", speed: " << Mph(icon->Speed()) << ", delay: " << icon->delay();
  }
}

void KxProtoBufToTrafficDataTSI::DecodeIncidents(const std::shared_ptr<Response>& response,
                                                 const std::shared_ptr<KxMapTrafficData>& data) {
  if (!response || !data) return;
  for (const eKxMapLayer layer : KxMapTrafficData::IconLayers()) data->ClearAnnotationLayer(layer);
  for (const pb::TrafficIncident& incident : response->traffic_incident()) {
    // An absent severity is unknown, not the schema's default of -1.
    const int32_t severity = incident.has_incident_severity() ? incident.incident_severity() : 0;
    // The 0 for laneClosed makes the pick result say that no lane is closed. An absent severity,
    // passed as 0, ends in the style suffix "_unknown".
    DecodeIncident(data, incident.incident_location().lat(), incident.incident_location().lon(),
                   LowerCase(incident.incident_type()), severity, 0, incident.description(),
                   incident.first_cross_street(), incident.second_cross_street());
  }
}

void KxProtoBufToTrafficDataTSI::DecodeIncident(const std::shared_ptr<KxMapTrafficData>& data, double latitude,
                                                double longitude, const std::string& type, int32_t severity,
                                                int32_t laneClosed, const std::string& description,
                                                const std::string& firstCrossStreet,
                                                const std::string& secondCrossStreet) {
  if (!data) return;
  if (!Kx::math::IsPlaceable(Kx::math::LatLonHeight(latitude, longitude, 0.0))) {
    KX_LOG(s_topic, LogLevel_Warning) << "skipping traffic incident \"" << type << "\" at (" << latitude << ", "
                                      << longitude << "): no valid location";
    return;
  }
  eKxMapLayer layer = KxMapTrafficData::kIncidentLayer;
  // A substring search, so "speed_camera" counts as a camera; a type holding both words is a
  // camera too, as that test runs first.
  if (type.find("camera") != std::string::npos) {
    layer = KxMapTrafficData::kCameraLayer;
  } else if (type.find("trap") != std::string::npos) {
    layer = KxMapTrafficData::kTrapLayer;
  }
  const std::optional<uint32_t> zoom = data->GetTileId().GetZoom();
  // A smaller zoom number is the more detailed tile here: 4 keeps a camera, 5 drops it. A tile
  // without a zoom drops cameras and traps too, while other incidents carry on with zoom 0.
  if (layer != KxMapTrafficData::kIncidentLayer && (!zoom || *zoom > kCameraZoom)) return;

  auto pickable = std::make_shared<KxMapPickableTrafficIncident>(
      severity, laneClosed != 0, type, layer, firstCrossStreet, secondCrossStreet, description, 0);
  // Type "accident" with severity 2 gives "traffic_annotation.accident_major"; type "camera" gives
  // "traffic_annotation.camera" whatever its severity.
  const std::string style =
      kStylePrefix + type + (layer == KxMapTrafficData::kIncidentLayer ? SeverityToStyle(severity) : "");
  KxMapAnnotationParams params = data->GetDefaultAnnotationParams(style, zoom.value_or(0));
  params.SetLatitudeLongitude(latitude, longitude);
  params.SetAnnotationLayer(layer);
  data->CreateAnnotation(params, pickable);
  KX_LOG(s_topic, LogLevel_Verbose) << "Created traffic incident with style:" << style << "\nusing icon:"
                                    << params.GetIconName() << "\n at LL:" << latitude << "," << longitude << "\n";
}

std::string KxProtoBufToTrafficDataTSI::SeverityToStyle(int32_t severity) {
  switch (severity) {
    case 1:
      return "_critical";
    case 2:
      return "_major";
    case 3:
      return "_minor";
    case 4:
      return "_low_impact";
    case -1:
      return "_block_routing";
    default:
      return "_unknown";
  }
}

uint32_t KxProtoBufToTrafficDataTSI::convertSpeed(double speed, eKxSpeedUnits units) {
  // A half rounds up: 10 metres per second is 36 in kilometres per hour and about 22.37 in miles
  // per hour, which becomes 22.
  const double rounded = std::floor(fromMetersPerSecond(speed, units) + 0.5);
  // Downloaded values: a cast of a NaN or of a value beyond 32 bits is
  // undefined.
  if (!(rounded > 0.0)) return 0;
  // The 32-bit maximum is exact in a double, so the comparison has no rounding gap and the cast
  // below sees only values that fit.
  if (rounded >= double(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(rounded);
}

void KxProtoBufToTrafficDataTSI::AddTrafficSpeedIcon(const std::shared_ptr<KxMapTrafficData>& data,
                                                     const KxTrafficSpeedIcon& icon, eKxSpeedUnits units) {
  if (!data) return;
  // Any unit other than kilometres per hour is labelled mph. The level keeps its capitals, as in
  // "traffic_annotation.traffic_speed_icon_mph_SLOW_SPEED".
  const std::string style = std::string(kStylePrefix) + "traffic_speed_icon_" +
                            (units == eKxSpeedUnits_KilometresPerHour ? "kph_" : "mph_") + icon.Level();
  const unsigned int zoom = data->GetTileId().GetZoom().value_or(0);
  KxMapAnnotationParams params = data->GetDefaultAnnotationParams(style, zoom);
  // Positions hold longitude first, then latitude, the reverse of the order SetLatitudeLongitude
  // takes.
  const double latitude = icon.Position()[1];
  const double longitude = icon.Position()[0];
  params.SetLatitudeLongitude(latitude, longitude);
  params.SetAnnotationLayer(KxMapTrafficData::kIncidentLayer);
  params.SetText(std::to_string(convertSpeed(icon.Speed(), units)));
  data->CreateAnnotation(params, nullptr);
  KX_LOG(s_topic, LogLevel_Info) << "Placing Traffic Speed Icon for traffic id: \"" << icon.TrafficId() << "\" at ("
                                 << latitude << ", " << longitude << "): " << style;
}
