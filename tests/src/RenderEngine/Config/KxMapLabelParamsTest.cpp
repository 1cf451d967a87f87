// Flat labels and billboards: the annotation style plus their own fields.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapBillboardParams.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapFlatLabelParams.h"

#include "support/StyleParamsTestUtil.h"

using Kx::Test::OutlineColor;
using Kx::Test::TextColor;

namespace {

// Fields that the label groups of the built-in document never give.
void ExpectNoIconFields(const KxMapAnnotationParams& p) {
  // Takes the annotation base by reference, so the flat label and the billboard tests share one
  // set of checks; a document that starts giving one of these fields to either group makes that
  // group's test fail.
  EXPECT_EQ(p.GetIconX(), 0);
  EXPECT_EQ(p.GetTextAlignment(), 1);
  EXPECT_EQ(p.GetFontFaceStyle(), 0);
  EXPECT_EQ(p.GetAlphaEffectValue(), 1.0);
  EXPECT_EQ(p.GetTexCoordLeft(), 0.0);
  EXPECT_EQ(p.GetTexCoordTop(), 1.0);
  EXPECT_FALSE(p.ShouldIgnore());
  EXPECT_FALSE(p.SuperGroupPtr());
  EXPECT_EQ(p.GetAnnotationLayer(), eKxMapLayer_NoLayer);
  EXPECT_EQ(p.GetAnnotationType(), eKxMapAnnotationType_Sprite);
}

TEST(KxMapFlatLabelParams, HighwayTakesTheGroupDefaults) {
  auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
  // The 6 is the zoom level. Fields are looked up under "flat_labels.highway" first and then under
  // "flat_labels.default", the same key with its last part replaced.
  KxMapFlatLabelParams p(conf, "flat_labels.highway", 6);
  // Its own fields.
  EXPECT_EQ(p.GetPriority(), 14);
  EXPECT_EQ(p.GetRenderSize(), 10.0f);
  EXPECT_EQ(OutlineColor(p), std::vector<unsigned>({0xdf, 0xa8, 0x00, 0xa0}));
  // The label fields of "flat_labels.default".
  EXPECT_TRUE(p.Flip());
  EXPECT_FALSE(p.LabelFourWays());
  EXPECT_FALSE(p.ReshapeContextual());
  EXPECT_EQ(p.GetCullBoundsScale(), 1.0);
  EXPECT_EQ(p.LengthLimitRatio(), 10.0);
  // The annotation fields of "flat_labels.default".
  EXPECT_EQ(p.GetStyle(), "flat_feature");
  EXPECT_EQ(p.GetIconName(), "");
  EXPECT_EQ(p.GetFontFace(), "Arial");
  EXPECT_EQ(p.GetFontSize(), 26);
  EXPECT_EQ(p.GetFontHaloSize(), 4);
  EXPECT_EQ(TextColor(p), std::vector<unsigned>({0, 0, 0, 255}));
  EXPECT_EQ(p.GetCullImmunityGroupName(), "street_labels");
  EXPECT_EQ(p.GetAnimationTime(), 0.5);
  EXPECT_EQ(p.GetAnimationType(), eAnnotationTransitionType_Fading);
  EXPECT_FALSE(p.AlwaysVisible());
  EXPECT_EQ(p.GetCullDistance(), -1.0);
  EXPECT_EQ(p.GetTextOverallSpace(), 1.0);
  EXPECT_EQ(p.ShowInMapProjection(), eKxMapProjectionStyle_2D);
  ExpectNoIconFields(p);

  // The group default is 2D, so the 3D read here is the upright style's own value winning over the
  // default.
  EXPECT_EQ(KxMapFlatLabelParams(conf, "flat_labels.highway_upright", 6).ShowInMapProjection(),
            eKxMapProjectionStyle_3D);
  // Both fields differ from what highway took from the group, "flat_feature" and "street_labels",
  // which shows that a style's own text replaces the default.
  KxMapFlatLabelParams city(conf, "flat_labels.city", 6);
  EXPECT_EQ(city.GetStyle(), "flat_point");
  EXPECT_EQ(city.GetCullImmunityGroupName(), "point_labels");
}

TEST(KxMapFlatLabelParams, FieldsFoundNowhereKeepTheirInitialValues) {
  // Only "labels" has a default style. "other" has none, so a field that "other.x" lacks has
  // nowhere left to be found.
  auto conf = std::make_shared<KxMapConf>(R"({"labels": {"default": {"cull_bounds_scale": 3},
      "plain": {"cull_bounds_scale": "2"}, "flat": {"reshape_contextual": false, "label_four_ways": true,
      "length_limit_ratio": 1.5}}, "other": {"x": {"priority": 1}}})");
  // The fallback stays inside the style's own group: if "labels.default" were consulted, the cull
  // bounds scale below would read 3 instead of 1.
  KxMapFlatLabelParams plain(conf, "other.x", 0);
  EXPECT_FALSE(plain.Flip());
  EXPECT_FALSE(plain.LabelFourWays());
  // True is the initial value, so the false that highway reads must come from the built-in
  // document. Flip is the reverse case: initially false, true for highway.
  EXPECT_TRUE(plain.ReshapeContextual());
  EXPECT_EQ(plain.GetCullBoundsScale(), 1.0);
  EXPECT_EQ(plain.LengthLimitRatio(), 10.0);  // defined although no document gives one
  // A number stored as text counts as absent: the default style's value.
  EXPECT_EQ(KxMapFlatLabelParams(conf, "labels.plain", 0).GetCullBoundsScale(), 3.0);
  // Each value in "labels.flat" differs from the initial one (false against true, true against
  // false, 1.5 against 10), so a field that was not read cannot pass by chance.
  KxMapFlatLabelParams flat(conf, "labels.flat", 0);
  EXPECT_FALSE(flat.ReshapeContextual());
  EXPECT_TRUE(flat.LabelFourWays());
  EXPECT_EQ(flat.LengthLimitRatio(), 1.5);
}

TEST(KxMapBillboardParams, ArterialTakesTheGroupDefaults) {
  auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
  KxMapBillboardParams p(conf, "billboard_labels.arterial", 4);
  EXPECT_EQ(p.GetPriority(), 13);
  EXPECT_EQ(p.GetStyle(), "billboard_label");
  EXPECT_EQ(p.GetCullBoundsScale(), 1.5);
  // Exact comparison works only while the value stays a double: 0.2 has no exact binary form, and
  // a detour through float would give about 0.200000003.
  EXPECT_EQ(p.GetIconBorderWidth(), 0.2);
  EXPECT_EQ(p.GetIconName(), "DEFSIGN.png");
  EXPECT_EQ(p.GetFontFace(), "Arial");
  EXPECT_EQ(p.GetFontSize(), 26);
  EXPECT_EQ(p.GetFontHaloSize(), 4);
  EXPECT_EQ(OutlineColor(p), std::vector<unsigned>({0, 0, 0, 0}));
  EXPECT_EQ(TextColor(p), std::vector<unsigned>({255, 255, 255, 255}));
  EXPECT_EQ(p.GetTextX(), 0);
  EXPECT_EQ(p.GetTextY(), 23);
  EXPECT_EQ(p.GetIconWidth(), 9);
  EXPECT_EQ(p.GetIconHeight(), 40);
  EXPECT_EQ(p.GetRenderSize(), 18.0f);
  EXPECT_EQ(p.GetCullImmunityGroupName(), "billboard");
  EXPECT_FALSE(p.AlwaysVisible());
  EXPECT_EQ(p.GetAnimationTime(), 0.5);
  EXPECT_EQ(p.GetAnimationType(), eAnnotationTransitionType_Resizing);
  EXPECT_EQ(p.GetCullDistance(), -1.0);
  EXPECT_EQ(p.GetTextOverallSpace(), 1.0);
  EXPECT_EQ(p.ShowInMapProjection(), eKxMapProjectionStyle_2DAnd3D);
  ExpectNoIconFields(p);

  // The chained call must act on p itself. If the first setter returned a copy, the second value
  // would be lost and the border width would still read 0.2.
  p.SetCullBoundsScale(2).SetIconBorderWidth(0.3);
  EXPECT_EQ(p.GetCullBoundsScale(), 2);
  EXPECT_EQ(p.GetIconBorderWidth(), 0.3);
}

TEST(KxMapBillboardParams, CullBoundsScaleFoundNowhereIsZeroUnlikeFlatLabels) {
  auto conf = std::make_shared<KxMapConf>(R"({"signs": {"x": {"priority": 3}}})");
  KxMapBillboardParams sign(conf, "signs.x", 0);
  EXPECT_EQ(sign.GetCullBoundsScale(), 0.0);
  EXPECT_EQ(sign.GetIconBorderWidth(), 0.0);
  // The priority proves that "signs.x" was found, so the zeros above stand for absent fields and
  // not for an absent style.
  EXPECT_EQ(sign.GetPriority(), 3);
  EXPECT_EQ(KxMapFlatLabelParams(conf, "signs.x", 0).GetCullBoundsScale(), 1.0);
}

}  // namespace
