// The landmark request of a tile, filled and completed block by block on
// worker threads as the landmark source does, with the register that lets
// tiles share a block's set.
#include "RenderEngine/Proxy/KxMapLandmarkDataImpl.h"

#include <gtest/gtest.h>
#include <png.h>

#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RenderEngine/Builders/KxMapLandmarkBuilder.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Gpu/KxMapTextureLoaderQueue.h"
#include "RenderEngine/Model/KxMapLandmarkModel.h"
#include "RenderEngine/Proxy/KxMapLandmarkManager.h"
#include "RenderEngine/Proxy/KxMapLandmarks.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "TileDataFixture.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/ImageFixtures.h"
#include "support/LogCapture.h"
#include "support/ManualResourceProxy.h"
#include "support/ResourceProxyFactory.h"

namespace {

using Kx::Test::Bytes;
using Kx::Test::LogCapture;

// Gives each test a tile, a register of landmark sets and a texture loader. MakeData starts a
// request for a tile, Block writes one block into it on a worker, and QueuedSet takes the
// resulting set off the queue. Requests made in one test share the register, which is how two
// tiles come to hold the same set.
class KxMapLandmarkDataImplTest : public Kx::Test::TileDataFixture {
 protected:
  void SetUp() override {
    TileDataFixture::SetUp();
    // Textures are only queued here, never uploaded.
    m_loader = std::make_shared<KxMapTextureLoader>(nullptr, std::make_shared<NullProxyFactory>(),
                                                    std::make_shared<KxMapConf>(configs_default_engine_json));
  }

  // A request pending as the tile builder leaves it.
  std::shared_ptr<KxMapLandmarkDataImpl> MakeData(const std::shared_ptr<KxMapTile>& tile) {
    // Resetting the state here means that a second call for a tile that has already loaded or
    // failed begins its next attempt, which the tests with several requests per tile rely on.
    tile->SetTileDataState(eTileDataType_Landmark, KxMapTile::eState_Pending);
    return std::make_shared<KxMapLandmarkDataImpl>(m_renderInterface, tile, m_loader, m_queue, m_manager,
                                                   tile->StyleParamsFactory());
  }

  // One block, bracketed as the source brackets it: written when its set is
  // not built yet.
  static void Block(KxMapLandmarkData& data, long long id, const std::function<void()>& write) {
    // The work captures by reference and callers look at the queue straight afterwards, so this
    // counts on OnWorker returning only once the work is done.
    OnWorker([&] {
      // The lock spans the existence check, the writes and the result. The current set and
      // building are state of the request, so another worker let in between could redirect the
      // vertices into its own set.
      data.MutexLock();
      if (!data.IsLandmarksExist(id)) {
        data.NewLandmarks(id);
        write();
      }
      // Given for a set that already exists too: this is what queues the builder that brings the
      // shared set to this tile.
      data.SetRequestResult(eKxMapRequestResult_Complete);
      data.MutexUnlock();
    });
  }

  // The set of the one landmark builder queued since the last look.
  std::shared_ptr<KxMapLandmarks> QueuedSet() {
    // Draining empties the queue, so a second call without a new block in between finds nothing
    // and fails.
    const Packages packages = Drain();
    EXPECT_EQ(1u, packages.size());
    const auto builder = Find<KxMapLandmarkBuilder>(packages);
    // A missing builder, or one with no set or several, is reported and answered with null, so
    // callers assert on the result before using it.
    if (!builder || builder->GetLandmarks().size() != 1) {
      ADD_FAILURE() << "no landmark builder of one set";
      return nullptr;
    }
    return builder->GetLandmarks()[0];
  }

  std::shared_ptr<KxMapTextureLoader> m_loader;
  // One register for the whole test. It holds sets only weakly, so a set stays findable just as
  // long as something else owns it.
  std::shared_ptr<KxMapLandmarkManager> m_manager = std::make_shared<KxMapLandmarkManager>();
  Kx::Test::TopicLevelScope m_errors{"KxMapLandmarkDataImpl", Kx::Foundation::LogLevel_Error};
};

TEST_F(KxMapLandmarkDataImplTest, ABuildingWithoutAStyleTakesTheDefaultLandmarkStyle) {
  auto data = MakeData(m_tile);
  Block(*data, 5, [&] {
    // The last argument is the style key; left empty, it resolves to the default landmark style
    // checked below.
    data->NewModel("tower", 48.85, 2.29, 35.0, "");
    // Vertices with a colour and no texture coordinates; with no texture added either, the
    // building ends up among the plain segments.
    for (int i = 0; i < 3; ++i) data->AddVertex(float(i), 0.0f, 1.0f, 10, 20, 30, 255);
  });
  const auto set = QueuedSet();
  ASSERT_NE(nullptr, set);
  const auto segments = set->PlainSegments();
  ASSERT_EQ(1u, segments.size());
  EXPECT_EQ(3u, segments[0].count);
  // The building is given as latitude, longitude and height, while its segment carries the
  // converted global position in double precision.
  const Kx::math::Point3<double> expected = Kx::math::latLonToGlobalNoWrap(48.85, 2.29, 35.0);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(expected[i], segments[0].position[i]);
  // The last building stays current after the request has completed, so its style and name can
  // still be read.
  ASSERT_NE(nullptr, data->GetCurrentModel());
  EXPECT_EQ("landmark.default", data->GetCurrentModel()->GetParams().GetStyleKey());
  EXPECT_EQ("tower", data->GetCurrentModel()->GetName());
  EXPECT_EQ(KxMapTile::eState_Loaded, m_tile->GetTileDataState(eTileDataType_Landmark));
}

TEST_F(KxMapLandmarkDataImplTest, CompletingWithoutASetStillGivesTheTileAnEmptyOne) {
  auto data = MakeData(m_tile);
  // No block was begun, so there is no id under which a set could be shared. The tile still gets a
  // set, and the register stays empty.
  OnWorker([&] { data->SetRequestResult(eKxMapRequestResult_Complete); });
  const auto set = QueuedSet();
  ASSERT_NE(nullptr, set);
  EXPECT_TRUE(set->PlainSegments().empty());
  EXPECT_TRUE(set->TexturedSegments().empty());
  EXPECT_EQ(0u, m_manager->Size());
  EXPECT_EQ(KxMapTile::eState_Loaded, m_tile->GetTileDataState(eTileDataType_Landmark));
}

TEST_F(KxMapLandmarkDataImplTest, NeighbouringTilesShareTheSetOfABlock) {
  auto other = m_tiles.Make(Kx::math::QuadCoord(38u, 21u, 6u));
  auto first = MakeData(m_tile);
  auto second = MakeData(other);
  bool secondWrote = false;
  Block(*first, 42, [&] {
    first->NewModel("hall", 10.0, 20.0, 0.0, "landmark.default");
    first->AddVertex(0.0f, 0.0f, 0.0f, 1, 2, 3, 4);
  });
  // Held until the end of the test: were the set to die before the second block asks for it, the
  // register would no longer find it and the second request would have to write its own.
  const auto firstSet = QueuedSet();
  // Id 42 is already registered, so Block skips the writer and only completes; the flag would
  // reveal a second build.
  Block(*second, 42, [&] { secondWrote = true; });
  const auto secondSet = QueuedSet();
  EXPECT_FALSE(secondWrote);
  ASSERT_NE(nullptr, firstSet);
  EXPECT_EQ(firstSet, secondSet);
  EXPECT_EQ(1u, m_manager->Size());
  EXPECT_EQ(firstSet, m_manager->GetLandmarks(42).lock());
  EXPECT_EQ(KxMapTile::eState_Loaded, other->GetTileDataState(eTileDataType_Landmark));
}

TEST_F(KxMapLandmarkDataImplTest, TextureBytesThatAreNotAnImageLeaveAPlainBuilding) {
  auto data = MakeData(m_tile);
  LogCapture log;
  Block(*data, 1, [&] {
    data->NewModel("a", 1.0, 1.0, 0.0, "");
    // This overload takes a position and texture coordinates. Such vertices alone do not make a
    // building textured: with its texture refused, it is listed as plain.
    data->AddVertex(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    KxByteArray bytes = Kx::Test::ToArray(Bytes{'n', 'o', 'p', 'e'});
    data->AddTexture(bytes, 4);
  });
  EXPECT_EQ(1u, log.Count("OpenGL Map Engine: Landmark texture decode failed, result code: 3"));
  const auto set = QueuedSet();
  ASSERT_NE(nullptr, set);
  // The failed decode costs only the texture; the building and its vertex are still delivered.
  EXPECT_EQ(1u, set->PlainSegments().size());
  EXPECT_TRUE(set->TexturedSegments().empty());
}

TEST_F(KxMapLandmarkDataImplTest, EachTextureFormGivesTheBuildingATexture) {
  Kx::Test::PngImageSpec png;
  png.width = png.height = 2;
  png.colorType = PNG_COLOR_TYPE_RGB;
  // Two rows of two RGB pixels at three bytes each: 2 x 2 x 3 = 12.
  png.rows.assign(12, 0x7f);
  const Bytes encoded = Kx::Test::MakePng(png);
  // The three overloads in turn: an encoded image with its byte count, raw RGBA pixels with width
  // and height, and an address to fetch from.
  const std::function<void(KxMapLandmarkData&)> forms[] = {
      [&](KxMapLandmarkData& d) {
        KxByteArray bytes = Kx::Test::ToArray(encoded);
        d.AddTexture(bytes, unsigned(encoded.size()));
      },
      [](KxMapLandmarkData& d) {
        // Raw pixels take four bytes each, so 2 x 2 needs 16.
        KxByteArray pixels = Kx::Test::ToArray(Bytes(16, 0xff));
        d.AddTexture(pixels, 2, 2);
      },
      [](KxMapLandmarkData& d) { d.AddTexture(std::string("https://landmarks.example/t.png")); }};
  long long id = 100;
  for (const auto& form : forms) {
    auto data = MakeData(m_tile);
    // Each form gets an id of its own, from 101 on. With a repeated id, a set still alive from the
    // round before would be adopted and the form would not run.
    Block(*data, ++id, [&] {
      data->NewModel("a", 1.0, 1.0, 0.0, "");
      data->AddVertex(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
      form(*data);
    });
    const auto set = QueuedSet();
    ASSERT_NE(nullptr, set);
    const auto textured = set->TexturedSegments();
    ASSERT_EQ(1u, textured.size()) << "form " << id;
    // The texture object is attached at once, before any pixels have been uploaded, and even when
    // they have yet to be fetched.
    EXPECT_NE(nullptr, textured[0].texture);
    EXPECT_EQ(1u, textured[0].count);
  }
}

// The texture a block's buildings name is fetched and uploaded for the tile
// that wrote them, and for a tile that adopts the set while it is on its
// way: a view waits for it only while it needs one of them.
TEST_F(KxMapLandmarkDataImplTest, ALandmarkTextureIsForTheTilesWhoseBuildingsUseIt) {
  // Requests wait here until the test takes and answers them, which makes the time between asking
  // and arrival observable.
  const auto resources = std::make_shared<Kx::Test::ManualResourceProxy>();
  // Replaces the loader from SetUp, and must do so before MakeData, which hands the loader to each
  // request.
  m_loader = std::make_shared<KxMapTextureLoader>(
      nullptr, std::make_shared<Kx::Tools::ResourceProxyFactory>(resources),
      std::make_shared<KxMapConf>(configs_default_engine_json));
  const auto adopting = m_tiles.Make(Kx::math::QuadCoord(38u, 21u, 6u));
  const auto elsewhere = m_tiles.Make(Kx::math::QuadCoord(39u, 21u, 6u));
  // The filter accepts a single tile, compared by address, so the answer tells whether texture
  // work is still outstanding for that tile, whatever the others wait for.
  const auto idleFor = [this](const std::shared_ptr<KxMapTile>& needed) {
    return m_loader->IsIdle([&needed](const KxMapTile& tile) { return &tile == needed.get(); });
  };
  const std::string url = "https://landmarks.example/brick.png";
  auto writer = MakeData(m_tile);
  Block(*writer, 7, [&] {
    writer->NewModel("a", 1.0, 1.0, 0.0, "");
    writer->AddVertex(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    writer->AddTexture(url);
  });
  Drain();
  ASSERT_EQ(std::vector<std::string>{url}, resources->Names());
  EXPECT_FALSE(idleFor(m_tile));
  // This tile has made no request yet, so the fetch is not its concern even though it will use the
  // same block later.
  EXPECT_TRUE(idleFor(adopting));

  auto adopter = MakeData(adopting);
  Block(*adopter, 7, [] { ADD_FAILURE() << "the set exists"; });
  Drain();
  // Adopting the set was enough to make this tile wait for the texture; it never named the address
  // itself.
  EXPECT_FALSE(idleFor(adopting));
  EXPECT_TRUE(idleFor(elsewhere));

  // Fetched: the upload is theirs too.
  Kx::Test::PngImageSpec png;
  png.width = png.height = 2;
  png.colorType = PNG_COLOR_TYPE_RGB;
  png.rows.assign(12, 0x7f);
  const Bytes encoded = Kx::Test::MakePng(png);
  KxMapResource resource;
  resource.data = Kx::Test::ToArray(encoded);
  resource.size = resource.length = uint32_t(encoded.size());
  const std::shared_ptr<IKxMapResourceData> request = resources->Take();
  // The bytes go in before the result, because completing the request is what passes them on for
  // decoding.
  request->SetResource(resource);
  OnWorker([&] { request->SetRequestResult(eKxMapRequestResult_Complete); });
  // The fetch has ended and the image now waits for upload. Nothing pumps the loader here, so both
  // tiles that use the building stay busy while the third remains idle.
  EXPECT_EQ(1u, m_loader->GetQueue()->PendingLoads());
  EXPECT_FALSE(idleFor(m_tile));
  EXPECT_FALSE(idleFor(adopting));
  EXPECT_TRUE(idleFor(elsewhere));
}

TEST_F(KxMapLandmarkDataImplTest, RawPixelSizesThatWouldWrapAreRefused) {
  // Besides the zero and negative sides, these are products that look valid once multiplied. -2 x
  // -2 x 4 gives 16, exactly the bytes supplied; 32768 x 32768 x 4 is 2^32, which wraps to 0 in 32
  // bits; 65536 x 65537 wraps to 65536 pixels. The sides must therefore be checked before the
  // product is trusted.
  const struct {
    int width, height;
  } refused[] = {{0, 4}, {4, -1}, {-2, -2}, {32768, 32768}, {65536, 65537}};
  auto data = MakeData(m_tile);
  // Called directly, without the lock, since only this thread touches the request. A set must be
  // open before the building, or the building is ignored.
  data->NewLandmarks(1);
  data->NewModel("a", 1.0, 1.0, 0.0, "");
  for (const auto& size : refused) {
    // A fresh capture for each size, so the count below belongs to this size alone.
    LogCapture log;
    KxByteArray pixels = Kx::Test::ToArray(Bytes(16, 0xff));
    data->AddTexture(pixels, size.width, size.height);
    EXPECT_EQ(1u, log.Count("refused RGBA pixels of " + std::to_string(size.width) + " x " +
                            std::to_string(size.height)));
    // The same building takes every attempt, so a texture accepted from any of them would show.
    EXPECT_EQ(nullptr, data->GetCurrentModel()->GetTexture());
  }
}

TEST_F(KxMapLandmarkDataImplTest, WritesBeforeTheirSetOrBuildingAreRefused) {
  auto data = MakeData(m_tile);
  LogCapture log;
  // No set has been opened, so the building is dropped, and the vertex and the texture that follow
  // find none to join. That gives one message for the building and two for the writes after it.
  data->NewModel("early", 1.0, 1.0, 0.0, "");
  data->AddVertex(0.0f, 0.0f, 0.0f, 1, 2, 3, 4);
  data->AddTexture(std::string("t.png"));
  EXPECT_EQ(1u, log.Count("a building \"early\" before its landmark set; ignored"));
  EXPECT_EQ(2u, log.Count("no building to add to; ignored"));
  EXPECT_EQ(nullptr, data->GetCurrentModel());
}

// The blocks are those the tile named when the request was made; one the
// vector data adds later is the next attempt's.
TEST_F(KxMapLandmarkDataImplTest, BlockReferencesComeFromTheTileAndResultsSetItsState) {
  m_tile->SetLandmarkRef(4, 5, 6);
  auto data = MakeData(m_tile);
  m_tile->SetLandmarkRef(7, 8, 9);
  int a = 0, b = 0, c = 0;
  EXPECT_TRUE(data->GetLandmarkRef(0, a, b, c));
  EXPECT_EQ(4, a);
  EXPECT_EQ(5, b);
  EXPECT_EQ(6, c);
  // The tile names two blocks by now, but the request has only the one it started with, so index 1
  // is out of range.
  EXPECT_FALSE(data->GetLandmarkRef(1, a, b, c));
  EXPECT_FALSE(data->GetLandmarkRef(-1, a, b, c));

  // One answer: the whole attempt. A failure keeps what the tile showed; a
  // block not found empties it (a builder without sets).
  for (auto result : {eKxMapRequestResult_Fail, eKxMapRequestResult_NotFound}) {
    // A fresh tile for each result, so the second one is not judged on top of the first one's
    // failure.
    const auto tile = m_tiles.Make(Kx::math::QuadCoord(40u, 21u, 6u));
    tile->SetLandmarkRef(4, 5, 6);
    data = MakeData(tile);
    OnWorker([&] { data->SetRequestResult(result); });
    EXPECT_EQ(result == eKxMapRequestResult_Fail ? KxMapTile::eState_Failed : KxMapTile::eState_NotFound,
              tile->GetTileDataState(eTileDataType_Landmark));
    const Packages packages = Drain();
    if (result == eKxMapRequestResult_Fail) {
      EXPECT_TRUE(packages.empty());
    } else {
      ASSERT_EQ(1u, packages.size());
      const auto builder = std::dynamic_pointer_cast<KxMapLandmarkBuilder>(packages[0]);
      ASSERT_TRUE(builder);
      EXPECT_TRUE(builder->GetLandmarks().empty());
    }
  }
}

// A request is one attempt of its tile, however many blocks it names: the
// kind stays pending until every block has answered, then is set once. A
// block failed: failed, and refused when every failed block was refused (the
// third such attempt in a row is refused for good, not the second); else a
// block not found: not found; else loaded.
TEST_F(KxMapLandmarkDataImplTest, TheKindIsSetOnceEveryBlockHasAnswered) {
  // What one block reports. The refused flag marks a failure that asking again is not expected to
  // cure; here it is set only together with Fail.
  struct Answer {
    eKxMapRequestResult result;
    bool refused;
  };
  const Answer built{eKxMapRequestResult_Complete, false};
  const Answer refused{eKxMapRequestResult_Fail, true};
  const Answer failed{eKxMapRequestResult_Fail, false};
  const Answer missing{eKxMapRequestResult_NotFound, false};
  // Two answers in order, the state they must add up to, and the kind of failure once the same
  // pair has come three times. A built block does not hide a failed or missing one, whichever
  // comes first.
  const struct {
    Answer first, second;
    KxMapTile::eState state;
    KxMapTile::eFailure third;  // after the third attempt
  } cases[] = {
      {failed, built, KxMapTile::eState_Failed, KxMapTile::eFailure_Failed},
      {built, failed, KxMapTile::eState_Failed, KxMapTile::eFailure_Failed},
      {refused, refused, KxMapTile::eState_Failed, KxMapTile::eFailure_Refused},
      {refused, missing, KxMapTile::eState_Failed, KxMapTile::eFailure_Refused},
      {refused, failed, KxMapTile::eState_Failed, KxMapTile::eFailure_Failed},
      {missing, built, KxMapTile::eState_NotFound, KxMapTile::eFailure_None},
      {built, built, KxMapTile::eState_Loaded, KxMapTile::eFailure_None},
  };
  // Each block's answer under the request's lock, as a block gives it.
  const auto answer = [](KxMapLandmarkData& data, const Answer& a) {
    OnWorker([&] {
      data.MutexLock();
      data.CompleteWith(a.result, a.refused);
      data.MutexUnlock();
    });
  };
  // Reports every kind of data as served, so Failure judges the landmarks by their answers alone.
  const auto served = [](eTileDataType) { return true; };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto& c = cases[i];
    const auto tile = m_tiles.Make(Kx::math::QuadCoord(38u, 21u, 6u));
    // Two references make the request wait for two answers; the first one alone must leave the
    // tile pending.
    tile->SetLandmarkRef(15, 100, 200);
    tile->SetLandmarkRef(15, 101, 200);
    // Each attempt has a new request but the same tile, so a run of refusals has to be remembered
    // beyond the request.
    for (int attempt = 1; attempt <= 3; ++attempt) {
      auto data = MakeData(tile);
      answer(*data, c.first);
      EXPECT_EQ(KxMapTile::eState_Pending, tile->GetTileDataState(eTileDataType_Landmark)) << attempt;
      answer(*data, c.second);
      EXPECT_EQ(c.state, tile->GetTileDataState(eTileDataType_Landmark)) << attempt;
      // An answer past the last changes nothing.
      answer(*data, c.state == KxMapTile::eState_Loaded ? failed : built);
      EXPECT_EQ(c.state, tile->GetTileDataState(eTileDataType_Landmark)) << attempt;
      // Two refusals in a row still read as an ordinary failure on attempts 1 and 2 and turn into
      // Refused on attempt 3. A pair without a failure expects None throughout.
      const KxMapTile::eFailure failure =
          attempt < 3 && c.third != KxMapTile::eFailure_None ? KxMapTile::eFailure_Failed : c.third;
      EXPECT_EQ(failure, tile->Failure(eKxMapLoadedCriteria_Landmarks, served)) << attempt;
      // Clears the packages of this attempt so they do not pile up over the rounds.
      Drain();
    }
  }
}

TEST_F(KxMapLandmarkDataImplTest, TwoWorkersFillingOneRequestTakeTurns) {
  auto data = MakeData(m_tile);
  const auto fill = [&](long long id) {
    for (int round = 0; round < 50; ++round) {
      data->MutexLock();
      // Worker 1 uses ids 1000 to 1049 and worker 2 uses 2000 to 2049, so no set is shared and
      // each round must yield its own.
      data->NewLandmarks(id * 1000 + round);
      data->NewModel("m", 1.0, 1.0, 0.0, "");
      data->AddVertex(0.0f, 0.0f, 0.0f, 1, 2, 3, 4);
      data->SetRequestResult(eKxMapRequestResult_Complete);
      data->MutexUnlock();
    }
  };
  std::thread one(fill, 1), two(fill, 2);
  one.join();
  two.join();
  const Packages packages = Drain();
  // Two workers with 50 rounds each: every completion queues a package of its own, and none may be
  // lost or merged.
  ASSERT_EQ(100u, packages.size());
  for (const auto& package : packages) {
    const auto builder = std::dynamic_pointer_cast<KxMapLandmarkBuilder>(package);
    ASSERT_NE(nullptr, builder);
    // Any other count would mean that a vertex landed in the set the other worker had open.
    EXPECT_EQ(1u, builder->GetLandmarks()[0]->PlainVertexCount());
  }
  // The drained packages still own their sets, so all the register's entries are alive.
  EXPECT_EQ(100u, m_manager->Size());
}

}  // namespace
