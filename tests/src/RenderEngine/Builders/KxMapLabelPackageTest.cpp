// The three tile label builders as render packages: they wait for their
// glyphs, then hand render data and cull objects to the tile in one step;
// labels refused atlas cells, builders sharing a tile's labels and builders
// dropped before they delivered; and sizes and zooms out of range build
// without undefined conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "GenericProxy/Decoders/KxProtoBufToVectorDataTSI.h"
#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuildData.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuilder.h"
#include "RenderEngine/Builders/KxMapPointLabelBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Engine/KxMapTileBuilder.h"
#include "RenderEngine/Proxy/KxMapVectorDataImpl.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "support/LabelFixture.h"
#include "map.vector.pb.h"
#include "proto/KxProtoParse.h"
#include "support/LogCapture.h"
#include "support/MapMessageWriter.h"

namespace {

using LabelList = std::deque<std::shared_ptr<KxMapLabel> >;
using Points = std::deque<Kx::math::Point<3, double> >;

// One kind of tile label builder and where its results land on the tile.
struct Kind {
  const char* name;
  const char* style;
  unsigned fontSize;
  size_t objectsPerLabel;
  std::function<std::shared_ptr<KxMapRenderPackage>(const std::shared_ptr<KxMapTile>&,
                                                    const std::shared_ptr<LabelList>&)>
      make;
  std::function<bool(const KxMapTile&)> hasRenderData;
  std::function<std::shared_ptr<KxMapTile::CullObjectList>(const KxMapTile&)> cullObjects;
  std::function<void(KxMapTile&, const std::shared_ptr<KxMapCullObject>&)> addCullObject;
  std::function<const std::vector<KxMapFlatFeatureLabelBuilder::VertexType>&(const KxMapRenderPackage&)> vertices;
  KxMapTile::eLabelKind bit;
};

const std::vector<KxMapFlatFeatureLabelBuilder::VertexType>& FlatVertices(const KxMapRenderPackage& package) {
  return *dynamic_cast<const KxMapFlatFeatureLabelBuilder&>(package).GetVertices();
}

class LabelPackageTest : public Kx::Test::LabelFixture {
 protected:
  std::shared_ptr<KxMapFlatLabelBuildData> Data(const std::shared_ptr<LabelList>& labels) {
    return std::make_shared<KxMapFlatLabelBuildData>(labels, 60.0, 120.0, false, false);
  }

  std::vector<Kind> Kinds() {
    return {
        {"line", "flat_labels.default", 10, 2,
         [this](const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<LabelList>& labels) {
           return std::make_shared<KxMapFlatLabelBuilder>(m_renderInterface, tile, m_glyphServer, Data(labels),
                                                          BoundingBoxDisplayConfig(), m_tiles.styles);
         },
         [](const KxMapTile& tile) { return bool(tile.GetFlatLabelRenderData()); },
         [](const KxMapTile& tile) { return tile.GetFlatLabelCullObjects(); },
         [](KxMapTile& tile, const std::shared_ptr<KxMapCullObject>& o) { tile.AddFlatLabelCullObject(o); },
         FlatVertices, KxMapTile::eLabelKind_Flat},
        {"point", "flat_labels.water", 10, 1,
         [this](const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<LabelList>& labels) {
           return std::make_shared<KxMapPointLabelBuilder>(m_renderInterface, tile, m_glyphServer, Data(labels),
                                                           BoundingBoxDisplayConfig(), m_tiles.styles);
         },
         [](const KxMapTile& tile) { return bool(tile.GetPointLabelRenderData()); },
         [](const KxMapTile& tile) { return tile.GetPointLabelCullObjects(); },
         [](KxMapTile& tile, const std::shared_ptr<KxMapCullObject>& o) { tile.AddPointLabelCullObject(o); },
         FlatVertices, KxMapTile::eLabelKind_Point},
        {"billboard", "billboard_labels.default", 18, 1,
         [this](const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<LabelList>& labels) {
           return std::make_shared<KxMapBillboardLabelBuilder>(m_renderInterface, tile, m_glyphServer, labels,
                                                               m_tiles.styles);
         },
         [](const KxMapTile& tile) { return bool(tile.GetBillboardLabelRenderData()); },
         [](const KxMapTile& tile) { return tile.GetBillboardLabelCullObjects(); },
         [](KxMapTile& tile, const std::shared_ptr<KxMapCullObject>& o) { tile.AddBillboardLabelCullObject(o); },
         [](const KxMapRenderPackage& package) -> const std::vector<KxMapFlatFeatureLabelBuilder::VertexType>& {
           return *dynamic_cast<const KxMapBillboardLabelBuilder&>(package).GetGeometry();
         },
         KxMapTile::eLabelKind_Billboard},
    };
  }

  // Whether the atlas could hold a refused label now.
  std::function<bool(const KxMapGlyphRequest&)> Fits() const {
    return [server = m_glyphServer](const KxMapGlyphRequest& request) { return server->CouldHold(request); };
  }

  // Two letters no earlier call gave.
  std::string FreshPair() {
    const std::string text{m_fresh, char(m_fresh + 1)};
    m_fresh += 2;
    return text;
  }

  // Glyphs of a size no label uses, in every free atlas cell but `leave`.
  std::vector<std::shared_ptr<KxMapGlyph> > HoldFreeCells(int leave = 0) {
    std::vector<std::shared_ptr<KxMapGlyph> > held;
    for (unsigned code = 0x4E00; m_glyphServer->UnusedSlots() > leave; ++code) {
      const auto glyph = m_glyphServer->GetGlyph(code, "Arial", eKxMapFontStyle_Regular, 99, 0);
      if (!glyph) break;
      held.push_back(glyph);
    }
    return held;
  }

  std::shared_ptr<KxMapTile> TileAtTextZoom(float zoom) {
    const auto tile = MakeTile();
    tile->MarkRequestedTextZoomLevel(zoom);
    return tile;
  }

  static bool AllFinite(const std::vector<KxMapFlatFeatureLabelBuilder::VertexType>& vertices) {
    for (const auto& v : vertices) {
      for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(v.GetCoord(i))) return false;
      }
    }
    return true;
  }

  // The glyph quads (six vertices each) whose corners all coincide.
  static size_t QuadsWithoutArea(const std::vector<KxMapFlatFeatureLabelBuilder::VertexType>& vertices) {
    size_t count = 0;
    for (size_t quad = 0; quad + 6 <= vertices.size(); quad += 6) {
      bool flat = true;
      for (size_t v = quad + 1; v < quad + 6; ++v) {
        for (int i = 0; i < 3; ++i) flat = flat && vertices[v].GetCoord(i) == vertices[quad].GetCoord(i);
      }
      if (flat) ++count;
    }
    return count;
  }

  const Points m_line{{0, 0, 0}, {200, 0, 0}};
  char m_fresh = 'b';
};

TEST_F(LabelPackageTest, BuildersWaitForTheirGlyphsThenReplaceTheTilesLabels) {
  char fresh = 'b';
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const auto tile = TileAtTextZoom(0);
    // "a" is in the atlas already; the second letter, new to the atlas,
    // still loads.
    ASSERT_TRUE(m_glyphServer->GetGlyphString({'a'}, "Arial", eKxMapFontStyle_Regular, kind.fontSize, 4));
    UploadGlyphs();
    const auto stale = std::make_shared<KxMapFlatPointCullObject>(Kx::math::Point3d(), 1.0f, "stale");
    kind.addCullObject(*tile, stale);

    auto labels = std::make_shared<LabelList>(1, Label(kind.style, std::string("a") + fresh++, m_line));
    const auto package = kind.make(tile, labels);
    for (int frame = 0; frame < 2; ++frame) {
      EXPECT_EQ(0u, package->Count());
      EXPECT_FALSE(package->Deliver());
    }
    EXPECT_FALSE(kind.hasRenderData(*tile));
    EXPECT_EQ(1u, kind.cullObjects(*tile)->size());

    UploadGlyphs();
    EXPECT_TRUE(package->Deliver());
    EXPECT_LT(0u, package->Count());
    EXPECT_TRUE(kind.hasRenderData(*tile));
    const auto objects = kind.cullObjects(*tile);
    EXPECT_EQ(kind.objectsPerLabel, objects->size());
    for (const auto& object : *objects) EXPECT_NE(stale, object);
    EXPECT_FALSE(labels->front()->GlyphString()) << "cleared once delivered";

    // A package whose tile has gone is dropped without building.
    auto gone = TileAtTextZoom(0);
    const auto orphan = kind.make(gone, std::make_shared<LabelList>(1, Label(kind.style, "a", m_line)));
    gone.reset();
    UploadGlyphs();
    EXPECT_TRUE(orphan->Deliver());
  }
  // Line labels remember the text zoom they were built for.
  const auto tile = TileAtTextZoom(2);
  const auto package = Kinds()[0].make(tile, std::make_shared<LabelList>(1, Label("flat_labels.default", "a", m_line)));
  UploadGlyphs();
  ASSERT_TRUE(package->Deliver());
  EXPECT_EQ(2.0f, tile->GetFlatLabelTextZoomLevel());
}

TEST_F(LabelPackageTest, AGlyphThatFailedToRenderHoldsBackNoLabel) {
  // "z" fails with nothing known of it, "y" after its metrics.
  m_proxy->FailCode('z');
  m_proxy->FailCode('y', true);
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const auto tile = TileAtTextZoom(0);
    auto labels = std::make_shared<LabelList>();
    for (const char* text : {"ab", "azb", "ayb"}) labels->push_back(Label(kind.style, text, m_line));
    const auto package = kind.make(tile, labels);
    UploadGlyphs();
    // Every label of the tile builds at the first offer after the upload.
    ASSERT_TRUE(package->Deliver());
    EXPECT_TRUE(kind.hasRenderData(*tile));
    EXPECT_EQ(3 * kind.objectsPerLabel, kind.cullObjects(*tile)->size());
    // Each failed glyph's quad draws nothing.
    EXPECT_EQ(2 * kind.objectsPerLabel, QuadsWithoutArea(kind.vertices(*package)));

    // The failed glyphs are found, loaded, and not rendered again: a new
    // package of them builds without another upload.
    const size_t requests = m_proxy->Requests().size();
    const auto again = kind.make(tile, std::make_shared<LabelList>(1, Label(kind.style, "zy", m_line)));
    EXPECT_TRUE(again->Deliver());
    EXPECT_EQ(requests, m_proxy->Requests().size());
  }
}

TEST_F(LabelPackageTest, AFailedGlyphMovesThePenByItsMetricsIfKnown) {
  // Point labels lay text out straight, centred on the label's point: "a?b"
  // puts "a" and "b" where "ab" does when "?" has no metrics, and where
  // "aab" does when it has.
  m_proxy->FailCode('z');
  m_proxy->FailCode('y', true);
  const Kind point = Kinds()[1];
  const auto layout = [&](const char* text) {
    const auto tile = TileAtTextZoom(0);
    const auto package = point.make(tile, std::make_shared<LabelList>(1, Label(point.style, text, m_line)));
    UploadGlyphs();
    std::vector<float> xs;
    if (!package->Deliver()) {
      ADD_FAILURE() << "\"" << text << "\" waits";
      return xs;
    }
    for (const auto& vertex : point.vertices(*package)) xs.push_back(vertex.GetCoord(0));
    return xs;
  };
  // The x coordinates of glyphs `first` and `last` of a layout.
  const auto ends = [](const std::vector<float>& xs) {
    if (xs.size() < 12) return xs;
    std::vector<float> kept(xs.begin(), xs.begin() + 6);
    kept.insert(kept.end(), xs.end() - 6, xs.end());
    return kept;
  };
  EXPECT_EQ(ends(layout("azb")), ends(layout("ab")));
  EXPECT_EQ(ends(layout("ayb")), ends(layout("aab")));
  EXPECT_NE(ends(layout("ayb")), ends(layout("ab")));
}

// A label whose glyphs find no atlas cell is built as nothing while the
// others are drawn; the tile learns of it, and asks for it again only once
// the atlas could hold it.
TEST_F(LabelPackageTest, ALabelRefusedACellIsAskedAgainOnceCellsAreFree) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const auto tile = TileAtTextZoom(0);
    const auto shown = Label(kind.style, "a", m_line);
    const auto refused = Label(kind.style, FreshPair(), m_line);
    const auto labels = std::make_shared<LabelList>(LabelList{shown, refused});
    // "a" is in the atlas; nothing else fits.
    const KxMapGlyphString a = m_glyphServer->GetGlyphString({'a'}, "Arial", eKxMapFontStyle_Regular, kind.fontSize, 4);
    UploadGlyphs();
    auto held = HoldFreeCells();
    const auto package = kind.make(tile, labels);
    UploadGlyphs();
    ASSERT_TRUE(package->Deliver());
    EXPECT_EQ(kind.objectsPerLabel, kind.cullObjects(*tile)->size()) << "the label that fits is drawn";
    EXPECT_TRUE(tile->HasRefusedLabels());
    EXPECT_EQ(0u, tile->TakeRefusedLabels(Fits())) << "no cell was freed";

    held.clear();
    EXPECT_EQ(unsigned(kind.bit), tile->TakeRefusedLabels(Fits()));
    EXPECT_FALSE(tile->HasRefusedLabels());
    const auto again = kind.make(tile, labels);
    UploadGlyphs();
    ASSERT_TRUE(again->Deliver());
    EXPECT_EQ(2 * kind.objectsPerLabel, kind.cullObjects(*tile)->size());
    EXPECT_FALSE(tile->HasRefusedLabels());
  }
}

// Whether a refused name fits depends on the glyphs it still lacks: one
// that another label brought since counts as a cell, so the name is asked
// again with no more cells free than at its refusal; a name that lacks more
// glyphs than are free is not. A build that asked before a clear and
// delivers after it is asked again once the clear has freed cells.
TEST_F(LabelPackageTest, ARefusedNameIsAskedAgainOnceTheAtlasCouldHoldIt) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const auto tile = TileAtTextZoom(0);
    // Five cells for a name of six letters.
    auto held = HoldFreeCells(5);
    const std::string first = FreshPair();
    const std::string name = first + FreshPair() + FreshPair();
    const auto labels = std::make_shared<LabelList>(1, Label(kind.style, name, m_line));
    const auto package = kind.make(tile, labels);
    ASSERT_TRUE(package->Deliver());
    UploadGlyphs();
    EXPECT_EQ(5, m_glyphServer->UnusedSlots()) << "the refused name holds no cell";
    EXPECT_EQ(0u, tile->TakeRefusedLabels(Fits()));

    // Another label shows the name's first letter: four cells free for the
    // five letters the name still lacks.
    const KxMapGlyphString shown = m_glyphServer->GetGlyphString(
        KxUTF8StringToUnicodeString(first.substr(0, 1)), "Arial", eKxMapFontStyle_Regular, kind.fontSize, 4);
    ASSERT_TRUE(shown);
    EXPECT_EQ(0u, tile->TakeRefusedLabels(Fits()));
    // One cell more, as many as at the refusal: now it fits.
    held.pop_back();
    EXPECT_EQ(5, m_glyphServer->UnusedSlots());
    EXPECT_EQ(unsigned(kind.bit), tile->TakeRefusedLabels(Fits()));

    held = HoldFreeCells();
    const auto inFlight = kind.make(tile, labels);
    tile->ClearLabelData();
    held.clear();
    UploadGlyphs();
    ASSERT_TRUE(inFlight->Deliver());
    EXPECT_EQ(unsigned(kind.bit), tile->TakeRefusedLabels(Fits())) << "the clear freed cells";
  }
}

// Builders of the same labels (rebuilds of one tile) each draw them,
// though the first to deliver releases the labels' glyph strings; a builder
// dropped before it delivered gives its glyphs back to the atlas.
TEST_F(LabelPackageTest, BuildersSharingLabelsEachDrawThemAndADroppedOneReleasesItsGlyphs) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const auto tile = TileAtTextZoom(0);
    const auto labels = std::make_shared<LabelList>(1, Label(kind.style, FreshPair(), m_line));
    const auto first = kind.make(tile, labels);
    const auto second = kind.make(tile, labels);
    UploadGlyphs();
    ASSERT_TRUE(first->Deliver());
    ASSERT_TRUE(second->Deliver());
    EXPECT_EQ(kind.vertices(*second).size(), kind.vertices(*first).size());
    EXPECT_EQ(kind.objectsPerLabel, kind.cullObjects(*tile)->size());

    const auto waiting = std::make_shared<LabelList>(1, Label(kind.style, FreshPair(), m_line));
    const int before = m_glyphServer->UnusedSlots();
    auto dropped = kind.make(tile, waiting);
    EXPECT_TRUE(waiting->front()->GlyphString());
    EXPECT_EQ(before - 2, m_glyphServer->UnusedSlots());
    dropped.reset();
    EXPECT_FALSE(waiting->front()->GlyphString());
    UploadGlyphs();
    EXPECT_EQ(before, m_glyphServer->UnusedSlots()) << "its two cells are free again";
  }
}

// A point label refused its cells draws none of its glyphs, even when cells
// are free by the time it is built: each line draws only the label's own
// glyphs, loaded and held by the label's segment.
TEST_F(LabelPackageTest, APointLabelDrawsOnlyGlyphsItHolds) {
  const Kind point = Kinds()[1];
  const auto tile = TileAtTextZoom(0);
  auto held = HoldFreeCells(2);
  const auto labels = std::make_shared<LabelList>(
      LabelList{Label(point.style, "mn", m_line), Label(point.style, "op", m_line)});
  const auto package = point.make(tile, labels);
  held.clear();
  UploadGlyphs();
  ASSERT_TRUE(package->Deliver());
  const auto& builder = dynamic_cast<const KxMapFlatFeatureLabelBuilder&>(*package);
  ASSERT_EQ(1u, builder.GetSegments()->size());
  EXPECT_EQ(12u, point.vertices(*package).size()) << "\"mn\" alone";
  for (const auto& segment : *builder.GetSegments()) {
    ASSERT_TRUE(segment->glyphs);
    EXPECT_TRUE(KxMapGlyphStringIsLoaded(segment->glyphs));
    EXPECT_EQ(6 * segment->glyphs->size(), segment->count);
  }
}

TEST_F(LabelPackageTest, RenderSizesAndZoomsOutOfRangeSaturate) {
  // The styles clamp a size from the host only to the float range; a
  // negative size draws at 0, a huge one at the largest unsigned size.
  Styles(R"({"flat_labels": {
      "small": {"render_size": -3}, "large": {"render_size": 1e12},
      "small_point": {"style": "flat_point", "render_size": -3},
      "large_point": {"style": "flat_point", "render_size": 1e12}},
    "billboard_labels": {"small": {"render_size": -3}, "large": {"render_size": 1e12}}})");
  Kx::Test::TopicLevelScope quiet("KxMapFlatLabelBuildData", Kx::Foundation::LogLevel_Disabled);
  for (const char* size : {"small", "large"}) {
    SCOPED_TRACE(size);
    const auto tile = TileAtTextZoom(0);
    const auto line = Kinds()[0].make(tile, std::make_shared<LabelList>(
                                                1, Label(std::string("flat_labels.") + size, "abc", m_line)));
    const auto point = Kinds()[1].make(tile, std::make_shared<LabelList>(
                                                 1, Label(std::string("flat_labels.") + size + "_point", "abc", m_line)));
    const auto billboard = std::make_shared<KxMapBillboardLabelBuilder>(
        m_renderInterface, tile, m_glyphServer,
        std::make_shared<LabelList>(
            1, std::make_shared<KxMapLabel>(std::string("billboard_labels.") + size, "abc", Kx::math::Point3d())),
        m_tiles.styles);
    UploadGlyphs();
    for (const auto& package : {line, point, std::shared_ptr<KxMapRenderPackage>(billboard)}) {
      EXPECT_TRUE(package->Deliver());
    }
    EXPECT_TRUE(AllFinite(*std::static_pointer_cast<KxMapFlatFeatureLabelBuilder>(line)->GetVertices()));
    EXPECT_TRUE(AllFinite(*std::static_pointer_cast<KxMapFlatFeatureLabelBuilder>(point)->GetVertices()));
    EXPECT_TRUE(AllFinite(*billboard->GetGeometry()));
    EXPECT_EQ(1u, tile->GetPointLabelCullObjects()->size());
    EXPECT_EQ(1u, tile->GetBillboardLabelCullObjects()->size());
  }

  // Text zooms below 0, far above the styles' levels and not yet requested
  // (the largest float) read level 0 or the last level.
  for (const float zoom : {-2.5f, 40.0f, FLT_MAX}) {
    SCOPED_TRACE(zoom);
    const auto tile = TileAtTextZoom(zoom);
    const auto line =
        Kinds()[0].make(tile, std::make_shared<LabelList>(1, Label("flat_labels.default", "abc", m_line)));
    UploadGlyphs();
    EXPECT_TRUE(line->Deliver());
    EXPECT_TRUE(AllFinite(*std::static_pointer_cast<KxMapFlatFeatureLabelBuilder>(line)->GetVertices()));
    // A text zoom of 40 scales the label beyond its line.
    EXPECT_EQ(zoom < 0 ? 2u : 0u, tile->GetFlatLabelCullObjects()->size());
  }
}

// A server's tile of one road name whose line lies beyond the pole: decoded,
// its line labels rebuilt as the tile builder rebuilds them and every package
// delivered as frames deliver them. The points are dropped as the tile
// decodes; a line just short of the pole builds as usual.
TEST_F(LabelPackageTest, ARoadNameBeyondThePoleInATilesBytesIsDroppedAsTheTileDecodes) {
  namespace W = Kx::Test::MapMessageWriter;
  Kx::Test::TopicLevelScope decoder("KxProtoBufToVectorData", Kx::Foundation::LogLevel_Warning);
  for (const double latitude : {91.0, 89.9}) {
    SCOPED_TRACE(latitude);
    com::koramex::proto::map::VectorMapTile message;
    *message.add_pf() = W::MakeRoadLabel("s", "Main St", {{latitude, 0.0}, {latitude - 0.000048, 0.0}});
    const std::string bytes = W::Serialize(message);
    if (latitude > 90) EXPECT_EQ(27u, bytes.size());

    const auto tile = TileAtTextZoom(0);
    tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Pending);
    const auto queue = std::make_shared<KxMapTileBuilder::RenderPackageQueue>();
    auto parsed = std::make_shared<com::koramex::proto::map::VectorMapTile>();
    ASSERT_EQ(com::koramex::proto::KxProtoParse_Ok, com::koramex::proto::KxProtoParse(*parsed, bytes.data(), bytes.size()));
    Kx::Test::LogCapture log;
    KxProtoBufToVectorDataTSI decoding(
        std::make_shared<KxMapVectorDataImpl>(m_renderInterface, tile, queue, m_glyphServer, tile->StyleParamsFactory(),
                                              BoundingBoxDisplayConfig(), true, true, true, false),
        nullptr);
    decoding.SetVectorData(parsed);
    decoding.SetRequestResult(eKxMapRequestResult_Complete);
    KxMapTileBuilder builder(m_renderInterface, std::make_shared<NullProxyFactory>(), queue, m_glyphServer, nullptr,
                             BoundingBoxDisplayConfig(), 0.0);
    builder.RequestFlatTextBuild(tile);
    builder.RebuildLabels();

    std::vector<std::shared_ptr<KxMapRenderPackage> > waiting;
    while (auto package = queue->pop()) waiting.push_back(*package);
    for (int frame = 0; frame < 3 && !waiting.empty(); ++frame) {
      UploadGlyphs();
      waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [](const auto& p) { return p->Deliver(); }),
                    waiting.end());
    }
    EXPECT_TRUE(waiting.empty());
    EXPECT_TRUE(tile->GetFlatLabelRenderData());
    EXPECT_EQ(latitude > 90 ? 0u : 1u, tile->GetFlatLabelBuildData()->labels->size());
    EXPECT_EQ(latitude > 90, log.Contains("label \"Main St\": dropped 2 of 2 points outside the latitude and "
                                          "longitude ranges"));
  }
}

}  // namespace
