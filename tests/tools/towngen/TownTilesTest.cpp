// The synthetic town as the engine loads it: every generated tile, served by
// the loopback server and fetched through the vector-only data sources,
// decodes to what the manifest says it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "GenericProxy/KxProtoBufToVectorDataTSI.h"
#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapPolygonBuilder.h"
#include "RenderEngine/Proxy/IKxMapVectorDataProxy.h"
#include "foundation/Math/GlobalGrid.h"
#include "map.vector.pb.h"
#include "proto/KxProtoParse.h"
#include "src/RenderEngine/Proxy/VectorDataFixture.h"
#include "support/RecordingVectorData.h"
#include "support/TempDir.h"
#include "support/TileServerFixture.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "support/VectorOnlyProxyFactory.h"

namespace {

using Kx::Test::RecordingVectorData;
using Kx::Tools::TownManifest;
using Kx::Tools::TownTile;

// Passed to the tile ids that IdOf builds, from which BoundsOf then takes corner and extent.
const uint32_t kBaseTileSize = 256;
// Micro-degree rounding puts a cut point this far outside its tile at most.
const double kRounding = 1e-6;

// A failed load is reported, but the function still returns the manifest, perhaps empty. Tests
// that loop over the tiles should therefore check that there are some.
TownManifest LoadTown() {
  TownManifest town;
  std::string error;
  EXPECT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  return town;
}

KxMapTileId IdOf(const TownTile& tile) {
  return KxMapTileId(Kx::math::QuadCoord(tile.x, tile.y, tile.level), kBaseTileSize);
}

// A tile's bounds in degrees, widened by kRounding on each side when tested. With north at 10, a
// latitude of 10.0000005 is held and 10.000002 is not.
struct LatLonBox {
  double south, west, north, east;
  bool Holds(double lat, double lon) const {
    return lat >= south - kRounding && lat <= north + kRounding && lon >= west - kRounding && lon <= east + kRounding;
  }
};

LatLonBox BoundsOf(const TownTile& tile) {
  const KxMapTileId id = IdOf(tile);
  // The id's global position is taken as the south-west corner; adding the tile size on both axes
  // gives the north-east one.
  const Kx::math::Point<3, double> sw(id.GlobalX(), id.GlobalY(), 0.0);
  // The casts make the additions run in double and not in the type of the coordinates.
  const Kx::math::Point<3, double> ne(double(id.GlobalX()) + id.TileSize(), double(id.GlobalY()) + id.TileSize(), 0.0);
  // The values must follow the field order of LatLonBox: south, west, north, east.
  return {Kx::math::globalToLat(sw), Kx::math::globalToLon(sw), Kx::math::globalToLat(ne), Kx::math::globalToLon(ne)};
}

int Sum(const std::map<int, int>& counts) {
  int sum = 0;
  for (const auto& entry : counts) sum += entry.second;
  return sum;
}
// Looks up with find, as operator[] would insert and cannot be used on a const map. A type that is
// absent counts as 0.
int Count(const std::map<int, int>& counts, int type) {
  const auto found = counts.find(type);
  return found == counts.end() ? 0 : found->second;
}

// Whether some character of the text has a UTF-8 lead byte in [low, high].
bool HasLeadByte(const std::string& text, unsigned char low, unsigned char high) {
  // The bytes are read as unsigned char, since a plain char may be signed and 0xCE would then
  // compare as negative. Continuation bytes lie in 0x80 to 0xBF, so ranges above that match lead
  // bytes only: a Greek alpha is CE B1, and CE is what matches.
  for (unsigned char c : text)
    if (c >= low && c <= high) return true;
  return false;
}

// Compares one finished request with its manifest entry. The request must have completed, and the
// positions must be those of this tile, so it is called before another tile is decoded. A fatal
// assertion in here leaves only this function, and the caller goes on with its next tile.
void ExpectDecodedAsWritten(const TownTile& tile, const RecordingVectorData& data, const TownManifest& town,
                            KxProtoBufToVectorDataTSI::PositionQueue& positions) {
  // The streamed message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(data.faults.empty()) << data.faults.front();
  // The version must arrive exactly once.
  EXPECT_EQ(data.versions, std::vector<std::string>{town.dataVersion});

  // Roads by class; the other edges are the lines.
  std::map<std::string, int> edges = data.EdgesByStyle();
  // Looking up a style with operator[] inserts 0 when the tile has no such road, so absent classes
  // compare 0 with 0. Each class is erased once checked, which leaves only the lines for the sum
  // below. This needs a separate style for each of the sixteen classes, or the second of a pair
  // would find its count gone.
  for (int type = 0; type < 16; ++type) {
    const std::string style = KxProtoBufToVectorDataTSI::RoadTypeToEdge(type);
    EXPECT_EQ(edges[style], Count(tile.roads, type)) << style;
    edges.erase(style);
  }
  int lineEdges = 0;
  for (const auto& entry : edges) lineEdges += entry.second;
  EXPECT_EQ(lineEdges, Sum(tile.lines));

  // Built-up areas are not drawn.
  EXPECT_EQ(int(data.polygons.size()), Sum(tile.areas) - Count(tile.areas, 18));
  // Exits are counted among the points of type 2 but arrive as labels, so they are added here and
  // taken off the icons below. With 5 points of type 2, 2 of them exits, 2 labels and 3 icons are
  // expected.
  const int labels = Count(tile.points, 1) + Count(tile.points, 4) + Count(tile.points, 7) + Count(tile.points, 8) +
                     tile.exits;
  EXPECT_EQ(int(data.labels.size()), labels);
  EXPECT_EQ(int(data.annotations.size()),
            Count(tile.points, 2) - tile.exits + Count(tile.points, 5) + Count(tile.points, 6));
  EXPECT_EQ(int(data.arrows.size()), Count(tile.points, 3));

  // Cut and clipped at the tile's border.
  const LatLonBox bounds = BoundsOf(tile);
  // ASSERT stops at the first point outside, so a badly cut tile does not print a failure for each
  // of its points.
  for (const auto& edge : data.edges)
    for (const auto& p : edge.points) ASSERT_TRUE(bounds.Holds(p.Latitude(), p.Longitude())) << edge.style;
  for (const auto& polygon : data.polygons)
    for (const auto& ring : polygon.contours)
      for (const auto& p : ring) ASSERT_TRUE(bounds.Holds(p.Latitude(), p.Longitude())) << polygon.style;
  for (const auto& icon : data.annotations) EXPECT_TRUE(bounds.Holds(icon.latitude, icon.longitude)) << icon.text;

  // Every traffic id of the tile has a position on the tile.
  std::set<std::string> spans;
  // An id may sit on either side of an edge and on several edges; the set merges the repeats
  // before the comparison.
  for (const auto& edge : data.edges) {
    for (const auto& span : edge.left) spans.insert(span.id);
    for (const auto& span : edge.right) spans.insert(span.id);
  }
  EXPECT_EQ(spans, std::set<std::string>(tile.trafficIds.begin(), tile.trafficIds.end()));
  for (const std::string& id : tile.trafficIds) {
    const auto at = positions.find(id);
    // Fatal, because the result is dereferenced on the next line.
    ASSERT_TRUE(at) << id;
    // A position is stored as longitude, latitude, while Holds takes the latitude first, hence the
    // swapped indices.
    EXPECT_TRUE(bounds.Holds((*at)[1], (*at)[0])) << id;
  }

  // Names arrive byte for byte.
  const std::set<std::string> names = data.Names();
  // One direction only: each name in the manifest must have arrived, while further names in the
  // data are not reported.
  for (const std::string& name : tile.names) EXPECT_EQ(names.count(name), 1u) << name;
}

// Serves the vector folder under its own name. m_town is loaded when the fixture is constructed,
// before SetUp runs, so the folder's name is already known there.
class TownTilesTest : public Kx::Test::TileServerTest {
 protected:
  void SetUp() override {
    TileServerTest::SetUp();
    Server().ServeFolder("/" + m_town.vectorFolder + "/", Kx::Tools::TownFolder() + "/" + m_town.vectorFolder);
  }

  TownManifest m_town = LoadTown();
};

TEST_F(TownTilesTest, EveryTileFetchedOverLoopbackDecodesToTheManifest) {
  // An empty manifest would skip the loop and pass with 0 requests for 0 tiles.
  ASSERT_FALSE(m_town.tiles.empty());
  const auto factory = Kx::Tools::VectorOnlyProxyFactory::Create(Url("/" + m_town.vectorFolder));
  const std::shared_ptr<IKxMapVectorDataProxy> source = factory->GetVectorDataProxy();
  ASSERT_TRUE(source);
  // The zoom given to each request is 17 minus the level, so level 17 becomes 0 and level 10
  // becomes 7.
  for (const TownTile& tile : m_town.tiles) {
    SCOPED_TRACE(tile.path);
    // One at a time, so the newest positions are this tile's.
    const auto request = std::make_shared<RecordingVectorData>(IdOf(tile), 17 - tile.level);
    source->RequestTile(request);
    // Blocks until the decoder has reported, which makes it sound to read the recorded data on
    // this thread.
    ASSERT_EQ(request->Wait(), eKxMapRequestResult_Complete);
    ExpectDecodedAsWritten(tile, *request, m_town, *factory->TrafficPositions());
  }
  // As many requests as tiles: none was asked for twice and nothing else was fetched.
  EXPECT_EQ(Server().Requests().size(), m_town.tiles.size());
}

// Decoders of several tiles run at once on the network workers and share
// the traffic position queue (run under ThreadSanitizer).
TEST_F(TownTilesTest, TilesDecodeTogetherOnWorkerThreads) {
  const auto factory = Kx::Tools::VectorOnlyProxyFactory::Create(Url("/" + m_town.vectorFolder));
  // Keeps each request together with its tile, so that the waiting can start after all of them
  // have been sent.
  std::vector<std::pair<const TownTile*, std::shared_ptr<RecordingVectorData>>> requests;
  for (const TownTile& tile : m_town.tiles) {
    // Only one level is used, so the literal zoom 1 below is again 17 minus the level.
    if (tile.level != 16) continue;
    requests.emplace_back(&tile, std::make_shared<RecordingVectorData>(IdOf(tile), 1));
    // No wait here, unlike in the test above; waiting would decode the tiles one after another.
    factory->GetVectorDataProxy()->RequestTile(requests.back().second);
  }
  // With only a few tiles there would be little chance of decoders overlapping.
  ASSERT_GT(requests.size(), 4u);
  for (const auto& [tile, request] : requests) {
    SCOPED_TRACE(tile->path);
    ASSERT_EQ(request->Wait(), eKxMapRequestResult_Complete);
    EXPECT_TRUE(request->faults.empty());
    EXPECT_EQ(int(request->edges.size()), Sum(tile->roads) + Sum(tile->lines));
    // Only the presence of a position is checked, not its place: tiles can share an id, and the
    // position found may come from whichever of them was decoded last.
    for (const std::string& id : tile->trafficIds) EXPECT_TRUE(factory->TrafficPositions()->find(id)) << id;
  }
}

TEST_F(TownTilesTest, ATileOutsideTheTownIsNotFound) {
  const auto factory = Kx::Tools::VectorOnlyProxyFactory::Create(Url("/" + m_town.vectorFolder));
  // A tile of level 3, while the town's levels start at 10, so the server has nothing for it. The
  // result must be NotFound and not a failure.
  const auto request = std::make_shared<RecordingVectorData>(KxMapTileId(Kx::math::QuadCoord(0u, 0u, 3u), 256));
  factory->GetVectorDataProxy()->RequestTile(request);
  EXPECT_EQ(request->Wait(), eKxMapRequestResult_NotFound);
  EXPECT_TRUE(request->edges.empty());
}

// Guards the other tests against passing on nothing: they compare counts, and a kind missing from
// the town would merely compare 0 with 0.
TEST(TownData, TheTownHasWhatTheDecoderTestsNeed) {
  const TownManifest town = LoadTown();
  EXPECT_EQ(town.dataVersion, "town-1");
  // The vectors are compared in order, so the levels must be listed from coarse to fine without
  // gaps.
  EXPECT_EQ(town.levels, (std::vector<uint32_t>{10, 11, 12, 13, 14, 15, 16, 17}));
  EXPECT_GT(town.northEast.lat, town.centre.lat);
  EXPECT_LT(town.southWest.lon, town.centre.lon);

  std::map<int, int> detailedRoads;
  std::map<int, int> areas;
  std::map<int, int> lines;
  std::map<int, int> points;
  std::set<std::string> names;
  int exits = 0;
  size_t trafficIds = 0;
  for (const TownTile& tile : town.tiles) {
    // Roads are summed at level 17 alone, while areas, lines and points are summed over all
    // levels. The latter can count one feature once per level, so they are only tested for being
    // above 0.
    if (tile.level == 17)
      for (const auto& [type, n] : tile.roads) detailedRoads[type] += n;
    for (const auto& [type, n] : tile.areas) areas[type] += n;
    for (const auto& [type, n] : tile.lines) lines[type] += n;
    for (const auto& [type, n] : tile.points) points[type] += n;
    names.insert(tile.names.begin(), tile.names.end());
    exits += tile.exits;
    trafficIds += tile.trafficIds.size();
  }
  // All sixteen road classes, the minor ones only at the detailed levels.
  EXPECT_EQ(detailedRoads.size(), 16u);
  for (const TownTile& tile : town.tiles) {
    // Classes 4 and 15 stand for the minor roads and must be absent up to level 12.
    if (tile.level <= 12) EXPECT_EQ(Count(tile.roads, 4) + Count(tile.roads, 15), 0) << tile.path;
  }
  // Type 18 has to be present although it is not drawn, or the tests that subtract it would not
  // show that the decoder drops it.
  for (int type : {1, 2, 4, 5, 17, 18}) EXPECT_GT(Count(areas, type), 0) << "area " << type;
  for (int type : {1, 2, 3}) EXPECT_GT(Count(lines, type), 0) << "line " << type;
  for (int type : {1, 2, 3, 4, 5, 6, 7, 8}) EXPECT_GT(Count(points, type), 0) << "point " << type;
  EXPECT_GT(exits, 0);
  EXPECT_GT(trafficIds, 0u);

  // Names in Latin, Greek, Cyrillic, Hebrew and Arabic.
  auto anyName = [&names](unsigned char low, unsigned char high) {
    for (const std::string& name : names)
      if (HasLeadByte(name, low, high)) return true;
    return false;
  };
  EXPECT_TRUE(names.count("Ring Road"));
  // A two-byte lead covers 64 code points: CE and CF span U+0380 to U+03FF. In the same way D0 to
  // D3 span U+0400 to U+04FF, D6 and D7 U+0580 to U+05FF, and D8 to DB U+0600 to U+06FF.
  EXPECT_TRUE(anyName(0xCE, 0xCF)) << "Greek";
  EXPECT_TRUE(anyName(0xD0, 0xD3)) << "Cyrillic";
  EXPECT_TRUE(anyName(0xD6, 0xD7)) << "Hebrew";
  EXPECT_TRUE(anyName(0xD8, 0xDB)) << "Arabic";
}

// Distance in degrees from p to the segment a-b, the degrees taken as plane
// coordinates (fine at the scale of a street).
double DistanceToSegment(const Kx::Tools::TownPoint& p, const Kx::math::LatLonHeight& a,
                         const Kx::math::LatLonHeight& b) {
  const double dx = b.Longitude() - a.Longitude();
  const double dy = b.Latitude() - a.Latitude();
  const double length2 = dx * dx + dy * dy;
  // t is where p projects onto the line, 0 at a and 1 at b. A segment of zero length would divide
  // by zero, so it is treated as the point a.
  double t = length2 == 0.0 ? 0.0 : ((p.lon - a.Longitude()) * dx + (p.lat - a.Latitude()) * dy) / length2;
  // Keeps the nearest point within the segment. From (0, 0) to (2, 0) with p at (3, 0), t is 1.5
  // and becomes 1, giving distance 1; unclamped it would be 0, as p lies on the extended line.
  t = std::max(0.0, std::min(1.0, t));
  return std::hypot(p.lon - (a.Longitude() + t * dx), p.lat - (a.Latitude() + t * dy));
}

// Each point of the route lies on a street of the detailed tiles.
TEST(TownData, TheRouteFollowsTheStreets) {
  const TownManifest town = LoadTown();
  ASSERT_GE(town.route.size(), 2u);
  std::vector<RecordingVectorData::Edge> streets;
  for (const TownTile& tile : town.tiles) {
    // The level at which all sixteen road classes are present, so no street is missing for having
    // been left out.
    if (tile.level != 17) continue;
    std::ifstream in(Kx::Tools::TownFolder() + "/" + tile.path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    auto message = std::make_shared<com::koramex::proto::map::VectorMapTile>();
    ASSERT_TRUE(com::koramex::proto::KxProtoParseFromArray(*message, bytes.str().data(), bytes.str().size()));
    const auto data = std::make_shared<RecordingVectorData>(IdOf(tile));
    // Decodes directly from the file's bytes, without server or worker, so the edges can be read
    // on the next line without waiting.
    KxProtoBufToVectorDataTSI::Decode(message, data, nullptr);
    streets.insert(streets.end(), data->edges.begin(), data->edges.end());
  }
  for (const Kx::Tools::TownPoint& p : town.route) {
    // Starts at the largest double, so a town without any segment fails the check below and does
    // not pass by accident.
    double nearest = std::numeric_limits<double>::max();
    // Writing i + 1 < size() keeps an edge without points out of the loop; size() - 1 would wrap
    // around there, being unsigned.
    for (const auto& street : streets)
      for (size_t i = 0; i + 1 < street.points.size(); ++i)
        nearest = std::min(nearest, DistanceToSegment(p, street.points[i], street.points[i + 1]));
    // The tolerance is 0.000002 degrees, twice the rounding, which leaves room for both the route
    // point and the street to be rounded.
    EXPECT_LT(nearest, 2 * kRounding) << p.lat << ", " << p.lon;
  }
}

// The engine's own vector data takes the densest tile and builds its roads,
// lines and areas.
class TownVectorDataTest : public Kx::Test::VectorDataFixture {};

TEST_F(TownVectorDataTest, TheDensestTileBuildsInTheEngineVectorData) {
  const TownManifest town = LoadTown();
  // Points into town, which must therefore stay alive to the end of the test.
  const TownTile* densest = Kx::Tools::DensestTownTile(town);
  ASSERT_TRUE(densest);
  std::ifstream in(Kx::Tools::TownFolder() + "/" + densest->path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  auto message = std::make_shared<com::koramex::proto::map::VectorMapTile>();
  ASSERT_TRUE(com::koramex::proto::KxProtoParseFromArray(*message, bytes.str().data(), bytes.str().size()));

  const auto tile = m_tiles.Make(Kx::math::QuadCoord(densest->x, densest->y, densest->level));
  m_data = MakeData(tile);
  // The decoder is run the way the network would run it, off the test thread. The data has to be
  // set before the result, since the result is what closes the request.
  OnWorker([&] {
    KxProtoBufToVectorDataTSI decoder(m_data, nullptr);
    decoder.SetVectorData(message);
    decoder.SetRequestResult(eKxMapRequestResult_Complete);
  });
  EXPECT_EQ(tile->GetTileDataState(eTileDataType_Vector), KxMapTile::eState_Loaded);
  EXPECT_EQ(m_data->GetVersion(), town.dataVersion);
  // Collects what was built, from which Find then picks the builders by type.
  const Packages packages = Drain();
  const auto edges = Find<KxMapOffsetEdgeBuilder>(packages);
  const auto polygons = Find<KxMapPolygonBuilder>(packages);
  ASSERT_TRUE(edges && polygons);
  // The manifest counts features and GetEdges holds roads and lines together, hence the sum of
  // both.
  EXPECT_EQ(int(m_data->GetEdges()->size()), Sum(densest->roads) + Sum(densest->lines));
  EXPECT_NE(0u, edges->Count());
  // Fatal, since the pointer is dereferenced on the next line.
  ASSERT_TRUE(m_data->GetPolygons());
  EXPECT_EQ(int(m_data->GetPolygons()->size()), Sum(densest->areas) - Count(densest->areas, 18));
  EXPECT_NE(0u, polygons->Count());
}

// The generator writes the same town on every run.
TEST(TownGenerator, WritesTheSameTownAgain) {
  Kx::Test::TempDir folder;
  const std::string command = Kx::Tools::TownGenerator() + " --out " + folder.Path() + " > /dev/null";
  // Zero means that the shell ran the generator and that it exited with success. Only its standard
  // output is dropped, so its error messages still reach the test log.
  ASSERT_EQ(std::system(command.c_str()), 0);
  namespace fs = std::filesystem;
  const fs::path built = Kx::Tools::TownFolder();
  size_t files = 0;
  // The walk goes over the town from the build, and each of its files must come out of the new run
  // under the same relative path.
  for (const auto& entry : fs::recursive_directory_iterator(built)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), built).string();
    // Opened as binary so that the comparison is byte for byte.
    std::ifstream a(entry.path(), std::ios::binary);
    std::ostringstream builtBytes;
    builtBytes << a.rdbuf();
    EXPECT_EQ(folder.ReadFile(relative), builtBytes.str()) << relative;
    ++files;
  }
  // An empty town folder would compare nothing and pass without this.
  EXPECT_GT(files, 1u);
}

}  // namespace
