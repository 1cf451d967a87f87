/*
 * Writes map content into a tile's vector data request, completes it with each kind of result and
 * checks what reaches the render queue, the tile and the statistics. The content is written and
 * completed on a worker, after which the test thread drains the queue and casts each package to
 * the builder expected at its place. A success queues builders and then marks the tile loaded, a
 * failure queues nothing, and a not-found answer queues builders without content. Flat labels take
 * another path: they are left on the tile as build data and are not queued.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Builders/KxMapArrowBuilder.h"
#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuildData.h"
#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapPointLabelBuilder.h"
#include "RenderEngine/Builders/KxMapPolygonBuilder.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Gpu/KxMapStatistics.h"
#include "VectorDataFixture.h"
#include "foundation/PlatformLog.h"
#include "support/StyleParamsTestUtil.h"

using Kx::Foundation::PlatformLog;

namespace {

class KxMapVectorDataCompletionTest : public Kx::Test::VectorDataFixture {
 protected:
  void SetUp() override {
    VectorDataFixture::SetUp();
    // Gives each of the three label keys used by WriteContent a style of its own, so that one
    // label ends up in each of the three label paths.
    Kx::Test::MergeJson(*m_tiles.conf, R"({"label": {"flat": {"style": "flat_feature"},
                                                      "point": {"style": "flat_point"},
                                                      "board": {"style": "billboard_label"}}})");
  }

  // One of everything: an edge, an area, an arrow, a label of each kind and
  // an icon, on a cleared annotation layer.
  void WriteContent(KxMapVectorData& d) {
    const auto a = LatLonAt(100, 200);
    const auto b = LatLonAt(300, 200);
    d.SetVersion("v42");
    // The version is part of the content: it reaches the tile on success and is dropped on failure
    // or not found.
    d.NewEdge("", "street");
    // The point calls name no target. They add to the edge, contour or label begun last, so the
    // order of the calls matters.
    d.AddEdgePoint(a.Latitude(), a.Longitude(), 0);
    d.AddEdgePoint(b.Latitude(), b.Longitude(), 0);
    d.NewPolygon("lake", "water");
    d.NewContour();
    for (const auto& ll : {a, b, LatLonAt(100, 400)}) d.AddPolygonPoint(ll.Latitude(), ll.Longitude(), 0);
    d.NewArrow({a, b}, eKxMapArrowStyle_LabelLine);
    for (const char* key : {"label.flat", "label.point", "label.board"}) {
      d.NewLabel("Main St", key);
      d.AddLabelPoint(a.Latitude(), a.Longitude(), 0);
    }
    KxMapAnnotationParams icon = d.GetDefaultAnnotationParams("billboard_labels.street", 0);
    d.CreateAnnotation(icon.SetStyle("billboard_icon").SetText("P"), nullptr);
    // The cleared layer travels with the icon builder, where the first test finds it again.
    d.ClearAnnotationLayer(static_cast<eKxMapLayer>(4));
  }
};

// Restores the platform log's sink when it goes.
class SinkOverride {
 public:
  // SetSink returns the sink it replaces, which is kept for the destructor to put back. Nested
  // overrides must therefore end in reverse order, as scopes do.
  explicit SinkOverride(PlatformLog::Sink sink) : m_previous(PlatformLog::SetSink(std::move(sink))) {}
  ~SinkOverride() { PlatformLog::SetSink(std::move(m_previous)); }

 private:
  PlatformLog::Sink m_previous;
};

TEST_F(KxMapVectorDataCompletionTest, CompleteQueuesTheBuildersInOrderBeforeTheTileIsLoaded) {
  // While labels are chosen, after the edge and area builders were queued,
  // the tile is still pending.
  std::vector<std::pair<KxMapTile::eState, size_t> > duringLabels;
  // The lambda refers to duringLabels, so the override is declared after it and is destroyed
  // first. The log message serves as a probe into the middle of the completion.
  SinkOverride sink([&](int, const std::string&, const std::string& text) {
    if (text.find("BuildLabelBuilder: ") == std::string::npos) return;
    // Draining is the way to count here, so the packages are pushed back at once in the same
    // order; otherwise the final check would miss them.
    const Packages queued = Drain();
    for (const auto& package : queued) m_queue->push(package);
    duringLabels.emplace_back(m_tile->GetTileDataState(eTileDataType_Vector), queued.size());
  });
  // The counter is shared by the whole process, so only its rise by one is checked.
  const int64_t completed = KxMapStatistics::Instance()->DataResults(eKxMapRequestResult_Complete);
  // A setting changed after the request was made counts at completion.
  m_data = MakeData();
  Kx::Test::MergeJson(*m_tiles.conf, R"({"text": {"hardcodes": {"arrow_width": 7}}})");
  OnWorker([&] {
    WriteContent(*m_data);
    m_data->SetRequestResult(eKxMapRequestResult_Complete);
  });
  const Packages packages = Drain();

  // Six packages for seven kinds of content, because the flat label is not queued.
  ASSERT_EQ(6u, packages.size());
  const auto edges = std::dynamic_pointer_cast<KxMapOffsetEdgeBuilder>(packages[0]);
  const auto areas = std::dynamic_pointer_cast<KxMapPolygonBuilder>(packages[1]);
  const auto arrows = std::dynamic_pointer_cast<KxMapArrowBuilder>(packages[2]);
  const auto pointLabels = std::dynamic_pointer_cast<KxMapPointLabelBuilder>(packages[3]);
  const auto billboardLabels = std::dynamic_pointer_cast<KxMapBillboardLabelBuilder>(packages[4]);
  const auto icons = std::dynamic_pointer_cast<KxMapBillboardIconBuilder>(packages[5]);
  // A cast gives null if a package is of another type, so this line checks the order of the queue
  // as a whole.
  ASSERT_TRUE(edges && areas && arrows && pointLabels && billboardLabels && icons);
  // Three messages were seen, each with two packages in the queue: the edge and area builders come
  // before any label is dealt with.
  ASSERT_EQ(3u, duringLabels.size());
  for (const auto& seen : duringLabels) {
    EXPECT_EQ(KxMapTile::eState_Pending, seen.first);
    EXPECT_EQ(2u, seen.second);
  }
  EXPECT_EQ(KxMapTile::eState_Loaded, m_tile->GetTileDataState(eTileDataType_Vector));
  EXPECT_TRUE(m_data->CompletedSuccessfully());
  EXPECT_EQ(completed + 1, KxMapStatistics::Instance()->DataResults(eKxMapRequestResult_Complete));
  EXPECT_EQ(std::optional<std::string>("v42"), m_tile->GetVersion());

  EXPECT_EQ(m_tile, edges->Tile().lock());
  EXPECT_EQ(KxMapBaseEdgeBuilder::eTile, edges->Destination());
  EXPECT_EQ("", edges->Name());
  EXPECT_EQ(m_tiles.styles, edges->Styles());
  EXPECT_EQ(45.0, edges->MaxSegmentAngle());
  EXPECT_FALSE(edges->ScrollingTraffic());
  ASSERT_EQ(1u, m_data->GetEdges()->size());
  EXPECT_EQ(2u, m_data->GetEdges()->front().points->size());
  // A count of 1 means that the request data is the sole owner. A builder still holding the list
  // would make it at least 2.
  EXPECT_EQ(1, m_data->GetEdges().use_count()) << "the road builder keeps no edge";

  ASSERT_TRUE(m_data->GetPolygons());
  EXPECT_EQ(1u, m_data->GetPolygons()->size());
  // The contour has three corners and makes one triangle, hence three.
  EXPECT_EQ(3u, areas->Count());
  EXPECT_EQ(1, m_data->GetPolygons().use_count()) << "the area builder keeps no area";

  // The width merged after MakeData, so the setting is read when the request completes and not
  // when it is made.
  EXPECT_EQ(7.0, arrows->ArrowWidth());
  EXPECT_EQ(KxMapColor(0, 0, 255, 255), arrows->ArrowColor());
  EXPECT_EQ(25.0, arrows->LineWidth());
  EXPECT_EQ(KxMapColor(255, 255, 255, 255), arrows->LineColor());
  // The one arrow, a label line from a to b, was built as such.
  EXPECT_TRUE(arrows->GetSegments()->arrows->empty());
  EXPECT_EQ(1u, arrows->GetSegments()->labelLines->size());
  EXPECT_NE(0u, arrows->Count());

  // Flat labels wait on the tile for a text zoom, with nothing built yet.
  const auto flat = m_tile->GetFlatLabelBuildData();
  ASSERT_TRUE(flat);
  EXPECT_EQ(1u, flat->labels->size());
  EXPECT_EQ(60.0, flat->maxCurveAngle);
  EXPECT_EQ(120.0, flat->maxCurveAngleRange);
  EXPECT_FALSE(flat->showCulledLabels);
  EXPECT_FALSE(flat->verticalLabelsEnabled);
  // The literal is the largest float, the same value as FLT_MAX in the next line. It marks a tile
  // whose flat labels have not been built for any text zoom.
  EXPECT_EQ(3.4028235e38f, m_tile->GetFlatLabelTextZoomLevel());
  EXPECT_EQ(FLT_MAX, m_tile->GetFlatLabelTextZoomLevel());
  EXPECT_FALSE(m_tile->GetFlatLabelRenderData());
  EXPECT_EQ(1u, pointLabels->BuildData()->labels->size());
  EXPECT_EQ(1u, billboardLabels->Labels()->size());

  // The destination differs from that of the traffic request, whose icons go to eAnnotationIcons.
  EXPECT_EQ(KxMapBillboardIconBuilder::eTextIcons, icons->GetDestination());
  EXPECT_EQ(1u, icons->GetBillboards()->size());
  EXPECT_EQ(std::set<eKxMapLayer>{static_cast<eKxMapLayer>(4)}, *icons->ClearedLayers());
  EXPECT_FALSE(icons->IconsAsBillboardLabels());

  // The builders own what they were handed: later writes land elsewhere.
  OnWorker([&] { WriteContent(*m_data); });
  EXPECT_EQ(1u, icons->GetBillboards()->size());
  EXPECT_EQ(1u, flat->labels->size());
  EXPECT_EQ(1u, pointLabels->BuildData()->labels->size());
  EXPECT_EQ(1u, billboardLabels->Labels()->size());
}

TEST_F(KxMapVectorDataCompletionTest, WithoutGlyphServerNoLabelIsQueued) {
  m_data = MakeData();
  OnWorker([&] { WriteContent(*m_data); });
  // Released between writing and completing. The request must not keep the server alive, and has
  // to notice at completion that it is gone.
  m_glyphServer.reset();
  OnWorker([&] { m_data->SetRequestResult(eKxMapRequestResult_Complete); });
  const Packages packages = Drain();
  // Six packages less the point label and billboard label builders. The flat labels are missing
  // from the tile as well.
  ASSERT_EQ(4u, packages.size());
  EXPECT_TRUE(std::dynamic_pointer_cast<KxMapOffsetEdgeBuilder>(packages[0]));
  EXPECT_TRUE(std::dynamic_pointer_cast<KxMapPolygonBuilder>(packages[1]));
  EXPECT_TRUE(std::dynamic_pointer_cast<KxMapArrowBuilder>(packages[2]));
  const auto icons = std::dynamic_pointer_cast<KxMapBillboardIconBuilder>(packages[3]);
  ASSERT_TRUE(icons);
  // The icon was made before the server went.
  EXPECT_EQ(1u, icons->GetBillboards()->size());
  EXPECT_FALSE(m_tile->GetFlatLabelBuildData());
  EXPECT_EQ(KxMapTile::eState_Loaded, m_tile->GetTileDataState(eTileDataType_Vector));
}

TEST_F(KxMapVectorDataCompletionTest, AFailureQueuesNothing) {
  const int64_t counted = KxMapStatistics::Instance()->DataResults(eKxMapRequestResult_Fail);
  // The content is written in full before the failure, so the empty queue shows that it was
  // discarded and not that there was none.
  EXPECT_TRUE(WriteAndComplete([&](KxMapVectorData& d) { WriteContent(d); }, eKxMapRequestResult_Fail).empty());
  EXPECT_EQ(KxMapTile::eState_Failed, m_tile->GetTileDataState(eTileDataType_Vector));
  EXPECT_FALSE(m_data->CompletedSuccessfully());
  EXPECT_FALSE(m_tile->GetVersion());
  EXPECT_FALSE(m_tile->GetFlatLabelBuildData());
  EXPECT_EQ(counted + 1, KxMapStatistics::Instance()->DataResults(eKxMapRequestResult_Fail));
}

// Not found (after a reload too): the tile's content is replaced by none,
// whatever the source wrote before it gave up, as a fresh tile has none.
TEST_F(KxMapVectorDataCompletionTest, NotFoundReplacesTheTilesContentByNone) {
  const int64_t counted = KxMapStatistics::Instance()->DataResults(eKxMapRequestResult_NotFound);
  const Packages packages =
      WriteAndComplete([&](KxMapVectorData& d) { WriteContent(d); }, eKxMapRequestResult_NotFound);
  // Builders have to be queued even though they are empty, because they are what replaces the
  // content of an earlier load. An empty queue would leave the old content on the tile.
  EXPECT_FALSE(packages.empty());
  for (const auto& package : packages) EXPECT_EQ(0u, package->Count());
  for (const auto& package : packages) {
    // The icon list is looked at in addition to Count, to make sure the icon written before the
    // result is gone from the builder.
    if (const auto icons = std::dynamic_pointer_cast<KxMapBillboardIconBuilder>(package)) {
      EXPECT_TRUE(icons->GetBillboards()->empty());
    }
  }
  const auto flat = m_tile->GetFlatLabelBuildData();
  // Present but empty, where a failure leaves no build data at all: the empty list replaces flat
  // labels from an earlier load.
  ASSERT_TRUE(flat);
  EXPECT_TRUE(flat->labels->empty());
  EXPECT_EQ(KxMapTile::eState_NotFound, m_tile->GetTileDataState(eTileDataType_Vector));
  EXPECT_FALSE(m_data->CompletedSuccessfully());
  EXPECT_FALSE(m_tile->GetVersion());
  EXPECT_EQ(counted + 1, KxMapStatistics::Instance()->DataResults(eKxMapRequestResult_NotFound));
}

TEST_F(KxMapVectorDataCompletionTest, AReleasedTileOnlyCountsTheResult) {
  const KxMapStatistics before = KxMapStatistics::Instance()->Snapshot();
  m_data = MakeData();
  EXPECT_EQ(before.DataPending() + 1, KxMapStatistics::Instance()->DataPending());
  OnWorker([&] { WriteContent(*m_data); });
  // The tile goes after the content was written and before the completion, so there is content to
  // queue but no tile to queue it for.
  m_tile.reset();
  OnWorker([&] { m_data->SetRequestResult(eKxMapRequestResult_Complete); });
  EXPECT_TRUE(Drain().empty());
  // The request does not count as successful although its result was complete, while the
  // statistics still record that result.
  EXPECT_FALSE(m_data->CompletedSuccessfully());
  EXPECT_EQ(before.DataResults(eKxMapRequestResult_Complete) + 1,
            KxMapStatistics::Instance()->DataResults(eKxMapRequestResult_Complete));
  // The pending count drops back once the request is destroyed, whether or not its tile still
  // exists.
  m_data.reset();
  EXPECT_EQ(before.DataPending(), KxMapStatistics::Instance()->DataPending());
}

}  // namespace
