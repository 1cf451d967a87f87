// The vector tile decoder over tiles written by the message writer and
// parsed back from their bytes, into a request that checks the call order.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "GenericProxy/Decoders/KxProtoBufToVectorDataTSI.h"
#include "map.vector.pb.h"
#include "proto/KxProtoParse.h"
#include "support/LogCapture.h"
#include "support/MapMessageWriter.h"
#include "support/RecordingVectorData.h"

namespace {

namespace pb = com::koramex::proto::map;
namespace W = Kx::Test::MapMessageWriter;
using Kx::Test::LogCapture;
using Kx::Test::RecordingVectorData;
using Kx::Test::TopicLevelScope;
using Queue = KxProtoBufToVectorDataTSI::PositionQueue;
using Recorded = std::shared_ptr<RecordingVectorData>;

// The values go in as they are, without the conversion from degrees that the message writer does.
// That lets a test choose exact integers, lists of odd length and sums far outside the valid
// range.
template <typename Field>
void Raw(Field* field, std::initializer_list<int32_t> values) {
  for (int32_t v : values) field->Add(v);
}

// The indexes count the points of the polyline. The decoder hands a span on as a first index and a
// count, so 2 to 7 becomes first 2, count 5.
pb::TfcObj Span(const std::string& id, uint32_t start, uint32_t end) {
  pb::TfcObj obj;
  obj.set_trafficid(id);
  obj.set_startidx(start);
  obj.set_endidx(end);
  return obj;
}

// A road of one polyline through `count` points 0.001 degrees apart.
pb::RoadFeature StraightRoad(int type, int count, const std::string& name = "") {
  // Point i lies at latitude 10 and longitude 20 + 0.001 * i, so an expected position can be read
  // off its index: point 4 is at 20.004. A count of 0 gives a line with no points.
  std::vector<W::GeoPoint> points;
  for (int i = 0; i < count; ++i) points.push_back({10.0, 20.0 + 0.001 * i});
  return W::MakeRoad(type, points, name);
}

// Decodes the tile as a download delivers it: serialised, parsed back,
// handed to a decoder and completed.
Recorded DecodeBytes(const pb::VectorMapTile& tile, const std::shared_ptr<Queue>& queue = nullptr) {
  const std::string bytes = W::Serialize(tile);
  auto parsed = std::make_shared<pb::VectorMapTile>();
  // EXPECT is used because an ASSERT returns without a value and so does not compile in a function
  // that returns one.
  EXPECT_EQ(com::koramex::proto::KxProtoParse(*parsed, bytes.data(), bytes.size()),
            com::koramex::proto::KxProtoParse_Ok);
  auto request = std::make_shared<RecordingVectorData>();
  // The decoder lives only inside this function. Whatever a test checks afterwards must already
  // have been written to the request.
  KxProtoBufToVectorDataTSI decoder(request, queue);
  decoder.SetVectorData(parsed);
  decoder.SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_EQ(request->results, std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete});
  // The message after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(request->faults.empty()) << request->faults.front();
  return request;
}

// The expected values are a flat list of latitude and longitude in turn, two for each point.
void ExpectPoints(const std::vector<Kx::math::LatLonHeight>& points, std::initializer_list<double> latLons) {
  // The size check keeps the iterator below from running past the list. A failure here leaves only
  // this helper, and the calling test goes on.
  ASSERT_EQ(points.size() * 2, latLons.size());
  auto expected = latLons.begin();
  for (const Kx::math::LatLonHeight& p : points) {
    EXPECT_DOUBLE_EQ(p.Latitude(), *expected++);
    EXPECT_DOUBLE_EQ(p.Longitude(), *expected++);
    EXPECT_EQ(p.HeightMeters(), 0.0);
  }
}

TEST(KxProtoBufToVectorDataTSI, CoordinatesAreMicroDegreeDeltasRestartingPerList) {
  pb::VectorMapTile tile;
  pb::RoadFeature* road = tile.add_rf();
  road->set_roadtype(pb::ROAD_TYPE_3);
  // The first pair counts from zero and each later pair is added to the one before: 10, 20 and
  // then 10 + 5, 20 - 5 give 15, 15, which is 0.000015 degrees in both directions.
  Raw(road->add_lines()->mutable_latlon(), {10, 20, 5, -5});
  // If the sums ran on from the line above, this line would start at 25, 35. Expecting the same
  // points for both lines shows that they restart.
  Raw(road->add_lines()->mutable_latlon(), {10, 20, 5, -5, 7});  // the unpaired 7 is ignored
  pb::AreaFeature* area = tile.add_af();
  area->set_maintype(pb::AREA_TYPE_4);
  Raw(area->add_rings()->mutable_latlon(), {10, 20, 5, -5});
  Raw(area->add_rings()->mutable_latlon(), {10, 20, 5, -5});
  pb::LineFeature* line = tile.add_lf();
  line->set_maintype(pb::LINE_TYPE_1);
  Raw(line->add_lines()->mutable_latlon(), {10, 20, 5, -5});
  pb::PointFeature* label = tile.add_pf();
  label->set_maintype(pb::POINT_TYPE_1);
  label->set_subtype("s");
  label->set_name("Main");
  // A road label takes its points from the spline, while the arrow below takes them from the
  // point's own list. Both need the same decoding.
  Raw(label->mutable_spline()->mutable_latlon(), {10, 20, 5, -5});
  pb::PointFeature* arrow = tile.add_pf();
  arrow->set_maintype(pb::POINT_TYPE_3);
  Raw(arrow->mutable_latlon(), {10, 20, 5, -5});

  const Recorded data = DecodeBytes(tile);
  // Two edges come from the road's two lines and the third from the line feature, which is handed
  // over as an edge as well.
  ASSERT_EQ(data->edges.size(), 3u);
  for (const auto& edge : data->edges) ExpectPoints(edge.points, {0.00001, 0.00002, 0.000015, 0.000015});
  ASSERT_EQ(data->polygons.size(), 1u);
  ASSERT_EQ(data->polygons[0].contours.size(), 2u);
  for (const auto& ring : data->polygons[0].contours) ExpectPoints(ring, {0.00001, 0.00002, 0.000015, 0.000015});
  ASSERT_EQ(data->labels.size(), 1u);
  ExpectPoints(data->labels[0].points, {0.00001, 0.00002, 0.000015, 0.000015});
  ASSERT_EQ(data->arrows.size(), 1u);
  ExpectPoints(data->arrows[0].points, {0.00001, 0.00002, 0.000015, 0.000015});
}

// Road sums would overflow 32 bits on this tile; in 64 bits they are exact
// (run under UBSan in the address build). The sums lie off the globe, so
// the road is left out.
TEST(KxProtoBufToVectorDataTSI, RoadSumsDoNotOverflow) {
  pb::VectorMapTile tile;
  pb::RoadFeature* road = tile.add_rf();
  road->set_roadtype(pb::ROAD_TYPE_1);
  // The second latitude is 4000000000, already past the 32-bit maximum of 2147483647, and the
  // third is 6147483647. The longitudes run to -6147483648 in the same way.
  Raw(road->add_lines()->mutable_latlon(), {2000000000, -2000000000, 2000000000, -2000000000, INT32_MAX, INT32_MIN});
  const Recorded data = DecodeBytes(tile);
  EXPECT_TRUE(data->edges.empty());
}

TEST(KxProtoBufToVectorDataTSI, PointsOffTheGlobeAreDroppedWithAWarning) {
  pb::VectorMapTile tile;
  // A road with traffic through a point past the pole: the spans counted
  // the points as given, so they go with it.
  *tile.add_rf() = W::MakeRoad(1, {{10.0, 20.0}, {91.0, 20.0}, {10.0, 20.001}}, "Polar");
  *tile.mutable_rf(0)->mutable_lines(0)->add_tfcidright() = Span("R", 0, 2);
  *tile.add_rf() = W::MakeRoad(1, {{95.0, 20.0}, {96.0, 20.0}}, "Gone");
  *tile.add_af() = W::MakeArea(1, {{{0, 0}, {0, 181}, {1, 1}, {0, 0}}, {{-91, 0}}}, "Mall");
  *tile.add_lf() = W::MakeLine(1, {{0, -181}, {0, 1}, {1, 1}}, "Rail");
  *tile.add_pf() = W::MakeRoadLabel("s", "Main St", {{91.0, 8.0}, {90.999952, 8.0}});
  *tile.add_pf() = W::MakeRoadLabel("s", "Half St", {{-90.5, 8.0}, {10.0, 8.0}, {10.0, 8.1}});
  *tile.add_pf() = W::MakePoint(3, std::vector<W::GeoPoint>{{1.0, 2.0}, {1.1, 200.0}, {1.2, 2.0}});
  // A single-point feature has nothing left once its position is out of range, so no annotation
  // may come of it.
  pb::PointFeature poi = W::MakePoint(6, {95.0, 6.0}, "Kiosk");
  poi.set_subtype("4711");
  *tile.add_pf() = poi;

  // The levels are set before the tile is decoded, because the checks at the end read the warnings
  // written on the way.
  TopicLevelScope vector("KxProtoBufToVectorData", Kx::Foundation::LogLevel_Warning);
  TopicLevelScope traffic("KxTraffic", Kx::Foundation::LogLevel_Warning);
  LogCapture log;
  const auto queue = std::make_shared<Queue>(10);
  const Recorded data = DecodeBytes(tile, queue);
  // Three features could have made edges. "Gone" lost both its points, so only "Polar" and "Rail"
  // are left.
  ASSERT_EQ(data->edges.size(), 2u);
  EXPECT_EQ(data->edges[0].name, "Polar");
  // The points on either side of the dropped one are joined directly, so the edge goes on with two
  // points instead of being split.
  ExpectPoints(data->edges[0].points, {10.0, 20.0, 10.0, 20.001});
  // The span ran from 0 to 2, but the edge now has two points, so index 2 would lie past its end.
  // No position may be recorded for it either.
  EXPECT_TRUE(data->edges[0].right.empty());
  EXPECT_FALSE(queue->find("R"));
  EXPECT_EQ(data->edges[1].name, "Rail");
  ExpectPoints(data->edges[1].points, {0.0, 1.0, 1.0, 1.0});
  ASSERT_EQ(data->polygons.size(), 1u);
  ASSERT_EQ(data->polygons[0].contours.size(), 1u) << "a ring of no points left opens no contour";
  // The point at longitude 181 goes and the other three keep their order, so the ring still closes
  // on its first point.
  ExpectPoints(data->polygons[0].contours[0], {0.0, 0.0, 1.0, 1.0, 0.0, 0.0});
  ASSERT_EQ(data->labels.size(), 1u);
  EXPECT_EQ(data->labels[0].text, "Half St");
  // One point of three is dropped, and the two left are enough for a label. "Main St" lost both
  // and gives none.
  EXPECT_EQ(data->labels[0].points.size(), 2u);
  ASSERT_EQ(data->arrows.size(), 1u);
  EXPECT_EQ(data->arrows[0].points.size(), 2u);
  EXPECT_TRUE(data->annotations.empty());

  // The counts are given for each list and not for each feature, which is why "Mall" appears
  // twice, once for each ring. A single-point feature reports its position instead of a count.
  for (const char* line : {"road \"Polar\": dropped 1 of 3 points outside the latitude and longitude ranges",
                           "road \"Polar\": traffic spans dropped with its points",
                           "road \"Gone\": dropped 2 of 2 points", "area \"Mall\": dropped 1 of 4 points",
                           "area \"Mall\": dropped 1 of 1 points", "line \"Rail\": dropped 1 of 3 points",
                           "label \"Main St\": dropped 2 of 2 points", "label \"Half St\": dropped 1 of 3 points",
                           "arrow \"\": dropped 1 of 3 points", "point \"Kiosk\": dropped at (95, 6)"}) {
    EXPECT_TRUE(log.Contains(line)) << line;
  }
}

// A tile of the world's last column, clipped at its edge, ends its lists on
// +180: every kind of list keeps that point, exactly, however its
// differences add up (in doubles 179.999828 and twice 0.000086 pass 180).
TEST(KxProtoBufToVectorDataTSI, ListsEndingOnThe180thMeridianKeepTheirLastPoint) {
  // Summed as integers the longitude is 179999828, 179999914 and then exactly 180000000, with the
  // latitude at -16000000 throughout. Adding in integers and converting each sum afterwards is
  // what keeps the last point on 180 and so inside the range.
  const std::initializer_list<int32_t> values = {-16000000, 179999828, 0, 86, 0, 86};
  pb::VectorMapTile tile;
  pb::RoadFeature* road = tile.add_rf();
  road->set_roadtype(pb::ROAD_TYPE_1);
  Raw(road->add_lines()->mutable_latlon(), values);
  pb::AreaFeature* area = tile.add_af();
  area->set_maintype(pb::AREA_TYPE_4);
  Raw(area->add_rings()->mutable_latlon(), values);
  pb::LineFeature* line = tile.add_lf();
  line->set_maintype(pb::LINE_TYPE_1);
  Raw(line->add_lines()->mutable_latlon(), values);
  pb::PointFeature* label = tile.add_pf();
  label->set_maintype(pb::POINT_TYPE_1);
  label->set_subtype("h");
  label->set_name("Ring Road");
  Raw(label->mutable_spline()->mutable_latlon(), values);
  pb::PointFeature* arrow = tile.add_pf();
  arrow->set_maintype(pb::POINT_TYPE_3);
  Raw(arrow->mutable_latlon(), values);

  const Recorded data = DecodeBytes(tile);
  // These sizes are asserted because the list of pointers below indexes into each container.
  ASSERT_EQ(data->edges.size(), 2u);
  ASSERT_EQ(data->polygons.size(), 1u);
  ASSERT_EQ(data->labels.size(), 1u);
  ASSERT_EQ(data->arrows.size(), 1u);
  // Pointers are collected so that one loop can check all five kinds of list without copying the
  // points.
  const std::vector<Kx::math::LatLonHeight>* lists[] = {&data->edges[0].points, &data->edges[1].points,
                                                         &data->polygons[0].contours.at(0), &data->labels[0].points,
                                                         &data->arrows[0].points};
  for (const auto* points : lists) {
    ASSERT_EQ(points->size(), 3u);
    // The comparison is exact on purpose. EXPECT_DOUBLE_EQ allows a few units in the last place,
    // and would accept a longitude just beyond 180.
    EXPECT_EQ(points->back().Longitude(), 180.0);
    EXPECT_EQ(points->back().Latitude(), -16.0);
  }
}

TEST(KxProtoBufToVectorDataTSI, RoadsComeByTypeAscendingInMessageOrderWithinAType) {
  pb::VectorMapTile tile;
  *tile.add_rf() = StraightRoad(1, 2, "first highway");
  *tile.add_rf() = StraightRoad(3, 2, "street");
  *tile.add_rf() = StraightRoad(0, 2, "unknown");
  *tile.add_rf() = StraightRoad(1, 2, "second highway");
  // A road whose type is absent is left out. It must not pass for type 0, which is a real type
  // with the style "unknown".
  pb::RoadFeature untyped = StraightRoad(2, 2, "no type");
  untyped.clear_roadtype();
  *tile.add_rf() = untyped;
  // This road has a type but no line at all, and the one after it has a line without points.
  // Neither may open an edge.
  pb::RoadFeature* lineless = tile.add_rf();
  lineless->set_roadtype(pb::ROAD_TYPE_2);
  lineless->set_roadname("no lines");
  pb::RoadFeature emptyLine = StraightRoad(2, 0, "empty line");
  *tile.add_rf() = emptyLine;

  const Recorded data = DecodeBytes(tile);
  std::vector<std::string> order;
  for (const auto& edge : data->edges) order.push_back(edge.name + " " + edge.style);
  // The roads went in with types 1, 3, 0, 1 and come out as 0, 1, 1, 3. The two highways keep
  // their message order, so the sort by type has to be stable.
  EXPECT_EQ(order, (std::vector<std::string>{"unknown unknown", "first highway highway", "second highway highway",
                                             "street street"}));
}

TEST(KxProtoBufToVectorDataTSI, TrafficSpansAndTheirPositions) {
  pb::VectorMapTile tile;
  *tile.add_rf() = StraightRoad(1, 8);
  pb::Polyline* line = tile.mutable_rf(0)->mutable_lines(0);
  *line->add_tfcidright() = Span("R", 2, 7);
  *line->add_tfcidleft() = Span("L", 2, 7);
  // Without an end index the span has no length, so it is skipped: the edge keeps one right span,
  // and no position is stored under this id.
  pb::TfcObj incomplete = Span("no end", 1, 2);
  incomplete.clear_endidx();
  *line->add_tfcidright() = incomplete;
  // The same ids on a second edge: the first positions stay.
  *tile.add_rf() = StraightRoad(1, 8);
  *tile.mutable_rf(1)->mutable_lines(0)->add_tfcidright() = Span("R", 0, 1);
  *tile.mutable_rf(1)->mutable_lines(0)->add_tfcidleft() = Span("L", 6, 7);

  // Positions and duplicates are read from the log at the end of the test, so the topic is opened
  // down to verbose messages.
  TopicLevelScope verbose("KxTraffic", Kx::Foundation::LogLevel_Verbose);
  LogCapture log;
  const auto queue = std::make_shared<Queue>(10);
  const Recorded data = DecodeBytes(tile, queue);
  ASSERT_EQ(data->edges.size(), 2u);
  const auto& first = data->edges[0];
  ASSERT_EQ(first.right.size(), 1u);
  EXPECT_EQ(first.right[0].id, "R");
  EXPECT_EQ(first.right[0].first, 2u);
  // The count is the end index less the start index, 7 - 2 = 5.
  EXPECT_EQ(first.right[0].count, 5u);
  ASSERT_EQ(first.left.size(), 1u);
  EXPECT_EQ(first.left[0].first, 2u);

  // Right: the middle point 2 + 5/2 = 4; left: the first point, 2.
  const auto right = queue->find("R");
  const auto left = queue->find("L");
  ASSERT_TRUE(right && left);
  // A stored position is longitude first and latitude second, the reverse of the order used for
  // points. The expected point 4 is at longitude 20.004. The second edge's "R", from 0 to 1, would
  // have given point 0 at 20.000 instead.
  EXPECT_DOUBLE_EQ((*right)[0], first.points[4].Longitude());
  EXPECT_DOUBLE_EQ((*right)[1], first.points[4].Latitude());
  // Point 2 of the first edge is at 20.002. The second edge's "L" starts at index 6 and would have
  // moved the position to 20.006.
  EXPECT_DOUBLE_EQ((*left)[0], first.points[2].Longitude());
  EXPECT_FALSE(queue->find("no end"));
  EXPECT_TRUE(log.Contains("duplicate traffic id: \"R\""));
  // The logged position is again the first edge's point 2, at 20 + 2 * 0.001.
  EXPECT_EQ(log.Count("traffic id: \"L\": at (10, 20.002)"), 1u);
}

TEST(KxProtoBufToVectorDataTSI, ABadTrafficSpanIsSkippedWithAWarning) {
  pb::VectorMapTile tile;
  *tile.add_rf() = StraightRoad(1, 8);
  // The road has eight points, so its valid indexes run from 0 to 7.
  pb::Polyline* line = tile.mutable_rf(0)->mutable_lines(0);
  // Ends before it starts: skipped, nothing recorded.
  *line->add_tfcidright() = Span("backwards", 5, 3);
  *line->add_tfcidleft() = Span("backwards left", 5, 3);
  // Starts past the edge: the span stays, no position.
  *line->add_tfcidleft() = Span("beyond", 9, 12);

  TopicLevelScope warnings("KxTraffic", Kx::Foundation::LogLevel_Warning);
  LogCapture log;
  const auto queue = std::make_shared<Queue>(10);
  const Recorded data = DecodeBytes(tile, queue);
  ASSERT_EQ(data->edges.size(), 1u);
  // The indexes are unsigned, and 3 - 5 in 32 bits would be 4294967294. The order has to be
  // checked before a count is taken from them.
  EXPECT_TRUE(data->edges[0].right.empty());
  // Of the two left spans only "beyond" is kept. Its end is after its start, so it passes the
  // order check, but index 9 has no point on an edge of eight to take a position from.
  ASSERT_EQ(data->edges[0].left.size(), 1u);
  EXPECT_EQ(data->edges[0].left[0].id, "beyond");
  EXPECT_FALSE(queue->find("backwards"));
  EXPECT_FALSE(queue->find("backwards left"));
  EXPECT_FALSE(queue->find("beyond"));
  EXPECT_EQ(log.Count("Warning(KxTraffic): traffic id: \"backwards\": end index 3 before start index 5"), 1u);
  EXPECT_EQ(log.Count("Warning(KxTraffic): traffic id: \"beyond\": index 9 beyond edge 8"), 1u);
}

TEST(KxProtoBufToVectorDataTSI, Areas) {
  pb::VectorMapTile tile;
  *tile.add_af() = W::MakeArea(18, {{{0, 0}, {0, 1}, {1, 1}}}, "built up");
  *tile.add_af() = W::MakeArea(17, {{}, {}}, "rings all empty");
  *tile.add_af() = W::MakeArea(17, {}, "no rings");
  // The area has a good ring, so only the missing type can be the reason it is left out.
  pb::AreaFeature untyped = W::MakeArea(4, {{{0, 0}, {0, 1}, {1, 1}}}, "no type");
  untyped.clear_maintype();
  *tile.add_af() = untyped;
  pb::AreaFeature mall = W::MakeArea(1, {{{0, 0}, {0, 1}, {1, 1}}, {}, {{0.2, 0.2}, {0.2, 0.3}, {0.3, 0.3}}}, "mall");
  mall.set_subtype("2000124");
  *tile.add_af() = mall;

  const Recorded data = DecodeBytes(tile);
  // Five areas go in and two come out. Type 18, the area with no rings and the one without a type
  // give no polygon, although "builtup" has a style name.
  ASSERT_EQ(data->polygons.size(), 2u);
  EXPECT_EQ(data->polygons[0].name, "rings all empty");
  EXPECT_EQ(data->polygons[0].style, "water");
  // An area whose rings are all empty still makes a polygon, with no contours, while an area with
  // no rings at all makes none.
  EXPECT_TRUE(data->polygons[0].contours.empty());
  EXPECT_EQ(data->polygons[1].style, "shopping_centre");
  ASSERT_EQ(data->polygons[1].contours.size(), 2u) << "the empty ring opens no contour";
  // The second contour is the third ring of the message. Contour numbers therefore do not match
  // ring numbers once an empty ring is skipped.
  EXPECT_EQ(data->polygons[1].contours[1].size(), 3u);
}

TEST(KxProtoBufToVectorDataTSI, PointsThatProduceNothing) {
  struct Case {
    const char* name;
    pb::PointFeature point;
  };
  // One position is two values, which is not enough to give an arrow a direction.
  pb::PointFeature shortArrow = W::MakePoint(3, {1.0, 2.0});
  pb::PointFeature oddArrow = W::MakePoint(3, std::vector<W::GeoPoint>{{1.0, 2.0}, {1.1, 2.1}});
  // Two whole points and one value over make five. A road line ignores an unpaired value, but an
  // arrow with one is left out altogether.
  oddArrow.add_latlon(5);
  pb::PointFeature poiWithoutSubType = W::MakePoint(6, {1.0, 2.0}, "Cafe");
  // The points are in the feature's own list and the spline is missing. Name and subtype are set,
  // so the spline is the only thing that can stop this label.
  pb::PointFeature labelWithoutSpline = W::MakePoint(1, std::vector<W::GeoPoint>{{1.0, 2.0}, {1.1, 2.1}}, "Main");
  labelWithoutSpline.set_subtype("s");
  pb::PointFeature labelWithoutName = W::MakeRoadLabel("s", "", {{1.0, 2.0}, {1.1, 2.1}});
  // Clearing makes the name absent, where the writer was given an empty one.
  labelWithoutName.clear_name();
  // The style look-up does give a name for a shield with no country set, so the decoder has to
  // check for the country itself.
  pb::PointFeature shieldWithoutCountry = W::MakePoint(2, {1.0, 2.0}, "101");
  shieldWithoutCountry.set_subtype("f.a");
  // Country and subtype are both given, so the length of the number is the only reason to skip
  // this shield: eight characters have no icon.
  pb::PointFeature longShield = W::MakePoint(2, {1.0, 2.0}, "12345678");
  longShield.set_subtype("f.a");
  longShield.set_country("US");
  // The opposite of the label without a spline: a city takes its position from its own list, and
  // here only the spline is filled.
  pb::PointFeature cityWithoutPosition = W::MakeRoadLabel("3.3", "Spline only", {{1.0, 2.0}});
  cityWithoutPosition.set_maintype(pb::POINT_TYPE_5);
  pb::PointFeature untyped = W::MakePoint(8, {1.0, 2.0}, "7");
  untyped.clear_maintype();
  pb::PointFeature hidden = W::MakePoint(9, {1.0, 2.0}, "hidden");
  const Case cases[] = {
      {"type 3 with two values", shortArrow},
      {"type 3 with an unpaired value", oddArrow},
      {"type 6 without a subtype", poiWithoutSubType},
      {"type 1 without a spline", labelWithoutSpline},
      {"type 1 without a name", labelWithoutName},
      {"type 2 without a country", shieldWithoutCountry},
      {"type 2 with an 8-character number", longShield},
      {"type 5 without a position", cityWithoutPosition},
      {"no type", untyped},
      {"type 9", hidden},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tile for each case keeps one feature's output from being taken for another's.
    pb::VectorMapTile tile;
    *tile.add_pf() = c.point;
    const Recorded data = DecodeBytes(tile);
    EXPECT_TRUE(data->labels.empty());
    EXPECT_TRUE(data->arrows.empty());
    EXPECT_TRUE(data->annotations.empty());
  }
}

TEST(KxProtoBufToVectorDataTSI, PointsByType) {
  pb::VectorMapTile tile;
  *tile.add_pf() = W::MakeRoadLabel("x", "Λεωφόρος", {{1.0, 2.0}, {1.1, 2.1}});
  // The shield has one position and becomes an annotation. The exit below has the same type but
  // becomes a label along its two points.
  pb::PointFeature shield = W::MakePoint(2, {1.0, 2.0}, "101");
  shield.set_subtype("f.a");
  shield.set_country("US");
  *tile.add_pf() = shield;
  pb::PointFeature exit = W::MakePoint(2, std::vector<W::GeoPoint>{{1.0, 2.0}, {1.5, 2.5}}, "Exit 3");
  exit.set_subtype("x");
  exit.set_country("US");
  *tile.add_pf() = exit;
  pb::PointFeature line = W::MakePoint(3, std::vector<W::GeoPoint>{{1.0, 2.0}, {1.1, 2.1}, {1.2, 2.0}});
  line.set_subtype("t");
  *tile.add_pf() = line;
  pb::PointFeature city = W::MakePoint(5, {3.0, 4.0}, "Ostervale");
  city.set_subtype("3.3");
  *tile.add_pf() = city;
  pb::PointFeature poi = W::MakePoint(6, {5.0, 6.0}, "Kiosk");
  poi.set_subtype("4711");
  *tile.add_pf() = poi;
  pb::PointFeature house = W::MakePoint(8, {7.0, 8.0}, "12");
  *tile.add_pf() = house;
  // The version and the building block reference belong to the tile and not to a feature, and are
  // handed over along with the rest.
  tile.set_dataversion("v9");
  W::AddBuildingBlockRef(tile, 14, 8800, 5700);

  const Recorded data = DecodeBytes(tile);
  EXPECT_EQ(data->versions, std::vector<std::string>{"v9"});
  EXPECT_EQ(data->GetVersion(), "v9");
  ASSERT_EQ(data->landmarkRefs.size(), 1u);
  EXPECT_EQ(data->landmarkRefs[0].col, 8800);

  ASSERT_EQ(data->labels.size(), 3u);
  EXPECT_EQ(data->labels[0].text, "Λεωφόρος");
  // The set holds the 2D and the 3D style together. Subtype "x" has no 2D style, so the empty
  // string is one of the two.
  EXPECT_EQ(data->labels[0].styles, (std::set<std::string>{"", "billboard_labels.default"}));
  EXPECT_EQ(data->labels[0].points.size(), 2u);
  EXPECT_EQ(data->labels[1].text, "Exit 3");
  // Both look-ups give the same name for an exit, so the set has a single entry.
  EXPECT_EQ(data->labels[1].styles, std::set<std::string>{"annotations.highway_exit"});
  EXPECT_EQ(data->labels[1].points.size(), 2u);
  // A house number has a 2D style and no 3D one, which again leaves an empty string in the set.
  EXPECT_EQ(data->labels[2].styles, (std::set<std::string>{"", "flat_labels.house_number"}));

  ASSERT_EQ(data->arrows.size(), 1u);
  EXPECT_EQ(data->arrows[0].style, eKxMapArrowStyle_LabelLine);
  EXPECT_EQ(data->arrows[0].points.size(), 3u);

  ASSERT_EQ(data->annotations.size(), 3u);
  const auto& shieldIcon = data->annotations[0];
  // The key ends in the icon name made from the country, the letter of "f.a" and the three
  // characters of "101".
  EXPECT_EQ(shieldIcon.styleKey, "annotations.highway_USA_3");
  EXPECT_EQ(shieldIcon.text, "101");
  EXPECT_DOUBLE_EQ(shieldIcon.latitude, 1.0);
  EXPECT_DOUBLE_EQ(shieldIcon.longitude, 2.0);
  EXPECT_FALSE(shieldIcon.pickable);
  // The look-up gives only "city_small" for a city, and the decoder puts "city_annotations." in
  // front. For the kiosk below the look-up already returns the whole key.
  EXPECT_EQ(data->annotations[1].styleKey, "city_annotations.city_small");
  EXPECT_EQ(data->annotations[1].text, "Ostervale");
  const auto& poiIcon = data->annotations[2];
  EXPECT_EQ(poiIcon.styleKey, "poi_annotations.default");
  EXPECT_EQ(poiIcon.type, eKxMapAnnotationType_ScreenIcon);
  EXPECT_EQ(poiIcon.layer, eKxMapLayer_PointsOfInterest);
  EXPECT_DOUBLE_EQ(poiIcon.latitude, 5.0);
}

TEST(KxProtoBufToVectorDataTSI, CompletesOnceAndPassesFailuresThrough) {
  pb::VectorMapTile content;
  *content.add_rf() = StraightRoad(1, 2);
  // The four cases share one tile, so a decoder has to leave the message as it found it.
  const auto tile = std::make_shared<pb::VectorMapTile>(content);
  struct Case {
    eKxMapRequestResult result;
    bool withMessage;
    size_t edges;
  };
  // Only a complete result with a message fills the request. Complete without a message still
  // completes, with no edges, and a failure passes through even when a message was set.
  const Case cases[] = {
      {eKxMapRequestResult_Complete, true, 1},
      {eKxMapRequestResult_Complete, false, 0},
      {eKxMapRequestResult_Fail, true, 0},
      {eKxMapRequestResult_NotFound, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    auto request = std::make_shared<RecordingVectorData>();
    KxProtoBufToVectorDataTSI decoder(request, nullptr);
    EXPECT_EQ(decoder.GetTileId(), request->GetTileId());
    if (c.withMessage) decoder.SetVectorData(tile);
    decoder.SetRequestResult(c.result);
    // The repeated calls must change nothing. The last one tries to turn a failure into a success,
    // and the edge count would show a tile decoded twice.
    decoder.SetRequestResult(c.result);
    decoder.SetRequestResult(eKxMapRequestResult_Complete);
    EXPECT_EQ(request->results, std::vector<eKxMapRequestResult>{c.result});
    EXPECT_EQ(request->edges.size(), c.edges);
    EXPECT_TRUE(request->faults.empty());
  }
}

TEST(KxProtoBufToVectorDataTSI, CompletionIsLoggedWithTheTileId) {
  TopicLevelScope info("KxProtoBufToVectorData", Kx::Foundation::LogLevel_Info);
  LogCapture log;
  auto request = std::make_shared<RecordingVectorData>();
  KxProtoBufToVectorDataTSI decoder(request, nullptr);
  decoder.SetRequestResult(eKxMapRequestResult_NotFound);
  // The line is written once for each completion, even for a tile that was not found. The check
  // stops before the id itself.
  EXPECT_EQ(log.Count("Built the vector map data[TSI], Tile ID: TILE256:"), 1u);
  // The time taken differs from run to run, so only its unit is checked.
  EXPECT_TRUE(log.Contains("[ms]"));
}

}  // namespace
