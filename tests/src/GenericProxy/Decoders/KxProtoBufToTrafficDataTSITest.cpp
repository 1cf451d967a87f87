// The traffic tile decoder: flows, speed icons and incidents written into
// the engine's request, and its completion.
#include "GenericProxy/Decoders/KxProtoBufToTrafficDataTSI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "map.traffic.pb.h"
#include "support/LogCapture.h"
#include "support/MapMessageWriter.h"
#include "support/RecordingTrafficData.h"

namespace {

namespace pb = com::koramex::proto::map;
namespace W = Kx::Test::MapMessageWriter;
using Kx::Test::LogCapture;
using Kx::Test::RecordingTrafficData;
using Kx::Test::TopicLevelScope;
using Queue = KxProtoBufToTrafficDataTSI::PositionQueue;
using Kx::math::Point2;
using Kx::math::QuadCoord;

// 49 mph, as the data-source factory sets it.
const double kThreshold = toMetersPerSecond(49.0, eKxSpeedUnits_MilesPerHour);
// Level 12 is zoom 5 at a base size of 256; level 13 zoom 4.
const KxMapTileId kZoom5(QuadCoord(1u, 2u, 12u), 256);
// Both tiles fit zoom = 17 - level. They lie on either side of the limit for cameras and traps,
// which show at zoom 4 but not at zoom 5.
const KxMapTileId kZoom4(QuadCoord(1u, 2u, 13u), 256);

// A response with the service's dictionary.
pb::TrafficResponse WithLevels() {
  // Flows name their level by these numbers, and the decoder turns them into the texts that decide
  // on the icon: SLOW_SPEED and CONGESTED can have one, CLOSED can't.
  pb::TrafficResponse response;
  W::AddTrafficLevel(response, 1, "FREE_FLOW");
  W::AddTrafficLevel(response, 2, "SLOW_SPEED");
  W::AddTrafficLevel(response, 3, "CONGESTED");
  W::AddTrafficLevel(response, 4, "CLOSED");
  return response;
}

// Both speeds are in metres per second, like kThreshold. The 49 mph are about 21.9 m/s, so a free
// flow of 30 passes the threshold and one of 20 doesn't.
void AddFlow(pb::TrafficResponse& response, const std::string& id, double speed, int level, double freeFlow) {
  *response.add_traffic_flow() = W::MakeTrafficFlow(id, speed, level, freeFlow);
}

// An incident of the type; severity 0 leaves it absent.
void AddIncident(pb::TrafficResponse& response, const std::string& type, int severity, double lat = 1.5,
                 double lon = 2.5) {
  // For severity 0 the message is built with 1 and the field is cleared at the end, so that the
  // decoder meets an absent field and not a stored 0.
  pb::TrafficIncident* incident = response.add_traffic_incident();
  *incident = W::MakeTrafficIncident({"T"}, severity == 0 ? 1 : severity, {lat, lon}, type + " here");
  incident->set_incident_type(type);
  if (severity == 0) incident->clear_incident_severity();
}

class KxProtoBufToTrafficDataTSITest : public ::testing::Test {
 protected:
  KxProtoBufToTrafficDataTSITest() {
    // The push opens the map that takes the inserts; without it each would be refused. Where()
    // adds the code of the last character to 10, so HWY2 ('2' is 50) lies at longitude 60 and
    // latitude 54. The HWY ids differ in longitude only, which is why the tests compare that to
    // see which flow got an icon.
    m_queue->push();
    for (const char* id : {"HWY1", "HWY2", "HWY3", "ART1"}) m_queue->insert(id, Where(id));
  }

  // The position recorded for an id: distinct per id.
  static Point2<double> Where(const std::string& id) { return Point2<double>(10.0 + id.back(), 50.0 + id.size()); }

  std::shared_ptr<RecordingTrafficData> Decode(const pb::TrafficResponse& response, const KxMapTileId& tile = kZoom5,
                                               eKxSpeedUnits units = eKxSpeedUnits_MilesPerHour,
                                               unsigned count = 1) {
    // The decoder lives only for this call, so all that a test checks must have been written into
    // the request by the time SetRequestResult returns. The response is copied, which lets one
    // message be decoded several times with other tiles or counts.
    auto data = std::make_shared<RecordingTrafficData>(tile);
    KxProtoBufToTrafficDataTSI decoder(data, m_queue, units, kThreshold, count);
    decoder.SetTrafficData(std::make_shared<pb::TrafficResponse>(response));
    decoder.SetRequestResult(eKxMapRequestResult_Complete);
    // The streamed front() is evaluated only if the check fails, and then there is a fault to
    // print.
    EXPECT_TRUE(data->faults.empty()) << data->faults.front();
    return data;
  }

  // The pointers lead into data.annotations, so the request must outlive them: callers keep the
  // result of Decode in a variable. The icons stay in the order in which the decoder added them.
  static std::vector<const RecordingTrafficData::Annotation*> SpeedIcons(const RecordingTrafficData& data) {
    std::vector<const RecordingTrafficData::Annotation*> icons;
    for (const auto& annotation : data.annotations)
      if (annotation.styleKey.find("traffic_speed_icon") != std::string::npos) icons.push_back(&annotation);
    return icons;
  }

  std::shared_ptr<Queue> m_queue = std::make_shared<Queue>(100);
};

TEST(KxProtoBufToTrafficDataTSI, SpeedIconTextIsTheRoundedSpeedInTheUnits) {
  struct Case {
    double speed;
    eKxSpeedUnits units;
    const char* text;
    const char* style;
  };
  // One m/s is 2.23694 mph or 3.6 km/h: 21 m/s give 46.98 mph, shown as 47, and 75.6 km/h, shown
  // as 76. A negative speed is held at 0, and 1e12 m/s pass the largest 32-bit value in either
  // unit.
  const Case cases[] = {
      {21.0, eKxSpeedUnits_MilesPerHour, "47", "traffic_annotation.traffic_speed_icon_mph_SLOW_SPEED"},
      {21.0, eKxSpeedUnits_KilometresPerHour, "76", "traffic_annotation.traffic_speed_icon_kph_SLOW_SPEED"},
      {-3.0, eKxSpeedUnits_MilesPerHour, "0", "traffic_annotation.traffic_speed_icon_mph_SLOW_SPEED"},
      // Downloaded values beyond 32 bits saturate; NaN shows 0.
      {1e12, eKxSpeedUnits_MilesPerHour, "4294967295", "traffic_annotation.traffic_speed_icon_mph_SLOW_SPEED"},
      {std::nan(""), eKxSpeedUnits_KilometresPerHour, "0", "traffic_annotation.traffic_speed_icon_kph_SLOW_SPEED"},
  };
  for (const Case& c : cases) {
    const auto data = std::make_shared<RecordingTrafficData>(kZoom4);
    // Called directly, this step applies neither the threshold nor the choice by delay; it places
    // whatever icon it is given. The point is longitude first, so 2.5 must come back as the
    // longitude.
    KxProtoBufToTrafficDataTSI::AddTrafficSpeedIcon(
        data, KxTrafficSpeedIcon("T", Point2<double>(2.5, 1.5), c.speed, 30.0, "SLOW_SPEED"), c.units);
    ASSERT_EQ(data->annotations.size(), 1u);
    const auto& icon = data->annotations[0];
    EXPECT_EQ(icon.text, c.text) << c.speed;
    EXPECT_EQ(icon.styleKey, c.style);
    EXPECT_EQ(icon.layer, eKxMapLayer(2));
    EXPECT_EQ(icon.zoom, 4u);
    EXPECT_DOUBLE_EQ(icon.latitude, 1.5);
    EXPECT_DOUBLE_EQ(icon.longitude, 2.5);
    // A speed icon carries no incident to report when picked, unlike the incident icons that share
    // layer 2.
    EXPECT_FALSE(icon.incident);
  }
  // A null request must be tolerated; returning without a crash is the whole check.
  KxProtoBufToTrafficDataTSI::AddTrafficSpeedIcon(nullptr, KxTrafficSpeedIcon("T", Kx::math::Point2<double>(0, 0), 1, 2, "CONGESTED"),
                                                  eKxSpeedUnits_MilesPerHour);
}

TEST(KxProtoBufToTrafficDataTSI, ConvertSpeedSaturates) {
  const uint32_t most = std::numeric_limits<uint32_t>::max();
  const double inf = std::numeric_limits<double>::infinity();
  // Converting a double outside the range of uint32_t is undefined in C++, so the limits have to
  // be applied before the conversion. NaN needs care of its own, as it compares false with both
  // limits.
  EXPECT_EQ(KxProtoBufToTrafficDataTSI::convertSpeed(inf, eKxSpeedUnits_MilesPerHour), most);
  EXPECT_EQ(KxProtoBufToTrafficDataTSI::convertSpeed(-inf, eKxSpeedUnits_MilesPerHour), 0u);
  EXPECT_EQ(KxProtoBufToTrafficDataTSI::convertSpeed(std::nan(""), eKxSpeedUnits_MilesPerHour), 0u);
  // 4294967294.5 km/h rounds up to the largest value; 4294967294 stays.
  EXPECT_EQ(KxProtoBufToTrafficDataTSI::convertSpeed(4294967294.5 / 3.6, eKxSpeedUnits_KilometresPerHour), most);
  // One below the maximum must come through unchanged, which shows that saturation doesn't start
  // too early.
  EXPECT_EQ(KxProtoBufToTrafficDataTSI::convertSpeed(4294967294.0 / 3.6, eKxSpeedUnits_KilometresPerHour), most - 1);
  // 0.2 m/s are 0.45 mph, which rounds down.
  EXPECT_EQ(KxProtoBufToTrafficDataTSI::convertSpeed(0.2, eKxSpeedUnits_MilesPerHour), 0u);
}

TEST_F(KxProtoBufToTrafficDataTSITest, EveryFlowOfAKnownLevelIsRecordedAndTheMostDelayedQualifyingOneGetsTheIcon) {
  // The delay is 1 - speed / free flow, for example 1 - 9/30 = 0.7. ART1 and HWY3 have larger
  // delays than HWY2, so the icon would go to the wrong road if the threshold or the level were
  // not checked before the delays are compared.
  pb::TrafficResponse response = WithLevels();
  AddFlow(response, "HWY1", 18.0, 2, 30.0);  // delay 0.4
  AddFlow(response, "HWY2", 9.0, 3, 30.0);   // delay 0.7: the icon
  AddFlow(response, "ART1", 5.0, 3, 20.0);   // delay 0.75, but a free flow below 49 mph
  AddFlow(response, "HWY3", 0.0, 4, 30.0);   // closed: no icon however slow
  AddFlow(response, "HWY9", 9.0, 9, 30.0);   // a level the dictionary lacks: nothing
  const auto data = Decode(response);
  std::vector<std::string> flows;
  for (const auto& flow : data->flows) flows.push_back(flow.id + " " + flow.level);
  // Recording a flow doesn't depend on its qualifying for an icon: ART1 and HWY3 are listed too,
  // in message order. Only HWY9 is left out, for want of a level text.
  EXPECT_EQ(flows, (std::vector<std::string>{"HWY1 SLOW_SPEED", "HWY2 CONGESTED", "ART1 CONGESTED", "HWY3 CLOSED"}));
  const auto icons = SpeedIcons(*data);
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0]->styleKey, "traffic_annotation.traffic_speed_icon_mph_CONGESTED");
  // 9 m/s are 20.1 mph.
  EXPECT_EQ(icons[0]->text, "20");
  // Element 1 of a recorded position is the latitude and element 0 the longitude.
  EXPECT_DOUBLE_EQ(icons[0]->latitude, Where("HWY2")[1]);
  EXPECT_DOUBLE_EQ(icons[0]->longitude, Where("HWY2")[0]);
  EXPECT_EQ(data->results, std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete});
}

TEST_F(KxProtoBufToTrafficDataTSITest, OnlyTheExactLevelTextsQualify) {
  pb::TrafficResponse response = WithLevels();
  W::AddTrafficLevel(response, 5, "congested");
  W::AddTrafficLevel(response, 3, "SLOW_SPEED");  // a second pair of an id: the first wins
  // With a delay of 0.9 against 0.7 this flow would take the only icon if the level text were
  // compared without regard to case.
  AddFlow(response, "HWY1", 3.0, 5, 30.0);
  AddFlow(response, "HWY2", 9.0, 3, 30.0);
  const auto data = Decode(response);
  ASSERT_EQ(data->flows.size(), 2u);
  EXPECT_EQ(data->flows[0].level, "congested");
  EXPECT_EQ(data->flows[1].level, "CONGESTED");
  const auto icons = SpeedIcons(*data);
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_DOUBLE_EQ(icons[0]->longitude, Where("HWY2")[0]) << "the lower-case level got no icon";
}

TEST_F(KxProtoBufToTrafficDataTSITest, OfEqualDelaysTheFirstInMessageOrderWins) {
  pb::TrafficResponse response = WithLevels();
  // The delays are 0.4, 0.5 and 0.5. HWY3 comes before HWY2 in the message, so ordering by id
  // would pick the other one.
  AddFlow(response, "HWY1", 18.0, 2, 30.0);
  AddFlow(response, "HWY3", 15.0, 3, 30.0);
  AddFlow(response, "HWY2", 15.0, 2, 30.0);
  const auto first = Decode(response);  // the icons point into it
  const auto one = SpeedIcons(*first);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_DOUBLE_EQ(one[0]->longitude, Where("HWY3")[0]);

  // With room for three, the equal one is still left out; the largest delay
  // comes first.
  const auto data = Decode(response, kZoom5, eKxSpeedUnits_MilesPerHour, 3);
  const auto three = SpeedIcons(*data);
  // The count is an upper limit: three were allowed, but a delay already taken admits no second
  // flow, which leaves 0.5 and 0.4.
  ASSERT_EQ(three.size(), 2u);
  EXPECT_DOUBLE_EQ(three[0]->longitude, Where("HWY3")[0]);
  EXPECT_DOUBLE_EQ(three[1]->longitude, Where("HWY1")[0]);
}

TEST_F(KxProtoBufToTrafficDataTSITest, ACandidateWithoutARecordedPositionIsDroppedWithAWarning) {
  // The topic must let warnings through, and the capture must exist, before Decode runs; otherwise
  // the message checked below would be lost.
  TopicLevelScope warnings("KxTraffic", Kx::Foundation::LogLevel_Warning);
  LogCapture log;
  pb::TrafficResponse response = WithLevels();
  // This flow has the larger delay, 0.9 against 0.5, and only one icon is allowed. HWY1 still gets
  // it, so a candidate without a position must not use up the count.
  AddFlow(response, "ELSEWHERE", 3.0, 3, 30.0);
  AddFlow(response, "HWY1", 15.0, 3, 30.0);
  const auto data = Decode(response);
  const auto icons = SpeedIcons(*data);
  EXPECT_TRUE(log.Contains("can't find location for id: \"ELSEWHERE\""));
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_DOUBLE_EQ(icons[0]->longitude, Where("HWY1")[0]);
}

TEST_F(KxProtoBufToTrafficDataTSITest, HugeSpeedsStillMakeAnIcon) {
  pb::TrafficResponse response = WithLevels();
  AddFlow(response, "HWY1", 1e12, 3, 1e13);  // delay 0.9
  // A NaN speed makes the delay NaN, which has no place in an ordering by size, so the flow gets
  // no icon even though there is room for three.
  AddFlow(response, "HWY2", std::nan(""), 3, 30.0);
  AddFlow(response, "HWY3", 5.0, 3, std::numeric_limits<double>::infinity());  // delay 1
  const auto data = Decode(response, kZoom5, eKxSpeedUnits_MilesPerHour, 3);
  const auto icons = SpeedIcons(*data);
  ASSERT_EQ(icons.size(), 2u);
  // The infinite free flow gives 1 - 5/inf = 1, the largest delay, so HWY3 comes first with 5 m/s,
  // or 11 mph. The 1e12 m/s of HWY1 follow, saturated.
  EXPECT_EQ(icons[0]->text, "11");
  EXPECT_EQ(icons[1]->text, "4294967295");
}

TEST_F(KxProtoBufToTrafficDataTSITest, WithoutADictionaryOnlyTheIncidentsArrive) {
  pb::TrafficResponse response;
  AddFlow(response, "HWY1", 3.0, 3, 30.0);
  AddIncident(response, "Accident", 2);
  const auto data = Decode(response);
  // Level 3 has no text without the dictionary, so the flow is dropped; incidents carry their own
  // type and don't need it.
  EXPECT_TRUE(data->flows.empty());
  EXPECT_EQ(data->StyleKeys(), std::vector<std::string>{"traffic_annotation.accident_major"});
}

TEST_F(KxProtoBufToTrafficDataTSITest, IncidentsReplaceTheTrafficLayers) {
  pb::TrafficResponse response;
  AddIncident(response, "Accident", 2);
  AddIncident(response, "Road Works", 0);  // absent: unknown, not the schema's -1
  AddIncident(response, "Closure", -1);
  AddIncident(response, "Mobile CAMERA", 1);
  AddIncident(response, "Speed Trap", 3);
  // Zoom 4 is needed here, as the camera and the trap would be left out at zoom 5.
  const auto data = Decode(response, kZoom4);
  // The layers are cleared so that the new incidents replace the old ones instead of adding to
  // them. Cameras go to layer 3, traps to layer 4 and the rest to layer 2. The type is recognised
  // whatever its case and lower-cased in the style key, and the keys of cameras and traps take no
  // severity suffix.
  EXPECT_EQ(data->clearedLayers, (std::vector<eKxMapLayer>{eKxMapLayer(2), eKxMapLayer(3), eKxMapLayer(4)}));
  EXPECT_EQ(data->StyleKeys(),
            (std::vector<std::string>{"traffic_annotation.accident_major", "traffic_annotation.road works_unknown",
                                      "traffic_annotation.closure_block_routing",
                                      "traffic_annotation.mobile camera", "traffic_annotation.speed trap"}));
  std::vector<eKxMapLayer> layers;
  for (const auto& annotation : data->annotations) layers.push_back(annotation.layer);
  EXPECT_EQ(layers, (std::vector<eKxMapLayer>{eKxMapLayer(2), eKxMapLayer(2), eKxMapLayer(2), eKxMapLayer(3),
                                              eKxMapLayer(4)}));

  // The pick result tells the incident as the service described it.
  const auto& accident = data->annotations[0];
  ASSERT_TRUE(accident.incident);
  EXPECT_EQ(accident.incident->Severity(), 2);
  // The decoder has to test whether the field is present: reading the absent severity would yield
  // the schema's -1, and Road Works would be styled _block_routing.
  EXPECT_EQ(data->annotations[1].incident->Severity(), 0);
  // The type is reported in lower case, while the message keeps its original spelling.
  EXPECT_EQ(accident.incident->IncidentType(), "accident");
  EXPECT_EQ(accident.incident->Layer(), eKxMapLayer(2));
  EXPECT_EQ(accident.incident->Message(), "Accident here");
  EXPECT_FALSE(accident.incident->LaneClosed());
  EXPECT_EQ(accident.zoom, 4u);
  EXPECT_DOUBLE_EQ(accident.latitude, 1.5);
  EXPECT_DOUBLE_EQ(accident.longitude, 2.5);
}

TEST_F(KxProtoBufToTrafficDataTSITest, CamerasAndTrapsShowOnlyUpToZoomFour) {
  pb::TrafficResponse response;
  AddIncident(response, "Speed Camera", 1);
  AddIncident(response, "speed trap", 1);
  AddIncident(response, "Accident", 2);
  // The accident has no zoom limit, so it alone remains at zoom 5, while zoom 4 still shows all
  // three.
  EXPECT_EQ(Decode(response, kZoom5)->StyleKeys(), std::vector<std::string>{"traffic_annotation.accident_major"});
  EXPECT_EQ(Decode(response, kZoom4)->StyleKeys().size(), 3u);
  // A level deeper than any zoom has none.
  EXPECT_EQ(Decode(response, KxMapTileId(QuadCoord(1u, 2u, 20u), 256))->StyleKeys().size(), 1u);
}

TEST_F(KxProtoBufToTrafficDataTSITest, AnIncidentWithoutAPositionOnTheGlobeIsSkipped) {
  TopicLevelScope warnings("KxTraffic", Kx::Foundation::LogLevel_Warning);
  LogCapture log;
  pb::TrafficResponse response;
  // The four bad positions are a NaN latitude, an infinite longitude, a latitude beyond 90 and a
  // longitude beyond -180. NaN compares false with any bound, so a check must ask whether the
  // value lies inside the range; asking whether it lies outside would let NaN pass.
  AddIncident(response, "Accident", 2, std::nan(""), 2.0);
  AddIncident(response, "Accident", 2, 1.0, std::numeric_limits<double>::infinity());
  AddIncident(response, "Accident", 2, 91.0, 2.0);
  AddIncident(response, "Accident", 2, 1.0, -180.5);
  // Severity 3 sets the valid incident apart: _minor in the result shows that this one survived
  // and none of the others, which are _major.
  AddIncident(response, "Accident", 3);
  EXPECT_EQ(Decode(response)->StyleKeys(), std::vector<std::string>{"traffic_annotation.accident_minor"});
  EXPECT_EQ(log.Count("no valid location"), 4u);
}

TEST_F(KxProtoBufToTrafficDataTSITest, OnlyACompleteResultIsDecoded) {
  pb::TrafficResponse response = WithLevels();
  AddFlow(response, "HWY1", 3.0, 3, 30.0);
  AddIncident(response, "Accident", 2);
  for (const eKxMapRequestResult result : {eKxMapRequestResult_Fail, eKxMapRequestResult_NotFound}) {
    auto data = std::make_shared<RecordingTrafficData>();
    KxProtoBufToTrafficDataTSI decoder(data, m_queue, eKxSpeedUnits_MilesPerHour, kThreshold, 1);
    // The message is already in place, so only the result can keep it from being decoded.
    decoder.SetTrafficData(std::make_shared<pb::TrafficResponse>(response));
    decoder.SetRequestResult(result);
    // The first result is final. If this later Complete were acted on, the request would be
    // completed twice and filled after it had been reported as failed.
    decoder.SetRequestResult(eKxMapRequestResult_Complete);
    EXPECT_EQ(data->results, std::vector<eKxMapRequestResult>{result}) << "only the first result counts";
    EXPECT_TRUE(data->flows.empty());
    EXPECT_TRUE(data->annotations.empty());
    // A failed tile must leave the layers alone, or the incidents already shown would vanish with
    // nothing to replace them.
    EXPECT_TRUE(data->clearedLayers.empty());
  }
  // Complete without a message: nothing to decode.
  auto data = std::make_shared<RecordingTrafficData>();
  KxProtoBufToTrafficDataTSI decoder(data, m_queue, eKxSpeedUnits_MilesPerHour, kThreshold, 1);
  decoder.SetRequestResult(eKxMapRequestResult_Complete);
  // The request is still completed, so the engine isn't left waiting, but no layer is cleared.
  EXPECT_EQ(data->results, std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete});
  EXPECT_TRUE(data->clearedLayers.empty());
}

TEST_F(KxProtoBufToTrafficDataTSITest, TheDecoderCarriesTheRequestsTileAndVersion) {
  auto data = std::make_shared<RecordingTrafficData>(kZoom4);
  data->SetVersion("town-1");
  const KxProtoBufToTrafficDataTSI decoder(data, m_queue, eKxSpeedUnits_MilesPerHour, kThreshold, 1);
  EXPECT_EQ(decoder.GetTileId(), kZoom4);
  EXPECT_EQ(decoder.GetVersion(), std::optional<std::string>("town-1"));
  auto unversioned = std::make_shared<RecordingTrafficData>();
  // Without a version the optional must be empty; one that held an empty string would count as
  // true and fail here.
  EXPECT_FALSE(KxProtoBufToTrafficDataTSI(unversioned, m_queue, eKxSpeedUnits_MilesPerHour, 0, 1).GetVersion());
}

TEST(KxProtoBufToTrafficDataTSI, SeveritySuffixes) {
  // Only 1 to 4 and -1 have a suffix of their own. The values next to them, 5, 0 and -2, check
  // that nothing outside that set is taken for a known severity.
  const std::pair<int, const char*> table[] = {{1, "_critical"}, {2, "_major"},   {3, "_minor"},
                                               {4, "_low_impact"}, {-1, "_block_routing"}, {0, "_unknown"},
                                               {5, "_unknown"},  {-2, "_unknown"}};
  for (const auto& [severity, suffix] : table) EXPECT_EQ(KxProtoBufToTrafficDataTSI::SeverityToStyle(severity), suffix);
}

}  // namespace
