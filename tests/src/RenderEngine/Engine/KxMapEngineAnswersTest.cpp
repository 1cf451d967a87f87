#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KxMapEngineFrameFixture.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuildData.h"
#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/KxMapHostServices.h"
#include "RenderEngine/Proxy/KxMapLandmarks.h"
#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "foundation/Math/DM5Position.h"
#include "headless/HeadlessGlContext.h"
#include "headless/HeadlessRenderTarget.h"
#include "render/RenderScene.h"
#include "support/FakeTileProxies.h"
#include "support/FreshProcess.h"
#include "support/ImageFixtures.h"
#include "support/LogCapture.h"
#include "support/PatternGlyphProxy.h"
#include "support/ProjectFolders.h"
#include "support/RecordingProxyFactory.h"
#include "support/ReplayRouteProxy.h"
#include "support/TempDir.h"
#include "support/TestTiles.h"
#include "support/ViewFixture.h"

using View = IKxMapEngine::View;

namespace {

// The view shows traffic; the vector data and the annotations have answered
// and the traffic is still out when the host reloads an annotation layer.
// The traffic answer brings incident icons, which the annotation kind holds,
// yet it answers a request sent before the reload: whether it lands before
// the builder runs or after it, the annotations are asked for again and load
// from that answer.
TEST_F(KxMapEngineFrameTest, ATrafficAnswerLeavesAReloadedAnnotationLayerToBeAskedAgain) {
  for (bool beforeTheBuilder : {true, false}) {
    SCOPED_TRACE(beforeTheBuilder ? "traffic answer before the builder" : "traffic answer after the builder");
    Kx::Test::FakeTileProxies fakes;
    m_factory->vectorData = fakes.vector;
    m_factory->traffic = fakes.traffic;
    m_factory->annotation = fakes.annotation;
    m_engine = CreateEngine();
    ASSERT_TRUE(m_engine);
    const std::shared_ptr<KxMapCanvas> canvas =
        MakeCanvas(R"({"view": {"defaults": {"show_traffic_highlight": true}}})");
    ASSERT_TRUE(canvas);
    const ViewTiles tiles(*canvas);
    Frames(1);
    const size_t count = tiles.Count();
    ASSERT_GT(count, 0u);
    fakes.vector->CompleteAll(eKxMapRequestResult_Complete);
    fakes.annotation->CompleteAll(eKxMapRequestResult_Complete);
    Frames(1);
    ASSERT_EQ(count, fakes.traffic->RequestCount());
    ASSERT_EQ(count, fakes.annotation->RequestCount());

    canvas->ReloadAnnotations({eKxMapLayer(32)});
    if (beforeTheBuilder) fakes.traffic->CompleteAll(eKxMapRequestResult_Complete);
    Frames(1);
    if (!beforeTheBuilder) fakes.traffic->CompleteAll(eKxMapRequestResult_Complete);
    EXPECT_EQ(kLoaded, tiles.States(eTileDataType_Traffic));
    EXPECT_EQ(kPending, tiles.States(eTileDataType_Annotation));
    EXPECT_EQ(2 * count, fakes.annotation->RequestCount()) << "asked again once per tile";
    fakes.annotation->CompleteAll(eKxMapRequestResult_Complete);
    EXPECT_EQ(kLoaded, tiles.States(eTileDataType_Annotation));
  }
}

// A worker lands an answer of the vector data and is held as it chooses its
// labels; the host reloads the vector data, frames go by, and the new answer
// (version "new", no roads, no labels) completes on another worker. Then the
// held worker goes on: nothing of its answer lands, neither what it writes
// to the tile nor the packages it queues, which the frames deliver after the
// new answer's.
TEST_F(KxMapEngineFrameTest, AWithdrawnVectorAnswerLandsNothingWhicheverWorkerFinishesFirst) {
  auto vector = std::make_shared<Kx::Test::FakeVectorProxy>();
  m_factory->vectorData = vector;
  // Glyphs, so that label packages are delivered.
  m_factory->glyph = std::make_shared<Kx::Test::PatternGlyphProxy>();
  m_engine = CreateEngine();
  ASSERT_TRUE(m_engine);
  const std::shared_ptr<KxMapCanvas> canvas =
      MakeCanvas(R"({"label": {"flat": {"style": "flat_feature"}, "board": {"style": "billboard_label"}}})");
  ASSERT_TRUE(canvas);
  const ViewTiles tiles(*canvas);
  Frames(1);
  const std::vector<std::shared_ptr<KxMapVectorData>> old = vector->Running();
  ASSERT_EQ(tiles.Count(), old.size());
  ASSERT_GT(old.size(), 0u);
  for (const auto& request : old) {
    request->SetVersion("old");
    request->NewEdge("", "street");
    request->AddEdgePoint(0.0, 0.0, 0.0);
    request->AddEdgePoint(0.01, 0.01, 0.0);
    for (const char* key : {"label.flat", "label.board"}) {
      request->NewLabel("Main St", key);
      request->AddLabelPoint(0.0, 0.0, 0.0);
      request->AddLabelPoint(0.01, 0.01, 0.0);
    }
  }
  HeldAnswer held(old, eKxMapRequestResult_Complete);
  ASSERT_TRUE(held.Held());

  canvas->ReloadTileData(eTileDataType_Vector);
  Frames(3);
  const std::vector<std::shared_ptr<KxMapVectorData>> fresh = vector->Running();
  ASSERT_EQ(old.size(), fresh.size());
  for (const auto& request : fresh) request->SetVersion("new");
  vector->CompleteAll(eKxMapRequestResult_Complete);
  held.Release();
  Frames(5);

  EXPECT_EQ(kLoaded, tiles.States(eTileDataType_Vector));
  tiles.Each([](const KxMapTile& tile) {
    EXPECT_EQ(std::optional<std::string>("new"), tile.GetVersion());
    ASSERT_TRUE(tile.GetFlatLabelBuildData());
    EXPECT_TRUE(tile.GetFlatLabelBuildData()->labels->empty()) << "the old street name";
    const auto billboards = tile.GetBillboardLabelBuildData();
    EXPECT_TRUE(!billboards || billboards->empty()) << "the old street name";
  });
}

// The traffic twin: the held answer's flows and incidents land nowhere once
// the host has reloaded the traffic and a new answer without them came.
TEST_F(KxMapEngineFrameTest, AWithdrawnTrafficAnswerLandsNothingWhicheverWorkerFinishesFirst) {
  auto vector = std::make_shared<Kx::Test::FakeVectorProxy>();
  auto traffic = std::make_shared<Kx::Test::FakeTrafficProxy>();
  m_factory->vectorData = vector;
  m_factory->traffic = traffic;
  const std::shared_ptr<KxMapCanvas> canvas =
      MakeCanvas(R"({"view": {"defaults": {"show_traffic_highlight": true}}})");
  ASSERT_TRUE(canvas);
  const ViewTiles tiles(*canvas);
  Frames(1);
  vector->CompleteAll(eKxMapRequestResult_Complete);
  Frames(1);
  const std::vector<std::shared_ptr<KxMapTrafficData>> old = traffic->Running();
  ASSERT_EQ(tiles.Count(), old.size());
  ASSERT_GT(old.size(), 0u);
  for (const auto& request : old) {
    request->NewTrafficFlow("4711", "jam");
    KxMapAnnotationParams incident = request->GetDefaultAnnotationParams("billboard_labels.street", 0);
    request->CreateAnnotation(incident.SetStyle("billboard_icon").SetLatitudeLongitude(0.0, 0.0), nullptr);
  }
  HeldAnswer held(old, eKxMapRequestResult_Complete);
  ASSERT_TRUE(held.Held());

  canvas->ReloadTileData(eTileDataType_Traffic);
  Frames(3);
  const std::vector<std::shared_ptr<KxMapTrafficData>> fresh = traffic->Running();
  ASSERT_EQ(old.size(), fresh.size());
  traffic->CompleteAll(eKxMapRequestResult_Complete);
  held.Release();
  Frames(3);

  EXPECT_EQ(kLoaded, tiles.States(eTileDataType_Traffic));
  tiles.Each([](const KxMapTile& tile) {
    EXPECT_EQ(1u, tile.m_trafficFlowContent.load()) << "the new answer held no flow";
    EXPECT_EQ(1u, tile.m_trafficIncidentContent.load()) << "the new answer held no incident";
    EXPECT_TRUE(tile.GetBillboardIconCullObjects()->empty()) << "the old incident";
  });
}

// A package the pump cannot deliver yet goes back to the end of the queue,
// behind what was queued meanwhile: a reload's newer answer. Its own answer
// withdrawn, it is dropped rather than landing over the newer one.
TEST_F(KxMapEngineFrameTest, AnOlderAnswersPackagePutBackBehindANewerOnesIsDropped) {
  auto tile = Kx::Test::TestTiles().Make();
  const KxMapTile::Ticket first = tile->ClaimForRequest(eTileDataType_Vector, std::nullopt).ticket;
  auto older = std::make_shared<FakePackage>("older", 10, m_delivered, false);
  older->BuiltFrom(tile, eTileDataType_Vector, first);
  m_engine->GetRenderPackageQueue()->push(older);
  m_engine->PumpEngine();
  EXPECT_EQ(Delivered(), (Names{"older"}));

  tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Stale);
  const KxMapTile::Ticket second = tile->ClaimForRequest(eTileDataType_Vector, first).ticket;
  auto newer = std::make_shared<FakePackage>("newer", 10, m_delivered);
  newer->BuiltFrom(tile, eTileDataType_Vector, second);
  m_engine->GetRenderPackageQueue()->push(newer);
  older->SetDelivers(true);
  m_engine->PumpEngine();
  m_engine->PumpEngine();
  EXPECT_EQ(Delivered(), (Names{"newer"}));
}

// When the host withdraws an answer of a tile: before the pump delivers its
// packages, while a worker holds it between its check and the queueing of
// its packages, or after its packages were delivered.
enum class Withdrawn { kBeforeThePump, kWhileItLands, kAfterThePump };

const char* NameOf(Withdrawn when) {
  switch (when) {
    case Withdrawn::kBeforeThePump:
      return "withdrawn before the pump";
    case Withdrawn::kWhileItLands:
      return "withdrawn while it lands";
    case Withdrawn::kAfterThePump:
      return "withdrawn after the pump";
  }
  return "";
}

// What a tile holds of the first and the second answer of a kind.
struct Holding {
  bool first;
  bool second;
};

// A kind whose answers a worker builds into packages, and the host's reload
// that withdraws the answer out (a raster type switch, a terrain grid change,
// a landmark reload): how a test gives a request its first or second answer,
// and what a tile holds of them.
template <typename Request>
struct AnsweredKind {
  const char* what;
  eTileDataType kind;
  const char* view;
  std::function<void(Request&, bool first)> answer;
  std::function<Holding(const KxMapTile&)> holding;
  // The second answer replaces what the first left on the tile.
  bool replaces;
};

// Each image of an aerial or heightmap answer arrives and completes in turn:
// the first answer the tile's two halves, the second one image of it whole.
void AnswerImages(KxMapRasterTileData& request, bool first, const Kx::Test::Bytes& bytes) {
  double north, east, south, west;
  request.GetTileBounds(north, east, south, west);
  const double middle = (east + west) / 2;
  if (first) {
    request.AddRasterTile("west", north, middle, south, west);
    request.AddRasterTile("east", north, east, south, middle);
  } else {
    request.AddRasterTile("whole", north, east, south, west);
  }
  for (const char* url : first ? std::vector<const char*>{"west", "east"} : std::vector<const char*>{"whole"}) {
    KxByteArray array = Kx::Test::ToArray(bytes);
    request.AddTexture(url, array, static_cast<unsigned>(bytes.size()));
    request.SetRequestResult(eKxMapRequestResult_Complete);
  }
}

Holding ImagesHeld(const KxMapTile& tile, KxMapRasterTileData::eProviderType provider) {
  const auto images = tile.GetRasterTileRenderData(provider);
  const size_t count = images ? images->GetSegments().size() : 0;
  return {count == 2, count == 1};
}

// A 2 x 2 heightmap of two bytes a sample.
Kx::Test::Bytes Heightmap() {
  Kx::Test::PngImageSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.colorType = PNG_COLOR_TYPE_GRAY;
  spec.bitDepth = 16;
  spec.rows.assign(8, 0x40);
  return Kx::Test::MakePng(spec);
}

// The first landmark answer is a building of 3 vertices, the second one of 6.
void AnswerBuilding(KxMapLandmarkData& request, bool first) {
  request.NewLandmarks(first ? 1 : 2);
  request.NewModel(first ? "old" : "new", 0.0, 0.0, 0.0, "");
  for (int i = 0; i < (first ? 3 : 6); ++i) request.AddVertex(float(i), 0.0f, 1.0f, 10, 20, 30, 255);
  request.SetRequestResult(eKxMapRequestResult_Complete);
}

Holding BuildingsHeld(const KxMapTile& tile) {
  uint32_t vertices = 0;
  for (const auto& set : tile.GetLandmarks()) vertices += set->PlainVertexCount();
  return {vertices == 3 || vertices == 9, vertices >= 6};
}

class KxMapAnswerLandingTest : public KxMapEngineFrameTest {
 protected:
  // The tiles of a view answer the first time; the host withdraws those
  // answers `when` it says; the second answers come. Nothing of a withdrawn
  // answer lands, and the second answer does.
  template <typename Request, typename Proxy>
  void ExpectAWithdrawnAnswerLandsNothing(const AnsweredKind<Request>& kind, Proxy& proxy,
                                          Kx::Test::FakeVectorProxy& vector) {
    for (Withdrawn when : {Withdrawn::kBeforeThePump, Withdrawn::kWhileItLands, Withdrawn::kAfterThePump}) {
      SCOPED_TRACE(NameOf(when));
      m_engine = CreateEngine();
      ASSERT_TRUE(m_engine);
      const std::shared_ptr<KxMapCanvas> canvas = MakeCanvas(kind.view);
      ASSERT_TRUE(canvas);
      const ViewTiles tiles(*canvas);
      Frames(1);
      // Landmarks wait for the vector data, which names them.
      vector.CompleteAll(eKxMapRequestResult_Complete);
      Frames(1);
      const std::vector<std::shared_ptr<Request>> old = proxy.Running();
      ASSERT_EQ(tiles.Count(), old.size());
      ASSERT_GT(old.size(), 0u);
      const auto answerAll = [&kind](const std::vector<std::shared_ptr<Request>>& requests, bool first) {
        return [&kind, requests, first] {
          for (const auto& request : requests) kind.answer(*request, first);
        };
      };
      std::unique_ptr<HeldAnswer> held;
      if (when == Withdrawn::kWhileItLands) {
        held = std::make_unique<HeldAnswer>(*old.front(), answerAll(old, true));
        ASSERT_TRUE(held->Held());
      } else {
        std::thread(answerAll(old, true)).join();
      }
      if (when == Withdrawn::kAfterThePump) {
        Frames(1);
        tiles.Each([&kind](const KxMapTile& tile) { EXPECT_TRUE(kind.holding(tile).first); });
      }

      canvas->ReloadTileData(kind.kind);
      Frames(3);
      std::vector<std::shared_ptr<Request>> fresh;
      for (const auto& request : proxy.Running())
        if (std::find(old.begin(), old.end(), request) == old.end()) fresh.push_back(request);
      ASSERT_EQ(old.size(), fresh.size());
      std::thread(answerAll(fresh, false)).join();
      if (held) held->Release();
      Frames(3);

      EXPECT_EQ(kLoaded, tiles.States(kind.kind));
      const bool firstStays = when == Withdrawn::kAfterThePump && !kind.replaces;
      tiles.Each([&](const KxMapTile& tile) {
        const Holding holding = kind.holding(tile);
        EXPECT_EQ(firstStays, holding.first) << kind.what;
        EXPECT_TRUE(holding.second) << kind.what;
      });
    }
  }
};

TEST_F(KxMapAnswerLandingTest, AWithdrawnImageryAnswerLandsNothing) {
  Kx::Test::FakeTileProxies fakes;
  m_factory->vectorData = fakes.vector;
  m_factory->rasterTile = fakes.raster;
  const Kx::Test::Bytes jpeg = Kx::Test::MakeJpeg(4, 4, 3, Kx::Test::Bytes(4 * 4 * 3, 0x80));
  ExpectAWithdrawnAnswerLandsNothing(
      AnsweredKind<KxMapRasterTileData>{
          "aerial imagery", eTileDataType_Aerial, R"({"view": {"defaults": {"show_aerial_photos": true}}})",
          [&jpeg](KxMapRasterTileData& request, bool first) { AnswerImages(request, first, jpeg); },
          [](const KxMapTile& tile) { return ImagesHeld(tile, KxMapRasterTileData::eProviderType_AerialPhotos); },
          true},
      *fakes.raster, *fakes.vector);
}

TEST_F(KxMapAnswerLandingTest, AWithdrawnHeightmapAnswerLandsNothing) {
  Kx::Test::FakeTileProxies fakes;
  m_factory->vectorData = fakes.vector;
  m_factory->rasterTile = fakes.raster;
  const Kx::Test::Bytes png = Heightmap();
  ExpectAWithdrawnAnswerLandsNothing(
      AnsweredKind<KxMapRasterTileData>{
          "heightmap", eTileDataType_Terrain, R"({"view": {"defaults": {"show_heightmap_as_raster": true}}})",
          [&png](KxMapRasterTileData& request, bool first) { AnswerImages(request, first, png); },
          [](const KxMapTile& tile) { return ImagesHeld(tile, KxMapRasterTileData::eProviderType_Heightmap); },
          true},
      *fakes.raster, *fakes.vector);
}

// A landmark answer adds its blocks' sets to the tile: the sets of an answer
// delivered before a reload go at the new answer's first, as a fresh tile
// holds only what its one answer brought.
TEST_F(KxMapAnswerLandingTest, AWithdrawnLandmarkAnswerLandsNothing) {
  Kx::Test::FakeTileProxies fakes;
  m_factory->vectorData = fakes.vector;
  m_factory->landmark = fakes.landmark;
  ExpectAWithdrawnAnswerLandsNothing(
      AnsweredKind<KxMapLandmarkData>{"landmarks", eTileDataType_Landmark,
                                      R"({"view": {"defaults": {"show_landmarks": true}}})", AnswerBuilding,
                                      BuildingsHeld, true},
      *fakes.landmark, *fakes.vector);
}

// The host shows route "a" across the view; a frame's build answers the
// tiles' route requests, and their packages wait for a pump. Then the host
// puts "a" far away (the same name, reloaded), before that pump or after
// it: frames later no tile holds the old route.
TEST_F(KxMapAnswerLandingTest, ARerouteLeavesNoTileWithTheOldRoute) {
  for (bool beforeThePump : {true, false}) {
    SCOPED_TRACE(beforeThePump ? "rerouted before the pump" : "rerouted after the pump");
    auto replay = std::make_shared<Kx::Test::ReplayRouteProxy>();
    m_factory->route = replay;
    m_engine = CreateEngine();
    ASSERT_TRUE(m_engine);
    const View* view = MakeView(m_engine->GetDefaultConfig(), 320, 480);
    ASSERT_TRUE(view);
    const std::shared_ptr<KxMapCanvas> canvas = m_engine->ViewIdToCanvas(view);
    const Kx::math::LatLonHeight centre = Kx::math::DM5Position::toLatLonHeight(
        Kx::math::DM5Position(canvas->CameraManager()->GetLookAtPoint()));
    const auto route = [&canvas](double lat, double lon) {
      Kx::Test::ReplayRouteProxy::Route a{"a", "default", canvas->GetDefaultArrowParams("default"), {}};
      a.segments.push_back({{"", {Kx::math::LatLonHeight(lat - 0.5, lon - 0.5, 0),
                                  Kx::math::LatLonHeight(lat + 0.5, lon + 0.5, 0)}}});
      return a;
    };
    replay->Add(route(centre.Latitude(), centre.Longitude()));
    m_engine->ReloadRoute(view, "a");
    Frames(1);
    const ViewTiles tiles(*canvas);
    ASSERT_GT(tiles.Count(), 0u);
    ASSERT_EQ(kLoaded, tiles.States(eTileDataType_Route));
    const auto holding = [&tiles] {
      size_t count = 0;
      tiles.Each([&count](const KxMapTile& tile) { count += tile.GetOffsetRouteRenderData(KxMapCRC("a")) != nullptr; });
      return count;
    };
    if (!beforeThePump) {
      m_engine->Update(1.0f / 30);
      ASSERT_GT(holding(), 0u);
    }

    replay->Clear();
    replay->Add(route(-centre.Latitude(), centre.Longitude() + 180.0));
    m_engine->ReloadRoute(view, "a");
    Frames(10);
    EXPECT_EQ(kLoaded, tiles.States(eTileDataType_Route));
    EXPECT_EQ(0u, holding());
  }
}

// A tile's labels are rebuilt from the inputs its vector answer left. The
// host reloads the vector data, and the new answer, without labels, lands
// before those rebuilds are delivered, or after: the old street name comes
// back on no tile.
TEST_F(KxMapAnswerLandingTest, ALabelRebuildOfAWithdrawnAnswerLandsNothing) {
  for (bool beforeThePump : {true, false}) {
    SCOPED_TRACE(beforeThePump ? "reloaded before the pump" : "reloaded after the pump");
    auto vector = std::make_shared<Kx::Test::FakeVectorProxy>();
    m_factory->vectorData = vector;
    // Glyphs, so that label packages are delivered.
    m_factory->glyph = std::make_shared<Kx::Test::PatternGlyphProxy>();
    m_engine = CreateEngine();
    ASSERT_TRUE(m_engine);
    const std::shared_ptr<KxMapCanvas> canvas =
        MakeCanvas(R"({"label": {"flat": {"style": "flat_feature"}, "board": {"style": "billboard_label"}}})");
    ASSERT_TRUE(canvas);
    const ViewTiles tiles(*canvas);
    Frames(1);
    ASSERT_GT(tiles.Count(), 0u);
    for (const auto& request : vector->Running()) {
      request->NewEdge("", "street");
      request->AddEdgePoint(0.0, 0.0, 0.0);
      request->AddEdgePoint(0.01, 0.01, 0.0);
      for (const char* key : {"label.flat", "label.board"}) {
        request->NewLabel("Main St", key);
        request->AddLabelPoint(0.0, 0.0, 0.0);
        request->AddLabelPoint(0.01, 0.01, 0.0);
      }
    }
    vector->CompleteAll(eKxMapRequestResult_Complete);
    const int rebuildFrames = int(tiles.Count()) + 3;
    Frames(rebuildFrames);
    tiles.Each([](const KxMapTile& tile) {
      ASSERT_TRUE(tile.GetBillboardLabelBuildData());
      EXPECT_FALSE(tile.GetBillboardLabelBuildData()->empty());
    });
    // Rebuilds of each label kind of every tile, from the answer's inputs.
    tiles.Each([&canvas](const KxMapTile& tile) {
      canvas->TileCache()->TileFactory().RequestTextBuild(canvas->TileCache()->Get(tile.GetTileId().GetQuadCoord()),
                                                          true, true, true);
    });
    if (!beforeThePump) Frames(rebuildFrames);

    // One rebuild of a kind a frame: most of them come after the new answer.
    canvas->ReloadTileData(eTileDataType_Vector);
    Frames(1);
    ASSERT_EQ(tiles.Count(), vector->Running().size());
    vector->CompleteAll(eKxMapRequestResult_Complete);
    Frames(rebuildFrames);

    EXPECT_EQ(kLoaded, tiles.States(eTileDataType_Vector));
    tiles.Each([](const KxMapTile& tile) {
      ASSERT_TRUE(tile.GetFlatLabelBuildData());
      EXPECT_TRUE(tile.GetFlatLabelBuildData()->labels->empty()) << "the old street name";
      const auto billboards = tile.GetBillboardLabelBuildData();
      EXPECT_TRUE(!billboards || billboards->empty()) << "the old street name";
    });
  }
}

}  // namespace
