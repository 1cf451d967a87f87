// Billboard labels: the sign board stretched to the text, the text and its
// halo copy, the cull object of each label, for a tile and for one
// annotation, on the real device with box glyphs (10 across at render size
// 18, cells of 32 x 32).
#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "support/LabelFixture.h"
#include "support/StyleParamsTestUtil.h"

namespace {

using Builder = KxMapBillboardLabelBuilder;
using Kx::math::Point3d;
using LabelList = Builder::LabelList;

// Fixture for both ways of making the builder: Build covers the tile constructor, which takes a
// label list and the styles, while the annotation test calls the other constructor itself with one
// label and ready-made params.
class BillboardLabelBuilderTest : public Kx::Test::LabelFixture {
 protected:
  void SetUp() override {
    LabelFixture::SetUp();
    // Ten glyphs without spacing are 100 wide.
    Styles(R"({"billboard_labels": {
      "plain": {"text_overall_space": 0},
      "halo": {"text_overall_space": 0, "outline_color": "#102030ff"},
      "bare": {"icon_name": ""},
      "levels": {"priority": [20, 30, 40]},
      "off": {"disabled": true}}})");
  }

  // The labels share the anchor (1000, 2000, 0), which the first test expects back as the cull
  // object's position. The vertex coordinates are relative to it: boards and texts are centred on
  // x = 0.
  std::shared_ptr<KxMapLabel> Sign(const std::string& style, const std::string& text) {
    return std::make_shared<KxMapLabel>(style, text, Point3d(1000, 2000, 0));
  }

  // The glyph upload has to sit between constructing the builder and asking for its count, because
  // the text geometry needs loaded glyphs. The count check is an EXPECT because gtest's ASSERT
  // macros return without a value and so cannot be used in a function that returns one.
  std::shared_ptr<Builder> Build(const std::vector<std::shared_ptr<KxMapLabel> >& labels) {
    m_tile = MakeTile();
    auto builder = std::make_shared<Builder>(m_renderInterface, m_tile, m_glyphServer,
                                             std::make_shared<LabelList>(labels.begin(), labels.end()),
                                             m_tiles.styles);
    UploadGlyphs();
    EXPECT_LT(0u, builder->Count());
    return builder;
  }

  // Replaced by each call to Build and kept here so that a test can compare the tile's id and zoom
  // with what the builder made of them.
  std::shared_ptr<KxMapTile> m_tile;
};

float X(const Builder::VertexType& v) { return v.GetCoord(0); }
float Y(const Builder::VertexType& v) { return v.GetCoord(1); }

TEST_F(BillboardLabelBuilderTest, TheSignBoardStretchesToTheText) {
  const auto builder = Build({Sign("billboard_labels.plain", "abcdefghij")});
  const auto& v = *builder->GetGeometry();
  const Builder::Segments& segments = *builder->GetSegments();
  // Asserted rather than expected, since calling front() on an empty container is undefined.
  ASSERT_EQ(1u, segments.billboards->size());
  EXPECT_EQ(0u, segments.billboards->front().first);
  // Five quads of two triangles each: 5 x 6 = 30 vertices.
  EXPECT_EQ(30u, segments.billboards->front().count);
  EXPECT_EQ("DEFSIGN.png", segments.billboards->front().iconName);

  // Borders of 40 x 0.2 = 8 texture widths' worth at each end and around the
  // centre, the two stretch pieces between them.
  const struct {
    // Ten glyphs span -50 to 50, and the end borders lie outside them, so the board is 116 wide.
    // The centre keeps its scale, 0.4 x 40 = 16 from -8 to 8, while each stretch piece spreads 0.1
    // of the texture, 4 wide, over 42.
    float x0, x1, s0, s1;
  } quads[] = {{-58, -50, 0, 0.2f}, {-50, -8, 0.2f, 0.3f}, {-8, 8, 0.3f, 0.7f}, {8, 50, 0.7f, 0.8f},
               {50, 58, 0.8f, 1}};
  for (int q = 0; q < 5; ++q) {
    SCOPED_TRACE(q);
    // Corner order of one quad: the triangles (x0, 0), (x1, 0), (x0, 40) and (x0, 40), (x1, 0),
    // (x1, 40), which share a diagonal. The x, y and s arrays must keep the same order.
    const float x[6] = {quads[q].x0, quads[q].x1, quads[q].x0, quads[q].x0, quads[q].x1, quads[q].x1};
    const float y[6] = {0, 0, 40, 40, 0, 40};
    const float s[6] = {quads[q].s0, quads[q].s1, quads[q].s0, quads[q].s0, quads[q].s1, quads[q].s1};
    for (int i = 0; i < 6; ++i) {
      const auto& vertex = v[6 * q + i];
      EXPECT_FLOAT_EQ(x[i], X(vertex)) << i;
      EXPECT_FLOAT_EQ(y[i], Y(vertex)) << i;
      // Texture coordinates are stored as shorts, so the expected value goes through the same
      // conversion and can be compared exactly.
      EXPECT_EQ(texCoordToShort(s[i]), vertex.GetTexCoord(0)) << i;
      EXPECT_EQ(texCoordToShort(y[i] / 40), vertex.GetTexCoord(1)) << i;
    }
  }

  // The text follows the board, centred on x = 0 with its glyphs' centres
  // on y = 23; the default outline is invisible, so there is no halo copy.
  ASSERT_EQ(1u, segments.texts->size());
  const Builder::TextSegment& text = segments.texts->front();
  // Index into the billboards of the board behind this text; a text without a board has -1.
  EXPECT_EQ(0, text.signIndex);
  EXPECT_EQ(0u, text.haloFirst);
  EXPECT_EQ(0u, text.haloCount);
  EXPECT_EQ(30u, text.textFirst);
  EXPECT_EQ(60u, text.textCount);
  EXPECT_EQ(KxMapColor(255, 255, 255, 255), text.textColor);
  const KxMapGlyph& a = *(*text.glyphs)[0];
  // Vertex 32 is the third vertex of the first glyph, as the board takes up 0 to 29. The pen
  // starts at the text's left end, -50, and the quad is shifted back by the glyph's origin.
  EXPECT_FLOAT_EQ(-50 - a.GetOrigin(18)[0], X(v[32]));
  EXPECT_FLOAT_EQ(23 - a.GetCenter(18)[1], Y(v[32]));
  // The same corner of the tenth glyph: nine glyphs of 6 vertices come before it, 54 in all, and
  // nine advances of 10 move it 90 to the right.
  EXPECT_FLOAT_EQ(-50 - a.GetOrigin(18)[0] + 90, X(v[30 + 54 + 2]));
  EXPECT_EQ(90u, builder->Count());

  // The footprint is the board grown by the cull bounds scale, 1.5.
  const KxMapCullObject& object = *text.cullObject;
  ASSERT_EQ(1u, object.RawRectBounds().size());
  const auto& rect = object.RawRectBounds().front();
  EXPECT_EQ(Kx::math::Point3f(0, 20, 0), rect.center);
  // The rectangle is held as a centre and half extents: 116 / 2 x 1.5 = 87 across and 40 / 2 x 1.5
  // = 30 up. Growing it leaves the centre at half the board's height, 20.
  EXPECT_EQ(Kx::math::Vec3<float>(87, 0, 0), rect.u);
  EXPECT_EQ(Kx::math::Vec3<float>(0, 30, 0), rect.v);
  EXPECT_EQ(Point3d(1000, 2000, 0), object.GetPositionDM5());
  EXPECT_EQ(eKxMapProjectionStyle_3D, object.GetProjectionStyle());
  EXPECT_EQ(m_tile->GetTileId().GetQuadCoord(), *object.IsTileSpecific());
  EXPECT_EQ(KxMapCRC(KxUTF8StringToUnicodeString("abcdefghij")), object.GetCheckSum());
  // Without vertical labels the upper end lies below the lower one; with them enabled the range
  // becomes 3500 to 8500.
  EXPECT_EQ(std::make_pair(0.0, -1.0), object.GetCullDistanceRange());
  EXPECT_EQ(eAnnotationTransitionType_Resizing, object.GetTransitionType());
  EXPECT_EQ(0.5f, object.GetTransitionDuration());
}

TEST_F(BillboardLabelBuilderTest, AVisibleOutlineDrawsAHaloCopyFirst) {
  const auto builder = Build({Sign("billboard_labels.halo", "abc")});
  const Builder::TextSegment& text = builder->GetSegments()->texts->front();
  EXPECT_EQ(KxMapColor(0x10, 0x20, 0x30, 0xff), text.outlineColor);
  // The vertices run board, halo, text: 0 to 29, then 3 x 6 = 18 from 30, then 18 more from 48.
  EXPECT_EQ(30u, text.haloFirst);
  EXPECT_EQ(18u, text.haloCount);
  EXPECT_EQ(48u, text.textFirst);
  EXPECT_EQ(18u, text.textCount);
  const auto& v = *builder->GetGeometry();
  // The halo has the same positions and s coordinates as the text, so the two are told apart by
  // their ranges and colours in the segment, not by a geometric offset.
  for (uint32_t i = 0; i < 18; ++i) {
    EXPECT_EQ(X(v[30 + i]), X(v[48 + i])) << i;
    EXPECT_EQ(Y(v[30 + i]), Y(v[48 + i])) << i;
    EXPECT_EQ(v[30 + i].GetTexCoord(0), v[48 + i].GetTexCoord(0)) << i;
  }
}

TEST_F(BillboardLabelBuilderTest, LabelsReadTheirStylesAtLevelZero) {
  // The tile is of zoom 5; the style gives priority 20 at level 0.
  const auto builder = Build({Sign("billboard_labels.levels", "ab"), Sign("billboard_labels.off", "cd"),
                              Sign("billboard_labels.bare", "ef"), Sign("billboard_labels.plain", "")});
  // Guards the dereference below. The zoom has to differ from 0, or the priority could not show
  // which level the style was read at.
  ASSERT_TRUE(m_tile->GetTileId().GetZoom());
  EXPECT_EQ(5u, *m_tile->GetTileId().GetZoom());
  const Builder::Segments& segments = *builder->GetSegments();
  // The disabled label is skipped, the one without an icon has no board,
  // the one without text has a board and nothing else.
  ASSERT_EQ(2u, segments.texts->size());
  ASSERT_EQ(2u, segments.billboards->size());
  EXPECT_EQ(20.0f, segments.texts->at(0).cullObject->GetPriority());
  EXPECT_EQ(0, segments.texts->at(0).signIndex);
  EXPECT_EQ(-1, segments.texts->at(1).signIndex);
  // The vertices follow the order of the labels: board 0 to 29 and "ab" 30 to 41, nothing for the
  // disabled label, "ef" 42 to 53, then the second board from 54.
  EXPECT_EQ(segments.texts->at(0).textFirst + 12, segments.texts->at(1).textFirst);
  EXPECT_EQ(segments.texts->at(1).textFirst + 12, segments.billboards->at(1).first);
  // Without a board the footprint is the text's.
  const auto& rect = segments.texts->at(1).cullObject->RawRectBounds().front();
  // Measures the 12 vertices of "ef" directly, so the expected footprint does not depend on glyph
  // metrics; its half width must again be grown by 1.5.
  const auto text = KxMapFindBoundingRect(*builder->GetGeometry(), segments.texts->at(1).textFirst, 12);
  EXPECT_EQ(text.center, rect.center);
  EXPECT_EQ(text.u * 1.5f, rect.u);
}

TEST_F(BillboardLabelBuilderTest, VerticalLabelsShowInADistanceBand) {
  // Set before Build, which hands the styles to the builder's constructor.
  Styles(R"({"view": {"enable_vertical_labels": true}})");
  const auto builder = Build({Sign("billboard_labels.plain", "ab")});
  EXPECT_TRUE(builder->VerticalLabelsEnabled());
  EXPECT_EQ(std::make_pair(3500.0, 8500.0),
            builder->GetSegments()->texts->front().cullObject->GetCullDistanceRange());
}

TEST_F(BillboardLabelBuilderTest, AnAnnotationLabelBuildsOnceItsGlyphsAreLoaded) {
  const KxMapBillboardParams params = m_tiles.styles->GetBillboardParams("billboard_labels.plain", 0);

  // With a null label the getters must return empty results, and attaching a null pickable must be
  // harmless.
  Builder none(m_renderInterface, m_glyphServer, nullptr, params);
  EXPECT_FALSE(none.GetRenderData());
  EXPECT_FALSE(none.GetSegments());
  EXPECT_FALSE(none.CullPresentation());
  none.AttachPickable(nullptr);

  const auto label = Sign("billboard_labels.plain", "abc");
  Builder builder(m_renderInterface, m_glyphServer, label, params);
  ASSERT_TRUE(builder.CullPresentation());
  // The cull presentation exists from construction, but the render data stays empty until the
  // glyphs are uploaded. A failed request must not be final: the same call succeeds after the
  // upload.
  EXPECT_FALSE(builder.GetRenderData());
  UploadGlyphs();
  const auto& data = builder.GetRenderData();
  ASSERT_TRUE(data);
  // Compares the addresses of the returned pointers, not their targets: both calls must refer to
  // the one stored pointer.
  EXPECT_EQ(&data, &builder.GetRenderData());
  EXPECT_FALSE(label->GlyphString()) << "cleared once built";
  // 30 board vertices and 3 x 6 = 18 for the text, with no halo.
  EXPECT_EQ(48u, data->GetVBO()->Count());

  const Builder::TextSegment& text = data->GetSegments().texts->front();
  const auto& object = builder.CullPresentation()->CullObjectModel();
  // The presentation and the text segment share one cull object, so whatever culling records on it
  // is seen through both.
  EXPECT_EQ(object, text.cullObject);
  // An annotation belongs to no tile, unlike the labels made by Build, whose cull objects carry
  // their tile's quad coordinate.
  EXPECT_FALSE(object->IsTileSpecific());
  EXPECT_EQ(std::make_pair(0.0, -1.0), object->GetCullDistanceRange());
  EXPECT_EQ(1u, object->RawRectBounds().size());
}

}  // namespace
