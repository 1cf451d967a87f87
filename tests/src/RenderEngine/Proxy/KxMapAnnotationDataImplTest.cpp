// The annotation request of a tile, written and completed on a worker thread
// while the test thread reads the tile.
#include "RenderEngine/Proxy/KxMapAnnotationDataImpl.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Camera/KxMapPickableLatLon.h"
#include "RenderEngine/Gpu/KxMapStatistics.h"
#include "TileDataFixture.h"
#include "support/LogCapture.h"

namespace {

using Kx::Test::LogCapture;

const eKxMapLayer kLayerA = static_cast<eKxMapLayer>(7);
const eKxMapLayer kLayerB = static_cast<eKxMapLayer>(9);

class KxMapAnnotationDataImplTest : public Kx::Test::TileDataFixture {
 protected:
  // A request pending as the tile builder leaves it.
  std::shared_ptr<KxMapAnnotationDataImpl> MakeData(std::shared_ptr<KxMapGlyphServer> glyphServer = nullptr) {
    m_tile->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_Pending);
    return std::make_shared<KxMapAnnotationDataImpl>(m_renderInterface, m_tile, m_queue,
                                                     glyphServer ? glyphServer : m_glyphServer,
                                                     m_tile->StyleParamsFactory(), true, false);
  }

  // An icon parameter set of style "billboard_icon" at a known place.
  static KxMapAnnotationParams Icon(KxMapAnnotationData& data, const std::string& text) {
    KxMapAnnotationParams params = data.GetDefaultAnnotationParams("billboard_labels.street", 0);
    params.SetStyle("billboard_icon").SetText(text).SetLatitudeLongitude(10.0, 20.0);
    return params;
  }

  // Its lines are what several tests check.
  Kx::Test::TopicLevelScope m_errors{"KxMapAnnotationDataImpl", Kx::Foundation::LogLevel_Error};
};

TEST_F(KxMapAnnotationDataImplTest, CompleteQueuesOneAnnotationIconBuilderWithTheIconsAndClearedLayers) {
  auto data = MakeData();
  const auto pickable = std::make_shared<KxMapPickableLatLon>(10.0, 20.0, 4);
  OnWorker([&] {
    data->ClearAnnotationLayer(kLayerA);
    data->ClearAnnotationLayer(kLayerB);
    // Neither an icon nor visible text: the vector data would drop it, a
    // host's annotation source placed it on purpose.
    KxMapAnnotationParams invisible = Icon(*data, "Harbour");
    invisible.SetIconName("").SetTextColor(1, 2, 3, 0).SetOutlineColor(4, 5, 6, 0).SetIgnore(true);
    data->CreateAnnotation(invisible, pickable);
    data->SetRequestResult(eKxMapRequestResult_Complete);
  });
  EXPECT_EQ(KxMapTile::eState_Loaded, m_tile->GetTileDataState(eTileDataType_Annotation));

  const Packages packages = Drain();
  ASSERT_EQ(1u, packages.size());
  auto builder = std::dynamic_pointer_cast<KxMapBillboardIconBuilder>(packages[0]);
  ASSERT_TRUE(builder);
  EXPECT_EQ(KxMapBillboardIconBuilder::eAnnotationIcons, builder->GetDestination());
  EXPECT_EQ(m_tile, builder->Tile().lock());
  EXPECT_TRUE(builder->IconsAsBillboardLabels());
  ASSERT_TRUE(builder->ClearedLayers());
  EXPECT_EQ(std::set<eKxMapLayer>({kLayerA, kLayerB}), *builder->ClearedLayers());
  ASSERT_EQ(1u, builder->GetBillboards()->size());
  const KxMapBillboard& billboard = builder->GetBillboards()->front();
  EXPECT_EQ(pickable, billboard.pickable);
  EXPECT_EQ("Harbour", billboard.params.GetText());
  ASSERT_TRUE(billboard.glyphString) << "the text's glyphs come from the glyph server";
  EXPECT_EQ(7u, billboard.glyphString->size());
}

TEST_F(KxMapAnnotationDataImplTest, CompleteWithoutAnnotationsStillEmptiesTheClearedLayers) {
  auto data = MakeData();
  OnWorker([&] {
    data->ClearAnnotationLayer(kLayerA);
    data->ClearAnnotationLayer(kLayerB);
    data->SetRequestResult(eKxMapRequestResult_Complete);
  });
  const Packages packages = Drain();
  ASSERT_EQ(1u, packages.size());
  auto builder = std::dynamic_pointer_cast<KxMapBillboardIconBuilder>(packages[0]);
  ASSERT_TRUE(builder);
  EXPECT_EQ(KxMapBillboardIconBuilder::eAnnotationIcons, builder->GetDestination());
  EXPECT_TRUE(builder->GetBillboards()->empty());
  EXPECT_EQ(std::set<eKxMapLayer>({kLayerA, kLayerB}), *builder->ClearedLayers());
  EXPECT_EQ(KxMapTile::eState_Loaded, m_tile->GetTileDataState(eTileDataType_Annotation));
}

TEST_F(KxMapAnnotationDataImplTest, OtherStylesAreLoggedAndDropped) {
  auto data = MakeData();
  LogCapture log;
  OnWorker([&] {
    KxMapAnnotationParams params = Icon(*data, "x");
    params.SetStyle("billboard_label");
    data->CreateAnnotation(params, nullptr);
    data->SetRequestResult(eKxMapRequestResult_Complete);
  });
  EXPECT_TRUE(log.Contains("KxMapAnnotationData::CreateAnnotation: unknown style: \"billboard_label\""));
  auto builder = Find<KxMapBillboardIconBuilder>(Drain());
  ASSERT_TRUE(builder);
  EXPECT_TRUE(builder->GetBillboards()->empty());
  EXPECT_FALSE(builder->ClearedLayers()) << "no layer was cleared";
}

TEST_F(KxMapAnnotationDataImplTest, WithoutAGlyphServerAnnotationsAreDroppedSilently) {
  auto glyphServer = std::make_shared<KxMapGlyphServer>(std::make_shared<Kx::Test::PatternGlyphProxy>(), nullptr,
                                                        std::make_shared<KxMapConf>(configs_default_engine_json));
  auto data = MakeData(glyphServer);
  glyphServer.reset();
  LogCapture log;
  OnWorker([&] {
    data->CreateAnnotation(Icon(*data, "x"), nullptr);
    data->SetRequestResult(eKxMapRequestResult_Complete);
  });
  EXPECT_FALSE(log.Contains("CreateAnnotation"));
  auto builder = Find<KxMapBillboardIconBuilder>(Drain());
  ASSERT_TRUE(builder);
  EXPECT_TRUE(builder->GetBillboards()->empty());
}

TEST_F(KxMapAnnotationDataImplTest, FailAndNotFoundSetTheirStateAndQueueNothing) {
  const struct {
    eKxMapRequestResult result;
    KxMapTile::eState state;
  } cases[] = {{eKxMapRequestResult_Fail, KxMapTile::eState_Failed},
               {eKxMapRequestResult_NotFound, KxMapTile::eState_NotFound}};
  for (const auto& c : cases) {
    auto data = MakeData();
    OnWorker([&] {
      data->ClearAnnotationLayer(kLayerA);
      data->CreateAnnotation(Icon(*data, "x"), nullptr);
      data->SetRequestResult(c.result);
    });
    EXPECT_EQ(c.state, m_tile->GetTileDataState(eTileDataType_Annotation)) << c.result;
    EXPECT_TRUE(Drain().empty()) << c.result;
  }
}

TEST_F(KxMapAnnotationDataImplTest, RequestedLayersAreTheTilesDirtyLayersWhileItLives) {
  m_tile->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_Loaded);
  m_tile->RequestAnnotationLayers({kLayerA, kLayerB});
  auto data = std::make_shared<KxMapAnnotationDataImpl>(m_renderInterface, m_tile, m_queue, m_glyphServer,
                                                        m_tile->StyleParamsFactory(), false, true);
  EXPECT_TRUE(data->lowDetail);
  EXPECT_EQ(m_tile->GetTileId(), data->GetTileId());
  EXPECT_EQ(std::set<eKxMapLayer>({kLayerA, kLayerB}), data->RequestedLayers());

  m_tile.reset();
  EXPECT_TRUE(data->RequestedLayers().empty());
}

TEST_F(KxMapAnnotationDataImplTest, CountsWithTheTrafficRequestsAndOnlyCountsForAReleasedTile) {
  KxMapStatistics* statistics = KxMapStatistics::Instance();
  const KxMapStatistics before = statistics->Snapshot();
  auto data = MakeData();
  EXPECT_EQ(before.TrafficPending() + 1, statistics->TrafficPending());
  EXPECT_EQ(before.DataPending(), statistics->DataPending());

  m_tile.reset();
  OnWorker([&] {
    data->CreateAnnotation(Icon(*data, "x"), nullptr);
    data->SetRequestResult(eKxMapRequestResult_Complete);
  });
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(before.TrafficResults(eKxMapRequestResult_Complete) + 1,
            statistics->TrafficResults(eKxMapRequestResult_Complete));
  EXPECT_EQ(before.DataResults(eKxMapRequestResult_Complete), statistics->DataResults(eKxMapRequestResult_Complete));

  data.reset();
  EXPECT_EQ(before.TrafficPending(), statistics->TrafficPending());
}

}  // namespace
