/*
 * Drives the prefetcher with areas and routes and compares the tiles it names with those worked
 * out from the grid. Recording sources for vector and traffic data stand at its far end, so a test
 * reads back what was asked for, and in which order. Routes reach the prefetcher only when a route
 * request passes through it to the store, so a named walk needs a committed route and then a
 * request. The last tests hold a walk inside one tile on its own thread while the main thread
 * releases the sources or draws frames.
 */
#include "GenericProxy/Prefetch/KxPrefetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/Routes/KxGenericRouteProxy.h"
#include "RenderEngine/Overlays/KxMapRoute.h"
#include "RenderEngine/Proxy/IKxMapTrafficProxy.h"
#include "RenderEngine/Proxy/IKxMapVectorDataProxy.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/QuadCoord.h"
#include "support/HeldGate.h"
#include "support/LogCapture.h"
#include "support/RecordingRouteData.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "support/ViewFixture.h"

using Kx::Foundation::LogLevel_Info;
using Kx::math::LatLonHeight;
using Kx::math::QuadCoord;
using Kx::Test::DefaultArrowParams;
using Kx::Test::LogCapture;
using Kx::Test::RecordingRouteData;
using Kx::Test::TempDir;
using Kx::Test::TopicLevelScope;

namespace {

constexpr uint32_t kBase = 256;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Records the tiles it is asked to prefetch.
class PrefetchRecorder {
 public:
  // Locked because some tests walk on a thread of their own while the main thread may read the
  // list. Repeats are kept as they come, so a tile named twice shows up when the list is compared
  // with a set or an expected sequence.
  void Record(const KxMapTileId& id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tiles.push_back(id.GetQuadCoord());
  }
  // Hands out a copy, so a caller can loop over it after the lock is gone, even while a walk goes
  // on recording.
  std::vector<QuadCoord> Tiles() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tiles;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<QuadCoord> m_tiles;
};

class PrefetchingVectorProxy : public IKxMapVectorDataProxy, public PrefetchRecorder {
 public:
  // A source that answers false here is reported like a null one and skipped, so the recorders
  // have to say yes for their lists to fill.
  bool PrefetchSupported() const override { return true; }
  void RequestTilePrefetch(const KxMapTileId& id) override { Record(id); }
  void RequestTile(const std::shared_ptr<KxMapVectorData>&) override {}
  void CancelRequest(const std::shared_ptr<KxMapVectorData>&) override {}
};

// Holds the walk in its prefetch of tile number `holdAt` (from 1) until let go.
class HeldVectorProxy : public PrefetchingVectorProxy {
 public:
  explicit HeldVectorProxy(size_t holdAt) : m_holdAt(holdAt) {}
  ~HeldVectorProxy() override { gate.LetGo(); }
  void RequestTilePrefetch(const KxMapTileId& id) override {
    Record(id);
    // The tile is recorded before the hold, so the held tile is already counted: with holdAt 3 the
    // list has three entries while the walk stands still. The test is for equality, so calls after
    // that one run through without stopping.
    if (++m_calls == m_holdAt) gate.Hold();
  }
  Kx::Test::HeldGate gate;

 private:
  const size_t m_holdAt;
  std::atomic<size_t> m_calls{0};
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
  // Reads whichever recorder m_vector points to now. Tests that put in a new recorder also build a
  // new prefetcher, or the old one would go on filling the old list.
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
    // The receiver is thrown away: what counts is that the request passes the prefetcher, which
    // keeps the routes it sees go by. Without it the store would hold the route while a prefetch
    // by name still failed with "no routes set".
    m_prefetch->RequestRoute(std::make_shared<RecordingRouteData>());
  }

  std::shared_ptr<KxGenericRouteProxy> m_store = std::make_shared<KxGenericRouteProxy>();
  std::shared_ptr<PrefetchingVectorProxy> m_vector = std::make_shared<PrefetchingVectorProxy>();
  std::shared_ptr<PrefetchingTrafficProxy> m_traffic = std::make_shared<PrefetchingTrafficProxy>();
  // Built from the three members above it, and members are initialised in the order of their
  // declaration, so this one has to stay last.
  std::shared_ptr<KxPrefetch> m_prefetch = KxPrefetch::Create(m_store, m_vector, m_traffic);
};

// Points every 0.1 degrees along the meridian of `lon`, from `south` to `north`.
Kx::math::RoutePtr Meridian(double south, double north, double lon = 8.5) {
  auto points = std::make_shared<std::deque<LatLonHeight>>();
  // The steps add up rounding errors, so the loop may end just short of `north` or a whole step
  // before it. The end point is therefore added on its own and is exact; when `south` is not below
  // `north` it is the only point.
  for (double lat = south; lat < north; lat += 0.1) points->push_back(LatLonHeight(lat, lon, 0));
  points->push_back(LatLonHeight(north, lon, 0));
  return points;
}

// The middle of the tile of that level holding the point.
LatLonHeight TileMiddle(double lat, double lon, uint32_t level) {
  // QuadCoord takes longitude before latitude, LatLonHeight latitude before longitude; swapping
  // them compiles and gives another place.
  const QuadCoord q(lon, lat, level);
  return LatLonHeight((q.latitudeBottom() + q.latitudeTop()) / 2, (q.longitudeLeft() + q.longitudeRight()) / 2, 0);
}

// The width in metres of that tile along the point's parallel.
double TileWidth(const LatLonHeight& p, uint32_t level) {
  const QuadCoord q(p.Longitude(), p.Latitude(), level);
  // Measured between the tile's west and east edges at the point's own latitude, so the width
  // shrinks towards the poles. The distance is an angle, which the earth's radius turns into
  // metres: at level 12 a column spans 360 / 4096 = 0.088 degrees, near latitude 47.37 about 6.6
  // km.
  return Kx::math::sphericalDistance(LatLonHeight(p.Latitude(), q.longitudeLeft(), 0),
                                     LatLonHeight(p.Latitude(), q.longitudeRight(), 0)) *
         6371010.0;
}

}  // namespace

TEST_F(KxPrefetchTest, ARadiusInsideTheTileRequestsItAloneFromBothSources) {
  const LatLonHeight middle = TileMiddle(47.37, 8.54, 12);
  // From the middle of a tile its edge is half a width away, so 0.4 widths stay inside it.
  m_prefetch->PrefetchArea(kBase, middle, TileWidth(middle, 12) * 0.4, 12);
  const std::vector<QuadCoord> expected{QuadCoord(8.54, 47.37, 12)};
  EXPECT_EQ(Tiles(), expected);
  EXPECT_EQ(m_traffic->Tiles(), expected);
}

TEST_F(KxPrefetchTest, OneAndAHalfTileWidthsAddAColumnOnEachSide) {
  const LatLonHeight middle = TileMiddle(47.37, 8.54, 12);
  const QuadCoord own(middle.Longitude(), middle.Latitude(), 12);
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
  // y counts rows from the south, so a walk from south to north starts with the smallest.
  EXPECT_LE(tiles.front().y, tiles.back().y);
}

TEST_F(KxPrefetchTest, NeighboursWrapAcrossTheDateLine) {
  // Level 4 has 16 columns, 0 to 15, and longitude -179.9 lies in column 0. Its western neighbour
  // is column 15 across the date line, where a plain subtraction on the unsigned column would wrap
  // to a huge number.
  const LatLonHeight west = TileMiddle(0.5, -179.9, 4);
  m_prefetch->PrefetchArea(kBase, west, TileWidth(west, 4) * 1.5, 4);
  std::set<uint32_t> columns;
  for (const QuadCoord& q : Tiles()) columns.insert(q.x);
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
      // The rows are unsigned, so the smaller is taken from the larger. A row at the other pole
      // would be about a thousand away from the point's own and fail the limit of 3.
      EXPECT_LE(q.y > own.y ? q.y - own.y : own.y - q.y, 3u) << lat << " " << q;
    }
  }
  // Level 10 has rows 0 to 1023, so only one row lies north of this one. That makes sure three
  // tile widths really run over the edge and the loop above tests the cut.
  EXPECT_EQ(QuadCoord(11.5, 85.0, 10).y, 1022u);
}

TEST_F(KxPrefetchTest, APointOutsideTheGridIsBroughtIntoIt) {
  // Longitudes wrap by whole turns: 190 becomes -170, and both 180 and -540 become -180. Latitudes
  // do not wrap but stop at the grid's edge, so 89.9 falls in the same row of level 6 as 85.0.
  // With a radius of one metre a single tile is expected, even for a point on the edge of a
  // column.
  struct Case {
    double lat, lon;
    QuadCoord tile;
  } cases[] = {
      {89.9, 190.0, QuadCoord(-170.0, 85.0, 6)},
      {-89.9, 180.0, QuadCoord(-180.0, -85.0, 6)},
      {10.0, -540.0, QuadCoord(-180.0, 10.0, 6)},
  };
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
  // Every other argument is valid here, so only the radius can be the reason; the loop over
  // distances below likewise keeps a good radius.
  for (double radius : {0.0, -1.0, kNaN, kInf, -kInf}) {
    m_prefetch->PrefetchRoute(kBase, points, radius, 12, 0, 1000.0);
  }
  for (double distance : {kNaN, kInf, -kInf}) m_prefetch->PrefetchRoute(kBase, points, 100.0, 12, 0, distance);
  for (double radius : {-1.0, kNaN, kInf}) m_prefetch->PrefetchArea(kBase, points->front(), radius, 12);
  m_prefetch->PrefetchArea(kBase, LatLonHeight(kNaN, 8.5, 0), 10.0, 12);
  // Level 26 is refused outright, whereas a walk at level 25 in the capacity test further down
  // gets as far as counting its tiles.
  m_prefetch->PrefetchArea(kBase, points->front(), 10.0, 26);
  EXPECT_TRUE(Tiles().empty());
  EXPECT_EQ(log.Count("(KxPrefetch): PrefetchRoute: refused radius"), 5u);
  EXPECT_EQ(log.Count("(KxPrefetch): PrefetchRoute: refused distance"), 3u);
  // Three radii, the latitude that is no number and the level make five.
  EXPECT_EQ(log.Count("(KxPrefetch): PrefetchArea: refused"), 5u);
}

TEST_F(KxPrefetchTest, AWalkAlongTheRouteNamesEachTileOnceAndEndsAtItsEnd) {
  // About 11.1 km along a meridian.
  const auto points = std::make_shared<std::deque<LatLonHeight>>(
      std::deque<LatLonHeight>{LatLonHeight(47.0, 8.5, 0), LatLonHeight(47.1, 8.5, 0)});
  // A distance of 0 still prefetches the area around the starting point, and no further one.
  m_prefetch->PrefetchRoute(kBase, points, 1.0, 12, 0, 0.0);
  EXPECT_EQ(Tiles(), std::vector<QuadCoord>{QuadCoord(8.5, 47.0, 12)});

  // Twelve areas of one tile of level 6: named once.
  m_vector = std::make_shared<PrefetchingVectorProxy>();
  m_prefetch = KxPrefetch::Create(m_store, m_vector, nullptr);
  m_prefetch->PrefetchRoute(kBase, points, 1000.0, 6, 0, 1e12);
  EXPECT_EQ(Tiles(), std::vector<QuadCoord>{QuadCoord(8.5, 47.1, 6)});

  // A radius of a millimetre still meets every tile of the route, each
  // once, in driving order; a distance of 1e300 ends with the route.
  for (const uint32_t level : {16u, 18u}) {
    m_vector = std::make_shared<PrefetchingVectorProxy>();
    m_prefetch = KxPrefetch::Create(m_store, m_vector, nullptr);
    m_prefetch->PrefetchRoute(kBase, points, 1e-3, level, 0, 1e300);
    const QuadCoord first(8.5, 47.0, level);
    const QuadCoord last(8.5, 47.1, level);
    std::vector<QuadCoord> expected;
    // The route keeps to one longitude and runs north, so its tiles are one column of rows without
    // a gap. A tenth of a degree here crosses some 27 rows at level 16 and about four times as
    // many at level 18.
    for (uint32_t y = first.y; y <= last.y; ++y) expected.push_back(QuadCoord(first.x, y, level));
    EXPECT_EQ(Tiles(), expected) << level;
  }
}

// One call names at most as many tiles as the download cache holds entries,
// each kind of data of a tile one entry, counted before the first is asked
// for: over that, nothing and one error line.
TEST_F(KxPrefetchTest, ACallOverTheCachesEntryCapacityNamesNothing) {
  TopicLevelScope level("KxPrefetch", Kx::Foundation::LogLevel_Error);
  const LatLonHeight middle = TileMiddle(47.37, 8.54, 12);
  const double radius = TileWidth(middle, 12) * 1.5;  // three rows of three tiles
  TempDir folder;
  // The folder is declared before the cache, so it is destroyed after it and the database file
  // never loses its folder while in use.
  const auto cache = std::make_shared<KxCache>("cache.db", folder.Path());
  // The limit itself is allowed: nine tiles of two kinds are 18 entries, which pass at 18 and fail
  // at 17, while without traffic nine entries pass at 9 and fail at 8. For the default of 65536,
  // 32768 tiles of two kinds would just fit; the route's count stops at the next tile, 32769, with
  // 65538 entries, hence "at least" in its line.
  struct Case {
    uint32_t capacity;  // 0: no cache, its default
    bool traffic;
    std::function<void(KxPrefetch&)> call;
    size_t named;
    std::string line;
  } cases[] = {
      {18, true, [&](KxPrefetch& p) { p.PrefetchArea(kBase, middle, radius, 12); }, 9, ""},
      {17, true, [&](KxPrefetch& p) { p.PrefetchArea(kBase, middle, radius, 12); }, 0,
       "PrefetchArea: 9 tiles of level 12, 18 entries of 2 kinds of data, more than the 17 the download cache "
       "holds; nothing prefetched"},
      {9, false, [&](KxPrefetch& p) { p.PrefetchArea(kBase, middle, radius, 12); }, 9, ""},
      {8, false, [&](KxPrefetch& p) { p.PrefetchArea(kBase, middle, radius, 12); }, 0,
       "PrefetchArea: 9 tiles of level 12, 9 entries of 1 kind of data, more than the 8 the download cache holds"},
      {0, true, [&](KxPrefetch& p) { p.PrefetchArea(kBase, LatLonHeight(48.85, 2.35, 0), 1e7, 20); }, 0,
       " entries of 2 kinds of data, more than the 65536 the download cache holds; nothing prefetched"},
      // About 1,000 km with areas of a millimetre.
      {0, true, [&](KxPrefetch& p) { p.PrefetchRoute(kBase, Meridian(40.0, 49.0), 1e-3, 25, 0, 1e300); }, 0,
       "PrefetchRoute: at least 32769 tiles of level 25, 65538 entries of 2 kinds of data, more than the 65536 "
       "the download cache holds"},
      {0, true, [&](KxPrefetch& p) { p.PrefetchRoute(kBase, "long", 5000.0, 20, 0, 0, 1e300); }, 0,
       "PrefetchRoute(\"long\"): at least "},
  };
  CommitRoute("long", {{{40.0, 41.0, 42.0, 43.0, 44.0, 45.0, 46.0, 47.0, 48.0, 49.0}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    m_vector = std::make_shared<PrefetchingVectorProxy>();
    m_traffic = std::make_shared<PrefetchingTrafficProxy>();
    if (c.capacity) cache->SetCapacityObjects(c.capacity);
    const auto prefetch =
        KxPrefetch::Create(m_store, m_vector, c.traffic ? m_traffic : nullptr, c.capacity ? cache : nullptr);
    // This prefetcher is new and has seen no routes, so "long" has to be passed through it first.
    // The log is captured only afterwards, which lets the line count below cover the call alone.
    prefetch->RequestRoute(std::make_shared<RecordingRouteData>());
    LogCapture log;
    c.call(*prefetch);
    const std::vector<QuadCoord> tiles = Tiles();
    EXPECT_EQ(tiles.size(), c.named);
    EXPECT_EQ(std::set<QuadCoord>(tiles.begin(), tiles.end()).size(), c.named);
    EXPECT_EQ(m_traffic->Tiles().size(), c.traffic ? c.named : 0);
    if (c.line.empty()) {
      EXPECT_TRUE(log.Texts().empty());
    } else {
      EXPECT_EQ(log.Texts().size(), 1u);
      EXPECT_EQ(log.Count(c.line), 1u);
    }
  }
}

// The engine going releases the sources: a walk under way finishes the tile
// it is asking for and names no other, the release waits for that tile
// alone, and the prefetcher keeps none of the sources.
TEST_F(KxPrefetchTest, ReleasingTheSourcesStopsAWalkAtItsNextTile) {
  const auto held = std::make_shared<HeldVectorProxy>(3);
  const auto traffic = std::make_shared<PrefetchingTrafficProxy>();
  const auto prefetch = KxPrefetch::Create(m_store, held, traffic);
  const LatLonHeight middle = TileMiddle(47.37, 8.54, 12);
  std::thread walk([&] { prefetch->PrefetchArea(kBase, middle, TileWidth(middle, 12) * 2.5, 12); });
  ASSERT_TRUE(held->gate.WaitUntilHolding());
  // Nothing else lets the held tile go, so the hook has to be set before the release, which waits
  // for that tile. The count of three holds because the walk finds the stop already in force when
  // it moves on; let go any earlier, it could name a fourth tile.
  prefetch->SetStopHook([&] { held->gate.LetGo(); });
  prefetch->ReleaseSources();
  walk.join();
  EXPECT_EQ(held->Tiles().size(), 3u);
  // The stop falls between two tiles and not between the two sources of one tile, so traffic data
  // also gets its third request.
  EXPECT_EQ(traffic->Tiles().size(), 3u);
  // Checked after the join, when the walk can no longer hold a reference: the one left is the
  // test's own.
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(traffic.use_count(), 1);

  TopicLevelScope level("KxPrefetch", Kx::Foundation::LogLevel_Warning);
  LogCapture log;
  prefetch->PrefetchArea(kBase, middle, 1.0, 12);
  prefetch->PrefetchRoute(kBase, Meridian(47.0, 47.1), 1.0, 12, 0, 1e3);
  EXPECT_EQ(held->Tiles().size(), 3u);
  EXPECT_EQ(log.Count("the data sources are released; nothing prefetched"), 2u);
}

TEST_F(KxPrefetchTest, RouteNamesAreListedInNameOrder) {
  EXPECT_EQ(m_prefetch->QuotedRouteNames(), "<no routes>");
  CommitRoute("b", {{{47.0, 47.1}}});
  // This route has no segment, yet its name is listed. It is committed after "b" and must come out
  // before it.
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

  // A request that passes with nothing committed leaves an empty set of routes, which is reported
  // differently from no request at all.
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
  // The route has one segment with two edges, so segment 1 and, below, edge 2 are the first
  // indices out of range.
  m_prefetch->PrefetchRoute(kBase, "r", 100.0, 12, 1, 0, 0.0);
  EXPECT_TRUE(log.Contains("PrefetchRoute(\"r\"): invalid beginSegmentIndex: 1"));
  m_prefetch->PrefetchRoute(kBase, "r", 100.0, 12, 0, 2, 0.0);
  EXPECT_TRUE(log.Contains("PrefetchRoute(\"r\"): invalid beginEdgeIndex: 2"));
  // One distinct point, an edge of repeated points, no segments: no start.
  for (const char* name : {"one", "repeat", "bare"}) {
    const size_t before = log.Count("invalid route data");
    // For "repeat" the walk is to start at its second edge, whose points are both 47.1, so there
    // is no direction to follow; its first edge would be a valid start.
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
  // Checked first because the message further down reads the first of the rows.
  ASSERT_FALSE(joint.empty());
  std::set<uint32_t> rows;
  for (const QuadCoord& q : joint) rows.insert(q.y);
  EXPECT_EQ(QuadCoord(11.0, 48.1, 16).y, 42781u);
  EXPECT_TRUE(rows.count(42781u)) << *rows.begin();
  // Row 48.2 is where the edge ends, so its absence shows that the walk did not start one point
  // too late.
  EXPECT_FALSE(rows.count(QuadCoord(11.0, 48.2, 16).y));

  m_vector = std::make_shared<PrefetchingVectorProxy>();
  m_prefetch = KxPrefetch::Create(m_store, m_vector, nullptr);
  // Segment 1 opens on the 20.0 that closed segment 0, and its second edge opens at 40.0 though
  // the edge before ended at 30.0. The expected starts are 20.0 and 40.0; an index shifted by one
  // point at the joint or the gap would give another tile.
  CommitRoute("r", {{{10.0, 20.0}}, {{20.0, 30.0}, {40.0, 50.0}}});
  m_prefetch->PrefetchRoute(kBase, "r", 10.0, 10, 1, 0, 0.0);  // after a repeated joint
  m_prefetch->PrefetchRoute(kBase, "r", 10.0, 10, 1, 1, 0.0);  // after a gap
  EXPECT_EQ(Tiles(), (std::vector<QuadCoord>{QuadCoord(8.5, 20.0, 10), QuadCoord(8.5, 40.0, 10)}));
}

TEST_F(KxPrefetchTest, ANamedPrefetchFollowsTheLastEdgeOfARoute) {
  TopicLevelScope level("KxPrefetch", Kx::Foundation::LogLevel_Error);
  LogCapture log;
  CommitRoute("j", {{{48.0, 48.01}, {48.01, 48.5}}}, 11.0);
  m_prefetch->PrefetchRoute(kBase, "j", 100.0, 16, 0, 1, 0.0);
  EXPECT_FALSE(log.Contains("invalid route data"));
  const std::vector<QuadCoord> tiles = Tiles();
  EXPECT_EQ(std::count(tiles.begin(), tiles.end(), QuadCoord(11.0, 48.01, 16)), 1);
}

TEST_F(KxPrefetchTest, TheTeePassesEveryCallOnAndKeepsTheRoutesOfTheLastRequest) {
  TopicLevelScope level("KxPrefetch", Kx::Foundation::LogLevel_Error);
  LogCapture log;
  auto request = std::make_shared<RecordingRouteData>();
  auto tee = std::make_shared<KxPrefetchRouteData>(request, m_prefetch);
  // These three calls come before any route. The first two are logged and all three still reach
  // the receiver. The NewEdge that follows NewRoute has no segment yet, which makes the second of
  // the two edge lines counted below.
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
  // The result ends the request and hands the collected routes to the prefetcher; as the name
  // listed below shows, even a failed result does so.
  tee->SetRequestResult(eKxMapRequestResult_Fail);
  EXPECT_EQ(request->calls,
            (std::vector<std::string>{"NewSegment", "NewEdge(x)", "AddPoint 1 2 3", "NewRoute r s", "NewEdge",
                                      "NewSegment(arrows)", "NewEdge", "AddPoint 1 2 3", "AddPoint 1 2 4",
                                      "AddPoint 5 6 7", "SetStyle t", "SetStart 1 2 3", "SetFinish 5 6 7",
                                      "Result 2"}));
  EXPECT_EQ(log.Count("(KxPrefetch): NewSegment called without route."), 1u);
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
  // With both sources missing the walk still visits its tile and logs it, but asks nobody for it.
  EXPECT_EQ(log.Count("prefetching tile: "), 1u);
}

namespace {

// Views drawing routes from a chain whose prefetcher a host thread walks.
class KxPrefetchFramesTest : public Kx::Test::ViewFixture {};

}  // namespace

// A host thread walks a named route and is held in a tile prefetch; the
// host commits another route, reloads it and draws meanwhile: the reload
// and the frames do not wait for the walk, which goes on along the route it
// took once let go.
TEST_F(KxPrefetchFramesTest, ARouteReloadAndFramesGoOnWhileAWalkIsHeld) {
  const auto store = std::make_shared<KxGenericRouteProxy>();
  const auto held = std::make_shared<HeldVectorProxy>(2);
  const auto prefetch = KxPrefetch::Create(store, held, nullptr);
  // Set before the view is made, so that the engine's route requests go through the prefetcher to
  // the store and the prefetcher learns the names on the way.
  m_factory->route = prefetch;
  const IKxMapEngine::View* view = MakeView(m_engine->GetDefaultConfig());
  ASSERT_TRUE(view);
  const std::shared_ptr<KxMapCanvas> canvas = m_engine->ViewIdToCanvas(view);
  const auto commitAndReload = [&](const std::string& name, double lon) {
    store->NewRoute(name, "default", canvas->GetDefaultArrowParams("default"));
    store->NewSegment();
    store->NewEdge();
    const Kx::math::RoutePtr points = Meridian(47.0, 47.5, lon);
    for (const LatLonHeight& p : *points) store->AddPoint(p.Latitude(), p.Longitude(), 0);
    store->SetRequestResult(eKxMapRequestResult_Complete);
    m_engine->ReloadRoute(view, name);
  };
  commitAndReload("r", 8.5);
  m_engine->UpdateAndRenderAndBuild(0.1f);
  // The walk looks the route up by name, so without "r" it would end at once and never reach the
  // gate.
  ASSERT_EQ(prefetch->QuotedRouteNames(), " \"r\"");

  std::thread walk([&] { prefetch->PrefetchRoute(kBase, "r", 1000.0, 14, 0, 0, 1e12); });
  ASSERT_TRUE(held->gate.WaitUntilHolding());
  // Should the frames wait for the walk, it is let go after a while: the
  // test then fails rather than hangs.
  std::mutex mutex;
  std::condition_variable changed;
  bool framesDone = false;
  bool letGoByWatch = false;
  std::thread watch([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // False only when the time ran out with the frames still unfinished; waking up early or being
    // told before the wait starts does no harm, as the condition is checked each time.
    if (!changed.wait_for(lock, Kx::Test::TimeLimit(std::chrono::seconds(10)), [&] { return framesDone; })) {
      letGoByWatch = true;
      held->gate.LetGo();
    }
  });
  commitAndReload("s", 9.0);
  for (int frame = 0; frame < 3; ++frame) m_engine->UpdateAndRenderAndBuild(0.1f);
  // Read while the walk is still held: the new set of routes has already replaced the one the walk
  // started from.
  const std::string names = prefetch->QuotedRouteNames();
  {
    // The block ends before the join, because the watcher needs this mutex again to leave its
    // wait.
    std::lock_guard<std::mutex> lock(mutex);
    framesDone = true;
    changed.notify_all();
  }
  watch.join();
  EXPECT_FALSE(letGoByWatch) << "the frames waited for the walk";
  EXPECT_EQ(names, " \"s\"");
  std::set<std::string> drawn;
  for (const auto& route : canvas->GetRoutes()) drawn.insert(route->GetName());
  EXPECT_EQ(drawn.count("s"), 1u);

  held->gate.LetGo();
  walk.join();
  const std::vector<QuadCoord> tiles = held->Tiles();
  // The northern end of "r" is reached although the prefetcher now lists only "s", so the walk
  // kept the points it began with.
  EXPECT_EQ(std::count(tiles.begin(), tiles.end(), QuadCoord(8.5, 47.5, 14)), 1);
  // At level 14 a column is about 0.022 degrees wide, so longitude 9.0 lies some 22 columns east
  // of 8.5. The radius may add a column on either side, hence the 1 taken off: tiles beside "s"
  // would fail too.
  for (const QuadCoord& q : tiles) EXPECT_LT(q.x, QuadCoord(9.0, 47.0, 14).x - 1) << q;
}
