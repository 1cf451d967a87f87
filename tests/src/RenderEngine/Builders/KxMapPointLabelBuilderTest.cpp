// Point labels: line breaking, the lines' quads centred on the style's text
// position, and one cull object per label at the centre of its points, on
// the real device with box glyphs (10 across at render size 10, cells of
// 32 x 32).
#include "RenderEngine/Builders/KxMapPointLabelBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuildData.h"
#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "support/LabelFixture.h"
#include "support/LogCapture.h"

namespace {

using Codes = std::basic_string<unsigned int>;
using Lines = std::vector<std::string>;
using Points = std::deque<Kx::math::Point<3, double> >;

// Runs LineBreak on the text's code points and turns each line back into a std::string, so the
// expected lines can be plain literals. The default limit of 14 is the one the table below is
// worked out for.
Lines Break(const std::string& text, int maxChars = 14) {
  Lines lines;
  for (const Codes& line : KxMapPointLabelBuilder::LineBreak(KxUTF8StringToUnicodeString(text), maxChars)) {
    lines.push_back(KxMapGetString(line));
  }
  return lines;
}

// The expected lines fit one break per full 14 characters, placed at the space nearest to each
// even share. With 29 characters that is two breaks near 9 and 18; the spaces at 8 and 17 are
// closest, which leaves "ab cd ef", "gh ij kl" and the rest. The space broken at belongs to
// neither line, so two adjacent spaces give an empty line between them, and an empty text still
// gives one empty line.
TEST(KxMapPointLabelBuilder, LongTextsBreakAtTheSpacesNearestToEvenShares) {
  const struct {
    std::string text;
    Lines lines;
  } cases[] = {
      {"Springfield", {"Springfield"}},                                     // 11: whole
      {"abcde fghij klmnop", {"abcde fghij", "klmnop"}},                     // 18: target 9, space 11 nearest
      {"abcdef ghijklm", {"abcdef", "ghijklm"}},                             // 14: once
      {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN", {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN"}},  // no space
      {"abcdefghi  lmnopqrstuvwxyzAB", {"abcdefghi", "", "lmnopqrstuvwxyzAB"}},  // 28: both at 9 and 10
      {"ab cd ef gh ij kl mn op qr st", {"ab cd ef", "gh ij kl", "mn op qr st"}},  // 29: near 9 and 18
      {"a bcdefghijklmnopq", {"a", "bcdefghijklmnopq"}},                     // the only space, however far
      {"", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.lines, Break(c.text)) << c.text;
  // Two targets on one space give one break.
  EXPECT_EQ(Lines({"abc", "defgh"}), Break("abc defgh", 3));
  // A limit of zero has to give a result too; without a space to break at, that is the whole text.
  EXPECT_EQ(Lines({"abc"}), Break("abc", 0));
}

class PointLabelBuilderTest : public Kx::Test::LabelFixture {
 protected:
  void SetUp() override {
    LabelFixture::SetUp();
    // The offset of (4, -3) in "place" is the text position that the quad checks below are centred
    // on. "region" differs in the projections it is shown in, which the second label test reads
    // back from its cull object.
    Styles(R"({"flat_labels": {
      "place": {"style": "flat_point", "render_size": 10, "text_x": 4, "text_y": -3},
      "region": {"style": "flat_point", "render_size": 10, "show_in_map": "2d_and_3d"}}})");
  }

  // Each call makes a new tile, so m_tile belongs to the builder returned last. The result of
  // Build() is checked with EXPECT because gtest's ASSERT macros need a function returning void.
  std::shared_ptr<KxMapPointLabelBuilder> Build(const std::vector<std::shared_ptr<KxMapLabel> >& labels,
                                                bool boxes = false) {
    m_tile = MakeTile();
    auto list = std::make_shared<std::deque<std::shared_ptr<KxMapLabel> > >(labels.begin(), labels.end());
    auto data = std::make_shared<KxMapFlatLabelBuildData>(list, 60.0, 120.0, false, false);
    BoundingBoxDisplayConfig config;
    config.m_showBoundingBoxForFlatFeature = boxes;
    auto builder = std::make_shared<KxMapPointLabelBuilder>(m_renderInterface, m_tile, m_glyphServer, data, config,
                                                            m_tiles.styles);
    // The glyphs are uploaded after the builder is constructed and before its geometry is built;
    // keep this order, as the quads are laid out from glyph metrics.
    UploadGlyphs();
    EXPECT_TRUE(builder->Build(m_tile, m_tiles.styles));
    return builder;
  }

  // Kept beyond Build() so that tests can compare cull objects with the tile's id and origin.
  std::shared_ptr<KxMapTile> m_tile;
};

TEST_F(PointLabelBuilderTest, LinesAreCentredOnTheTextPositionAndStackedDownwards) {
  const auto builder = Build({Label("flat_labels.place", "abcdef ghijklm", {{100, 50, 0}})});
  ASSERT_EQ(1u, builder->GetSegments()->size());
  const auto& segment = *builder->GetSegments()->front();
  EXPECT_EQ(0u, segment.first);
  EXPECT_EQ(13u * 6, segment.count);  // the break space draws nothing
  // The glyph string keeps the space, so it has 14 entries while only 13 quads are drawn.
  EXPECT_EQ(14u, segment.glyphs->size());

  // Lines 13 apart about y = -3: "abcdef" (66 wide) at 3.5, "ghijklm" (77) at
  // -9.5, each centred on x = 4. Glyph i's quad starts at vertex 6i and its
  // corner P is vertex 6i + 2.
  const auto& v = *builder->GetVertices();
  // The fixture's glyphs are equal boxes, so the metrics of the first one serve for every quad
  // checked here.
  const KxMapGlyph& glyph = *(*segment.glyphs)[0];
  const float ox = glyph.GetOrigin(10)[0];
  const float cy = glyph.GetCenter(10)[1];
  // The glyph column counts drawn quads, not characters: with the space left out, 6 is the "g"
  // that starts the second line. Six glyphs are 66 wide, an advance of 11 each, so the "f" at
  // index 5 has its pen at 4 - 33 + 5 * 11 = 26.
  const struct {
    size_t glyph;
    float penX;
    float lineY;
  } expected[] = {{0, 4 - 33, -3 + 6.5f}, {5, 4 - 33 + 55, -3 + 6.5f}, {6, 4 - 38.5f, -3 - 6.5f},
                  {12, 4 - 38.5f + 66, -3 - 6.5f}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.glyph);
    const auto& P = v[6 * e.glyph + 2];
    // P is the cell's corner, not the pen position: the glyph's origin is taken off in x, and its
    // centre in y so that the box sits in the middle of its line.
    EXPECT_FLOAT_EQ(e.penX - ox, P.GetCoord(0));
    EXPECT_FLOAT_EQ(e.lineY - cy, P.GetCoord(1));
    EXPECT_EQ(0.0f, P.GetCoord(2));
    // P + W, P + W + H, P, P, P + W + H, P + H.
    const auto& first = v[6 * e.glyph];
    // The quad spans the whole cell of 32, not just the 10 of the visible box.
    EXPECT_FLOAT_EQ(P.GetCoord(0) + 32, first.GetCoord(0));
    EXPECT_FLOAT_EQ(P.GetCoord(1) + 32, v[6 * e.glyph + 5].GetCoord(1));
    EXPECT_FLOAT_EQ(P.GetCoord(0), v[6 * e.glyph + 3].GetCoord(0));
  }

  const KxMapCullObject& object = *segment.cullObject;
  // The up vector has the length of the line distance, 13, rather than unit length.
  EXPECT_EQ(Kx::math::Vec3<float>(0, 13, 0), object.UpVector());
  EXPECT_EQ(std::make_pair(0.0, 90.0), object.CullRanges());
  EXPECT_EQ(eKxMapProjectionStyle_2D, object.GetProjectionStyle());
  EXPECT_EQ(m_tile->GetTileId().GetQuadCoord(), *object.IsTileSpecific());
  // The checksum covers the unbroken text, including the space that is not drawn.
  EXPECT_EQ(KxMapCRC(KxUTF8StringToUnicodeString("abcdef ghijklm")), object.GetCheckSum());
  ASSERT_EQ(1u, object.RawRectBounds().size());
  // One rectangle bounds both lines, taken over all 78 vertices of the segment.
  const auto rect = KxMapFindBoundingRect(v, 0, segment.count);
  EXPECT_EQ(rect.center, object.RawRectBounds().front().center);
  EXPECT_EQ(rect.u, object.RawRectBounds().front().u);
  EXPECT_EQ(rect.v, object.RawRectBounds().front().v);
}

TEST_F(PointLabelBuilderTest, ALabelStandsAtTheCentreOfItsPoints) {
  const auto builder = Build({Label("flat_labels.place", "One", {{100, 50, 0}}),
                              Label("flat_labels.region", "Area", {{0, 0, 0}, {100, 0, 0}, {100, 60, 0}, {40, 10, 0}})},
                             true);
  const auto& segments = *builder->GetSegments();
  ASSERT_EQ(2u, segments.size());
  const Kx::math::Point3d origin = m_tile->GetOrigin();
  EXPECT_EQ(origin + Kx::math::Vec3d(100, 50, 0), segments[0]->cullObject->GetPositionDM5());
  // The centre is the middle of the bounding box, x 0 to 100 and y 0 to 60, hence (50, 30). The
  // mean of the four points would be (60, 17.5), so the uneven points tell the two apart.
  EXPECT_EQ(origin + Kx::math::Vec3d(50, 30, 0), segments[1]->cullObject->GetPositionDM5());
  EXPECT_EQ(eKxMapProjectionStyle_2DAnd3D, segments[1]->cullObject->GetProjectionStyle());
  // Both labels share one vertex list, and the second range starts where the first ends.
  EXPECT_EQ(segments[0]->first + segments[0]->count, segments[1]->first);

  // The debug outline covers the rectangle in the "optimized" colour.
  const auto& outline = *segments[0]->cullObject->StaticBoundingBoxVBO()->GetVertices();
  ASSERT_EQ(6u, outline.size());
  const auto& rect = segments[0]->cullObject->RawRectBounds().front();
  EXPECT_FLOAT_EQ(rect.center[0] - rect.u[0], outline[0].GetCoord(0));
  EXPECT_FLOAT_EQ(rect.center[1] + rect.v[1], outline[2].GetCoord(1));
  EXPECT_EQ(BoundingBoxDisplayConfig().m_optimizedBoxColor.b, outline[0].GetColor(2));
}

TEST_F(PointLabelBuilderTest, LabelsThatCannotBeBuiltAreSkippedWithAWarning) {
  Kx::Test::TopicLevelScope topic("KxMapFlatLabelBuildData", Kx::Foundation::LogLevel_Warning);
  Kx::Test::LogCapture log;
  const auto builder = Build({Label("flat_labels.street", "Main Street", {{0, 0, 0}}),
                              Label("flat_labels.place", "Nowhere", {}), Label("flat_labels.place", "Here", {{0, 0, 0}})});
  ASSERT_EQ(1u, builder->GetSegments()->size());
  EXPECT_EQ(4u * 6, builder->GetSegments()->front()->count);
  EXPECT_TRUE(log.Contains("label style flat_labels.street is \"flat_feature\", not \"flat_point\""));
  EXPECT_TRUE(log.Contains("KxMapFlatFeatureLabelBuilder(\"Nowhere\"): invalid spline specified for point label. "
                           "Point count: 0"));

  // A line whose glyphs are missing draws nothing.
  Kx::Test::LogCapture missing;
  std::vector<KxMapFlatFeatureLabelBuilder::VertexType> vertices;
  BuildPointLabelGeometry(nullptr, m_tiles.styles->GetFlatLabelParams("flat_labels.place", 0), vertices, 0, 0, 0);
  EXPECT_TRUE(vertices.empty());
  EXPECT_TRUE(missing.Contains("Empty glyph string!  Point label will be missing!"));
}

}  // namespace
