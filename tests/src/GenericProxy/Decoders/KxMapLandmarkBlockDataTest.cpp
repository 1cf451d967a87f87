// A landmark block's completion: its buildings written into the first joined
// tile request, the checks on downloaded numbers and texture names, and the
// results the joined tiles get.
#include "GenericProxy/Decoders/KxMapLandmarkBlockData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "KxBuildingModelProto.pb.h"
#include "RenderEngine/Proxy/KxMapLandmarkData.h"
#include "RenderEngine/Proxy/KxMapLandmarks.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/LandmarkRequests.h"
#include "support/LogCapture.h"
#include "support/MapMessageWriter.h"

namespace {

namespace W = Kx::Test::MapMessageWriter;
namespace bld = KxBuildingModelProto;
using Kx::Test::LogCapture;
using Kx::Test::TopicLevelScope;

const std::string kBase = "http://landmarks.test/v2";
const W::GeoPoint kFirst{43.5, -31.25};
const W::GeoPoint kSecond{43.501, -31.249};

// What a block writes into a tile request, call by call.
class WrittenLandmarks : public KxMapLandmarkData {
 public:
  struct Vertex {
    float x, y, z;
    float s = -1, t = -1;                 // textured
    int r = -1, g = -1, b = -1, a = -1;  // coloured
  };
  struct Model {
    double lat, lon;
    std::vector<Vertex> vertices;
    std::vector<std::string> textures;
  };

  const KxMapTileId& GetTileId() const override { return m_id; }
  bool IsLandmarksExist(long long id) override {
    asked.push_back(id);
    return exists;
  }
  void NewLandmarks(long long id) override { started.push_back(id); }
  void NewModel(const std::string&, double lat, double lon, double, const std::string&) override {
    models.push_back(Model{lat, lon, {}, {}});
  }
  void AddVertex(float x, float y, float z, float s, float t) override {
    models.back().vertices.push_back(Vertex{x, y, z, s, t});
  }
  void AddVertex(float x, float y, float z, unsigned char r, unsigned char g, unsigned char b,
                 unsigned char a) override {
    models.back().vertices.push_back(Vertex{x, y, z, -1, -1, r, g, b, a});
  }
  void AddTexture(KxByteArray&, unsigned int) override {}
  void AddTexture(KxByteArray&, int, int) override {}
  void AddTexture(const std::string& url) override { models.back().textures.push_back(url); }
  bool GetLandmarkRef(int, int&, int&, int&) override { return false; }
  void MutexLock() override { ++locks; }
  void MutexUnlock() override { --locks; }
  void SetRequestResult(eKxMapRequestResult result) override {
    EXPECT_EQ(1, locks) << "completed under its own lock";
    results.push_back(result);
    refusals.push_back(ServerRefused());
  }

  bool exists = false;
  int locks = 0;
  std::vector<long long> asked;
  std::vector<long long> started;
  std::vector<Model> models;
  std::vector<eKxMapRequestResult> results;
  std::vector<bool> refusals;  // whether the server refused, per result

 private:
  KxMapTileId m_id{Kx::math::QuadCoord(1u, 2u, 13u), 256};
};

// A triangle of three vertices, coloured two words per index entry.
bld::BuildingModel Triangle(const W::GeoPoint& at, uint32_t red, uint32_t green) {
  return W::MakeColouredModel(at, {0, 0, 0, 10, 0, 0, 0, 10, 5}, {0, 1, 2},
                              {red, green, red + 1, green + 1, red + 2, green + 2});
}

bld::BuildingModel TexturedTriangle(const std::string& texture) {
  return W::MakeTexturedModel(kFirst, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {2, 1, 0}, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.5f},
                              texture);
}

// A closed square ring of side 10: its count, then its five points.
std::vector<float> Square(float count = 5) { return {count, 0, 0, 10, 0, 10, 10, 0, 10, 0, 0}; }

class KxMapLandmarkBlockDataTest : public ::testing::Test {
 protected:
  // Delivers the block's bytes to one joined request and completes it.
  WrittenLandmarks& Complete(const bld::BuildingBlock& message, const std::string& base = kBase) {
    return Complete(W::Serialize(message), eKxMapRequestResult_Complete, base);
  }
  WrittenLandmarks& Complete(const std::string& bytes, eKxMapRequestResult result = eKxMapRequestResult_Complete,
                             const std::string& base = kBase) {
    KxMapLandmarkBlockData block(base, kBase + "/block/3/9/5.bin", 3, 5, 9);
    block.AddDataImpl(m_written);
    Deliver(block, bytes, result);
    return *m_written;
  }
  static void Deliver(KxMapLandmarkBlockData& block, const std::string& bytes, eKxMapRequestResult result) {
    KxMapResource resource;
    resource.data.reset(new unsigned char[bytes.size() + 1]);
    std::memcpy(resource.data.get(), bytes.data(), bytes.size());
    resource.size = resource.length = uint32_t(bytes.size());
    block.SetResource(resource);
    block.SetRequestResult(result);
  }

  std::shared_ptr<WrittenLandmarks> m_written = std::make_shared<WrittenLandmarks>();
  TopicLevelScope m_warnings{"KxMapLandmarkBlockData", Kx::Foundation::LogLevel_Warning};
  TopicLevelScope m_refusals{"KxMapConfigData", Kx::Foundation::LogLevel_Warning};
};

TEST_F(KxMapLandmarkBlockDataTest, IdsPackTheAddressAndNeverOverflow) {
  EXPECT_EQ(5 * (int64_t(1) << 39) + 9 * (int64_t(1) << 15) + 3 * (int64_t(1) << 9),
            KxMapLandmarkBlockData::LandmarkId(3, 5, 9, 0));
  EXPECT_EQ(7 + (int64_t(1) << 9), KxMapLandmarkBlockData::LandmarkId(1, 0, 0, 7));
  // Block references are unsigned fields of the vector tile: a column of
  // 2^31 - 1 wraps in 64 bits instead of overflowing.
  const uint64_t wrapped = uint64_t(INT32_MAX) * (uint64_t(1) << 39) + (uint64_t(1) << 9);
  EXPECT_EQ(int64_t(wrapped), KxMapLandmarkBlockData::LandmarkId(1, INT32_MAX, 0, 0));
  EXPECT_EQ(int64_t(uint64_t(int64_t(-1)) << 39), KxMapLandmarkBlockData::LandmarkId(0, -1, 0, 0));
}

TEST_F(KxMapLandmarkBlockDataTest, BuildingsBecomeTexturedModelsAndOneMergedPlainModel) {
  bld::BuildingBlock message;
  *message.add_models() = Triangle(kFirst, 0x1ff, 0x2aa);
  *message.add_models() = TexturedTriangle("tex/brick wall.png");
  *message.add_models() = Triangle(kSecond, 7, 8);
  *message.add_models() = W::MakeColouredModel(kSecond, {1, 2, 3}, {}, {});  // no indices: skipped
  WrittenLandmarks& written = Complete(message);

  const int64_t id = KxMapLandmarkBlockData::LandmarkId(3, 5, 9, 0);
  EXPECT_EQ(std::vector<long long>{id}, written.started);
  ASSERT_EQ(2u, written.models.size());
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, written.results);
  EXPECT_EQ(0, written.locks);

  // The textured one: positions per vertex, texture coordinates per entry.
  const WrittenLandmarks::Model& textured = written.models[0];
  EXPECT_EQ(kFirst.lat, textured.lat);
  ASSERT_EQ(3u, textured.vertices.size());
  EXPECT_EQ(7.0f, textured.vertices[0].x);
  EXPECT_EQ(9.0f, textured.vertices[0].z);
  EXPECT_EQ(0.0f, textured.vertices[0].s);
  EXPECT_EQ(0.25f, textured.vertices[0].t);
  EXPECT_EQ(1.0f, textured.vertices[2].x);
  EXPECT_EQ(0.5f, textured.vertices[2].t);
  EXPECT_EQ(std::vector<std::string>{kBase + "/tex/brick%20wall.png"}, textured.textures);

  // The plain ones, merged about the first; colours from the low bytes.
  const WrittenLandmarks::Model& plain = written.models[1];
  EXPECT_EQ(kFirst.lon, plain.lon);
  ASSERT_EQ(6u, plain.vertices.size());
  EXPECT_EQ(0xff, plain.vertices[0].r);
  EXPECT_EQ(0xaa, plain.vertices[0].g);
  EXPECT_EQ(255, plain.vertices[0].b);
  EXPECT_EQ(255, plain.vertices[0].a);
  const auto first = Kx::math::latLonToGlobalNoWrap(kFirst.lat, kFirst.lon, 0);
  const auto second = Kx::math::latLonToGlobalNoWrap(kSecond.lat, kSecond.lon, 0);
  EXPECT_FLOAT_EQ(float(second[0] - first[0]) + 10.0f, plain.vertices[4].x);
  EXPECT_FLOAT_EQ(float(second[1] - first[1]), plain.vertices[4].y);
  EXPECT_EQ(0.0f, plain.vertices[4].z);
  EXPECT_EQ(8, plain.vertices[4].r);
}

TEST_F(KxMapLandmarkBlockDataTest, FootprintsGiveWallsAlongEachRingAndARoofInTheLastRingsColour) {
  bld::BuildingBlock message;
  std::vector<float> xy = Square();
  const std::vector<float> inner = {4, 2, 2, 2, 8, 8, 8, 8, 2};  // open: three walls
  xy.insert(xy.end(), inner.begin(), inner.end());
  std::vector<uint32_t> colours;
  for (uint32_t i = 0; i < 18; ++i) colours.push_back(0x100 + i);
  *message.add_footprints() = W::MakeFootprint(kFirst, 12.5, xy, colours);
  *message.add_footprints() = W::MakeFootprint(kSecond, 3.0, {}, {});  // no points: skipped
  WrittenLandmarks& written = Complete(message);

  ASSERT_EQ(1u, written.models.size());
  const std::vector<WrittenLandmarks::Vertex>& v = written.models[0].vertices;
  const size_t walls = 6 * (5 - 1) + 6 * (4 - 1);
  ASSERT_GT(v.size(), walls);
  // The first wall: (p, 0), (p, h), (q, 0), (q, 0), (p, h), (q, h).
  EXPECT_EQ(0.0f, v[0].x);
  EXPECT_EQ(0.0f, v[0].z);
  EXPECT_EQ(12.5f, v[1].z);
  EXPECT_EQ(10.0f, v[2].x);
  EXPECT_EQ(12.5f, v[5].z);
  EXPECT_EQ(0x00, v[0].r);
  EXPECT_EQ(0x01, v[0].g);
  // The outer ring's fourth wall takes the pair at index 6; the inner ring's
  // colours start at 10 (2n after the outer ring's).
  EXPECT_EQ(0x06, v[18].r);
  EXPECT_EQ(0x0a, v[24].r);
  EXPECT_EQ(0x0b, v[24].g);
  // The roof, at the height, in the inner ring's last pair (16, 17).
  EXPECT_EQ(0u, (v.size() - walls) % 3);
  for (size_t i = walls; i < v.size(); ++i) {
    EXPECT_EQ(12.5f, v[i].z);
    EXPECT_EQ(0x10, v[i].r);
    EXPECT_EQ(0x11, v[i].g);
  }
}

// Numbers from the download that do not fit their arrays skip that building
// or footprint whole; the rest of the block stays.
TEST_F(KxMapLandmarkBlockDataTest, BuildingsWhoseNumbersDoNotFitAreSkippedWhole) {
  struct Case {
    const char* what;
    bld::BuildingModel model;
  };
  bld::BuildingModel wrapping = Triangle(kSecond, 1, 1);
  wrapping.set_vertexindex(1, 0xFFFFFFFFu);  // 3v wraps to a small number in 32 bits
  bld::BuildingModel pastEnd = Triangle(kSecond, 1, 1);
  pastEnd.set_vertexindex(2, 3);
  bld::BuildingModel fewColours = Triangle(kSecond, 1, 1);
  fewColours.mutable_vertexcolor()->RemoveLast();
  bld::BuildingModel fewTexCoords = TexturedTriangle("t.png");
  fewTexCoords.mutable_vertexst()->RemoveLast();
  bld::BuildingModel texturedWrapping = TexturedTriangle("t.png");
  texturedWrapping.set_vertexindex(0, 0xFFFFFFFFu);
  for (const Case& c : {Case{"index 0xFFFFFFFF", wrapping}, Case{"index past the vertices", pastEnd},
                        Case{"a colour word short", fewColours}, Case{"a texture coordinate short", fewTexCoords},
                        Case{"textured, index 0xFFFFFFFF", texturedWrapping}}) {
    SCOPED_TRACE(c.what);
    m_written = std::make_shared<WrittenLandmarks>();
    bld::BuildingBlock message;
    *message.add_models() = c.model;
    *message.add_models() = Triangle(kFirst, 1, 2);
    LogCapture log;
    WrittenLandmarks& written = Complete(message);
    EXPECT_EQ(1u, log.Count("a building's indices run past its vertices; skipped"));
    ASSERT_EQ(1u, written.models.size());
    EXPECT_EQ(kFirst.lat, written.models[0].lat) << "the good building fixes the origin";
    EXPECT_EQ(3u, written.models[0].vertices.size());
    EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, written.results);
  }
}

TEST_F(KxMapLandmarkBlockDataTest, BuildingsOffTheGlobeAreSkippedWhole) {
  const double nan = std::nan("");
  bld::BuildingBlock message;
  bld::BuildingModel textured = TexturedTriangle("t.png");
  textured.set_lat(91.0);
  *message.add_models() = textured;
  *message.add_models() = Triangle({nan, 0.0}, 1, 1);
  *message.add_models() = Triangle({0.0, -180.5}, 1, 1);
  *message.add_models() = Triangle(kFirst, 1, 2);
  *message.add_footprints() = W::MakeFootprint({43.5, INFINITY}, 9.0, Square(), std::vector<uint32_t>(10, 7));
  LogCapture log;
  WrittenLandmarks& written = Complete(message);
  EXPECT_EQ(4u, log.Count("lies outside the latitude and longitude ranges; skipped"));
  ASSERT_EQ(1u, written.models.size());
  EXPECT_EQ(kFirst.lat, written.models[0].lat) << "the good building fixes the origin";
  EXPECT_EQ(3u, written.models[0].vertices.size());
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, written.results);
}

TEST_F(KxMapLandmarkBlockDataTest, RingCountsMustBeWholeAndFitTheirPointsAndColours) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::vector<float> xy;
    size_t colourWords;
    bool kept;
    size_t vertices;  // walls only: squares' roofs are checked elsewhere
  };
  const std::vector<Case> cases = {
      {"a square", Square(), 10, true, 24},
      {"NaN", Square(nan), 10, false, 0},
      {"infinite", Square(inf), 10, false, 0},
      {"negative", Square(-5), 10, false, 0},
      {"fractional", Square(4.5f), 10, false, 0},
      {"huge", Square(1e9f), 10, false, 0},
      {"past the points", Square(6), 12, false, 0},
      {"past the colours", Square(), 9, false, 0},
      {"no points", {0}, 0, true, 0},
      {"one point", {1, 3, 4}, 2, true, 0},
      {"two points", {2, 0, 0, 5, 0}, 4, true, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_written = std::make_shared<WrittenLandmarks>();
    bld::BuildingBlock message;
    *message.add_footprints() = W::MakeFootprint(kFirst, 4.0, c.xy, std::vector<uint32_t>(c.colourWords, 9));
    *message.add_models() = Triangle(kFirst, 1, 2);
    LogCapture log;
    WrittenLandmarks& written = Complete(message);
    EXPECT_EQ(c.kept ? 0u : 1u, log.Count("a footprint's rings do not fit its points or colours; skipped"));
    ASSERT_EQ(c.kept ? 2u : 1u, written.models.size()) << "the building stays";
    if (c.kept && c.vertices != 24) {
      EXPECT_EQ(c.vertices, written.models[1].vertices.size());
    } else if (c.kept) {
      EXPECT_EQ(24u + 6u, written.models[1].vertices.size()) << "walls and a roof of two triangles";
    }
  }
}

// Texture names become URLs below the base URL, with one "/" between, and
// nowhere else.
TEST_F(KxMapLandmarkBlockDataTest, TextureNamesStayBelowTheBaseUrl) {
  struct Case {
    std::string name;
    std::string url;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"/tex/brick.png", kBase + "/tex/brick.png"},
      {"a-b_c.d~e/F9.png", kBase + "/a-b_c.d~e/F9.png"},
      // Escaped, in the lower case that the URL parser writes.
      {"t?x=1#f@h:p%.png", kBase + "/t%3fx%3d1%23f%40h%3ap%25.png"},
      {"", kBase},
      {"../other/t.png", ""},
      {"tex/../../t.png", ""},
      {"tex\\..\\t.png", ""},
      {std::string("t.png\0x", 7), ""},
      {"http://elsewhere/t.png", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_written = std::make_shared<WrittenLandmarks>();
    bld::BuildingBlock message;
    *message.add_models() = TexturedTriangle(c.name);
    *message.add_models() = TexturedTriangle("ok.png");
    LogCapture log;
    WrittenLandmarks& written = Complete(message);
    if (c.url.empty()) {
      EXPECT_EQ(1u, log.Count("refused landmark texture"));
      ASSERT_EQ(1u, written.models.size());
      EXPECT_EQ(std::vector<std::string>{kBase + "/ok.png"}, written.models[0].textures);
    } else {
      ASSERT_EQ(2u, written.models.size());
      EXPECT_EQ(std::vector<std::string>{c.url}, written.models[0].textures);
    }
  }
}

// A base ending in "/" takes a name beginning with one with one "/"; the
// base's query stays the query.
TEST_F(KxMapLandmarkBlockDataTest, TextureNamesJoinTheBaseAsPaths) {
  const struct {
    std::string base;
    std::string name;
    std::string url;
  } cases[] = {
      {"http://landmarks.test/v2/", "/tex/b.png", "http://landmarks.test/v2/tex/b.png"},
      {"http://landmarks.test/v2?key=K", "tex/b.png", "http://landmarks.test/v2/tex/b.png?key=K"},
  };
  for (const auto& c : cases) {
    m_written = std::make_shared<WrittenLandmarks>();
    bld::BuildingBlock message;
    *message.add_models() = TexturedTriangle(c.name);
    const WrittenLandmarks& written = Complete(message, c.base);
    ASSERT_EQ(1u, written.models.size()) << c.base;
    EXPECT_EQ(std::vector<std::string>{c.url}, written.models[0].textures);
  }
}

TEST_F(KxMapLandmarkBlockDataTest, ABlockWhoseSetExistsIsNotWrittenAgain) {
  m_written->exists = true;
  bld::BuildingBlock message;
  *message.add_models() = Triangle(kFirst, 1, 2);
  WrittenLandmarks& written = Complete(message);
  EXPECT_TRUE(written.started.empty());
  EXPECT_TRUE(written.models.empty());
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, written.results);
}

// Another block of the same tile may complete it at the same time: every
// completion holds the tile request's lock (the fake checks it).
TEST_F(KxMapLandmarkBlockDataTest, EveryCompletionHoldsTheTileRequestsLock) {
  for (const eKxMapRequestResult result : {eKxMapRequestResult_Fail, eKxMapRequestResult_NotFound}) {
    m_written = std::make_shared<WrittenLandmarks>();
    EXPECT_EQ(std::vector<eKxMapRequestResult>{result}, Complete("", result).results);
  }
  m_written = std::make_shared<WrittenLandmarks>();
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Fail}, Complete("\xff\xff not a block").results);
  m_written = std::make_shared<WrittenLandmarks>();
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, Complete("").results);
  EXPECT_EQ(0, m_written->locks);
}

// Through the engine's own landmark requests: results of every kind, the
// other joined tiles adopting the first one's set, and a late joiner.
TEST_F(KxMapLandmarkBlockDataTest, JoinedTilesShareTheSetAndResultsPassThrough) {
  Kx::Test::LandmarkRequests engine;
  bld::BuildingBlock message;
  *message.add_models() = Triangle(kFirst, 1, 2);
  *message.add_models() = Triangle(kSecond, 3, 4);
  const std::string bytes = W::Serialize(message);

  auto block = std::make_shared<KxMapLandmarkBlockData>(kBase, kBase + "/block/3/9/5.bin", 3, 5, 9);
  EXPECT_EQ("cityscape.db", block->GetCacheName());
  const auto a = engine.Make({{3, 5, 9}});
  const auto b = engine.Make({{3, 5, 9}});
  block->AddDataImpl(a);
  block->AddDataImpl(b);
  block->AddDataImpl(a);
  EXPECT_EQ(2u, block->DadaImplSize());
  Deliver(*block, bytes, eKxMapRequestResult_Complete);
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, a->Results());
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, b->Results());
  const auto builders = engine.Builders();
  ASSERT_EQ(2u, builders.size());
  const std::shared_ptr<KxMapLandmarks> set = builders[0]->GetLandmarks().at(0);
  EXPECT_EQ(set, builders[1]->GetLandmarks().at(0));
  EXPECT_EQ(6u, set->PlainVertexCount());
  EXPECT_EQ(1u, set->PlainSegments().size());

  // A tile joining after completion is completed from the stored bytes, the
  // others are not completed again.
  const auto late = engine.Make({{3, 5, 9}});
  block->AddDataImpl(late);
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, late->Results());
  EXPECT_EQ(1u, a->Results().size());
  const auto lateBuilders = engine.Builders();
  ASSERT_EQ(1u, lateBuilders.size());
  EXPECT_EQ(set, lateBuilders[0]->GetLandmarks().at(0));

  // Fail and NotFound reach every joined tile as they are.
  for (const eKxMapRequestResult result : {eKxMapRequestResult_Fail, eKxMapRequestResult_NotFound}) {
    KxMapLandmarkBlockData failed(kBase, kBase + "/block/1/1/1.bin", 1, 1, 1);
    const auto tile = engine.Make({{1, 1, 1}});
    failed.AddDataImpl(tile);
    Deliver(failed, bytes, result);
    EXPECT_EQ(std::vector<eKxMapRequestResult>{result}, tile->Results());
    EXPECT_FALSE(failed.ResourceRefused());
  }
  EXPECT_TRUE(engine.Builders().empty());
}

// A block whose download the server refused fails its tiles refused, and a
// tile that joins later too; a block that failed otherwise does not.
TEST_F(KxMapLandmarkBlockDataTest, ARefusedBlockFailsItsTilesRefused) {
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused);
    KxMapLandmarkBlockData block(kBase, kBase + "/block/3/9/5.bin", 3, 5, 9);
    const auto first = std::make_shared<WrittenLandmarks>();
    block.AddDataImpl(first);
    // As the cache wrapper completes it after a failed download.
    block.CompleteWith(eKxMapRequestResult_Fail, refused);
    const auto late = std::make_shared<WrittenLandmarks>();
    block.AddDataImpl(late);
    for (const auto& tile : {first, late}) {
      EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Fail}, tile->results);
      EXPECT_EQ(std::vector<bool>{refused}, tile->refusals);
    }
  }
}

// Bytes that are no building block (an error page answered with 200) are
// refused: the joined tiles and a late joiner fail, so they are asked for
// again, and no cache keeps the bytes; a block of no bytes has no buildings.
TEST_F(KxMapLandmarkBlockDataTest, BytesThatAreNoBlockFailTheirTiles) {
  Kx::Test::LandmarkRequests engine;
  KxMapLandmarkBlockData garbled(kBase, kBase + "/block/1/1/2.bin", 1, 1, 2);
  const auto tile = engine.Make({{1, 1, 2}});
  garbled.AddDataImpl(tile);
  LogCapture log;
  Deliver(garbled, "<html><body>Sign in to continue</body></html>", eKxMapRequestResult_Complete);
  EXPECT_EQ(1u, log.Count("not a building block"));
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Fail}, tile->Results());
  EXPECT_EQ(eKxMapRequestResult_Fail, garbled.GetResult());
  EXPECT_TRUE(garbled.ResourceRefused());
  const auto late = engine.Make({{1, 1, 2}});
  garbled.AddDataImpl(late);
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Fail}, late->Results());
  EXPECT_TRUE(engine.Builders().empty());

  KxMapLandmarkBlockData empty(kBase, kBase + "/block/1/1/3.bin", 1, 1, 3);
  const auto bare = engine.Make({{1, 1, 3}});
  empty.AddDataImpl(bare);
  Deliver(empty, "", eKxMapRequestResult_Complete);
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete}, bare->Results());
  EXPECT_FALSE(empty.ResourceRefused());
}

}  // namespace
