/*
 * Checks which map tiles a prefetcher asks for around a point or along a route, and in which
 * order. Recording proxies take the place of the vector and traffic sources and keep the
 * coordinates of the requested tiles. A route that is prefetched by name has to reach the
 * prefetcher first: it is committed to the route store, and a RequestRoute made through the
 * prefetcher then copies it on its way to the requester. CommitRoute does both steps.
 */
#include "GenericProxy/KxPrefetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "GenericProxy/KxGenericRouteProxy.h"
#include "RenderEngine/Proxy/IKxMapTrafficProxy.h"
#include "RenderEngine/Proxy/IKxMapVectorDataProxy.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/QuadCoord.h"
#include "support/LogCapture.h"
#include "support/RecordingRouteData.h"

using Kx::Foundation::LogLevel_Info;
using Kx::math::LatLonHeight;
using Kx::math::QuadCoord;
using Kx::Test::DefaultArrowParams;
using Kx::Test::LogCapture;
using Kx::Test::RecordingRouteData;
using Kx::Test::TopicLevelScope;

namespace {

constexpr uint32_t kBase = 256;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Records the tiles it is asked to prefetch.
class PrefetchRecorder {
 public:
  void Record(const KxMapTileId& id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tiles.push_back(id.GetQuadCoord());
  }
  // Returns a copy, to be read without the lock. Tiles stay in the order of the requests, repeats
  // included, which several tests depend on.
  std::vector<QuadCoord> Tiles() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tiles;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<QuadCoord> m_tiles;
};

// Claims to support prefetch, since the prefetcher reports and skips a source that does not.
// Ordinary tile requests are ignored.
class PrefetchingVectorProxy : public IKxMapVectorDataProxy, public PrefetchRecorder {
 public:
  bool PrefetchSupported() const override { return true; }
  void RequestTilePrefetch(const KxMapTileId& id) override { Record(id); }
  void RequestTile(const std::shared_ptr<KxMapVectorData>&) override {}
  void CancelRequest(const std::shared_ptr<KxMapVectorData>&) override {}
};

class PrefetchingTrafficProxy : public IKxMapTrafficProxy, public PrefetchRecorder {
 public:
  bool PrefetchSupported() const override { return true; }
  void RequestTilePrefetch(const KxMapTileId& id) override { Record(id); }
  void RequestTile(const std::shared_ptr<KxMapTrafficData>&) override {}
  void CancelRequest(const std::shared_ptr<KxMapTrafficData>&) override {}
};

class KxPrefetchTest : public ::testing::Test {
 protected:
  std::vector<QuadCoord> Tiles() const { return m_vector->Tiles(); }

  // Commits a route of one segment per list of edges, each edge a list of
  // latitudes at that longitude, and lets a request pass the prefetcher.
  void CommitRoute(const std::string& name, const std::vector<std::vector<std::vector<double>>>& segments,
                   double longitude = 8.5) {
    m_store->NewRoute(name, "default", DefaultArrowParams());
    for (const auto& edges : segments) {
      m_store->NewSegment();
      for (const auto& edge : edges) {
        m_store->NewEdge();
        for (double lat : edge) m_store->AddPoint(lat, longitude, 0);
      }
    }
    m_store->SetRequestResult(eKxMapRequestResult_Complete);
    // The prefetcher learns of routes from the requests that pass through it; this recorder only
    // serves to make one and is then thrown away.
    m_prefetch->RequestRoute(std::make_shared<RecordingRouteData>());
  }

  std::shared_ptr<KxGenericRouteProxy> m_store = std::make_shared<KxGenericRouteProxy>();
  std::shared_ptr<PrefetchingVectorProxy> m_vector = std::make_shared<PrefetchingVectorProxy>();
  std::shared_ptr<PrefetchingTrafficProxy> m_traffic = std::make_shared<PrefetchingTrafficProxy>();
  // Initialised from the three members above, which therefore have to be declared before it.
  std::shared_ptr<KxPrefetch> m_prefetch = KxPrefetch::Create(m_store, m_vector, m_traffic);
};

// The middle of the tile of that level holding the point.
LatLonHeight TileMiddle(double lat, double lon, uint32_t level) {
  // QuadCoord takes the longitude first, LatLonHeight the latitude. Starting from the middle
  // leaves half a tile on each side before a radius meets the next column.
  const QuadCoord q(lon, lat, level);
  return LatLonHeight((q.latitudeBottom() + q.latitudeTop()) / 2, (q.longitudeLeft() + q.longitudeRight()) / 2, 0);
}

// The width in metres of that tile along the point's parallel.
double TileWidth(const LatLonHeight& p, uint32_t level) {
  const QuadCoord q(p.Longitude(), p.Latitude(), level);
  // sphericalDistance yields an angle in radians, which the earth's radius turns into metres. A
  // tile of level 12 spans 360 / 4096 = 0.088 degrees of longitude, about 6.6 km at latitude
  // 47.37.
  return Kx::math::sphericalDistance(LatLonHeight(p.Latitude(), q.longitudeLeft(), 0),
                                     LatLonHeight(p.Latitude(), q.longitudeRight(), 0)) *
         6371010.0;
}

}  // namespace

TEST_F(KxPrefetchTest, ARadiusInsideTheTileRequestsItAloneFromBothSources) {
  const LatLonHeight middle = TileMiddle(47.37, 8.54, 12);
  m_prefetch->PrefetchArea(kBase, middle, TileWidth(middle, 12) * 0.4, 12);
  const std::vector<QuadCoord> expected{QuadCoord(8.54, 47.37, 12)};
  EXPECT_EQ(Tiles(), expected);
  EXPECT_EQ(m_traffic->Tiles(), expected);
}

TEST_F(KxPrefetchTest, OneAndAHalfTileWidthsAddAColumnOnEachSide) {
  const LatLonHeight middle = TileMiddle(47.37, 8.54, 12);
  const QuadCoord own(middle.Longitude(), middle.Latitude(), 12);
  // From the middle, 1.5 widths end at the outer border of the neighbouring columns: half a width
  // to the tile's own border and one more across the neighbour. No second column may be added.
  m_prefetch->PrefetchArea(kBase, middle, TileWidth(middle, 12) * 1.5, 12);
  std::set<uint32_t> columns;
  std::vector<QuadCoord> tiles = Tiles();
  for (const QuadCoord& q : tiles) columns.insert(q.x);
  EXPECT_EQ(columns, (std::set<uint32_t>{own.x - 1, own.x, own.x + 1}));
  ASSERT_FALSE(tiles.empty());
  // Rows from south to north, columns from west to east within a row.
  EXPECT_EQ(tiles.size() % 3, 0u);
  EXPECT_EQ(tiles.front().x, own.x - 1);
  EXPECT_EQ(tiles[1].x, own.x);
  EXPECT_LE(tiles.front().y, tiles.back().y);
}

TEST_F(KxPrefetchTest, NeighboursWrapAcrossTheDateLine) {
  const LatLonHeight west = TileMiddle(0.5, -179.9, 4);
  m_prefetch->PrefetchArea(kBase, west, TileWidth(west, 4) * 1.5, 4);
  std::set<uint32_t> columns;
  for (const QuadCoord& q : Tiles()) columns.insert(q.x);
  // Level 4 has 16 columns of 22.5 degrees, and -179.9 lies in column 0, so its western neighbour
  // is column 15, on the other side of the date line.
  EXPECT_EQ(columns, (std::set<uint32_t>{15, 0, 1}));
}

TEST_F(KxPrefetchTest, RowsStopAtTheGridsEdgeNearAPole) {
  // Three tile widths at 85 degrees reach past the northern edge of the
  // grid; nothing is named at the other pole, and no tile twice.
  for (double lat : {85.0, -85.0}) {
    auto vector = std::make_shared<PrefetchingVectorProxy>();
    auto prefetch = KxPrefetch::Create(m_store, vector, nullptr);
    const LatLonHeight point(lat, 11.5, 0);
    const QuadCoord own(11.5, lat, 10);
    prefetch->PrefetchArea(kBase, point, TileWidth(point, 10) * 3, 10);
    const std::vector<QuadCoord> tiles = vector->Tiles();
    const std::set<QuadCoord> distinct(tiles.begin(), tiles.end());
    EXPECT_EQ(distinct.size(), tiles.size()) << lat;
    EXPECT_EQ(distinct.count(own), 1u) << lat;
    for (const QuadCoord& q : tiles) {
      // A row wrapped round to the other pole would be about a thousand rows away, far beyond the
      // three allowed for the radius.
      EXPECT_LE(q.y > own.y ? q.y - own.y : own.y - q.y, 3u) << lat << " " << q;
    }
  }
  // Rows of level 10 run from 0 in the south to 1023 in the north, so just one is left above this
  // point's.
  EXPECT_EQ(QuadCoord(11.5, 85.0, 10).y, 1022u);
}

TEST_F(KxPrefetchTest, APointOutsideTheGridIsBroughtIntoIt) {
  struct Case {
    double lat, lon;
    QuadCoord tile;
  } cases[] = {
      {89.9, 190.0, QuadCoord(-170.0, 85.0, 6)},
      {-89.9, 180.0, QuadCoord(-180.0, -85.0, 6)},
      {10.0, -540.0, QuadCoord(-180.0, 10.0, 6)},
  };
  // Latitudes beyond the grid go to its outermost row, and longitudes wrap by whole turns: 190 -
  // 360 = -170, and -540 + 360 = -180. The points at -180 lie on a tile border, yet a radius of
  // one metre names a single tile.
  for (const Case& c : cases) {
    auto vector = std::make_shared<PrefetchingVectorProxy>();
    KxPrefetch::Create(m_store, vector, nullptr)->PrefetchArea(kBase, LatLonHeight(c.lat, c.lon, 0), 1.0, 6);
    EXPECT_EQ(vector->Tiles(), std::vector<QuadCoord>{c.tile}) << c.lat << ", " << c.lon;
  }
}

TEST_F(KxPrefetchTest, RefusedArgumentsRequestNothing) {
  TopicLevelScope level("KxPrefetch", Kx::Foundation::LogLevel_Warning);
  LogCapture log;
  const auto points = std::make_shared<std::deque<LatLonHeight>>(
      std::deque<LatLonHeight>{LatLonHeight(47.0, 8.5, 0), LatLonHeight(47.1, 8.5, 0)});
  // The walk steps by the radius, so with zero or a negative one it would never reach the end.
  // Each refused value must log one warning and request nothing.
  for (double radius : {0.0, -1.0, kNaN, kInf, -kInf}) {
    m_prefetch->PrefetchRoute(kBase, points, radius, 12, 0, 1000.0);
  }
  for (double distance : {kNaN, kInf, -kInf}) m_prefetch->PrefetchRoute(kBase, points, 100.0, 12, 0, distance);
  for (double radius : {-1.0, kNaN, kInf}) m_prefetch->PrefetchArea(kBase, points->front(), radius, 12);
  m_prefetch->PrefetchArea(kBase, LatLonHeight(kNaN, 8.5, 0), 10.0, 12);
  m_prefetch->PrefetchArea(kBase, points->front(), 10.0, 26);
  EXPECT_TRUE(Tiles().empty());
  EXPECT_EQ(log.Count("(KxPrefetch): PrefetchRoute: refused radius"), 5u);
  EXPECT_EQ(log.Count("(KxPrefetch): PrefetchRoute: refused distance"), 3u);
  EXPECT_EQ(log.Count("(KxPrefetch): PrefetchArea: refused"), 5u);
}

TEST_F(KxPrefetchTest, AWalkAlongTheRouteStepsByTheRadiusAndEndsAtItsEnd) {
  // About 11.1 km along a meridian.
  const auto points = std::make_shared<std::deque<LatLonHeight>>(
      std::deque<LatLonHeight>{LatLonHeight(47.0, 8.5, 0), LatLonHeight(47.1, 8.5, 0)});
  m_prefetch->PrefetchRoute(kBase, points, 1.0, 12, 0, 0.0);
  EXPECT_EQ(Tiles(), std::vector<QuadCoord>{QuadCoord(8.5, 47.0, 12)});

  // The sources are handed over when a prefetcher is created, so a new, empty recorder needs a new
  // prefetcher.
  m_vector = std::make_shared<PrefetchingVectorProxy>();
  m_prefetch = KxPrefetch::Create(m_store, m_vector, nullptr);
  m_prefetch->PrefetchRoute(kBase, points, 1000.0, 6, 0, 1e12);
  // One area every kilometre up to 11 km, and the last at the end point.
  const std::vector<QuadCoord> tiles = Tiles();
  // 0.1 degrees of latitude are about 11.12 km: twelve areas from 0 to 11 km, and one at the end.
  // Each lies within the same wide level 6 tile, which is asked for thirteen times, as areas are
  // not merged.
  EXPECT_EQ(tiles.size(), 13u);
  EXPECT_EQ(tiles.back(), QuadCoord(8.5, 47.1, 6));
}

TEST_F(KxPrefetchTest, RouteNamesAreListedInNameOrder) {
  EXPECT_EQ(m_prefetch->QuotedRouteNames(), "<no routes>");
  CommitRoute("b", {{{47.0, 47.1}}});
  // A route without segments is listed too. It is committed after "b", so a list in the order of
  // commits would put it last.
  m_store->NewRoute("a", "default", DefaultArrowParams());
  m_store->SetRequestResult(eKxMapRequestResult_Complete);
  m_prefetch->RequestRoute(std::make_shared<RecordingRouteData>());
  EXPECT_EQ(m_prefetch->QuotedRouteNames(), " \"a\" \"b\"");
}

TEST_F(KxPrefetchTest, ANamedPrefetchRefusesWhatItCannotFollow) {
  TopicLevelScope level("KxPrefetch", Kx::Foundation::LogLevel_Error);
  LogCapture log;
  m_prefetch->PrefetchRoute(kBase, "r", 100.0, 12, 0, 0, 0.0);
  EXPECT_TRUE(log.Contains("(KxPrefetch): PrefetchRoute(\"r\"): no routes set"));

  m_prefetch->RequestRoute(std::make_shared<RecordingRouteData>());
  m_prefetch->PrefetchRoute(kBase, "r", 100.0, 12, 0, 0, 0.0);
  EXPECT_TRUE(log.Contains("PrefetchRoute(\"r\"): route set is empty"));

  CommitRoute("r", {{{47.0, 47.1}, {47.1, 47.2}}});
  CommitRoute("one", {{{47.0}}});
  CommitRoute("repeat", {{{47.0, 47.1}, {47.1, 47.1}}});
  CommitRoute("bare", {});
  m_prefetch->RequestRoute(std::make_shared<RecordingRouteData>());
  m_prefetch->PrefetchRoute(kBase, "x", 100.0, 12, 0, 0, 0.0);
  EXPECT_TRUE(log.Contains("PrefetchRoute(\"x\"): no such route"));
  EXPECT_TRUE(log.Contains("  Existing routes:  \"bare\" \"one\" \"r\" \"repeat\""));
  // Route "r" has a single segment with edges 0 and 1, so segment 1 and edge 2 are the first
  // indices out of range.
  m_prefetch->PrefetchRoute(kBase, "r", 100.0, 12, 1, 0, 0.0);
  EXPECT_TRUE(log.Contains("PrefetchRoute(\"r\"): invalid beginSegmentIndex: 1"));
  m_prefetch->PrefetchRoute(kBase, "r", 100.0, 12, 0, 2, 0.0);
  EXPECT_TRUE(log.Contains("PrefetchRoute(\"r\"): invalid beginEdgeIndex: 2"));
  // One distinct point, an edge of repeated points, no segments: no start.
  for (const char* name : {"one", "repeat", "bare"}) {
    const size_t before = log.Count("invalid route data");
    // For "repeat" the walk starts at edge 1, whose points are both 47.1, as its edge 0 has two
    // distinct points. With "bare", index 0 gives this message and not the one for an invalid
    // index.
    m_prefetch->PrefetchRoute(kBase, name, 100.0, 12, 0, std::string(name) == "repeat" ? 1 : 0, 0.0);
    EXPECT_EQ(log.Count("PrefetchRoute(\"" + std::string(name) + "\"): invalid route data"), 1u) << name;
    EXPECT_EQ(log.Count("invalid route data"), before + 1) << name;
  }
  EXPECT_TRUE(Tiles().empty());
}

TEST_F(KxPrefetchTest, ANamedPrefetchStartsAtTheFirstPointOfItsEdge) {
  // Joints repeated, as hosts send them, or not: an edge starts at its own
  // first point either way.
  CommitRoute("j", {{{48.0, 48.1}, {48.1, 48.2}, {48.2, 48.3}}}, 11.0);
  m_prefetch->PrefetchRoute(kBase, "j", 100.0, 16, 0, 1, 0.0);
  const std::vector<QuadCoord> joint = Tiles();
  ASSERT_FALSE(joint.empty());
  std::set<uint32_t> rows;
  for (const QuadCoord& q : joint) rows.insert(q.y);
  EXPECT_EQ(QuadCoord(11.0, 48.1, 16).y, 42781u);
  EXPECT_TRUE(rows.count(42781u)) << *rows.begin();
  // Latitude 48.2 is some 11 km further north, far outside the 100 m radius, so its row would
  // appear only if the walk began at the edge's end.
  EXPECT_FALSE(rows.count(QuadCoord(11.0, 48.2, 16).y));

  m_vector = std::make_shared<PrefetchingVectorProxy>();
  m_prefetch = KxPrefetch::Create(m_store, m_vector, nullptr);
  CommitRoute("r", {{{10.0, 20.0}}, {{20.0, 30.0}, {40.0, 50.0}}});
  // Edge 0 of segment 1 starts at 20, where segment 0 ended; edge 1 starts at 40 rather than at
  // 30, where edge 0 ended.
  m_prefetch->PrefetchRoute(kBase, "r", 10.0, 10, 1, 0, 0.0);  // after a repeated joint
  m_prefetch->PrefetchRoute(kBase, "r", 10.0, 10, 1, 1, 0.0);  // after a gap
  EXPECT_EQ(Tiles(), (std::vector<QuadCoord>{QuadCoord(8.5, 20.0, 10), QuadCoord(8.5, 40.0, 10)}));
}

TEST_F(KxPrefetchTest, ANamedPrefetchFollowsTheLastEdgeOfARoute) {
  TopicLevelScope level("KxPrefetch", Kx::Foundation::LogLevel_Error);
  LogCapture log;
  CommitRoute("j", {{{48.0, 48.01}, {48.01, 48.5}}}, 11.0);
  // No later edge marks where the points of edge 1 end, yet it must be followed. A distance of 0
  // gives one area, so its start tile is requested once.
  m_prefetch->PrefetchRoute(kBase, "j", 100.0, 16, 0, 1, 0.0);
  EXPECT_FALSE(log.Contains("invalid route data"));
  const std::vector<QuadCoord> tiles = Tiles();
  EXPECT_EQ(std::count(tiles.begin(), tiles.end(), QuadCoord(11.0, 48.01, 16)), 1);
}

TEST_F(KxPrefetchTest, TheTeePassesEveryCallOnAndKeepsTheRoutesOfTheLastRequest) {
  TopicLevelScope level("KxPrefetch", Kx::Foundation::LogLevel_Error);
  LogCapture log;
  auto request = std::make_shared<RecordingRouteData>();
  // The tee is fed by hand, since the store leaves out pieces with nothing to hold them and would
  // not replay this order.
  auto tee = std::make_shared<KxPrefetchRouteData>(request, m_prefetch);
  tee->NewSegment();
  tee->NewEdge("x");
  tee->AddPoint(1, 2, 3);
  tee->NewRoute("r", "s", DefaultArrowParams());
  tee->NewEdge();
  tee->NewSegment(DefaultArrowParams());
  tee->NewEdge();
  tee->AddPoint(1, 2, 3);
  tee->AddPoint(1, 2, 4);  // the same point without its height
  tee->AddPoint(5, 6, 7);
  tee->SetStyle("t");
  tee->SetStart(1, 2, 3);
  tee->SetFinish(5, 6, 7);
  // The routes are kept even though the request ends with Fail, as the names listed below show.
  tee->SetRequestResult(eKxMapRequestResult_Fail);
  EXPECT_EQ(request->calls,
            (std::vector<std::string>{"NewSegment", "NewEdge(x)", "AddPoint 1 2 3", "NewRoute r s", "NewEdge",
                                      "NewSegment(arrows)", "NewEdge", "AddPoint 1 2 3", "AddPoint 1 2 4",
                                      "AddPoint 5 6 7", "SetStyle t", "SetStart 1 2 3", "SetFinish 5 6 7",
                                      "Result 2"}));
  EXPECT_EQ(log.Count("(KxPrefetch): NewSegment called without route."), 1u);
  // The two are the edge before any route and the one after NewRoute but before its segment. Both
  // were still passed on to the request.
  EXPECT_EQ(log.Count("(KxPrefetch): NewEdge called without route or segment."), 2u);
  EXPECT_EQ(m_prefetch->QuotedRouteNames(), " \"r\"");
  // Kept: two points, one segment with its edge at point 0.
  m_prefetch->PrefetchRoute(kBase, "r", 1.0, 3, 0, 0, 0.0);
  EXPECT_EQ(Tiles(), std::vector<QuadCoord>{QuadCoord(2.0, 1.0, 3)});
}

TEST_F(KxPrefetchTest, MissingSourcesAreReportedOnceAndSkipped) {
  TopicLevelScope level("KxPrefetch", LogLevel_Info);
  LogCapture log;
  auto prefetch = KxPrefetch::Create(m_store, nullptr, nullptr);
  EXPECT_EQ(log.Count("Vector Data Proxy is either null or doesn't support prefetch"), 1u);
  EXPECT_EQ(log.Count("Traffic Proxy is either null or doesn't support prefetch"), 1u);
  prefetch->PrefetchArea(kBase, LatLonHeight(47.0, 8.5, 0), 1.0, 10);
  // With no source to ask, the area is still worked out, and its one tile is logged once rather
  // than once per source.
  EXPECT_EQ(log.Count("prefetching tile: "), 1u);
}
