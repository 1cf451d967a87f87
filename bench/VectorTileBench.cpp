// The densest tile of the generated town: parsing its bytes, and parsing,
// decoding into the tile's vector lists and building its road and area
// packages. The parse is the floor; decode-and-build over parse, per tile,
// is the figure to watch, and a jump in it between runs points at the
// strip, triangulation or vertex code. "geometry_hash" hashes the vertices
// the road and area builders made: a change that only speeds them up leaves
// it as it was. "CutAreas" times the triangulation of the tile's areas
// alone, the part of decode-and-build that is the tessellator's;
// "AreaRecords" the making and freeing of the request's area records, and
// "ParseOnArena" the parse as the engine makes it, on the message's own arena.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GenericProxy/Decoders/KxParseDownload.h"
#include "GenericProxy/Decoders/KxProtoBufToVectorDataTSI.h"
#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapPolygonBuilder.h"
#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapVectorDataImpl.h"
#include "foundation/Log.h"
#include "foundation/Math/KxMapTriangulator.h"
#include "map.vector.pb.h"
#include "proto/KxProtoParse.h"
#include "support/TestTiles.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"

namespace {

using VectorMapTile = com::koramex::proto::map::VectorMapTile;

// The densest town tile's bytes and a tile of the engine to decode it for.
struct DensestTile {
  DensestTile() {
    Kx::Tools::TownManifest town;
    std::string error;
    if (!Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) Fail(error);
    const Kx::Tools::TownTile* densest = Kx::Tools::DensestTownTile(town);
    if (!densest) Fail("the town has no tiles");
    std::ifstream in(Kx::Tools::TownFolder() + "/" + densest->path, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    bytes = read.str();
    download.data.reset(new unsigned char[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), download.data.get());
    download.size = download.length = static_cast<uint32_t>(bytes.size());
    tile = tiles.Make(Kx::math::QuadCoord(densest->x, densest->y, densest->level));
  }

  [[noreturn]] static void Fail(const std::string& why) {
    std::cerr << "VectorTileBench: " << why << "\n";
    std::exit(1);
  }

  Kx::Test::TestTiles tiles;
  std::shared_ptr<KxMapTile> tile;
  std::string bytes;
  KxMapResource download;  // the bytes as a download hands them on
};

const DensestTile& Densest() {
  static const DensestTile densest;
  return densest;
}

void Parse(const std::string& bytes, VectorMapTile& message) {
  if (!com::koramex::proto::KxProtoParseFromArray(message, bytes.data(), bytes.size())) {
    DensestTile::Fail("the tile does not parse");
  }
}

void BM_Parse(benchmark::State& state) {
  const DensestTile& densest = Densest();
  for (auto _ : state) {
    VectorMapTile message;
    Parse(densest.bytes, message);
    benchmark::DoNotOptimize(message);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(densest.bytes.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMicrosecond);

// The same parse into a message on its own arena, as the engine parses a
// download: the floor of the engine's own parse.
void BM_ParseOnArena(benchmark::State& state) {
  const DensestTile& densest = Densest();
  for (auto _ : state) {
    auto message = KxArenaMessage<VectorMapTile>(densest.bytes.size());
    Parse(densest.bytes, *message);
    benchmark::DoNotOptimize(message);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(densest.bytes.size()));
}
BENCHMARK(BM_ParseOnArena)->Unit(benchmark::kMicrosecond);

// FNV-1a over the bytes of a builder's vertices.
template <typename Vertex>
void Hash(const std::shared_ptr<std::vector<Vertex> >& vertices, uint32_t& hash) {
  if (!vertices) return;
  const auto* byte = reinterpret_cast<const unsigned char*>(vertices->data());
  for (size_t i = 0; i < vertices->size() * sizeof(Vertex); ++i) hash = (hash ^ byte[i]) * 16777619u;
}

// Parses the densest tile as a download is parsed and decodes it through the
// engine's vector request, and gives the request back. Decoding completes the
// request, whose completion constructs the road and area builders; they do
// all their geometry work there and queue themselves on `queue`.
std::shared_ptr<KxMapVectorDataImpl> DecodeDensest(
    const DensestTile& densest, const std::shared_ptr<KxMapBaseVectorDataImpl::RenderPackageQueue>& queue) {
  std::weak_ptr<Kx::Graphics::RenderInterface> noDevice;
  static const Kx::Foundation::Topic topic("VectorTileBench");
  const std::shared_ptr<VectorMapTile> message =
      KxParseDownloadOnArena<VectorMapTile>(densest.download, "densest tile", topic);
  if (!message) DensestTile::Fail("the tile does not parse");
  densest.tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Pending);
  const auto data = std::make_shared<KxMapVectorDataImpl>(noDevice, densest.tile, queue, nullptr,
                                                          densest.tile->StyleParamsFactory(),
                                                          BoundingBoxDisplayConfig(), true, true, true, false);
  KxProtoBufToVectorDataTSI decoder(data, nullptr);
  decoder.SetVectorData(message);
  decoder.SetRequestResult(eKxMapRequestResult_Complete);
  return data;
}

void BM_DecodeAndBuild(benchmark::State& state) {
  const DensestTile& densest = Densest();
  auto queue = std::make_shared<KxMapBaseVectorDataImpl::RenderPackageQueue>();
  uint32_t vertices = 0;
  // The last iteration's road and area builders, hashed after the timing.
  std::vector<std::shared_ptr<KxMapRenderPackage> > built;
  for (auto _ : state) {
    DecodeDensest(densest, queue);
    vertices = 0;
    built.clear();
    while (std::optional<std::shared_ptr<KxMapRenderPackage> > package = queue->pop()) {
      if (dynamic_cast<KxMapOffsetEdgeBuilder*>(package->get()) || dynamic_cast<KxMapPolygonBuilder*>(package->get())) {
        vertices += (*package)->Count();
        built.push_back(std::move(*package));
      }
    }
  }
  uint32_t hash = 2166136261u;
  for (const auto& package : built) {
    if (const auto* edges = dynamic_cast<KxMapOffsetEdgeBuilder*>(package.get())) {
      Hash(edges->Geometry(), hash);
      Hash(edges->PatternedGeometry(), hash);
      Hash(edges->TrafficGeometry(), hash);
      Hash(edges->PatternedTrafficGeometry(), hash);
    } else if (const auto* areas = dynamic_cast<KxMapPolygonBuilder*>(package.get())) {
      Hash(areas->PlainGeometry(), hash);
      Hash(areas->PatternedGeometry(), hash);
    }
  }
  state.counters["vertices"] = vertices;
  state.counters["geometry_hash"] = hash;
  // The counter shows six digits; the hash in full, to compare runs by.
  std::fprintf(stderr, "VectorTileBench: geometry hash %08x over %u vertices\n", hash, vertices);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(densest.bytes.size()));
}
BENCHMARK(BM_DecodeAndBuild)->Unit(benchmark::kMicrosecond);

// Only the triangulation of the tile's areas, as the area builder cuts them,
// from rings decoded before the timing (the list the request handed to its
// area builder): the share of decode-and-build that the tessellator takes,
// which no change around it can remove.
void BM_CutAreas(benchmark::State& state) {
  auto queue = std::make_shared<KxMapBaseVectorDataImpl::RenderPackageQueue>();
  const std::shared_ptr<KxMapPolygonBuilder::Polygons> polygons = DecodeDensest(Densest(), queue)->GetPolygons();
  if (!polygons) DensestTile::Fail("the tile has no areas");
  size_t points = 0;
  for (const auto& polygon : *polygons)
    for (const auto& ring : polygon.contours) points += ring.size();
  std::vector<Kx::math::Point<3, double> > triangles;
  for (auto _ : state) {
    for (const auto& polygon : *polygons) {
      Kx::triangulator::polygonToTriangles(polygon.contours, triangles);
      benchmark::DoNotOptimize(triangles.data());
    }
  }
  state.counters["areas"] = static_cast<double>(polygons->size());
  state.counters["ring_points"] = static_cast<double>(points);
}
BENCHMARK(BM_CutAreas)->Unit(benchmark::kMicrosecond);

// Only making and freeing copies of the tile's area records (the request's
// list of areas, each ring in a list of its own), with the allocations the
// decoder makes for them: the share of decode-and-build that those record
// containers take, whatever the code around them does.
void BM_AreaRecords(benchmark::State& state) {
  auto queue = std::make_shared<KxMapBaseVectorDataImpl::RenderPackageQueue>();
  const std::shared_ptr<KxMapPolygonBuilder::Polygons> polygons = DecodeDensest(Densest(), queue)->GetPolygons();
  if (!polygons) DensestTile::Fail("the tile has no areas");
  for (auto _ : state) {
    auto copy = std::make_shared<KxMapPolygonBuilder::Polygons>(*polygons);
    benchmark::DoNotOptimize(copy.get());
  }
  state.counters["areas"] = static_cast<double>(polygons->size());
}
BENCHMARK(BM_AreaRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
