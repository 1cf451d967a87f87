// Line labels: the copies per reading direction with their cull ranges, the
// glyph quads, the bend tests shown in colour, the cull bounds and their two
// rectangles, on the real device with box glyphs (10 across, 12 down, in
// cells of 32 x 32 at scale 1).
#include "RenderEngine/Builders/KxMapFlatLabelBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuildData.h"
#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "support/LabelFixture.h"
#include "support/LogCapture.h"

namespace {

using Kx::math::Point3f;
using Points = std::deque<Kx::math::Point<3, double> >;
using Kx::math::Vec3f;
using Segment = KxMapFlatFeatureLabelBuilder::Segment;
using Vertices = std::vector<KxMapFlatFeatureLabelBuilder::VertexType>;

// Tests fill this by position, so the order of the fields matters: {true} shows culled labels,
// {false, true} adds upright copies and {false, false, true} asks only for the bounding boxes. A
// field inserted before the last one would silently change what the existing calls mean.
struct Options {
  bool showCulled = false;
  bool vertical = false;
  bool boxes = false;
};

// Each test goes through Build, which makes a fresh tile, constructs the builder on it, uploads
// the glyphs and only then builds the geometry. The tests then read segments, vertices and cull
// objects back from the returned builder. A segment's first and count index the builder's one
// shared vertex array.
class FlatLabelBuilderTest : public Kx::Test::LabelFixture {
 protected:

  // A builder of the labels on a tile at text zoom 0, built once its glyphs
  // are uploaded.
  std::shared_ptr<KxMapFlatLabelBuilder> Build(const std::vector<std::shared_ptr<KxMapLabel> >& labels,
                                               const Options& options) {
    // Replaced by each call, so m_tile belongs to the latest builder only. A test that compares
    // tile coordinates has to do so before it builds again.
    m_tile = MakeTile();
    m_tile->MarkRequestedTextZoomLevel(0);
    auto list = std::make_shared<std::deque<std::shared_ptr<KxMapLabel> > >(labels.begin(), labels.end());
    auto data = std::make_shared<KxMapFlatLabelBuildData>(list, 60.0, 120.0, options.showCulled, options.vertical);
    BoundingBoxDisplayConfig boxes;
    boxes.m_showBoundingBoxForFlatFeature = options.boxes;
    auto builder =
        std::make_shared<KxMapFlatLabelBuilder>(m_renderInterface, m_tile, m_glyphServer, data, boxes, m_tiles.styles);
    UploadGlyphs();
    // Building must succeed even when every label is left out, since tests that expect no segments
    // come through here too. A failure is recorded without stopping the test, and the builder is
    // still returned.
    EXPECT_TRUE(builder->Build(m_tile, m_tiles.styles));
    return builder;
  }
  // Wraps one label in a list for the overload above. Only this overload has default options, so a
  // call with several labels must pass {} itself.
  std::shared_ptr<KxMapFlatLabelBuilder> Build(const std::shared_ptr<KxMapLabel>& label, const Options& options = {}) {
    return Build(std::vector<std::shared_ptr<KxMapLabel> >{label}, options);
  }

  std::shared_ptr<KxMapTile> m_tile;
};

Point3f PositionOf(const KxMapFlatFeatureLabelBuilder::VertexType& v) {
  return Point3f(v.GetCoord(0), v.GetCoord(1), v.GetCoord(2));
}

Point3f PositionOf(const KxMapCullObject::BoundingBoxVertex& v) {
  return Point3f(v.GetCoord(0), v.GetCoord(1), v.GetCoord(2));
}

void ExpectNear(const Point3f& expected, const Point3f& actual, float tolerance = 1e-4f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(expected[i], actual[i], tolerance) << "component " << i;
}

bool AllFinite(const Vertices& vertices) {
  for (const auto& v : vertices) {
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(v.GetCoord(i))) return false;
    }
  }
  return true;
}

// The rectangle's u and v are half sides, so this gives a quarter of the full area: 43 x 32 yields
// 21.5 * 16 = 344, not 1376. Expected values have to be written in the same terms. The absolute
// value makes the order of u and v irrelevant.
float Area(const Kx::math::OrientedBoundingRect<float>& r) {
  return std::fabs(Kx::math::cross(Kx::math::noZ(r.u), Kx::math::noZ(r.v)));
}

// Its middle is at x = 100, which the expected glyph positions are measured from.
const Points kEastWest{{0, 0, 0}, {200, 0, 0}};

// Taken to either side of the up vector, two opposite copies at 90 degrees make a full turn, and
// so do four copies a quarter turn apart at 45 degrees.
TEST_F(FlatLabelBuilderTest, EachReadingDirectionIsACopyWithItsOwnCullRange) {
  Styles(R"({"flat_labels": {"four": {"label_four_ways": true}}})");
  struct Copy {
    std::string suffix;
    double maxAngle;
    bool upright;
  };
  const struct {
    const char* style;
    bool vertical;
    std::vector<Copy> copies;
  } cases[] = {
      {"flat_labels.default", false, {{"_R", 90, false}, {"_L", 90, false}}},
      {"flat_labels.default", true, {{"_R", 90, false}, {"_L", 90, false}, {"_R", 45, true}, {"_L", 45, true}}},
      {"flat_labels.four", false, {{"_U", 45, false}, {"_R", 45, false}, {"_D", 45, false}, {"_L", 45, false}}},
      // Four-way labels have no upright copies.
      {"flat_labels.four", true, {{"_U", 45, false}, {"_R", 45, false}, {"_D", 45, false}, {"_L", 45, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.style) + (c.vertical ? " vertical" : ""));
    const auto builder = Build(Label(c.style, "Main", kEastWest), {false, c.vertical});
    const auto& segments = *builder->GetSegments();
    ASSERT_EQ(c.copies.size(), segments.size());
    // The copies must lie back to back in the vertex array. Four glyphs of 6 vertices give 24
    // each, so the segments start at 0, 24, 48 and 72, and the last end equals the builder's
    // count.
    uint32_t next = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
      const Segment& segment = *segments[i];
      const KxMapCullObject& object = *segment.cullObject;
      EXPECT_EQ("Main" + c.copies[i].suffix, object.GetName());
      EXPECT_EQ(std::make_pair(0.0, c.copies[i].maxAngle), object.CullRanges());
      EXPECT_EQ(eKxMapProjectionStyle_2D, object.GetProjectionStyle());
      EXPECT_EQ(m_tile->GetTileId().GetQuadCoord(), *object.IsTileSpecific());
      // The checksum is taken from the text without the suffix, so all copies of a label share it
      // although their names differ.
      EXPECT_EQ(KxMapCRC(KxUTF8StringToUnicodeString("Main")), object.GetCheckSum());
      EXPECT_EQ(15.0f, object.GetPriority());
      // A flat copy stays in the plane of the tile and carries a rectangle. An upright one rises
      // out of it and carries a box instead, never both.
      EXPECT_EQ(c.copies[i].upright ? 1u : 0u, object.RawBoxBounds().size());
      EXPECT_EQ(c.copies[i].upright ? 0u : 1u, object.RawRectBounds().size());
      EXPECT_EQ(KxMapColor(0, 0, 0, 255), segment.textColor);
      EXPECT_EQ(KxMapColor(255, 255, 255, 0xa0), segment.outlineColor);
      EXPECT_EQ(next, segment.first);
      EXPECT_EQ(24u, segment.count);
      next += segment.count;

      // The up vector spans the label towards the top of its text.
      const Vec3f up = object.UpVector();
      // _R and _D read along the points of the line, _L and _U against them. Stacked text that
      // reads east has its top at the west end, hence the negative x expected for _D.
      const bool readsEast = c.copies[i].suffix == "_R" || c.copies[i].suffix == "_D";
      if (c.copies[i].suffix == "_R" || c.copies[i].suffix == "_L") {
        EXPECT_EQ(Vec3f(0, readsEast ? 44.0f : -44.0f, 0), up);  // 4 advances of 10 + 1
      } else {
        EXPECT_EQ(Vec3f(readsEast ? -52.0f : 52.0f, 0, 0), up);  // 4 advances of 12 + 1
      }

      // Upright copies lean back from the map by 25 degrees whatever the
      // road's direction: their glyphs' heights run along that normal.
      const Vertices& vertices = *builder->GetVertices();
      // Vertices 0 and 1 of a glyph are the lower and upper corner of the same side, so their
      // difference runs along the glyph's height.
      const Vec3f height = Kx::math::normalize(PositionOf(vertices[segment.first + 1]) -
                                               PositionOf(vertices[segment.first]));
      if (c.copies[i].upright) {
        // The components are sin 25 and cos 25 degrees. The same vector is expected for _R and _L,
        // although their up vectors are opposite.
        ExpectNear(Point3f(0, 0.42261827f, 0.90630776f), Kx::math::toPoint(height));
      } else {
        EXPECT_EQ(0.0f, height[2]);
      }
    }
    EXPECT_EQ(next, builder->Count());
  }
}

TEST_F(FlatLabelBuilderTest, AGlyphIsAQuadFromItsStartBackByItsOriginAndAcrossByItsCentre) {
  const auto builder = Build(Label("flat_labels.default", "a", kEastWest));
  const auto& segments = *builder->GetSegments();
  ASSERT_EQ(2u, segments.size());
  const KxMapGlyph& glyph = *(*segments[0]->glyphs)[0];
  const Vertices& v = *builder->GetVertices();

  // Reading right, the glyph starts half its advance of 11 before the middle.
  const Point3f P(94.5f - glyph.GetOrigin(10)[0], -glyph.GetCenter(10)[1], 0);
  const Vec3f W(32, 0, 0);
  const Vec3f H(0, 32, 0);
  // Two triangles share the diagonal from P to P + W + H, and both wind anticlockwise in x and y.
  // Vertices 0 to 3 are the four distinct corners, while 4 and 5 repeat 2 and 1; the cull bounds
  // test relies on this order.
  const Point3f expected[6] = {P + W, P + W + H, P, P + H, P, P + W + H};
  const auto& ll = glyph.GetLowerLeftTexCoord();
  const auto& ur = glyph.GetUpperRightTexCoord();
  // Texture coordinates follow the corners: those that include W take the right edge, and those
  // that include H take the upper one.
  const float s[6] = {ur[0], ur[0], ll[0], ll[0], ll[0], ur[0]};
  const float t[6] = {ll[1], ur[1], ll[1], ur[1], ll[1], ur[1]};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ExpectNear(expected[i], PositionOf(v[i]));
    EXPECT_EQ(texCoordToShort(s[i]), v[i].GetTexCoord(0));
    EXPECT_EQ(texCoordToShort(t[i]), v[i].GetTexCoord(1));
  }

  // Reading left the same glyph turns half round about the line: it starts
  // as far past the middle.
  const Point3f Q(105.5f + glyph.GetOrigin(10)[0], glyph.GetCenter(10)[1], 0);
  // The second copy starts at vertex 6, so 8 matches corner P of the first copy and 7 matches P +
  // W + H. Both offsets are subtracted here because the glyph is turned by 180 degrees.
  ExpectNear(Q, PositionOf(v[8]));
  ExpectNear(Q - W - H, PositionOf(v[7]));
}

TEST_F(FlatLabelBuilderTest, CulledCopiesAreShownInTheColourOfTheirFailure) {
  // The second leg heads back at about 153 degrees. The label's 12 advances of 11 make 132 of the
  // line's 189 units, so when centred it has to cross that corner.
  const Points hairpin{{0, 0, 0}, {100, 0, 0}, {20, 40, 0}};
  // The opposite case to the hairpin: an advance of 11 on a radius of 40 turns only about 16
  // degrees per glyph, but the 11 steps between 12 glyphs add up to some 174 degrees.
  Points circle;
  for (int degrees = 0; degrees <= 360; degrees += 10) {
    circle.emplace_back(40 * std::cos(degrees * M_PI / 180), 40 * std::sin(degrees * M_PI / 180), 0);
  }
  const struct {
    const char* name;
    Points line;
    KxMapColor color;
  } cases[] = {
      {"straight", kEastWest, KxMapColor(0, 0, 0, 255)},
      {"kinky", hairpin, KxMapColor(0, 255, 0, 255)},
      {"windy", circle, KxMapColor(0, 0, 255, 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shown = Build(Label("flat_labels.default", "abcdefghijkl", c.line), {true});
    ASSERT_EQ(2u, shown->GetSegments()->size());
    for (const auto& segment : *shown->GetSegments()) {
      EXPECT_EQ(c.color, segment->textColor);
      // This holds for the straight label as well, so the flag follows the option and not the
      // outcome of the bend tests.
      EXPECT_TRUE(segment->cullObject->AlwaysShow());
    }
    // Without showing them, labels that fail are left out.
    const auto hidden = Build(Label("flat_labels.default", "abcdefghijkl", c.line), {false});
    // Black is the colour of the case that passes, so it also tells which line keeps its two
    // copies.
    EXPECT_EQ(c.color == KxMapColor(0, 0, 0, 255) ? 2u : 0u, hidden->GetSegments()->size());
  }
}

TEST_F(FlatLabelBuilderTest, CullBoundsGrowEachQuadAboutItsCentre) {
  Styles(R"({"flat_labels": {"big": {"cull_bounds_scale": 2.0}}})");
  for (const float k : {1.0f, 2.0f}) {
    SCOPED_TRACE(k);
    const auto builder = Build(Label(k == 1 ? "flat_labels.default" : "flat_labels.big", "ab", kEastWest),
                               {false, false, true});
    const Segment& right = *builder->GetSegments()->front();
    const Vertices& v = *builder->GetVertices();
    const auto& outline = *right.cullObject->StaticBoundingBoxVBO()->GetVertices();
    // Per glyph: the quad's corners A, B, C, D (vertices 0 to 3) scaled about
    // their centroid, as A, B, C, D, C, B; then rectangles B and A.
    ASSERT_EQ(2u * 6 + 12, outline.size());
    for (uint32_t glyph = 0; glyph < 2; ++glyph) {
      const uint32_t q = right.first + 6 * glyph;
      Vec3f sum;
      for (int i = 0; i < 4; ++i) sum += Kx::math::toVec(PositionOf(v[q + i]));
      const Point3f m = Kx::math::toPoint(sum * 0.25f);
      const int order[6] = {0, 1, 2, 3, 2, 1};
      for (int i = 0; i < 6; ++i) {
        // Moves each corner away from the centre by the factor k; at 1 the outline coincides with
        // the drawn quad.
        ExpectNear(m + (PositionOf(v[q + order[i]]) - m) * k, PositionOf(outline[6 * glyph + i]));
        EXPECT_EQ(BoundingBoxDisplayConfig().m_labelBoxColor.r, outline[6 * glyph + i].GetColor(0));
      }
    }
    // The quads, 32 x 32 and 11 apart, cover 43 x 32 at scale 1; at 2 each
    // is 64 x 64 about its own centre: 75 x 64.
    const auto& rect = right.cullObject->RawRectBounds().front();
    // Widths are 11 + 32 = 43 and 11 + 64 = 75. The overlap of neighbouring quads is why doubling
    // the scale does not double the width.
    EXPECT_NEAR(k == 1 ? 21.5 * 16 : 37.5 * 32, Area(rect), 1e-2);
  }
}

TEST_F(FlatLabelBuilderTest, TheCullRectangleFollowsTheLabelWhereThatIsTighter) {
  // East-west: both rectangles cover the same area; B, aligned with the
  // glyphs' heights, is used.
  const auto level = Build(Label("flat_labels.default", "abcd", kEastWest));
  const auto& flat = level->GetSegments()->front()->cullObject->RawRectBounds().front();
  // Here u is half the glyph height and points along y. The full width is 3 * 11 + 32 = 65, so the
  // other half side is 32.5.
  EXPECT_EQ(0.0f, flat.u[0]);
  EXPECT_EQ(16.0f, flat.u[1]);
  EXPECT_NEAR(32.5f * 16.0f, Area(flat), 1e-2);  // 65 x 32

  // At 45 degrees B is smaller than the tile-aligned A.
  const auto slanted = Build(Label("flat_labels.default", "abcd", {{0, 0, 0}, {200, 200, 0}}), {false, false, true});
  const Segment& right = *slanted->GetSegments()->front();
  const auto& rect = right.cullObject->RawRectBounds().front();
  const auto bounds = KxMapFindBoundingRect(*slanted->GetVertices(), right.first, right.count);
  // Along the label the rectangle is 65 x 32 = 2080. The tile-aligned one has sides of (65 + 32) /
  // sqrt(2), about 68.6, so some 4704; the ratio of 0.44 is well below the limit.
  EXPECT_LT(Area(rect), 0.8f * Area(bounds));
  // Equal x and y parts mean that the side runs diagonally, as the label does.
  EXPECT_NEAR(std::fabs(rect.u[0]), std::fabs(rect.u[1]), 1e-3);
}

TEST_F(FlatLabelBuilderTest, DegenerateLinesGiveFiniteGeometry) {
  // A repeated point, with a label twice the line's length: the quads of the
  // line without the repeat.
  const auto repeated = Build(Label("flat_labels.default", "abcdefghijklmnopqrst", {{0, 0, 0}, {0, 0, 0}, {100, 0, 0}}));
  const auto plain = Build(Label("flat_labels.default", "abcdefghijklmnopqrst", {{0, 0, 0}, {100, 0, 0}}));
  ASSERT_EQ(plain->Count(), repeated->Count());
  ASSERT_EQ(2u * 20 * 6, repeated->Count());
  EXPECT_TRUE(AllFinite(*repeated->GetVertices()));
  // Compared vertex by vertex over both copies, so the repeated point may change neither the
  // positions nor the order of the glyphs.
  for (size_t i = 0; i < plain->GetVertices()->size(); ++i) {
    ExpectNear(PositionOf((*plain->GetVertices())[i]), PositionOf((*repeated->GetVertices())[i]));
  }
  for (const auto& segment : *repeated->GetSegments()) {
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(segment->cullObject->UpVector()[i]));
  }

  // A hairpin whose first and last glyphs face each other: their heights
  // cancel, and the bounds stay finite.
  const auto hairpin = Build(Label("flat_labels.default", "abcdef", {{0, 0, 0}, {50, 0, 0}, {50, 2, 0}, {0, 2, 0}}),
                             {true, false, true});
  ASSERT_EQ(2u, hairpin->GetSegments()->size());
  EXPECT_TRUE(AllFinite(*hairpin->GetVertices()));
  for (const auto& segment : *hairpin->GetSegments()) {
    for (const auto& v : *segment->cullObject->StaticBoundingBoxVBO()->GetVertices()) {
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(v.GetCoord(i)));
    }
    const auto& rect = segment->cullObject->RawRectBounds().front();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(rect.u[i]) && std::isfinite(rect.v[i]));
  }
}

TEST_F(FlatLabelBuilderTest, ALineOfNoFiniteLengthPlacesNothingAndWarns) {
  Kx::Test::TopicLevelScope topic("KxMapFlatLabelBuildData", Kx::Foundation::LogLevel_Warning);
  const double nan = std::nan("");
  const double inf = INFINITY;
  const Points lines[] = {
      {{0, 0, 0}, {nan, 0, 0}, {200, 0, 0}},
      {{nan, nan, 0}, {100, 0, 0}},
      {{0, 0, 0}, {100, 0, 0}, {inf, 0, 0}},
  };
  for (const Points& line : lines) {
    // Unlike a label that bends too much, one on such a line is not brought back by showing culled
    // labels, as there are no placements to draw.
    for (const bool showCulled : {false, true}) {
      SCOPED_TRACE(testing::Message() << line[1][0] << (showCulled ? " culled shown" : ""));
      // A new capture for each pass, so a message from an earlier line cannot satisfy the check.
      Kx::Test::LogCapture log;
      const auto builder = Build(Label("flat_labels.default", "abcdefgh", line), {showCulled});
      EXPECT_EQ(0u, builder->GetSegments()->size());
      EXPECT_EQ(0u, builder->Count());
      EXPECT_TRUE(log.Contains("KxMapFlatFeatureLabelBuilder(\"abcdefgh\"): spline length is not finite"));
    }
  }
}

TEST_F(FlatLabelBuilderTest, LabelsThatCannotBeBuiltAreSkippedWithAWarning) {
  Kx::Test::TopicLevelScope topic("KxMapFlatLabelBuildData", Kx::Foundation::LogLevel_Warning);
  Kx::Test::LogCapture log;
  // One label has a style of another type, one has no points and one is good. The two segments are
  // the _R and _L copies of the last, so the skipped labels neither stop the build nor leave empty
  // segments behind.
  const auto builder = Build({Label("flat_labels.water", "Lake", kEastWest), Label("flat_labels.default", "No", {}),
                              Label("flat_labels.default", "Kept", kEastWest)},
                             {});
  ASSERT_EQ(2u, builder->GetSegments()->size());
  EXPECT_EQ("Kept_R", builder->GetSegments()->front()->cullObject->GetName());
  EXPECT_TRUE(log.Contains("label style flat_labels.water is \"flat_point\", not \"flat_feature\""));
  EXPECT_TRUE(log.Contains("BuildSplineLabel: culling: \"No\": no spline provided"));
}

}  // namespace
