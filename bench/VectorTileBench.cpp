// A dense town tile: parsing its bytes, and parsing, decoding into the tile's
// vector lists and building its road and area packages. The parse is the
// floor; decode-and-build over parse, per tile, is the figure to watch, and
// a jump in it between runs points at the strip, triangulation or vertex
// code.
//
// The tile is written here with the tests' message writer (a grid of
// wiggling streets of several road styles, with traffic spans, blocks of
// buildings, parks with ponds cut out, lakes); its coordinates are decoded
// and its features written into the vector data through the data's write
// interface, one style per road and area type.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "proto/KxProtoParse.h"
#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapPolygonBuilder.h"
#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapVectorDataImpl.h"
#include "map.vector.pb.h"
#include "support/MapMessageWriter.h"
#include "support/TestTiles.h"

namespace {

namespace map = com::koramex::proto::map;
namespace writer = Kx::Test::MapMessageWriter;
using writer::GeoPoint;

const char* const kRoadStyles[] = {"smallstreet", "street", "arterial", "highway", "ramp", "rail"};
const char* const kAreaStyles[] = {"building", "park", "water", "woodland"};

constexpr int kStreets = 60;           // each way
constexpr int kStreetPoints = 24;
constexpr int kBuildingsPerSide = 40;  // a square of buildings
constexpr int kParks = 24;
constexpr int kLakes = 6;

// The town on one tile of level 14, its points placed by fractions of the
// tile's side.
struct Town {
  Town() : qc(13.40, 52.52, 14u), tile(tiles.Make(qc)) {
    map::VectorMapTile message;
    AddStreets(message);
    AddAreas(message);
    bytes = writer::Serialize(message);
  }

  GeoPoint At(double fx, double fy) const {
    return {qc.latitudeBottom() + fy * (qc.latitudeTop() - qc.latitudeBottom()),
            qc.longitudeLeft() + fx * (qc.longitudeRight() - qc.longitudeLeft())};
  }

  // Streets east-west and north-south that wiggle a little, so their strips
  // have mitred corners; every third carries traffic on both sides.
  void AddStreets(map::VectorMapTile& message) const {
    for (int i = 0; i < 2 * kStreets; ++i) {
      const bool eastWest = i < kStreets;
      const double across = (i % kStreets + 0.5) / kStreets;
      std::vector<GeoPoint> points;
      for (int k = 0; k < kStreetPoints; ++k) {
        const double along = double(k) / (kStreetPoints - 1);
        const double wiggle = 0.002 * std::sin(along * 17.0 + i);
        points.push_back(eastWest ? At(along, across + wiggle) : At(across + wiggle, along));
      }
      std::vector<writer::TrafficSpan> spans;
      if (i % 3 == 0) spans = {{"flow" + std::to_string(i), 0, kStreetPoints / 2}};
      map::RoadFeature road = writer::MakeRoad(i % 6, points);
      *road.mutable_lines(0) = writer::MakePolyline(points, spans, spans);
      *message.add_rf() = road;
    }
  }

  static std::vector<GeoPoint> Ring(const Town& town, double cx, double cy, double r, int n, bool clockwise) {
    std::vector<GeoPoint> ring;
    for (int k = 0; k < n; ++k) {
      const double a = (clockwise ? -1 : 1) * 2 * M_PI * k / n;
      ring.push_back(town.At(cx + r * std::cos(a), cy + r * (1 + 0.3 * std::sin(3 * a)) * std::sin(a)));
    }
    return ring;
  }

  // Buildings (some L-shaped) on a grid, parks with a pond cut out, lakes.
  void AddAreas(map::VectorMapTile& message) const {
    const double cell = 1.0 / kBuildingsPerSide;
    for (int i = 0; i < kBuildingsPerSide * kBuildingsPerSide; ++i) {
      const double x = (i % kBuildingsPerSide) * cell + 0.2 * cell;
      const double y = (i / kBuildingsPerSide) * cell + 0.2 * cell;
      const double s = 0.5 * cell;
      std::vector<GeoPoint> ring = {At(x, y), At(x + s, y), At(x + s, y + s), At(x, y + s)};
      if (i % 4 == 0) ring = {At(x, y), At(x + s, y), At(x + s, y + s / 2), At(x + s / 2, y + s / 2),
                              At(x + s / 2, y + s), At(x, y + s)};
      *message.add_af() = writer::MakeArea(0, {ring});
    }
    for (int i = 0; i < kParks; ++i) {
      const double cx = 0.1 + 0.8 * ((i * 7) % kParks) / kParks;
      const double cy = 0.1 + 0.8 * double(i) / kParks;
      *message.add_af() = writer::MakeArea(1, {Ring(*this, cx, cy, 0.04, 32, false), Ring(*this, cx, cy, 0.015, 16, true)});
    }
    for (int i = 0; i < kLakes; ++i) {
      *message.add_af() = writer::MakeArea(2 + i % 2, {Ring(*this, 0.15 + 0.14 * i, 0.5, 0.05, 64, false)});
    }
  }

  Kx::math::QuadCoord qc;
  Kx::Test::TestTiles tiles;
  std::shared_ptr<KxMapTile> tile;
  std::string bytes;
};

const Town& TheTown() {
  static const Town town;
  return town;
}

void Parse(const std::string& bytes, map::VectorMapTile& message) {
  if (!com::koramex::proto::KxProtoParseFromArray(message, bytes.data(), bytes.size())) std::abort();
}

// Writes the message's roads and areas into the vector data.
void Decode(const map::VectorMapTile& message, KxMapVectorData& data) {
  for (const map::RoadFeature& road : message.rf()) {
    for (const map::Polyline& line : road.lines()) {
      data.NewEdge(road.roadname(), kRoadStyles[road.roadtype() % 6]);
      const std::vector<int32_t> values(line.latlon().begin(), line.latlon().end());
      for (const GeoPoint& p : writer::DecodeLatLon(values)) data.AddEdgePoint(p.lat, p.lon, 0);
      for (const map::TfcObj& span : line.tfcidright()) {
        data.AddRightTraffic(span.trafficid(), span.startidx(), span.endidx() - span.startidx());
      }
      for (const map::TfcObj& span : line.tfcidleft()) {
        data.AddLeftTraffic(span.trafficid(), span.startidx(), span.endidx() - span.startidx());
      }
    }
  }
  for (const map::AreaFeature& area : message.af()) {
    data.NewPolygon(area.name(), kAreaStyles[area.maintype() % 4]);
    for (const map::Polygon& ring : area.rings()) {
      data.NewContour();
      const std::vector<int32_t> values(ring.latlon().begin(), ring.latlon().end());
      for (const GeoPoint& p : writer::DecodeLatLon(values)) data.AddPolygonPoint(p.lat, p.lon, 0);
    }
  }
}

void BM_Parse(benchmark::State& state) {
  const Town& town = TheTown();
  for (auto _ : state) {
    map::VectorMapTile message;
    Parse(town.bytes, message);
    benchmark::DoNotOptimize(message);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(town.bytes.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMicrosecond);

void BM_DecodeAndBuild(benchmark::State& state) {
  const Town& town = TheTown();
  std::weak_ptr<Kx::Graphics::RenderInterface> noDevice;
  auto queue = std::make_shared<KxMapBaseVectorDataImpl::RenderPackageQueue>();
  uint32_t vertices = 0;
  for (auto _ : state) {
    map::VectorMapTile message;
    Parse(town.bytes, message);
    town.tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Pending);
    const auto data = std::make_shared<KxMapVectorDataImpl>(noDevice, town.tile, queue, nullptr,
                                                            town.tile->StyleParamsFactory(),
                                                            BoundingBoxDisplayConfig(), true, true, true, false);
    Decode(message, *data);
    // Completion constructs the road and area builders, which do all their
    // geometry work in their constructors.
    data->SetRequestResult(eKxMapRequestResult_Complete);
    vertices = 0;
    while (std::optional<std::shared_ptr<KxMapRenderPackage> > package = queue->pop()) {
      if (dynamic_cast<KxMapOffsetEdgeBuilder*>(package->get()) || dynamic_cast<KxMapPolygonBuilder*>(package->get()))
        vertices += (*package)->Count();
    }
  }
  state.counters["vertices"] = vertices;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(town.bytes.size()));
}
BENCHMARK(BM_DecodeAndBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
