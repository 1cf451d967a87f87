// Group icons: quads shared by icon name with their texture rectangle baked
// in, count texts centred on their advances, a cull object per group that
// holds its members, and delivery to a view on the real device.
#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "IconGlyphAtlas.h"
#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapGroupIconParams.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapGroupIcon.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"
#include "support/ViewFixture.h"

namespace {

using Builder = KxMapGroupIconBuilder;
using Kx::math::Point3f;
using Kx::Test::IconGlyphAtlas;

// The example style's values, for groups of the tests' own.
const char* const kGroupStyle = R"("style": "super_group_icon", "icon_name": "group.png", "text": "",
  "priority": 21, "text_x": 20, "text_y": 20, "icon_x": 20, "icon_y": 0, "icon_w": 40, "icon_h": 40,
  "texcoord_left": 0, "texcoord_bottom": 0, "texcoord_right": 1, "texcoord_top": 1, "font_face": "Face",
  "font_size": 14, "font_halo_size": 4, "render_size": 14, "text_color": "#000000ff",
  "outline_color": "#ffffff7f", "text_alignment": "center", "immunity_group": "traffic_annotation_group",
  "always_visible": false, "text_overall_space": 1.0, "font_bold": false, "font_italic": false,
  "animation_type": "fading")";

void ExpectAt(const Point3f& p, float x, float y) {
  EXPECT_NEAR(p[0], x, 1e-4) << "x";
  EXPECT_NEAR(p[1], y, 1e-4) << "y";
  EXPECT_EQ(0.0f, p[2]);
}

class GroupIconBuilderTest : public Kx::Test::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    if (HasFatalFailure()) return;
    m_atlas = std::make_unique<IconGlyphAtlas>(m_device);
    m_renderInterface = m_device;
  }
  void TearDown() override {
    m_atlas.reset();
    ViewFixture::TearDown();
  }

  // The example style of the built-in view document.
  std::shared_ptr<KxMapGroupIconParams> Example() {
    return std::make_shared<KxMapGroupIconParams>(m_conf, "traffic_annotation_group");
  }
  // A group style of the example's values with some replaced (", key: value"),
  // by a second document: one object holds a key once.
  std::shared_ptr<KxMapGroupIconParams> Style(const std::string& name, const std::string& changes) {
    Kx::Test::MergeJson(*m_conf, "{\"" + name + "\": {" + kGroupStyle + "}}");
    const size_t comma = changes.find(',');
    if (comma != std::string::npos) Kx::Test::MergeJson(*m_conf, "{\"" + name + "\": {" + changes.substr(comma + 1) + "}}");
    return std::make_shared<KxMapGroupIconParams>(m_conf, name);
  }
  // A group of two members whose count text is `text`, at 14 pixels (the
  // styles' render size, so the glyphs scale by 1).
  KxMapGroupIcon Group(const std::shared_ptr<KxMapGroupIconParams>& params, const std::string& text = "2",
                       unsigned long long id = 9) {
    KxMapGroupIcon icon(Kx::math::Point3d(1000, 2000, 0), params, m_atlas->Text(text, 14),
                        std::make_shared<IKxMapEngine::Pickable>(id));
    for (int i = 0; i < 2; ++i) {
      m_members.push_back(std::make_shared<KxMapSpriteAnnotationCullObject>(Kx::math::Point3d(i, 0, 0), 1, "m"));
      icon.AddMember(m_members.back());
    }
    return icon;
  }
  std::shared_ptr<Builder> Make(const std::vector<KxMapGroupIcon>& icons,
                                const std::shared_ptr<KxMapCanvas>& canvas = nullptr) {
    return std::make_shared<Builder>(m_renderInterface, canvas,
                                     std::make_shared<std::deque<KxMapGroupIcon> >(icons.begin(), icons.end()));
  }
  std::shared_ptr<Builder> Built(const std::vector<KxMapGroupIcon>& icons) {
    m_atlas->Load();
    auto builder = Make(icons);
    EXPECT_TRUE(builder->Build());
    return builder;
  }
  static const Builder::TextSegment& Text(const Builder& builder, size_t i) {
    return builder.GetSegments()->texts->at(i);
  }
  static const KxMapCullObject& Object(const Builder& builder, size_t i) {
    return *Text(builder, i).presentation->CullObjectModel();
  }

  std::shared_ptr<KxMapConf> m_conf = std::make_shared<KxMapConf>(configs_default_view_json);
  std::unique_ptr<IconGlyphAtlas> m_atlas;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::vector<std::shared_ptr<KxMapCullObject> > m_members;
};

TEST_F(GroupIconBuilderTest, TheExampleStyleMakesAGroupObjectWithItsIconAndHaloedCount) {
  const auto params = Example();
  const auto builder = Built({Group(params, "12")});
  const auto& icons = *builder->GetSegments()->icons;
  ASSERT_EQ(1u, icons.size());
  EXPECT_EQ(0u, icons[0].first);
  EXPECT_EQ(6u, icons[0].count);
  EXPECT_EQ("group.png", icons[0].iconName);
  const auto& v = *builder->GetVertices();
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

  // The outline alpha 0x7f makes a halo as long as the text, on the same spots.
  const auto& text = Text(*builder, 0);
  EXPECT_EQ(0, text.iconIndex);
  EXPECT_EQ(6u, text.haloFirst);
  EXPECT_EQ(12u, text.haloCount);
  EXPECT_EQ(18u, text.textFirst);
  EXPECT_EQ(12u, text.textCount);
  EXPECT_EQ(IconGlyphAtlas::Positions(v, 6, 12), IconGlyphAtlas::Positions(v, 18, 12));
  EXPECT_EQ(KxMapColor(0xff, 0xff, 0xff, 0x7f), text.outlineColor);
  EXPECT_EQ(KxMapColor(0, 0, 0, 0xff), text.textColor);
  EXPECT_EQ(30u, builder->Count());

  // A sprite at the group's place that stands for its members: half a
  // second to appear whatever the style, bounded by the icon and the text.
  const KxMapCullObject& object = Object(*builder, 0);
  EXPECT_EQ(0.5f, object.GetTransitionDuration());
  EXPECT_EQ(params->m_animationType, object.GetTransitionType());
  EXPECT_EQ(21.0f, object.GetPriority());
  EXPECT_EQ("traffic_annotation_group", object.GetImmunityGroupName());
  EXPECT_FALSE(object.AlwaysShow());
  EXPECT_EQ(Kx::math::Point3d(1000, 2000, 0), object.GetPositionDM5());
  ASSERT_TRUE(object.GetPickable());
  EXPECT_EQ(9u, object.GetPickable()->GetID());
  EXPECT_EQ(params, object.IsGroupOf());
  ASSERT_TRUE(object.Members());
  EXPECT_EQ(2u, object.Members()->size());
  EXPECT_EQ(KxMapCRC(""), object.GetCheckSum()) << "the style's text, not the count";
  ASSERT_EQ(2u, object.RawRectBounds().size());
  ExpectAt(object.RawRectBounds()[0].center, 0, 20);
  EXPECT_EQ(typeid(KxMapSpriteAnnotationCullObject), typeid(object));
  // The icon's rectangle, as the placement foresees it before the text.
  const auto rect = Builder::IconRect(*params);
  ExpectAt(rect.center, 0, 20);
  EXPECT_EQ(object.RawRectBounds()[0].u, rect.u);
  EXPECT_EQ(object.RawRectBounds()[0].v, rect.v);
  ASSERT_EQ(2u, Text(*builder, 0).bounds.size()) << "the bounds it is drawn with";
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(object.RawRectBounds()[i].center, Text(*builder, 0).bounds[i].center);
}

// A group the placement keeps brings its icon's presentation: its text is
// built for that object, which takes no member and no bounds until the view
// takes the text in.
TEST_F(GroupIconBuilderTest, AGroupThatBringsItsIconIsBuiltForIt) {
  KxMapGroupIcon icon = Group(Example(), "3");
  const auto kept = std::make_shared<KxMapCullObjectPresentation>(
      Builder::MakeGroupObject(Example(), Kx::math::Point3d(1, 2, 0), icon.m_pickable));
  icon.m_presentation = kept;
  const auto builder = Built({icon});
  const auto& text = Text(*builder, 0);
  EXPECT_EQ(kept, text.presentation);
  EXPECT_FALSE(text.madeHere);
  EXPECT_EQ(2u, text.members);
  EXPECT_EQ(2u, text.bounds.size());
  EXPECT_TRUE(kept->CullObjectModel()->RawRectBounds().empty());
  EXPECT_FALSE(kept->CullObjectModel()->Members());
}

TEST_F(GroupIconBuilderTest, QuadsAreSharedByIconName) {
  const auto example = Example();
  const auto shifted = Style("shifted", R"(, "icon_x": 5, "texcoord_right": 0.5)");
  const auto other = Style("other", R"(, "icon_name": "other.png", "icon_w": 20)");
  const auto none = Style("none", R"(, "icon_name": "")");
  const auto builder = Built({Group(example), Group(shifted), Group(other), Group(none)});
  const auto& icons = *builder->GetSegments()->icons;
  ASSERT_EQ(2u, icons.size());
  EXPECT_EQ("other.png", icons[1].iconName);
  EXPECT_EQ(0, Text(*builder, 0).iconIndex);
  EXPECT_EQ(0, Text(*builder, 1).iconIndex);
  EXPECT_EQ(1, Text(*builder, 2).iconIndex);
  EXPECT_EQ(-1, Text(*builder, 3).iconIndex);

  // The second group's own shape and rectangle are not used; its cull
  // rectangle is that of the shared quad.
  const auto& first = Object(*builder, 0).RawRectBounds()[0];
  const auto& second = Object(*builder, 1).RawRectBounds()[0];
  EXPECT_EQ(first.center, second.center);
  EXPECT_EQ(first.u, second.u);
  EXPECT_EQ(first.v, second.v);
  // The texture rectangle is baked in: the other quad runs to u = 1 too.
  const auto& v = *builder->GetVertices();
  EXPECT_EQ(32767, IconGlyphAtlas::TexCoord(v[icons[1].first + 4])[0]);
  ExpectAt(IconGlyphAtlas::Position(v[icons[1].first + 4]), 0, 40);
  // Without an icon only the text bounds the object.
  EXPECT_EQ(1u, Object(*builder, 3).RawRectBounds().size());
}

TEST_F(GroupIconBuilderTest, CountTextsAreCentredOnTheirAdvances) {
  // Three glyphs advancing 10, with 1 of space each: 33 wide.
  const struct {
    const char* alignment;
    float pen;
  } cases[] = {{"center", -16.5f}, {"right", -33}, {"left", 0}, {"middle", 0}};
  std::vector<KxMapGroupIcon> groups;
  for (const auto& c : cases)
    groups.push_back(
        Group(Style(std::string("g_") + c.alignment,
                    std::string(R"(, "text_alignment": ")") + c.alignment + "\", \"outline_color\": \"#ffffff00\""),
              "123"));
  const auto builder = Built(groups);
  const auto& v = *builder->GetVertices();
  for (size_t g = 0; g < groups.size(); ++g) {
    SCOPED_TRACE(cases[g].alignment);
    const auto& text = Text(*builder, g);
    EXPECT_EQ(0u, text.haloCount);
    ASSERT_EQ(18u, text.textCount);
    for (size_t i = 0; i < 3; ++i) {
      // Cells of 32: the lower left corner 16 left of and below the centre.
      const float centre = 20 + cases[g].pen + 11 * i + 5;
      ExpectAt(IconGlyphAtlas::Position(v[text.textFirst + 6 * i + 2]), centre - 16, 20 - 16);
      ExpectAt(IconGlyphAtlas::Position(v[text.textFirst + 6 * i + 4]), centre + 16, 20 + 16);
    }
  }
}

TEST_F(GroupIconBuilderTest, DeliveryHandsTheViewTheGeometryAndEveryGroup) {
  const auto canvas = MakeCanvas();
  ASSERT_TRUE(canvas);
  const auto builder = Make({Group(Example(), "2"), Group(Example(), "3")}, canvas);
  EXPECT_EQ(0u, builder->Count()) << "glyphs still loading";
  EXPECT_FALSE(builder->Deliver());
  EXPECT_FALSE(canvas->GetGroupIconRenderData());

  m_atlas->Load();
  const uint32_t count = builder->Count();
  EXPECT_EQ(6u + 2 * 12u, count);
  EXPECT_TRUE(builder->Deliver());
  const auto& list = canvas->GetGroupIconRenderData();
  ASSERT_TRUE(list);
  ASSERT_EQ(1u, list->size());
  const auto& data = list->front();
  EXPECT_EQ(builder->GetSegments().get(), &data->GetSegments()) << "shared, not copied";
  EXPECT_EQ(count, data->GetVBO()->Count());
  data->GetVBO()->Bake();
  EXPECT_TRUE(data->GetVBO()->GetGpuBuffer());

  const auto& objects = canvas->CullSystem()->SystemObjectMap();
  for (size_t i = 0; i < 2; ++i) {
    const auto& presentation = Text(*builder, i).presentation;
    const auto found = objects.find(presentation->CullObjectModel());
    ASSERT_NE(objects.end(), found) << i;
    EXPECT_EQ(presentation, found->second);
  }

  // A view or device that has gone takes nothing.
  std::weak_ptr<Kx::Graphics::RenderInterface> noDevice;
  const auto groups = std::make_shared<std::deque<KxMapGroupIcon> >(1, Group(Example()));
  m_atlas->Load();
  EXPECT_TRUE(Builder(noDevice, canvas, groups).Deliver());
  EXPECT_TRUE(Builder(m_renderInterface, nullptr, groups).Deliver());
  EXPECT_EQ(1u, list->size());
}

TEST_F(GroupIconBuilderTest, GroupsWithoutCompleteParametersAreSkipped) {
  Kx::Test::TopicLevelScope level("KxMapGroupIconBuilder", Kx::Foundation::LogLevel_Warning);
  Kx::Test::LogCapture log;
  const auto incomplete = std::make_shared<KxMapGroupIconParams>(m_conf, "no_such_group");
  const auto builder = Built({Group(nullptr), Group(incomplete), Group(Example())});
  EXPECT_EQ(2u, log.Count("KxMapGroupIconBuilder: a group icon without complete style parameters"));
  ASSERT_EQ(1u, builder->GetSegments()->texts->size());
  EXPECT_EQ(Example()->m_iconName.Get(), builder->GetSegments()->icons->front().iconName);
}

// A document's render size is refused outside 1 to 512; one set in the
// configuration otherwise reaches the builder.
TEST_F(GroupIconBuilderTest, RenderSizesOutsideTheUnsignedRangeSaturate) {
  const auto tiny = Style("tiny", R"(, "outline_color": "#ffffff00")");
  const auto huge = Style("huge", R"(, "icon_name": "huge.png", "icon_x": 1e300)");
  ASSERT_TRUE(m_conf->SetParam<double>("tiny.render_size", -3));
  ASSERT_TRUE(m_conf->SetParam<double>("huge.render_size", 1e12));
  const auto builder = Built({Group(tiny, "12"), Group(huge, "12")});
  const auto& v = *builder->GetVertices();
  // Size 0: the cells shrink to the text's centre line.
  const auto& none = Text(*builder, 0);
  ASSERT_EQ(12u, none.textCount);
  for (const Point3f& p : IconGlyphAtlas::Positions(v, none.textFirst, none.textCount)) ExpectAt(p, 20, 20);
  const auto& large = Text(*builder, 1);
  ASSERT_EQ(12u, large.textCount);
  const float scale = (*large.glyphs)[0]->GetScaleAdjust(UINT_MAX);
  const auto bounds = KxMapFindBounds(v, large.textFirst, large.textCount);
  EXPECT_NEAR(32 * scale, bounds.second[1] - bounds.first[1], 32 * scale * 1e-5);
}

}  // namespace
