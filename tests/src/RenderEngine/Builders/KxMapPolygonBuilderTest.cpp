// Areas into triangle lists: groups of ranges per style run, texture
// coordinates in global space, and delivery to a tile on the real GL device.
#include "RenderEngine/Builders/KxMapPolygonBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "support/GlesDeviceFixture.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"
#include "support/TestTiles.h"

namespace {

using Kx::math::Point3d;
using Kx::math::QuadCoord;
using Polygon = KxMapBaseVectorDataImpl::Polygon;
using Polygons = KxMapPolygonBuilder::Polygons;
// (style key, number of ranges) per group, in order.
using Groups = std::vector<std::pair<std::string, size_t> >;

// In a flag list the first entry is for level zero and the last one is what the test tile's own
// level reads. The two "level0" styles hold opposite lists, so taking the flag from the wrong
// level would swap their kinds.
const char* const kStyles = R"({"polygon": {
  "a": {"color": "#ff0000ff"},
  "b": {"color": "#00ff00ff"},
  "p": {"textured": true, "texture_width": 128, "texture_height": 64, "texture_stretchfactor": 1.0},
  "level0_textured": {"textured": [true, false]},
  "level0_plain": {"textured": [false, true]},
  "no_height": {"textured": true, "texture_height": 0}
}})";

// A polygon of style "polygon.<style>" with one contour per list of points.
Polygon MakePolygon(const std::string& style, const std::vector<std::vector<Point3d> >& contours) {
  // An empty style gives an empty key, not "polygon." with nothing after it; the test for the
  // missing key depends on this.
  Polygon polygon("", style.empty() ? "" : "polygon." + style);
  for (const auto& contour : contours) polygon.contours.emplace_back(contour.begin(), contour.end());
  return polygon;
}

// A square of side 100 with its lower left corner at (x, y): two triangles.
Polygon Square(const std::string& style, double x = 0, double y = 0) {
  // The corners run counter-clockwise. Every square adds 6 vertices, which is the unit behind the
  // 6, 12 and 18 expected in the tests below.
  return MakePolygon(style, {{{x, y, 0}, {x + 100, y, 0}, {x + 100, y + 100, 0}, {x, y + 100, 0}}});
}

std::shared_ptr<Polygons> List(const std::vector<Polygon>& polygons) {
  return std::make_shared<Polygons>(polygons.begin(), polygons.end());
}

// Reduces each group to its key and its number of ranges, keeping the order, so that runs can be
// compared as literals. Where the ranges lie is left to ExpectRangesTile.
Groups GroupsOf(const KxMapBasePolygonBuilder::SegmentGroups& groups) {
  Groups out;
  for (const auto& group : groups) out.emplace_back(group.first, group.second.size());
  return out;
}

// Every range is a whole number of triangles, and the ranges of a kind follow
// one another without gaps to the end of its vertex list.
void ExpectRangesTile(const KxMapBasePolygonBuilder::SegmentGroups& groups, size_t vertices) {
  uint32_t next = 0;
  for (const auto& group : groups) {
    for (const auto& range : group.second) {
      EXPECT_EQ(next, range.first) << group.first;
      EXPECT_NE(0u, range.count);
      EXPECT_EQ(0u, range.count % 3) << group.first;
      next = range.first + range.count;
    }
  }
  EXPECT_EQ(vertices, next);
}

class PolygonBuilderTest : public ::testing::Test {
 protected:
  // The styles are merged in the constructor's body, when both m_tiles and m_tile already exist,
  // so they are in place before a test builds anything.
  PolygonBuilderTest() { Kx::Test::MergeJson(*m_tiles.conf, kStyles); }

  // The constructor does the whole triangulation, so tests can read the lists straight from the
  // result. Without a tile argument the fixture's own tile is used.
  std::shared_ptr<KxMapPolygonBuilder> Build(const std::shared_ptr<Polygons>& polygons,
                                             const std::shared_ptr<KxMapTile>& tile = nullptr) {
    return std::make_shared<KxMapPolygonBuilder>(m_renderInterface, tile ? tile : m_tile, m_tiles.conf, polygons,
                                                 m_tiles.styles);
  }

  Kx::Test::TestTiles m_tiles;
  // Must stay declared after m_tiles, which makes it: members are initialised in the order of
  // their declaration.
  std::shared_ptr<KxMapTile> m_tile = m_tiles.Make(QuadCoord(3u, 5u, 12u));
  // Stays empty here, as building the lists needs no device. Delivery is tested with a real one
  // further down.
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};

TEST_F(PolygonBuilderTest, RunsOfOneStyleShareAGroupPerKind) {
  const Polygon noContours = MakePolygon("a", {});
  const Polygon flat = MakePolygon("a", {{{0, 0, 0}, {50, 0, 0}, {100, 0, 0}}});  // no area to fill
  // Plain and patterned areas each keep their own current run. A patterned area between two plain
  // ones of the same style therefore does not split the plain group, and neither does an area that
  // yields no triangles. Another plain style does: A, A, B, A ends with a second group for A. An
  // outline and its hole are one polygon and so one range.
  const struct {
    const char* name;
    std::vector<Polygon> polygons;
    Groups plain;
    Groups patterned;
  } cases[] = {
      {"A, A, B, A", {Square("a"), Square("a"), Square("b"), Square("a")}, {{"polygon.a", 2}, {"polygon.b", 1},
                                                                           {"polygon.a", 1}}, {}},
      {"A, P, A", {Square("a"), Square("p"), Square("a")}, {{"polygon.a", 2}}, {{"polygon.p", 1}}},
      {"A, no contours, A", {Square("a"), noContours, Square("a")}, {{"polygon.a", 2}}, {}},
      {"A, untriangulable, A", {Square("a"), flat, Square("a")}, {{"polygon.a", 2}}, {}},
      {"a hole", {MakePolygon("a", {{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}},
                                    {{25, 25, 0}, {25, 75, 0}, {75, 75, 0}, {75, 25, 0}}})},
       {{"polygon.a", 1}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto builder = Build(List(c.polygons));
    EXPECT_EQ(c.plain, GroupsOf(*builder->PlainSegments()));
    EXPECT_EQ(c.patterned, GroupsOf(*builder->PatternedSegments()));
    ExpectRangesTile(*builder->PlainSegments(), builder->PlainGeometry()->size());
    ExpectRangesTile(*builder->PatternedSegments(), builder->PatternedGeometry()->size());
    EXPECT_EQ(builder->PlainGeometry()->size() + builder->PatternedGeometry()->size(), builder->Count());
  }

  // Ranges in polygon order: the second square's triangles come second.
  const auto builder = Build(List({Square("a"), Square("a", 1000, 0)}));
  const auto& ranges = builder->PlainSegments()->front().second;
  ASSERT_EQ(2u, ranges.size());
  EXPECT_EQ(6u, ranges[0].count);
  // Both squares have the same shape and are triangulated alike, so the first vertices of their
  // ranges differ by just the shift of 1000 in x.
  EXPECT_EQ(1000.0f, (*builder->PlainGeometry())[ranges[1].first].GetCoord(0) -
                         (*builder->PlainGeometry())[ranges[0].first].GetCoord(0));
}

TEST_F(PolygonBuilderTest, AnEmptyStyleKeyIsWarnedAndStillGetsAGroup) {
  Kx::Test::LogCapture log;
  Kx::Test::TopicLevelScope level("KxMapPolygonBuilder", Kx::Foundation::LogLevel_Warning);
  // The first polygon's key equals the empty key a kind starts with.
  const auto builder = Build(List({Square(""), Square("a")}));
  EXPECT_EQ((Groups{{"", 1}, {"polygon.a", 1}}), GroupsOf(*builder->PlainSegments()));
  // One warning for two polygons: the one with a proper key adds none.
  EXPECT_EQ(1u, log.Count("Invalid polygonParams in KxMapPolygonBuilder::BuildPolygons"));
}

TEST_F(PolygonBuilderTest, PatternsRepeatInGlobalSpaceAcrossTiles) {
  // Texture 128 x 64, stretch 1: L = 2, one repeat is 256 x 128 global units.
  const Point3d origin = m_tile->GetOrigin();
  // Points are given relative to the tile, so the origin is taken off to land on a chosen global
  // position. There 512 / 256 and 256 / 128 both give 2, the texture coordinates expected below.
  const Point3d at(512 - origin[0], 256 - origin[1], 0);  // global (512, 256)
  const auto builder =
      Build(List({MakePolygon("p", {{at, {at[0] + 10, at[1], 0}, {at[0], at[1] + 10, 0}}})}));
  const auto& v = *builder->PatternedGeometry();
  ASSERT_EQ(3u, v.size());
  bool found = false;
  for (const auto& vertex : v) {
    // The corner is looked up by position because triangulation may put the vertices in another
    // order than the contour.
    if (vertex.GetCoord(0) != static_cast<float>(at[0]) || vertex.GetCoord(1) != static_cast<float>(at[1])) continue;
    found = true;
    EXPECT_FLOAT_EQ(2.0f, vertex.GetTexCoord(0));
    EXPECT_FLOAT_EQ(2.0f, vertex.GetTexCoord(1));
    EXPECT_EQ(0.0f, vertex.GetCoord(2));
  }
  EXPECT_TRUE(found) << "positions stay tile-relative";

  // The east neighbour's south-west corner, seen from both tiles.
  const auto east = m_tiles.Make(QuadCoord(4u, 5u, 12u));
  const Point3d shared = east->GetOrigin();
  // Puts a triangle on the same global corner, expressed relative to the given tile, and returns
  // that corner's texture coordinates. The triangle reaches 30 to the west and north; only the
  // corner matters.
  const auto uvAtCorner = [&](const std::shared_ptr<KxMapTile>& tile) {
    const Point3d p(shared[0] - tile->GetOrigin()[0], shared[1] - tile->GetOrigin()[1], 0);
    const auto built = Build(List({MakePolygon("p", {{p, {p[0] - 30, p[1], 0}, {p[0], p[1] + 30, 0}}})}), tile);
    for (const auto& vertex : *built->PatternedGeometry()) {
      if (vertex.GetCoord(0) == static_cast<float>(p[0]) && vertex.GetCoord(1) == static_cast<float>(p[1]))
        return std::make_pair(vertex.GetTexCoord(0), vertex.GetTexCoord(1));
    }
    // A lambda that returns a value cannot use ASSERT, so the failure is recorded and a dummy pair
    // is returned.
    ADD_FAILURE() << "corner not found";
    return std::make_pair(0.0f, 0.0f);
  };
  // Compared exactly, not within a tolerance: a difference between the two tiles would show as a
  // step in the pattern along their common edge.
  EXPECT_EQ(uvAtCorner(m_tile), uvAtCorner(east));
  // The coordinate is the full global quotient, not reduced to its fraction.
  EXPECT_FLOAT_EQ(static_cast<float>(shared[0] / 256), uvAtCorner(east).first);
}

TEST_F(PolygonBuilderTest, TheLevelZeroTexturedFlagChoosesTheKind) {
  // On a tile of level zero both ways of reading the flag would agree and the test would prove
  // nothing.
  ASSERT_NE(0u, m_tile->GetZoomLevel()) << "a tile whose own level reads the lists' last entry";
  const auto builder = Build(List({Square("level0_textured"), Square("level0_plain")}));
  EXPECT_EQ((Groups{{"polygon.level0_textured", 1}}), GroupsOf(*builder->PatternedSegments()));
  EXPECT_EQ((Groups{{"polygon.level0_plain", 1}}), GroupsOf(*builder->PlainSegments()));
}

TEST_F(PolygonBuilderTest, AZeroTextureSizeSkipsTheAreaWithAWarning) {
  Kx::Test::LogCapture log;
  Kx::Test::TopicLevelScope level("KxMapPolygonBuilder", Kx::Foundation::LogLevel_Warning);
  // The area with no texture height stands between two of style "a" to show that skipping it
  // leaves their run whole: one group with two ranges, 12 vertices in all.
  const auto builder = Build(List({Square("a"), Square("no_height"), Square("a")}));
  EXPECT_TRUE(builder->PatternedGeometry()->empty());
  EXPECT_TRUE(builder->PatternedSegments()->empty());
  EXPECT_EQ((Groups{{"polygon.a", 2}}), GroupsOf(*builder->PlainSegments()));
  EXPECT_EQ(12u, builder->Count());
  ASSERT_EQ(1u, log.Count("polygon.no_height"));
  // Counts every captured warning, so the one that names the style must be the only one.
  EXPECT_EQ(1u, log.Count("LogLevel_Warning"));
}

TEST_F(PolygonBuilderTest, KeepsNeitherItsAreasNorTheConfigurationOnceBuilt) {
  // A waiting builder holds only its lists: the area records and the view
  // configuration go as soon as the caller lets go of them.
  auto polygons = List({Square("a"), Square("p")});
  // A configuration of its own, because the fixture keeps a reference to m_tiles.conf and that one
  // could not expire here.
  auto conf = std::make_shared<KxMapConf>("{}");
  // Weak pointers watch both objects without keeping them alive. Once the test drops its own
  // references, they expire only if the builder holds none.
  const std::weak_ptr<Polygons> polygonsSeen = polygons;
  const std::weak_ptr<KxMapConf> confSeen = conf;
  const auto builder =
      std::make_shared<KxMapPolygonBuilder>(m_renderInterface, m_tile, conf, polygons, m_tiles.styles);
  polygons.reset();
  conf.reset();
  EXPECT_TRUE(polygonsSeen.expired());
  EXPECT_TRUE(confSeen.expired());
  EXPECT_EQ(12u, builder->Count());
}

class PolygonDeliveryTest : public Kx::Test::GlesDeviceFixture {
 protected:
  void SetUp() override {
    // The base class has to run first: m_device is passed to the tile below, which is why the tile
    // is made here and not in a member initialiser.
    GlesDeviceFixture::SetUp();
    Kx::Test::MergeJson(*m_tiles.conf, kStyles);
    m_tile = m_tiles.Make(QuadCoord(3u, 5u, 12u), m_device);
    m_renderInterface = m_device;
  }

  std::shared_ptr<KxMapPolygonBuilder> Build(const std::shared_ptr<Polygons>& polygons) {
    return std::make_shared<KxMapPolygonBuilder>(m_renderInterface, m_tile, m_tiles.conf, polygons, m_tiles.styles);
  }

  Kx::Test::TestTiles m_tiles;
  std::shared_ptr<KxMapTile> m_tile;
  // A weak pointer, so the fixture's m_device is what keeps the device alive for the builders.
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};

TEST_F(PolygonDeliveryTest, BothKindsAreInstalledAndBakeWithTheCountedVertices) {
  const auto builder = Build(List({Square("a"), Square("p"), Square("b", 200, 0)}));
  ASSERT_EQ(18u, builder->Count());
  EXPECT_TRUE(builder->Deliver());
  EXPECT_EQ(18u, builder->Count()) << "the same before and after delivery";

  const auto plain = m_tile->GetPlainPolygonRenderData();
  const auto patterned = m_tile->GetPatternedPolygonRenderData();
  ASSERT_TRUE(plain && patterned);
  // Comparing addresses shows that the tile's render data refers to the builder's own groups.
  EXPECT_EQ(builder->PlainSegments().get(), &plain->GetSegments()) << "shared, not copied";
  EXPECT_EQ(builder->PatternedSegments().get(), &patterned->GetSegments());
  EXPECT_EQ(builder->Count(), plain->GetVBO()->Count() + patterned->GetVBO()->Count());
  // Baking follows delivery and creates the GPU buffers. The counts are read again afterwards, 12
  // plain and 6 patterned, and must not have changed.
  plain->GetVBO()->Bake();
  patterned->GetVBO()->Bake();
  EXPECT_TRUE(plain->GetVBO()->GetGpuBuffer());
  EXPECT_TRUE(patterned->GetVBO()->GetGpuBuffer());
  EXPECT_EQ(12u, plain->GetVBO()->Count());
  EXPECT_EQ(6u, patterned->GetVBO()->Count());

  // No areas, from an empty list or none at all: both kinds replaced by empty
  // render data.
  for (const auto& none : {List({}), std::shared_ptr<Polygons>()}) {
    const auto empty = Build(none);
    EXPECT_EQ(0u, empty->Count());
    EXPECT_TRUE(empty->Deliver());
    ASSERT_TRUE(m_tile->GetPlainPolygonRenderData());
    ASSERT_TRUE(m_tile->GetPatternedPolygonRenderData());
    // The test still holds the old render data through plain, so its address cannot be reused and
    // a different pointer really means a new object.
    EXPECT_NE(plain, m_tile->GetPlainPolygonRenderData());
    EXPECT_TRUE(m_tile->GetPlainPolygonRenderData()->GetSegments().empty());
    EXPECT_EQ(0u, m_tile->GetPlainPolygonRenderData()->GetVBO()->Count());
    EXPECT_EQ(0u, m_tile->GetPatternedPolygonRenderData()->GetVBO()->Count());
  }
}

TEST_F(PolygonDeliveryTest, AnExpiredTileTakesNothing) {
  const auto builder = Build(List({Square("a")}));
  // Drops the fixture's reference before delivery. Deliver() must still report true with nowhere
  // to deliver to, and the count stays at the square's 6 vertices.
  m_tile.reset();
  EXPECT_TRUE(builder->Deliver());
  EXPECT_EQ(6u, builder->Count());
}

}  // namespace
