// Billboard icons: icon quads shared by shape per layer, texts laid out from
// the real glyph atlas, a cull object per billboard, the build that waits for
// its glyphs, and delivery to a tile on the real device.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "IconGlyphAtlas.h"
#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Builders/KxMapIconGeometry.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapBillboard.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "foundation/Math/Matrix.h"
#include "support/GlesDeviceFixture.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"
#include "support/TestTiles.h"

namespace {

using Builder = KxMapBillboardIconBuilder;
using Kx::math::Point3f;
using Kx::math::QuadCoord;
using Kx::Test::IconGlyphAtlas;

// Two different layers, so that tests can tell what is shared or replaced within a layer from what
// stays apart between layers.
const eKxMapLayer kLayer = eKxMapLayer(3);
const eKxMapLayer kOtherLayer = eKxMapLayer(5);

// Glyphs are rasterised at the render size, so they scale by 1: each
// advances 10.
const char* const kStyles = R"({"test_icons": {
  "default": {"style": "billboard_icon", "icon_name": "a.png", "priority": 20, "text_x": 4, "text_y": 20,
    "icon_x": 20, "icon_y": 0, "icon_w": 40, "icon_h": 40, "font_face": "Face", "font_size": 20,
    "font_halo_size": 2, "render_size": 20, "text_color": "#102030ff", "outline_color": "#ffffffff",
    "text_alignment": "center", "immunity_group": "test_icons", "always_visible": true, "show_in_map": "3d",
    "texcoord_left": 0.25, "texcoord_bottom": 0.5, "texcoord_right": 0.75, "texcoord_top": 1.0,
    "animation_time": 0.25, "animation_type": "dropping", "cull_distance": 5000.0, "text_overall_space": 0},
  "left": {"text_alignment": "left"},
  "right": {"text_alignment": "right"},
  "b": {"icon_name": "b.png"},
  "small": {"icon_w": 20},
  "no_icon": {"icon_name": ""},
  "no_halo": {"icon_name": "", "outline_color": "#ffffff00"},
  "grouped": {"super_group": "traffic_annotation_group"}
}})";

// Compares with a small tolerance because positions are sums of float offsets; z defaults to 0
// since icon and text quads lie flat.
void ExpectAt(const Point3f& p, float x, float y, float z = 0) {
  EXPECT_NEAR(p[0], x, 1e-4) << "x";
  EXPECT_NEAR(p[1], y, 1e-4) << "y";
  EXPECT_NEAR(p[2], z, 1e-4) << "z";
}

// Sets up a tile, the test styles and a glyph atlas on the real device. Tests turn styles into
// billboards, load the glyphs, build, and then read the builder's layers or the tile's render
// data.
class BillboardIconBuilderTest : public Kx::Test::GlesDeviceFixture {
 protected:
  void SetUp() override {
    GlesDeviceFixture::SetUp();
    if (HasFatalFailure()) return;
    m_atlas = std::make_unique<IconGlyphAtlas>(m_device);
    m_renderInterface = m_device;
    // The styles go into the configuration that Style reads its parameters from, so they must be
    // merged before a test asks for one.
    Kx::Test::MergeJson(*m_tiles.conf, kStyles);
    m_tile = m_tiles.Make(QuadCoord(37u, 21u, 10u), m_device);
  }
  // The atlas holds textures of the device, so it and the tile are released before the base class
  // takes the device down.
  void TearDown() override {
    m_tile.reset();
    m_atlas.reset();
    GlesDeviceFixture::TearDown();
  }

  // The named styles state only what differs from "default" and take the rest from it. All
  // billboards share one geographic position, so differences in their vertices come from style and
  // text alone.
  KxMapAnnotationParams Style(const std::string& style, const std::string& text = "",
                              eKxMapLayer layer = kLayer) const {
    KxMapAnnotationParams params(m_tiles.conf, "test_icons." + style, 0);
    params.SetText(text).SetAnnotationLayer(layer).SetLatitudeLongitude(52.5, 13.4);
    return params;
  }
  // Constructing a billboard already requests its glyphs from the server. An id of 0 stands for a
  // billboard without an identity, whose texture is not registered with the tile.
  KxMapBillboard Billboard(const KxMapAnnotationParams& params, unsigned long long id = 0) {
    return KxMapBillboard(params, *m_atlas->server, std::make_shared<IKxMapEngine::Pickable>(id));
  }
  // The cleared set names layers that a delivery must empty even if no billboard lies on them.
  std::shared_ptr<Builder> Make(const std::vector<KxMapBillboard>& billboards,
                                Builder::eDestination destination = Builder::eAnnotationIcons,
                                const std::set<eKxMapLayer>& cleared = {}, bool asLabels = false) {
    return std::make_shared<Builder>(m_renderInterface, m_tile, destination,
                                     std::make_shared<Builder::Billboards>(billboards.begin(), billboards.end()),
                                     std::make_shared<std::set<eKxMapLayer> >(cleared), asLabels);
  }
  // Built with every glyph loaded.
  std::shared_ptr<Builder> Built(const std::vector<KxMapBillboard>& billboards) {
    // The billboards passed in have requested their glyphs by now, so one load covers them and the
    // first Build must succeed.
    m_atlas->Load();
    auto builder = Make(billboards);
    EXPECT_TRUE(builder->Build());
    return builder;
  }
  // Texts keep the order of the billboards on their layer, counting those that were built; i is
  // therefore not an index into the whole input when layers are mixed.
  static const Builder::TextSegment& Text(const Builder& builder, size_t i, eKxMapLayer layer = kLayer) {
    return builder.GetLayers().at(layer).segments->texts->at(i);
  }
  static const Builder::Vertices& Vertices(const Builder& builder, eKxMapLayer layer = kLayer) {
    return *builder.GetLayers().at(layer).vertices;
  }
  // The lower left corner of glyph i of a text range (its third vertex).
  static Point3f GlyphCorner(const Builder& builder, const Builder::TextSegment& text, size_t i) {
    // Each glyph takes six vertices, two triangles, so glyph 3 has this corner at textFirst + 6 *
    // 3 + 2 = textFirst + 20.
    return IconGlyphAtlas::Position(Vertices(builder).at(text.textFirst + 6 * i + 2));
  }

  std::unique_ptr<IconGlyphAtlas> m_atlas;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  Kx::Test::TestTiles m_tiles;
  std::shared_ptr<KxMapTile> m_tile;
};

TEST_F(BillboardIconBuilderTest, IconQuadsAreSharedByShapeWithinALayer) {
  const auto builder = Built({Billboard(Style("default")), Billboard(Style("b")), Billboard(Style("small")),
                              Billboard(Style("default", "", kOtherLayer)), Billboard(Style("no_icon", "ab"))});
  const auto& layer = builder->GetLayers().at(kLayer);
  ASSERT_EQ(2u, layer.segments->icons->size()) << "default and b share a shape; small has its own";
  // Each of the four billboards on this layer has a text entry, even the three with an empty text,
  // because the entry also carries the icon index, the texture and the cull object.
  ASSERT_EQ(4u, layer.segments->texts->size());

  // The quad spans (-20, 0) to (20, 40) over the whole texture.
  const Builder::IconSegment& quad = layer.segments->icons->front();
  EXPECT_EQ(0u, quad.first);
  EXPECT_EQ(6u, quad.count);
  const auto& v = Vertices(*builder);
  // Texture coordinates are shorts, with 32767 standing for 1. The quad covers the full range
  // whatever part of the image the style selects.
  const struct {
    float x, y;
    int u, t;
  } corners[] = {{-20, 0, 0, 0},    {20, 0, 32767, 0},      {-20, 40, 0, 32767},
                 {20, 0, 32767, 0}, {20, 40, 32767, 32767}, {-20, 40, 0, 32767}};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ExpectAt(IconGlyphAtlas::Position(v[i]), corners[i].x, corners[i].y);
    EXPECT_EQ(corners[i].u, IconGlyphAtlas::TexCoord(v[i])[0]);
    EXPECT_EQ(corners[i].t, IconGlyphAtlas::TexCoord(v[i])[1]);
  }

  // Both images carry the shared index, each with its own texture.
  const auto& a = Text(*builder, 0);
  const auto& b = Text(*builder, 1);
  EXPECT_EQ(0, a.iconIndex);
  EXPECT_EQ(0, b.iconIndex);
  EXPECT_EQ(1, Text(*builder, 2).iconIndex);
  EXPECT_EQ("a.png", a.iconTextureInfo->iconName);
  EXPECT_EQ("b.png", b.iconTextureInfo->iconName);
  EXPECT_NE(a.iconTextureInfo, b.iconTextureInfo);
  // The selected part of the image travels with the billboard and not with the quad, which lets
  // billboards with different images share one quad.
  EXPECT_EQ(0.25f, a.iconTextureInfo->left);
  EXPECT_EQ(0.5f, a.iconTextureInfo->bottom);
  EXPECT_EQ(0.75f, a.iconTextureInfo->right);
  EXPECT_EQ(1.0f, a.iconTextureInfo->top);

  // The cull rectangle has the quad's extent; an empty text adds none.
  for (const auto* text : {&a, &b}) {
    const auto& rects = text->cullObject->RawRectBounds();
    ASSERT_EQ(1u, rects.size());
    // A centre of (0, 20) with half axes of 20 covers x from -20 to 20 and y from 0 to 40, the
    // same as the quad.
    ExpectAt(rects[0].center, 0, 20);
    ExpectAt(Point3f(rects[0].u[0], rects[0].u[1], rects[0].u[2]), 20, 0);
    ExpectAt(Point3f(rects[0].v[0], rects[0].v[1], rects[0].v[2]), 0, 20);
  }

  // The same shape on another layer gets a quad of its own there.
  EXPECT_EQ(1u, builder->GetLayers().at(kOtherLayer).segments->icons->size());
  // Icon indices count within a layer, so the first shape here is 0 again.
  EXPECT_EQ(0, Text(*builder, 0, kOtherLayer).iconIndex);

  // No icon name: index -1 and only the text's rectangle.
  const auto& textOnly = Text(*builder, 3);
  EXPECT_EQ(-1, textOnly.iconIndex);
  ASSERT_EQ(1u, textOnly.cullObject->RawRectBounds().size());
  // The expected rectangle is taken from the text's own vertices, so this check does not depend on
  // the glyph metrics.
  const auto bounds = KxMapFindBounds(v, textOnly.textFirst, textOnly.textCount);
  ExpectAt(textOnly.cullObject->RawRectBounds()[0].center, (bounds.first[0] + bounds.second[0]) / 2,
           (bounds.first[1] + bounds.second[1]) / 2);
  // The last billboard's text ends the vertex list: two glyphs of six vertices each.
  EXPECT_EQ(12u, v.size() - textOnly.textFirst);
}

TEST_F(BillboardIconBuilderTest, TextsStartByTheirAlignmentAndKernOncePerGlyph) {
  // Ten glyphs of advance 10: a text 100 wide.
  const std::string text = "abcdefghij";
  const auto builder =
      Built({Billboard(Style("default", text)), Billboard(Style("right", text)), Billboard(Style("left", text))});
  const KxMapGlyph& first = *(*Text(*builder, 0).glyphs)[0];
  // A glyph's cell is shifted left by its origin and up by its centre, so both are needed to
  // predict the corner.
  const float originX = first.GetOrigin(20)[0];
  const float centreY = first.GetCenter(20)[1];
  // Pen starts for a width of 100, listed in the order the billboards were passed: centred, right,
  // left.
  const struct {
    size_t billboard;
    float pen;
  } cases[] = {{0, -50}, {1, -100}, {2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.billboard);
    const auto& segment = Text(*builder, c.billboard);
    // Ten glyphs of six vertices. For glyph 2 of the centred text the pen stands at 4 - 50 + 20 =
    // -26, where 4 is the style's text_x; the origin is then subtracted.
    ASSERT_EQ(60u, segment.textCount);
    for (size_t i = 0; i < 10; ++i)
      ExpectAt(GlyphCorner(*builder, segment, i), 4 + c.pen + 10 * i - originX, 20 - centreY);
  }
  // The cell is drawn at the glyph's cell size.
  const auto& v = Vertices(*builder);
  const auto& segment = Text(*builder, 0);
  // Vertex 4 is the corner opposite vertex 2, one cell of 32 further along both axes.
  ExpectAt(IconGlyphAtlas::Position(v[segment.textFirst + 4]), 4 - 50 - originX + 32, 20 - centreY + 32);

  // An alignment the layout does not know starts at 0, like left.
  EXPECT_EQ(0.0f, KxMapTextPenStart(0, 100));
  EXPECT_EQ(-50.0f, KxMapTextPenStart(1, 100));
  EXPECT_EQ(-100.0f, KxMapTextPenStart(2, 100));
  EXPECT_EQ(0.0f, KxMapTextPenStart(7, 100));
  EXPECT_EQ(0.0f, KxMapTextPenStart(-1, 100));
}

TEST_F(BillboardIconBuilderTest, KerningsMoveTheFollowingGlyphs) {
  m_atlas->glyphs->SetKerning('a', 'b', 3);
  m_atlas->glyphs->SetKerning('b', 'a', -2);
  const auto builder = Built({Billboard(Style("left", "aba"))});
  const auto& segment = Text(*builder, 0);
  const float originX = (*segment.glyphs)[0]->GetOrigin(20)[0];
  // Advance plus kerning of the pair: b starts at 0 + 10 + 3 = 13 and the second a at 13 + 10 - 2
  // = 21. The kerning depends on the order of the pair, so "ab" and "ba" differ.
  const float pens[] = {0, 13, 21};
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(GlyphCorner(*builder, segment, i)[0], 4 + pens[i] - originX, 1e-4) << i;
}

TEST_F(BillboardIconBuilderTest, TheHaloRepeatsTheTextAndOnlyTheTextBoundsTheObject) {
  const auto builder = Built({Billboard(Style("no_icon", "halo")), Billboard(Style("no_halo", "none"))});
  const auto& v = Vertices(*builder);
  const auto& withHalo = Text(*builder, 0);
  ASSERT_EQ(24u, withHalo.textCount);
  EXPECT_EQ(withHalo.textCount, withHalo.haloCount);
  // The halo's vertices come directly before the text's in the list, with equal positions.
  EXPECT_EQ(withHalo.haloFirst + withHalo.haloCount, withHalo.textFirst);
  EXPECT_EQ(IconGlyphAtlas::Positions(v, withHalo.haloFirst, withHalo.haloCount),
            IconGlyphAtlas::Positions(v, withHalo.textFirst, withHalo.textCount));
  EXPECT_EQ(KxMapColor(0xff, 0xff, 0xff, 0xff), withHalo.outlineColor);
  EXPECT_EQ(KxMapColor(0x10, 0x20, 0x30, 0xff), withHalo.textColor);
  // A single rectangle, since there is no icon and the halo adds none of its own.
  EXPECT_EQ(1u, withHalo.cullObject->RawRectBounds().size());

  // A transparent outline makes no halo.
  const auto& noHalo = Text(*builder, 1);
  EXPECT_EQ(0u, noHalo.haloFirst);
  EXPECT_EQ(0u, noHalo.haloCount);
  EXPECT_EQ(24u, noHalo.textCount);
  // The second text follows the first without a gap, which shows that no halo vertices were
  // written for it.
  EXPECT_EQ(withHalo.textFirst + withHalo.textCount, noHalo.textFirst);
}

TEST_F(BillboardIconBuilderTest, TheCullObjectCarriesTheBillboardsSettings) {
  auto params = Style("grouped", "Cafe");
  params.SetPriorityBias(1.5).ShowInMapProjection(eKxMapProjectionStyle_3D);
  const auto builder = Built({Billboard(params, 42)});
  const auto& object = *Text(*builder, 0).cullObject;
  EXPECT_EQ(0.25f, object.GetTransitionDuration());
  EXPECT_EQ(eAnnotationTransitionType_Dropping, object.GetTransitionType());
  ASSERT_TRUE(object.SuperGroupParams());
  EXPECT_EQ(params.SuperGroupPtr(), object.SuperGroupParams());
  ASSERT_TRUE(object.IsTileSpecific());
  EXPECT_EQ(QuadCoord(37u, 21u, 10u), *object.IsTileSpecific());
  // The style's priority of 20 plus the bias of 1.5.
  EXPECT_EQ(21.5f, object.GetPriority());
  EXPECT_EQ(1.5f, object.GetPriorityBias());
  EXPECT_EQ(kLayer, object.GetAnnotationLayer());
  EXPECT_TRUE(object.AlwaysShow());
  EXPECT_EQ(eKxMapProjectionStyle_3D, object.GetProjectionStyle());
  ASSERT_TRUE(object.GetPickable());
  EXPECT_EQ(42u, object.GetPickable()->GetID());
  EXPECT_EQ(std::make_pair(0.0, 5000.0), object.GetCullDistanceRange());
  EXPECT_EQ(KxMapCRC::OfText("Cafe"), object.GetCheckSum());
  EXPECT_EQ("test_icons", object.GetImmunityGroupName());
  // A billboard made without a glyph server still converts its latitude and longitude, which gives
  // the expected position independently of the builder.
  const auto expected = KxMapBillboard(params, nullptr, nullptr).position;
  EXPECT_EQ(expected, object.GetPositionDM5());
}

// An icon's text is the same text as a label's or a rejected text of that
// spelling: the checksum of its code points, not of its UTF-8 bytes.
TEST_F(BillboardIconBuilderTest, AnIconsTextHasTheIdentityOfALabelOfTheSameText) {
  const auto builder = Built({Billboard(Style("default", "Main Street"))});
  const KxMapCRC checkSum = Text(*builder, 0).cullObject->GetCheckSum();
  // The literal fixes the checksum itself; the comparison below would still hold if both of its
  // sides changed together.
  EXPECT_EQ(1921908623u, checkSum.Value()) << "not 2674257921, the checksum of the bytes";
  EXPECT_EQ(KxMapCRC(KxUTF8StringToUnicodeString("Main Street")), checkSum);
}

TEST_F(BillboardIconBuilderTest, TheKindOfCullObjectFollowsTheAnnotationTypeUnlessIconsAreLabels) {
  // Types 0 to 3 select a kind each, and values outside that range, such as 5 and -4, get the
  // sprite kind. Used as labels, billboards of each listed type get the label kind instead.
  const struct {
    int type;
    // A reference, because type_info cannot be copied.
    const std::type_info& kind;
  } cases[] = {{0, typeid(KxMapFixedAnnotationCullObject)},  {1, typeid(KxMapBillboardAnnotationCullObject)},
               {2, typeid(KxMapSpriteAnnotationCullObject)}, {3, typeid(KxMapSplattedAnnotationCullObject)},
               {5, typeid(KxMapSpriteAnnotationCullObject)}, {-4, typeid(KxMapSpriteAnnotationCullObject)}};
  std::vector<KxMapBillboard> billboards;
  for (const auto& c : cases) {
    auto params = Style("default", "x");
    params.SetAnnotationType(static_cast<eKxMapAnnotationType>(c.type));
    billboards.push_back(Billboard(params));
  }
  m_atlas->Load();
  for (bool asLabels : {false, true}) {
    const auto builder = Make(billboards, Builder::eAnnotationIcons, {}, asLabels);
    ASSERT_TRUE(builder->Build());
    for (size_t i = 0; i < billboards.size(); ++i) {
      const KxMapCullObject& object = *Text(*builder, i).cullObject;
      const std::type_info& expected = asLabels ? typeid(KxMapBillboardLabelCullObject) : cases[i].kind;
      // typeid gives the dynamic type here because object is a reference to a polymorphic class;
      // applied to a pointer it would give the pointer's type.
      EXPECT_EQ(expected, typeid(object)) << "type " << cases[i].type << (asLabels ? " as label" : "");
    }
  }

  // Fixed annotations without a rotation of their own stand upright.
  const Kx::math::Matrix<float>& upright = Builder::DefaultFixedAnnotationRotation();
  EXPECT_EQ(Kx::math::matrix_type::Linear, upright.kind);
  // A quarter turn about the x axis: x stays, the old z becomes y, and the old y becomes z with
  // its sign reversed.
  ExpectAt(Kx::math::transform(upright, Point3f(1, 2, 3)), 1, 3, -2);
  EXPECT_EQ(&upright, &Builder::DefaultFixedAnnotationRotation()) << "made once";
}

TEST_F(BillboardIconBuilderTest, NothingIsBuiltUntilEveryGlyphIsLoaded) {
  // Three uploads a frame: after one frame the fourth glyph is still loading.
  const auto builder = Make({Billboard(Style("default", "abcd"))});
  m_atlas->server->ProcessQueue();
  // Count tries to build by itself, so 0 here means that the attempt was put off, not that no
  // attempt was made.
  EXPECT_EQ(0u, builder->Count());
  EXPECT_FALSE(builder->Deliver());
  // A build that has to wait leaves no half-filled layers behind, so the next attempt starts from
  // nothing.
  EXPECT_TRUE(builder->GetLayers().empty());
  EXPECT_FALSE(m_tile->GetAnnotationIconRenderData().count(kLayer));

  m_atlas->server->ProcessQueue();
  const uint32_t count = builder->Count();
  // Six vertices for the icon, then 4 * 6 = 24 each for the halo and the text: 54 in all.
  EXPECT_EQ(6u + 2 * 24u, count);
  const auto vertices = builder->GetLayers().at(kLayer).vertices;
  EXPECT_TRUE(builder->Deliver());
  EXPECT_EQ(count, builder->Count());
  EXPECT_EQ(vertices, builder->GetLayers().at(kLayer).vertices) << "built once";

  const auto& data = m_tile->GetAnnotationIconRenderData().at(kLayer);
  ASSERT_TRUE(data && data->HasSegments());
  EXPECT_EQ(builder->GetLayers().at(kLayer).segments.get(), &data->GetSegments()) << "shared, not copied";
  EXPECT_EQ(count, data->GetVBO()->Count());
  data->GetVBO()->Bake();
  EXPECT_TRUE(data->GetVBO()->GetGpuBuffer());
  ASSERT_EQ(1u, m_tile->GetBillboardIconCullObjects()->size());
  // The tile holds the very object the builder's segment refers to, so a change made during
  // culling is seen through both.
  EXPECT_EQ(Text(*builder, 0).cullObject, m_tile->GetBillboardIconCullObjects()->front());
}

TEST_F(BillboardIconBuilderTest, ADeliveryReplacesBothIconKindsOfItsLayers) {
  auto annotation = Make({Billboard(Style("default", "a")), Billboard(Style("default", "b", kOtherLayer))});
  auto vector = Make({Billboard(Style("default", "c"))}, Builder::eTextIcons);
  m_atlas->Load();
  ASSERT_TRUE(annotation->Deliver());
  const auto first = annotation->GetLayers().at(kLayer).segments->texts->front().cullObject;
  ASSERT_EQ(2u, m_tile->GetBillboardIconCullObjects()->size());

  // Icons of the vector data on the same layer take the annotation icons'
  // place there; the other layer keeps its own.
  ASSERT_TRUE(vector->Deliver());
  // The render data entry remains for the layer but has lost its segments, so the old icons are no
  // longer drawn beside the new ones.
  EXPECT_FALSE(m_tile->GetAnnotationIconRenderData().at(kLayer)->HasSegments());
  EXPECT_EQ(1u, m_tile->GetTextIconRenderData().at(kLayer)->GetSegments().texts->size());
  EXPECT_EQ(1u, m_tile->GetAnnotationIconRenderData().at(kOtherLayer)->GetSegments().texts->size());
  // The replaced object is switched off as well as dropped from the tile, so a holder that still
  // has it can tell that it no longer counts.
  EXPECT_FALSE(first->IsEnabled());
  // Still two: the new object for "c" and the one for "b" on the other layer.
  ASSERT_EQ(2u, m_tile->GetBillboardIconCullObjects()->size());

  // A requested layer without billboards is emptied: icons and cull objects.
  auto none = Make({}, Builder::eAnnotationIcons, {kLayer});
  EXPECT_EQ(0u, none->Count());
  ASSERT_TRUE(none->Deliver());
  const auto& emptied = m_tile->GetAnnotationIconRenderData().at(kLayer);
  // Emptied by its own kind, the layer has segments with nothing in them; emptied by the other
  // kind, as the text icons below are, it has no segments.
  ASSERT_TRUE(emptied->HasSegments());
  EXPECT_TRUE(emptied->GetSegments().texts->empty());
  EXPECT_EQ(0u, emptied->GetVBO()->Count());
  EXPECT_FALSE(m_tile->GetTextIconRenderData().at(kLayer)->HasSegments());
  ASSERT_EQ(1u, m_tile->GetBillboardIconCullObjects()->size());
  EXPECT_EQ(kOtherLayer, m_tile->GetBillboardIconCullObjects()->front()->GetAnnotationLayer());
}

TEST_F(BillboardIconBuilderTest, OnlyBillboardsWithAnIdRegisterTheirTexture) {
  auto builder = Make({Billboard(Style("default", "x"), 0), Billboard(Style("default", "y"), 7)});
  m_atlas->Load();
  ASSERT_TRUE(builder->Deliver());
  // Registration happens on delivery, so the texture can be changed by id only from here on. The
  // change shows in the builder's segment because the tile alters the shared texture info and not
  // a copy.
  m_tile->SetDynamicTextureInfo(7, Style("b"));
  EXPECT_EQ("a.png", Text(*builder, 0).iconTextureInfo->iconName);
  EXPECT_EQ("b.png", Text(*builder, 1).iconTextureInfo->iconName);
}

TEST_F(BillboardIconBuilderTest, AGoneTileOrDeviceTakesNothing) {
  const auto billboards = std::make_shared<Builder::Billboards>(1, Billboard(Style("default", "x")));
  m_atlas->Load();
  std::weak_ptr<Kx::Graphics::RenderInterface> noDevice;
  Builder withoutDevice(noDevice, m_tile, Builder::eAnnotationIcons, billboards, nullptr, false);
  // True tells the caller to stop retrying: without a device this package can no longer be
  // delivered, although its glyphs are loaded.
  EXPECT_TRUE(withoutDevice.Deliver());
  EXPECT_TRUE(m_tile->GetAnnotationIconRenderData().empty());

  Builder withoutTile(m_renderInterface, m_tile, Builder::eAnnotationIcons, billboards, nullptr, false);
  // Drops the fixture's reference after the builder was made, as when a tile is discarded while
  // its icons are being prepared.
  m_tile.reset();
  EXPECT_TRUE(withoutTile.Deliver());
}

TEST_F(BillboardIconBuilderTest, BillboardsWithInvalidParametersAreSkipped) {
  Kx::Test::TopicLevelScope level("KxMapBillboardIconBuilder", Kx::Foundation::LogLevel_Warning);
  Kx::Test::LogCapture log;
  auto invalid = KxMapAnnotationParams(nullptr, "", 0);
  // Puts the invalid billboard on the same layer as the valid one, so a wrongly kept entry would
  // show in the count below.
  invalid.SetAnnotationLayer(kLayer);
  const auto builder = Built({Billboard(invalid), Billboard(Style("default", "ok"))});
  EXPECT_EQ(1u, log.Count("Invalid annotationParams as part of icon in KxMapBillboardIconBuilder::Build()"));
  ASSERT_EQ(1u, builder->GetLayers().at(kLayer).segments->texts->size());
  EXPECT_EQ(KxMapCRC::OfText("ok"), Text(*builder, 0).cullObject->GetCheckSum());
}

TEST_F(BillboardIconBuilderTest, RenderSizesOutsideTheUnsignedRangeSaturate) {
  // Below 0 the text has no size; far above the range it takes the largest.
  auto negative = Style("no_icon", "ab");
  negative.SetRenderSize(-3);
  auto huge = Style("no_icon", "ab");
  huge.SetRenderSize(1e12f);
  const auto builder = Built({Billboard(negative), Billboard(huge)});
  const auto& v = Vertices(*builder);
  const auto& none = Text(*builder, 0);
  ASSERT_EQ(12u, none.textCount);
  // At size 0 the glyphs still write their vertices, but each falls on the text's anchor, text_x 4
  // and text_y 20.
  for (const Point3f& p : IconGlyphAtlas::Positions(v, none.textFirst, none.textCount)) ExpectAt(p, 4, 20);
  const auto& large = Text(*builder, 1);
  ASSERT_EQ(12u, large.textCount);
  // 1e12 exceeds the unsigned range, so the expected scale is the one for the largest unsigned
  // value.
  const float scale = (*large.glyphs)[0]->GetScaleAdjust(UINT_MAX);
  const auto bounds = KxMapFindBounds(v, large.textFirst, large.textCount);
  // The height is so large that floats near it lie far apart, so the tolerance is a fraction of
  // the height and not a fixed amount.
  EXPECT_NEAR(32 * scale, bounds.second[1] - bounds.first[1], 32 * scale * 1e-5);
}

// The bounds of a vertex range, and the ranges that leave the list.
TEST(KxMapFindBounds, TakesTheRangeOrWarnsAndGivesZeroPoints) {
  std::vector<KxMapBillboardIconBuilder::VertexType> vertices(8);
  // x rises and y falls with the index while z repeats 0, 1, 2, so each axis puts its extremes in
  // a different place.
  for (size_t i = 0; i < vertices.size(); ++i) {
    vertices[i].SetCoord(0, float(i));
    vertices[i].SetCoord(1, -float(i));
    vertices[i].SetCoord(2, float(i % 3));
  }
  // The range 4 + 6 ends at 10, past the 8 vertices. The last two sums wrap around in unsigned
  // arithmetic, to 0 and 1, and would pass a check that merely compared first + count with the
  // size.
  const struct {
    unsigned first, count;
    bool valid;
  } cases[] = {{2, 3, true},  {0, 8, true},  {7, 1, true},         {4, 6, false},
               {0, 0, false}, {8, 1, false}, {1, UINT_MAX, false}, {UINT_MAX, 2, false}};
  Kx::Test::TopicLevelScope level("KxMapVBO", Kx::Foundation::LogLevel_Warning);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.count));
    Kx::Test::LogCapture log;
    const auto bounds = KxMapFindBounds(vertices, c.first, c.count);
    EXPECT_EQ(c.valid ? 0u : 1u, log.Count("KxMapFindBounds: bad vbo segment\n"));
    if (!c.valid) {
      ExpectAt(bounds.first, 0, 0, 0);
      ExpectAt(bounds.second, 0, 0, 0);
      continue;
    }
    const float last = float(c.first + c.count - 1);
    // Three or more consecutive indices include a multiple of 3, so the least z is 0; the single
    // vertex 7 gives 7 % 3 = 1. For 2 + 3 the minimum is (2, -4, 0).
    ExpectAt(bounds.first, float(c.first), -last, c.count >= 3 ? 0.0f : float(c.first % 3));
    EXPECT_EQ(last, bounds.second[0]);
    // y falls with the index, so its maximum belongs to the first vertex of the range.
    EXPECT_EQ(-float(c.first), bounds.second[1]);
  }
}

}  // namespace
