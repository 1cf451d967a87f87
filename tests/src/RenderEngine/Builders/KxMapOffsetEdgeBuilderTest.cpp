// Road edges into offset strips: the base's walk over the edges, the strips
// and their draw ranges, and delivery to a tile on the real GL device.
#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapEdgeParams.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "support/GlesDeviceFixture.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"
#include "support/TestTiles.h"

namespace {

using Kx::math::Point3d;
using Kx::math::QuadCoord;
using Edge = KxMapEdgeTemplate<Kx::math::Point<3, double> >;
using Type = KxMapBaseEdgeBuilder::eEdgeType;

// Styles of the tests, over the built-in view document's "edge.default".
const char* const kStyles = R"({"edge": {
  "plain": {"draw_group1": "g1", "color1": "#ff0000ff", "width1": 1.0},
  "other": {"draw_group1": "g1", "color1": "#00ff00ff", "width1": 1.0},
  "outlined": {"outlined": true, "draw_group1": "g1", "draw_group2": "g2"},
  "textured": {"textured": true, "draw_group1": "g3", "color1": "#ffffffff", "width1": 0.5,
               "texture_width": 32, "texture_height": 16, "texture_stretchfactor": 2.0},
  "bare_texture": {"textured": true, "draw_group1": "g3", "color1": "#ffffffff", "width1": 1.0,
                   "texture_height": 0},
  "invisible": {"color1": "#00000000", "color2": "#00000000"},
  "thin": {"width1": 0.0, "width2": -1.0},
  "collide_a": {"draw_group1": "grp_4AD20"},
  "collide_b": {"draw_group1": "grp_yly_8"}
}})";

// An edge of style "edge.<style>" through the points.
Edge MakeEdge(const std::string& style, const std::vector<Point3d>& points) {
  // The edge's constructor has already made the point list, so it is filled in place.
  Edge edge("edge." + style);
  edge.points->assign(points.begin(), points.end());
  return edge;
}

// Copies the edges into the shared deque that the builders take, so a test can go on using its
// own.
KxMapEdgesPtr Edges(const std::vector<Edge>& edges) {
  return std::make_shared<std::deque<Edge> >(edges.begin(), edges.end());
}

// A straight edge along y = 50, 100 units a segment.
Edge Straight(const std::string& style, int points = 2) {
  std::vector<Point3d> p;
  for (int i = 0; i < points; ++i) p.emplace_back(100.0 * i, 50, 0);
  return MakeEdge(style, p);
}

// Builds strips without a device: m_renderInterface stays empty here, which is enough as long as
// nothing is delivered. The test styles are merged into the configuration before the tile or any
// builder is made, so that the style names resolve when edges are walked.
class EdgeBuilderTest : public ::testing::Test {
 protected:
  EdgeBuilderTest() {
    Kx::Test::MergeJson(*m_tiles.conf, kStyles);
    m_tile = m_tiles.Make(QuadCoord(3u, 5u, 12u));
  }

  // The strips are complete when the constructor returns, so tests read the lists straight away.
  // maxSegmentAngle is the turn in degrees above which a strip is split.
  std::shared_ptr<KxMapOffsetEdgeBuilder> Build(const KxMapEdgesPtr& edges, double maxSegmentAngle = 45.0) {
    return std::make_shared<KxMapOffsetEdgeBuilder>(m_renderInterface, m_tile, KxMapBaseEdgeBuilder::eTile,
                                                    m_tiles.styles, "", edges, maxSegmentAngle, false);
  }

  // Finds a draw group's ranges by the CRC of its name. A missing group gives a shared empty
  // deque, static so that the returned reference stays valid; a size check then fails cleanly
  // instead of dereferencing the map's end. A found deque belongs to the builder's map, so keep
  // the builder while using it.
  static const std::deque<KxMapBaseEdgeBuilder::Segment>& Group(const KxMapBaseEdgeBuilder::SegmentMap& map,
                                                                const char* name) {
    static const std::deque<KxMapBaseEdgeBuilder::Segment> none;
    const auto found = map.find(KxMapCRC(name));
    return found == map.end() ? none : *found->second;
  }

  Kx::Test::TestTiles m_tiles;
  std::shared_ptr<KxMapTile> m_tile;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};

// A base subclass that records what the walk asks of it.
class RecordingEdgeBuilder : public KxMapBaseEdgeBuilder {
 public:
  // One call made by the walk. For "edge" the two span counts are 0; for "traffic" the group and
  // outline are null keys.
  struct Call {
    std::string what;  // "edge" or "traffic"
    Type type;
    uint32_t zoomLevel;
    KxMapCRC group;
    KxMapCRC outline;
    std::string style;
    size_t points;
    size_t left;
    size_t right;
  };

  RecordingEdgeBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                       const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                       const KxMapEdgesPtr& edges)
      : KxMapBaseEdgeBuilder(renderInterface, tile, eTile, styles, false) {
    // The walk calls the virtual BuildEdge and BuildTraffic, so it has to start in this
    // constructor's body: during the base's constructor the overrides below would not be reached
    // yet. By now the calls list has been constructed as well.
    ProcessEdges(edges, 45.0, tile->GetZoomLevel());
  }

  bool Deliver() override { return true; }
  uint32_t Count() override { return 0; }
  void BuildEdge(Type type, uint32_t zoomLevel, KxMapCRC drawGroup, double, const KxMapEdgeParams& params,
                 const KxMapPointsPtr& points, KxMapCRC outline) override {
    calls.push_back({"edge", type, zoomLevel, drawGroup, outline, params.GetStyleKey(), points->size(), 0, 0});
  }
  void BuildTraffic(uint32_t zoomLevel, double, const KxMapEdgeParams& params, const KxMapPointsPtr& points,
                    const TrafficSegments& left, const TrafficSegments& right) override {
    calls.push_back({"traffic", eTraffic, zoomLevel, KxMapCRC(), KxMapCRC(), params.GetStyleKey(), points->size(),
                     left.size(), right.size()});
  }

  using KxMapBaseEdgeBuilder::FindPatternedTrafficSegmentDeq;
  using KxMapBaseEdgeBuilder::FindSegmentDeq;
  using KxMapBaseEdgeBuilder::FindTrafficSegmentDeq;

  std::vector<Call> calls;
};

// Five edges go in and five calls come out: two each for the plain and the outlined edge, one for
// the textured edge, and none for the edges with one or no point. The textured edge carries a
// traffic span, so its missing call is due to the texture and not to a lack of traffic.
TEST_F(EdgeBuilderTest, TheWalkSkipsShortEdgesAndGivesTrafficOnlyToUntexturedOnes) {
  Edge plain = Straight("plain");
  plain.leftTraffic.emplace_back(KxMapCRC("jam"), 0, 1, "");
  plain.rightTraffic.emplace_back(KxMapCRC("free"), 0, 1, "");
  plain.rightTraffic.emplace_back(KxMapCRC("slow"), 1, 1, "");
  Edge textured = Straight("textured");
  textured.leftTraffic.emplace_back(KxMapCRC("jam"), 0, 1, "");
  const RecordingEdgeBuilder builder(m_renderInterface, m_tile, m_tiles.styles,
                                     Edges({plain, Straight("plain", 1), Straight("plain", 0), textured,
                                            Straight("outlined", 3)}));

  const uint32_t zoom = m_tile->GetZoomLevel();
  ASSERT_EQ(5u, builder.calls.size());
  const auto& c = builder.calls;
  EXPECT_EQ("edge", c[0].what);
  EXPECT_EQ(KxMapBaseEdgeBuilder::ePlain, c[0].type);
  EXPECT_EQ(KxMapCRC("g1"), c[0].group);
  EXPECT_TRUE(KxMapCRC::null(c[0].outline)) << "no outline: the null group";
  EXPECT_EQ("edge.plain", c[0].style);
  EXPECT_EQ(zoom, c[0].zoomLevel);
  EXPECT_EQ("traffic", c[1].what);
  EXPECT_EQ(1u, c[1].left);
  EXPECT_EQ(2u, c[1].right);
  EXPECT_EQ(zoom, c[1].zoomLevel);
  // The one- and no-point edges reached nothing; the textured one no traffic.
  EXPECT_EQ("edge", c[2].what);
  EXPECT_EQ(KxMapBaseEdgeBuilder::eTextured, c[2].type);
  EXPECT_EQ(KxMapCRC("g3"), c[2].group);
  EXPECT_EQ("edge", c[3].what);
  EXPECT_EQ(KxMapCRC("g1"), c[3].group);
  EXPECT_EQ(KxMapCRC("g2"), c[3].outline);
  EXPECT_EQ(3u, c[3].points);
  // The outlined edge has no spans, yet its traffic call is still made; an implementation of
  // BuildTraffic must cope with two empty lists.
  EXPECT_EQ("traffic", c[4].what);
}

TEST_F(EdgeBuilderTest, DrawGroupsOfEqualValueShareADequeAndTrafficHasOneKey) {
  // "grp_4AD20" and "grp_yly_8" have the same CRC value.
  ASSERT_EQ(KxMapCRC("grp_4AD20"), KxMapCRC("grp_yly_8"));
  // No edges are walked, so every deque in the maps comes from the lookups below. A lookup makes
  // the deque when its key is new and returns the same one afterwards.
  RecordingEdgeBuilder recorder(m_renderInterface, m_tile, m_tiles.styles, Edges({}));
  EXPECT_EQ(&recorder.FindSegmentDeq(KxMapCRC("grp_4AD20")), &recorder.FindSegmentDeq(KxMapCRC("grp_yly_8")));
  EXPECT_EQ(1u, recorder.SegmentsByGroup()->size());
  auto& traffic = recorder.FindTrafficSegmentDeq();
  EXPECT_EQ(&traffic, &recorder.FindTrafficSegmentDeq());
  EXPECT_NE(&traffic, &recorder.FindPatternedTrafficSegmentDeq());
  EXPECT_EQ(KxMapCRC("traffic"), recorder.TrafficSegmentsByKey()->begin()->first);
  EXPECT_EQ(KxMapCRC("traffic"), recorder.PatternedTrafficSegmentsByKey()->begin()->first);
  EXPECT_FALSE(recorder.PatternedSegmentsByGroup()) << "made with the first textured strip";

  // Built: the two styles' ranges follow each other in the one deque.
  const auto builder = Build(Edges({Straight("collide_a"), Straight("collide_b")}));
  ASSERT_EQ(1u, builder->SegmentsByGroup()->size());
  const auto& ranges = *builder->SegmentsByGroup()->begin()->second;
  ASSERT_EQ(2u, ranges.size());
  // Because the key cannot tell the two groups apart, the style name kept in each range is what
  // separates them when drawing.
  EXPECT_EQ("edge.collide_a", ranges[0].style);
  EXPECT_EQ("edge.collide_b", ranges[1].style);
}

// A strip has 5 vertices at each capped end and 2 at each inner point: 10, 12 and 14 for two,
// three and four points. A turn of 90 degrees with a limit of 45 ends the strip and starts
// another, giving two strips of two points and 2 · 10 = 20 vertices. With a limit of 100 the same
// turn is an ordinary inner point and gives 12.
TEST_F(EdgeBuilderTest, UntexturedStripsHaveCapsAndSplitAtSharpTurns) {
  const std::vector<Point3d> turn = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}};  // 90 degrees
  const struct {
    const char* name;
    Edge edge;
    double maxAngle;
    uint32_t vertices;
  } cases[] = {
      {"two points", Straight("plain", 2), 45, 10},
      {"three points in line", Straight("plain", 3), 45, 12},
      {"four points in line", Straight("plain", 4), 45, 14},
      {"a turn sharper than the limit", MakeEdge("plain", turn), 45, 20},
      {"a turn within the limit", MakeEdge("plain", turn), 100, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto builder = Build(Edges({c.edge}), c.maxAngle);
    EXPECT_EQ(c.vertices, builder->Geometry()->size());
    EXPECT_EQ(c.vertices, builder->Count());
    const auto& ranges = Group(*builder->SegmentsByGroup(), "g1");
    // Even the edge that was split gives a single range, since both of its strips have the same
    // style and lie next to each other in the buffer.
    ASSERT_EQ(1u, ranges.size());
    EXPECT_EQ(0u, ranges[0].first);
    EXPECT_EQ(c.vertices, ranges[0].count);
    EXPECT_EQ(KxMapBaseEdgeBuilder::ePlain, ranges[0].type);
  }

  // On (0, 50) to (100, 50): direction d = (1, 0), side n = (0, -1).
  const auto builder = Build(Edges({Straight("plain")}));
  const auto& v = *builder->Geometry();
  // Positions stay on the road's line and the offset carries the direction to widen in, in units
  // of the width. Texture coordinates are shorts with 32767 for 1, so 0.5 becomes 16383. Along the
  // strip u is 0 at the outer edge of the first cap, 0.5 at the end point and 1 at the outer edge
  // of the last cap; v is 32767 on the +n side and 0 on the other.
  struct Expected {
    size_t i;
    short u, v;
    float x, ox, oy;
  } expected[] = {
      {0, 0, 32767, 0, -1, -1},     // -d + n, repeated
      {1, 0, 32767, 0, -1, -1},     //
      {2, 0, 0, 0, -1, 1},          // -d - n
      {3, 16383, 32767, 0, 0, -1},  // +n, u 0.5
      {9, 32767, 0, 100, 1, 1},     // d - n, repeated at the end
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.i);
    EXPECT_EQ(e.u, v[e.i].GetTexCoord(0));
    EXPECT_EQ(e.v, v[e.i].GetTexCoord(1));
    EXPECT_EQ(e.x, v[e.i].GetCoord(0));
    EXPECT_EQ(50.0f, v[e.i].GetCoord(1));
    EXPECT_EQ(e.ox, v[e.i].GetOffsetVec(0));
    EXPECT_EQ(e.oy, v[e.i].GetOffsetVec(1));
  }
}

// Textured strips go to the patterned lists alone, so Count, which covers the untextured vertices,
// stays 0. Their ends have no caps: 3 vertices at each end and 2 at each inner point make 6 for
// two points and 8 for three.
TEST_F(EdgeBuilderTest, TexturedStripsArePatternedAndNotCounted) {
  const auto builder = Build(Edges({Straight("textured"), Straight("textured", 3)}));
  EXPECT_EQ(0u, builder->Count());
  EXPECT_TRUE(builder->Geometry()->empty());
  EXPECT_TRUE(builder->SegmentsByGroup()->empty());
  EXPECT_TRUE(builder->TrafficGeometry()->empty());
  ASSERT_TRUE(builder->PatternedGeometry());
  const auto& v = *builder->PatternedGeometry();
  ASSERT_EQ(6u + 8u, v.size()) << "6 vertices for two points, 2 more per inner point";
  const auto& ranges = Group(*builder->PatternedSegmentsByGroup(), "g3");
  ASSERT_EQ(1u, ranges.size()) << "one style in one group: one range";
  EXPECT_EQ(14u, ranges[0].count);
  EXPECT_EQ(KxMapBaseEdgeBuilder::eTextured, ranges[0].type);

  // u grows by the length over 2 · width · 32 / 16 · 2, the width taken at
  // the tile's zoom; the ends are flush with the end points.
  const double width = 0.5 * std::pow(2.0, m_tile->GetZoomLevel());
  EXPECT_FLOAT_EQ(0.0f, v[0].GetTexCoord(0));
  EXPECT_FLOAT_EQ(static_cast<float>(100.0 / (2 * width * 2 * 2)), v[5].GetTexCoord(0));
  EXPECT_EQ(1.0f, v[5].GetTexCoord(1));
  EXPECT_EQ(100.0f, v[5].GetCoord(0));
  EXPECT_EQ(0.0f, v[3].GetOffsetVec(0));
  EXPECT_EQ(-1.0f, v[3].GetOffsetVec(1)) << "unit offsets";
}

TEST_F(EdgeBuilderTest, OutlinesAndMergedRanges) {
  {
    SCOPED_TRACE("outlined");
    const auto builder = Build(Edges({Straight("outlined")}));
    const auto& fill = Group(*builder->SegmentsByGroup(), "g1");
    const auto& outline = Group(*builder->SegmentsByGroup(), "g2");
    ASSERT_EQ(1u, fill.size());
    ASSERT_EQ(1u, outline.size());
    EXPECT_EQ(KxMapBaseEdgeBuilder::ePlain, fill[0].type);
    EXPECT_EQ(KxMapBaseEdgeBuilder::eOutline, outline[0].type);
    // Fill and outline draw the same vertices under different groups and types, so the outline
    // costs a range but no geometry.
    EXPECT_EQ(fill[0].first, outline[0].first);
    EXPECT_EQ(10u, outline[0].count);
    EXPECT_EQ("edge.outlined", outline[0].style);
    EXPECT_EQ(10u, builder->Count()) << "one strip serves both groups";
  }
  {
    SCOPED_TRACE("one style twice");
    const auto builder = Build(Edges({Straight("plain"), Straight("plain", 3)}));
    const auto& ranges = Group(*builder->SegmentsByGroup(), "g1");
    ASSERT_EQ(1u, ranges.size());
    // Ranges merge when the style repeats directly: 10 vertices for two points and 12 for three
    // become one range of 22.
    EXPECT_EQ(22u, ranges[0].count);
  }
  {
    SCOPED_TRACE("another style between");
    // Merging looks only at the range before. Joining the two outer edges would pull the middle
    // one's vertices into the wrong style, so three ranges of 10 start at 0, 10 and 20.
    const auto builder = Build(Edges({Straight("plain"), Straight("other"), Straight("plain")}));
    const auto& ranges = Group(*builder->SegmentsByGroup(), "g1");
    ASSERT_EQ(3u, ranges.size());
    const char* styles[] = {"edge.plain", "edge.other", "edge.plain"};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(10 * i, ranges[i].first);
      EXPECT_EQ(10u, ranges[i].count);
      EXPECT_EQ(styles[i], ranges[i].style);
    }
  }
}

// Three ways to end up without a strip: colours with zero alpha, widths of zero or less, and a
// texture height of 0. Only the last is reported, as the texture size is needed to work out u.
TEST_F(EdgeBuilderTest, InvisibleStylesAndUnusableTexturesGiveNoStrip) {
  Kx::Test::LogCapture log;
  // The capture and the warning level have to be in place before Build, because the message is
  // logged while the strips are made.
  Kx::Test::TopicLevelScope level("KxMapTriangulater", Kx::Foundation::LogLevel_Warning);
  const auto builder = Build(Edges({Straight("invisible"), Straight("thin"), Straight("bare_texture")}));
  EXPECT_EQ(0u, builder->Count());
  EXPECT_TRUE(builder->SegmentsByGroup()->empty());
  ASSERT_TRUE(builder->PatternedGeometry()) << "the empty strip was filed";
  EXPECT_TRUE(builder->PatternedGeometry()->empty());
  EXPECT_TRUE(builder->PatternedSegmentsByGroup()->empty());
  EXPECT_EQ(1u, log.Count("The texture width or height or stretchFactor is 0"));
  EXPECT_EQ(1u, log.Texts().size()) << "an invisible style is not an error";
}

// Weak pointers watch the edge list and one edge's points while the test holds the only lasting
// reference. If the builder kept either of them, it would still be alive after the reset.
TEST_F(EdgeBuilderTest, KeepsNoEdgeOnceBuilt) {
  // A waiting builder holds only its lists: the edge records and their
  // points go as soon as the caller lets go of them.
  KxMapEdgesPtr edges = Edges({Straight("other", 3), Straight("textured")});
  const std::weak_ptr<std::deque<Edge> > edgesSeen = edges;
  const std::weak_ptr<std::deque<Kx::math::Point<3, double> > > pointsSeen = edges->front().points;
  const auto builder = Build(edges);
  edges.reset();
  EXPECT_TRUE(edgesSeen.expired());
  EXPECT_TRUE(pointsSeen.expired());
  EXPECT_NE(0u, builder->Count());
  EXPECT_FALSE(builder->PatternedGeometry()->empty());
}

// Builds with a live device so that render data can be made and uploaded. The setup runs in SetUp
// and not in a constructor, since the tile and the builders need m_device, and the base's SetUp
// goes first.
class EdgeDeliveryTest : public Kx::Test::GlesDeviceFixture {
 protected:
  void SetUp() override {
    GlesDeviceFixture::SetUp();
    Kx::Test::MergeJson(*m_tiles.conf, kStyles);
    m_tile = m_tiles.Make(QuadCoord(3u, 5u, 12u), m_device);
    m_renderInterface = m_device;
  }

  std::shared_ptr<KxMapOffsetEdgeBuilder> Build(const std::vector<Edge>& edges) {
    return std::make_shared<KxMapOffsetEdgeBuilder>(m_renderInterface, m_tile, KxMapBaseEdgeBuilder::eTile,
                                                    m_tiles.styles, "", Edges(edges), 45.0, false);
  }

  Kx::Test::TestTiles m_tiles;
  std::shared_ptr<KxMapTile> m_tile;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};

TEST_F(EdgeDeliveryTest, DeliveredVertexBuffersBakeWithTheCountedVertices) {
  // The bend at (100, 0) is about 6 degrees, well below the limit of 45, so the plain edge stays
  // one strip of 10 + 2 = 12 vertices.
  const auto builder = Build({MakeEdge("plain", {{0, 0, 0}, {100, 0, 0}, {200, 10, 0}}),
                              MakeEdge("textured", {{0, 0, 0}, {0, 100, 0}})});
  const uint32_t counted = builder->Count();
  const size_t patterned = builder->PatternedGeometry()->size();
  ASSERT_EQ(12u, counted);
  EXPECT_TRUE(builder->Deliver());

  const auto plain = m_tile->GetOffsetEdgeRenderData();
  ASSERT_TRUE(plain);
  EXPECT_EQ(builder->SegmentsByGroup().get(), &plain->GetSegments()) << "shared, not copied";
  EXPECT_EQ(counted, plain->GetVBO()->Count());
  const auto textured = m_tile->GetOffsetPatternedEdgeRenderData();
  ASSERT_TRUE(textured);
  EXPECT_EQ(patterned, textured->GetVBO()->Count());
  EXPECT_FALSE(m_tile->GetOffsetTrafficRenderData()) << "no traffic without live traffic";
  EXPECT_FALSE(m_tile->GetOffsetPatternedTrafficRenderData());

  // Baking uploads the vertices and drops the CPU copy. The buffer keeps its vertex count all the
  // same, so Count must not be derived from the vertex list.
  plain->GetVBO()->Bake();
  textured->GetVBO()->Bake();
  EXPECT_TRUE(plain->GetVBO()->GetGpuBuffer());
  EXPECT_TRUE(textured->GetVBO()->GetGpuBuffer());
  EXPECT_FALSE(plain->GetVBO()->GetVertices()) << "the CPU copy goes with the upload";
  EXPECT_EQ(counted, plain->GetVBO()->Count());
}

// A tile can be delivered to more than once, so a delivery has to clear what the previous one
// left. The plain data is replaced by an empty set, while the patterned and both traffic kinds are
// reset to null; otherwise old roads and traffic would stay on the tile.
TEST_F(EdgeDeliveryTest, ATileWithoutEdgesGetsEmptyPlainDataAndLosesTheRest) {
  // Render data of every kind from an earlier delivery.
  Build({MakeEdge("textured", {{0, 0, 0}, {0, 100, 0}})})->Deliver();
  ASSERT_TRUE(m_tile->GetOffsetPatternedEdgeRenderData());
  // Traffic data is set by hand, as the edges here have no spans. One range and four default
  // vertices are enough, because only the presence of the data is checked.
  auto traffic = std::make_shared<KxMapBaseEdgeBuilder::TrafficSegmentMap>();
  (*traffic)[KxMapCRC("traffic")] = std::make_shared<KxMapBaseEdgeBuilder::TrafficSegments>(1);
  m_tile->SetOffsetTrafficRenderData(std::make_shared<KxMapRenderData<KxMapOffsetEdgeTrafficBuilder> >(
      m_device, traffic, std::make_shared<std::vector<KxMapOffsetEdgeBuilder::TrafficVertexType> >(4)));
  m_tile->SetOffsetPatternedTrafficRenderData(
      std::make_shared<KxMapRenderData<KxMapOffsetPatternedEdgeTrafficBuilder> >(
          m_device, traffic, std::make_shared<std::vector<KxMapOffsetEdgeBuilder::PatternedTrafficVertexType> >(4)));

  const auto empty = Build({});
  EXPECT_EQ(0u, empty->Count());
  EXPECT_TRUE(empty->Deliver());
  const auto plain = m_tile->GetOffsetEdgeRenderData();
  ASSERT_TRUE(plain);
  EXPECT_EQ(0u, plain->GetVBO()->Count());
  EXPECT_TRUE(plain->GetSegments().empty());
  EXPECT_FALSE(m_tile->GetOffsetPatternedEdgeRenderData());
  EXPECT_FALSE(m_tile->GetOffsetTrafficRenderData());
  EXPECT_FALSE(m_tile->GetOffsetPatternedTrafficRenderData());
}

// Deliver returns true in both cases: a tile or device that has gone leaves nothing to do and is
// not reported as a failure.
TEST_F(EdgeDeliveryTest, AnExpiredTileOrDeviceTakesNothing) {
  auto builder = Build({Straight("plain")});
  std::weak_ptr<KxMapTile> tile = m_tile;
  m_tile.reset();
  // Shows that the builder holds the tile weakly; a waiting builder must not keep a discarded tile
  // alive.
  EXPECT_TRUE(tile.expired());
  EXPECT_TRUE(builder->Deliver());

  m_tile = m_tiles.Make(QuadCoord(3u, 5u, 12u), m_device);
  std::weak_ptr<Kx::Graphics::RenderInterface> gone;
  KxMapOffsetEdgeBuilder withoutDevice(gone, m_tile, KxMapBaseEdgeBuilder::eTile, m_tiles.styles, "",
                                       Edges({Straight("plain")}), 45.0, false);
  // Making strips needs no device, so the usual 10 vertices are there; only delivery looks for it,
  // and the tile is left without render data.
  EXPECT_EQ(10u, withoutDevice.Count()) << "built all the same";
  EXPECT_TRUE(withoutDevice.Deliver());
  EXPECT_FALSE(m_tile->GetOffsetEdgeRenderData());
}

}  // namespace
