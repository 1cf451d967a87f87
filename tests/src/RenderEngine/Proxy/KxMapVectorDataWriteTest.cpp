/*
 * Checks what the write calls of a vector data request leave behind: edges and polygons in the
 * request itself, labels and landmarks on the tile, annotations in the icon builder. The tables
 * pair a group of calls with the log line they should cause and with the expected result. The
 * calls run on the worker thread, and stored data is read once the request has completed. Edges
 * and labels are stored relative to the tile with the longitude wrapped, icons at absolute
 * positions.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuildData.h"
#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapPolygonBuilder.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Proxy/KxMapBillboard.h"
#include "RenderEngine/Proxy/KxMapEdgeTemplate.h"
#include "RenderEngine/Proxy/KxMapLabel.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "VectorDataFixture.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"

using Kx::math::Point3d;
using Kx::Test::LogCapture;

namespace {

class KxMapVectorDataWriteTest : public Kx::Test::VectorDataFixture {
 protected:
  void SetUp() override {
    VectorDataFixture::SetUp();
    Kx::Test::MergeJson(*m_tiles.conf, R"({"label": {"flat": {"style": "flat_feature"}}})");
  }

  // The one edge of the request, which completion handed to a road builder.
  const KxMapBaseVectorDataImpl::Edge& OnlyEdge(const Packages& packages) const {
    // These are EXPECTs because an ASSERT returns without a value, which a method returning a
    // reference cannot do. The reference points into m_data's edge list and is good only as long
    // as that list.
    EXPECT_TRUE(Find<KxMapOffsetEdgeBuilder>(packages));
    const auto& edges = *m_data->GetEdges();
    EXPECT_EQ(1u, edges.size());
    return edges.front();
  }
};

TEST_F(KxMapVectorDataWriteTest, WriteCallsStoreWhatIsOpenAndLogWhatIsNot) {
  const auto a = LatLonAt(1000, 2000);
  const auto b = LatLonAt(3000, 2500);
  // write runs on the worker and gets the log so that it can drop lines from its own setup calls;
  // check runs afterwards with the packages of the completed request.
  struct Case {
    const char* name;
    std::function<void(KxMapVectorData&, LogCapture&)> write;
    const char* logged;  // logged once; null: the calls log nothing
    std::function<void(const Packages&)> check;
  };
  const Case cases[] = {
      {"edge point before any edge",
       [&](KxMapVectorData& d, LogCapture&) {
         d.AddEdgePoint(a.Latitude(), a.Longitude(), 0);
         // The point written before this call is lost and not held for the new edge, whose points
         // stay empty. The type street is stored as the style key edge.street.
         d.NewEdge("ignored name", "street");
       },
       "KxMapEdgeData::AddPoint: no current edge",
       [this](const Packages& p) {
         const auto& edge = OnlyEdge(p);
         EXPECT_EQ("edge.street", edge.style);
         EXPECT_TRUE(edge.points->empty());
       }},
      {"A, B, A",
       [&](KxMapVectorData& d, LogCapture& log) {
         d.NewEdge("", "street");
         log.Clear();
         for (const auto& ll : {a, b, a}) d.AddEdgePoint(ll.Latitude(), ll.Longitude(), 5);
       },
       "reflected edge",
       [this](const Packages& p) {
         const auto& points = *OnlyEdge(p).points;
         // Turning back to A is logged but no point is removed. Points are stored relative to the
         // tile, so the offsets given to LatLonAt come back, and the height is kept as given.
         // Equal input converts to equal numbers, so the first and last points match exactly.
         ASSERT_EQ(3u, points.size());
         EXPECT_NEAR(1000, points[0][0], 1e-6);
         EXPECT_NEAR(2000, points[0][1], 1e-6);
         EXPECT_EQ(5, points[0][2]);
         EXPECT_EQ(points[0], points[2]);
       }},
      {"traffic before any edge, then on one",
       [&](KxMapVectorData& d, LogCapture&) {
         d.AddRightTraffic("jam", 0, 2);
         d.NewEdge("", "street");
         d.AddLeftTraffic("jam", 7, 3);  // past the points: stored as given
         d.AddRightTraffic("free", 0, 1);
       },
       "KxMapEdgeData::AddRightTraffic: no current edge",
       [this](const Packages& p) {
         const auto& edge = OnlyEdge(p);
         // The right-hand jam written before the edge is lost, so the right side holds free alone.
         // Each id is stored as the KxMapCRC of the given string.
         ASSERT_EQ(1u, edge.leftTraffic.size());
         EXPECT_EQ(KxMapCRC("jam"), edge.leftTraffic[0].trafficId);
         EXPECT_EQ(7u, edge.leftTraffic[0].first);
         EXPECT_EQ(3u, edge.leftTraffic[0].count);
         EXPECT_EQ("", edge.leftTraffic[0].style);
         ASSERT_EQ(1u, edge.rightTraffic.size());
         EXPECT_EQ(KxMapCRC("free"), edge.rightTraffic[0].trafficId);
       }},
      {"contour before any polygon",
       [](KxMapVectorData& d, LogCapture&) { d.NewContour(); },
       "KxMapPolygonData::NewContour: error: no polygon",
       [this](const Packages& p) {
         // The polygon builder comes out even when the request has no polygon; the request's own
         // list is then null and not empty.
         EXPECT_TRUE(Find<KxMapPolygonBuilder>(p));
         EXPECT_FALSE(m_data->GetPolygons());
       }},
      {"polygon point before any contour",
       [&](KxMapVectorData& d, LogCapture& log) {
         d.NewPolygon("lake", "water");
         log.Clear();
         d.AddPolygonPoint(a.Latitude(), a.Longitude(), 0);
       },
       nullptr,
       [this](const Packages& p) {
         // The point is dropped without a log line as there is no contour to take it. The polygon
         // itself stays in the request, but without contours it adds nothing to the builder's
         // count.
         EXPECT_EQ(0u, Find<KxMapPolygonBuilder>(p)->Count());
         const auto& polygons = *m_data->GetPolygons();
         ASSERT_EQ(1u, polygons.size());
         EXPECT_EQ("lake", polygons[0].name);
         EXPECT_EQ("polygon.water", polygons[0].style);
         EXPECT_TRUE(polygons[0].contours.empty());
       }},
      {"longitude 190",
       [&](KxMapVectorData& d, LogCapture&) {
         d.NewEdge("", "street");
         d.AddEdgePoint(a.Latitude(), 190, 0);
         d.NewPolygon("", "water");
         d.NewContour();
         d.AddPolygonPoint(a.Latitude(), 190, 0);
       },
       "New Polygon of type: polygon.water for tile: TILE256:",
       [this](const Packages& p) {
         const Point3d edgePoint = OnlyEdge(p).points->front();
         const Point3d areaPoint = m_data->GetPolygons()->front().contours.front().front();
         // The edge wraps 190 to -170 while the polygon keeps 190, so the two lie 360 degrees
         // apart: 33554432 units, the width of the world. The latitude is treated alike in both.
         EXPECT_EQ(33554432.0, areaPoint[0] - edgePoint[0]);
         EXPECT_EQ(areaPoint[1], edgePoint[1]);
       }},
      {"a second label",
       [&](KxMapVectorData& d, LogCapture&) {
         d.NewLabel("First", "label.flat");
         d.AddLabelPoint(a.Latitude(), a.Longitude(), 0);
         // A new label ends the one before it: the first keeps its single point and both later
         // points go to the second. One label names its key as a string, the other as a set.
         d.NewLabel("Second", std::set<std::string>{"label.flat"});
         d.AddLabelPoint(b.Latitude(), b.Longitude(), 0);
         d.AddLabelPoint(a.Latitude(), a.Longitude(), 0);
       },
       nullptr,
       [this](const Packages&) {
         const auto& labels = *m_tile->GetFlatLabelBuildData()->labels;
         ASSERT_EQ(2u, labels.size());
         EXPECT_EQ(KxUTF8StringToUnicodeString("First"), labels[0]->UnicodeString());
         ASSERT_EQ(1u, labels[0]->Points().size());
         EXPECT_NEAR(1000, labels[0]->Points()[0][0], 1e-6);
         EXPECT_EQ(2u, labels[1]->Points().size());
       }},
      {"label point before any label",
       [](KxMapVectorData& d, LogCapture&) { d.AddLabelPoint(0, 0, 0); },
       "KxMapVectorDataImpl::AddPoint: no current label",
       [this](const Packages&) { EXPECT_TRUE(m_tile->GetFlatLabelBuildData()->labels->empty()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    // The log is counted inside the callback, so lines that completion adds are left out.
    const Packages packages = WriteAndComplete([&](KxMapVectorData& d) {
      c.write(d, log);
      // On the worker thread, out of the trace's reach.
      if (c.logged) {
        EXPECT_EQ(1u, log.Count(c.logged)) << c.name;
      } else {
        EXPECT_EQ(0u, log.Count("(KxMapVectorDataImpl)")) << c.name;
      }
    });
    c.check(packages);
  }
}

// A road or name that a server clips at a tile's edge ends on that tile's
// edge: on the 180th meridian too, where the longitude wraps, on either side
// of the world, given as +180 or -180, as at Greenwich. Areas do not wrap.
TEST_F(KxMapVectorDataWriteTest, APointOnThe180thMeridianStaysOnItsTilesSide) {
  // At level 6 the world has 64 columns, each 5.625 degrees wide. Column 63 ends at the 180th
  // meridian, column 0 begins there and column 31 ends at Greenwich.
  const double world = Kx::math::grid::Size, side = world / 64;
  struct Case {
    const char* name;
    Kx::math::QuadCoord tile;
    double longitude;
    double x;  // tile-relative
  };
  // The tile's side decides for 180 and -180: both give the far edge on column 63 and 0 on column
  // 0. The single tile of level 0 touches the meridian on both sides, so there the sign decides.
  // 190 lies beyond the edge and wraps to -170, 10 degrees from the world's west edge; less the
  // origin of column 63, that gives a large negative x.
  const Case cases[] = {
      {"the last column's east edge", Kx::math::QuadCoord(63u, 21u, 6u), 180.0, side},
      {"the last column's east edge as -180", Kx::math::QuadCoord(63u, 21u, 6u), -180.0, side},
      {"the last column's west edge", Kx::math::QuadCoord(63u, 21u, 6u), 174.375, 0.0},
      {"the twin's east edge, Greenwich", Kx::math::QuadCoord(31u, 21u, 6u), 0.0, side},
      {"the first column's west edge", Kx::math::QuadCoord(0u, 21u, 6u), -180.0, 0.0},
      {"the first column's west edge as +180", Kx::math::QuadCoord(0u, 21u, 6u), 180.0, 0.0},
      {"the whole world's east edge", Kx::math::QuadCoord(0u, 0u, 0u), 180.0, world},
      {"the whole world's west edge", Kx::math::QuadCoord(0u, 0u, 0u), -180.0, 0.0},
      {"beyond the east edge, wrapped", Kx::math::QuadCoord(63u, 21u, 6u), 190.0, 10.0 / 360 * world - (world - side)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<KxMapTile> tile = m_tiles.Make(c.tile);
    const double half = tile->GetTileId().TileSize() / 2.0;
    // The centre's latitude keeps the points clear of the tile's north and south edges, so only
    // the longitude is put to the test.
    const Kx::math::Point3d centre(tile->GetOrigin()[0] + half, tile->GetOrigin()[1] + half, 0);
    const double latitude = Kx::math::globalToLat(centre), middle = Kx::math::globalToLon(centre);
    const std::shared_ptr<KxMapVectorDataImpl> data = MakeData(tile);
    OnWorker([&] {
      data->NewEdge("", "highway");
      data->AddEdgePoint(latitude, c.longitude, 0);
      data->NewLabel("Ring Road", "label.flat");
      data->AddLabelPoint(latitude, c.longitude, 0);
      data->AddLabelPoint(latitude, middle, 0);
      data->SetRequestResult(eKxMapRequestResult_Complete);
    });
    Drain();
    ASSERT_EQ(data->GetEdges()->size(), 1u);
    EXPECT_NEAR(data->GetEdges()->front().points->front()[0], c.x, 1e-6);
    const auto& labels = *tile->GetFlatLabelBuildData()->labels;
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_NEAR(labels[0]->Points().front()[0], c.x, 1e-6);
  }
}

TEST(KxMapEdgeTemplate, CopiesSharePointsAndCopyTheRest) {
  KxMapEdgeTemplate<Point3d> original("edge.street");
  original.leftTraffic.emplace_back(KxMapCRC("jam"), 0, 1, "");
  KxMapEdgeTemplate<Point3d> copy(original);
  // The points are held by pointer, so one added through the copy shows up in the original too.
  // Clearing the copy's traffic leaves the original's single entry alone.
  copy.points->push_back(Point3d(1, 2, 3));
  copy.leftTraffic.clear();
  ASSERT_EQ(1u, original.points->size());
  EXPECT_EQ(2, original.points->front()[1]);
  EXPECT_EQ(1u, original.leftTraffic.size());
  EXPECT_EQ("edge.street", copy.style);
}

TEST_F(KxMapVectorDataWriteTest, AnnotationsBecomeBillboardIconsOnlyForTheIconStyle) {
  const auto pickable = std::make_shared<const IKxMapEngine::Pickable>(7);
  // Returns a fresh copy each time, so a case can change its parameters without touching the
  // others. Longitude 190 lies past the 180th meridian, for the position check below.
  auto icon = [this] {
    KxMapAnnotationParams params = m_tiles.styles->GetAnnotationParams("billboard_labels.street", 0);
    params.SetStyle("billboard_icon").SetText("Hi").SetLatitudeLongitudeHeight(48.5, 190.0, 12.0);
    return params;
  };
  struct Case {
    const char* name;
    std::function<KxMapAnnotationParams()> params;
    const char* logged;  // null: nothing logged
    bool built;
  };
  const Case cases[] = {
      {"no icon and invisible text",
       [&] {
         KxMapAnnotationParams p = icon();
         // The text Hi is still set, but with no icon and both alphas at 0 there is nothing to
         // see, so no billboard is built.
         p.SetIconName("").SetTextColor(1, 2, 3, 0).SetOutlineColor(1, 2, 3, 0);
         return p;
       },
       "LogLevel_Info(KxMapVectorDataImpl): KxMapVectorDataImpl::CreateAnnotation: "
       "null icon and text alpha set to zero.  Throwing away",
       false},
      {"ignored", [&] { return icon().SetIgnore(true); }, nullptr, false},
      {"no style key",
       [&] {
         KxMapAnnotationParams p(m_tiles.conf, "", 0);
         p.SetStyle("billboard_icon").SetIconName("POI.png");
         return p;
       },
       "LogLevel_Error(KxMapVectorDataImpl): KxMapVectorDataImpl::CreateAnnotation: no style specified", false},
      {"another style", [&] { return icon().SetStyle("sprite"); },
       "KxMapVectorDataImpl::CreateAnnotation: unknown style: \"sprite\"", false},
      {"an icon", icon, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    const Packages packages = WriteAndComplete([&](KxMapVectorData& d) {
      d.CreateAnnotation(c.params(), pickable);
      if (c.logged) {
        EXPECT_TRUE(log.Contains(c.logged)) << c.name;
      } else {
        EXPECT_EQ(0u, log.Count("(KxMapVectorDataImpl)")) << c.name;
      }
    });
    const auto& billboards = *Find<KxMapBillboardIconBuilder>(packages)->GetBillboards();
    // The builder is among the packages for each case, so a dropped annotation shows as an empty
    // list and not as a missing builder.
    ASSERT_EQ(c.built ? 1u : 0u, billboards.size());
    if (!c.built) continue;
    const KxMapBillboard& billboard = billboards.front();
    // Absolute, with the longitude wrapped.
    const Point3d expected = Kx::math::latLonToGlobal(48.5, -170.0, 12.0);
    // Only the longitude goes through the wrap, so x gets a tolerance while y and the height must
    // match exactly.
    EXPECT_NEAR(expected[0], billboard.position[0], 1e-6);
    EXPECT_EQ(expected[1], billboard.position[1]);
    EXPECT_EQ(12.0, billboard.position[2]);
    EXPECT_EQ(pickable, billboard.pickable);
    EXPECT_EQ("Hi", billboard.params.GetText());
    // The glyphs the server holds for the text in the style's font.
    const KxMapGlyphString glyphs =
        m_glyphServer->GetGlyphString(KxUTF8StringToUnicodeString("Hi"), "Arial", eKxMapFontStyle_Regular, 26, 4);
    ASSERT_TRUE(billboard.glyphString);
    ASSERT_TRUE(glyphs);
    EXPECT_EQ(*glyphs, *billboard.glyphString);
  }
}

TEST_F(KxMapVectorDataWriteTest, AnIconKeepsAnEmptyGlyphString) {
  // Without a glyph source the server has no atlas and answers nothing.
  m_glyphServer = std::make_shared<KxMapGlyphServer>(nullptr, nullptr, nullptr);
  const Packages packages = WriteAndComplete([&](KxMapVectorData& d) {
    KxMapAnnotationParams params = m_tiles.styles->GetAnnotationParams("billboard_labels.street", 0);
    // The text gets no glyphs here, but the icon does not depend on them: the billboard is built
    // with a null glyph string. A null pickable does not prevent it either.
    d.CreateAnnotation(params.SetStyle("billboard_icon").SetText("Hi"), nullptr);
  });
  const auto& billboards = *Find<KxMapBillboardIconBuilder>(packages)->GetBillboards();
  ASSERT_EQ(1u, billboards.size());
  EXPECT_FALSE(billboards.front().glyphString);
}

TEST_F(KxMapVectorDataWriteTest, TileCallsReachTheTile) {
  m_tile->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_Loaded);
  m_tile->RequestAnnotationLayers({static_cast<eKxMapLayer>(3), static_cast<eKxMapLayer>(5)});
  auto data = MakeData();
  OnWorker([&] {
    data->AddLandmarkRef(4, 5, 6);
    // The same reference again: the tile keeps it once, so index 1 is still free below.
    data->AddLandmarkRef(4, 5, 6);
    EXPECT_EQ((std::set<eKxMapLayer>{static_cast<eKxMapLayer>(3), static_cast<eKxMapLayer>(5)}),
              data->RequestedLayers());
    EXPECT_EQ("DEFSIGN.png", data->GetDefaultAnnotationParams("billboard_labels.street", 3).GetIconName());
  });
  int a = 0, b = 0, c = 0;
  ASSERT_TRUE(m_tile->GetLandmarkRef(0, a, b, c));
  EXPECT_EQ(4, a);
  EXPECT_EQ(6, c);
  EXPECT_FALSE(m_tile->GetLandmarkRef(1, a, b, c));
  EXPECT_EQ(m_tile->GetZoomLevel(), data->zoomLevel);
  EXPECT_EQ(m_tile->GetTileId(), data->GetTileId());

  // Only while the tile takes the request's answer: a reload withdraws it.
  m_tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Stale);
  // Claiming the stale tile gives the request a ticket. Marking the tile stale again withdraws it,
  // so the landmark written next does not reach the tile and index 1 stays empty.
  data->SetTicket(m_tile->ClaimForRequest(eTileDataType_Vector, std::nullopt).ticket);
  m_tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Stale);
  OnWorker([&] { data->AddLandmarkRef(7, 8, 9); });
  EXPECT_FALSE(m_tile->GetLandmarkRef(1, a, b, c));

  // Once the tile is gone the calls find nothing and keep nothing.
  m_tile.reset();
  // The request does not keep the tile alive, so these calls must cope with its absence: the
  // landmark has nowhere to go and the layers come back empty.
  OnWorker([&] {
    data->AddLandmarkRef(1, 2, 3);
    EXPECT_TRUE(data->RequestedLayers().empty());
  });
}

}  // namespace
