/*
 * Pins how KxMapAnnotationParams fills its fields from a configuration, a style key and a zoom
 * level. A field is looked up under the style first, then under the "default" entry of the style's
 * group, and otherwise keeps its initial value. The later tests cover the chained setters, the
 * layer range and two things held by pointer: the rotation matrix that copies of an object share,
 * and the icon params that styles of one super group share through the configuration. Log output
 * is checked along with the values, since some bad input shows only as a message and an unset
 * field.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapGroupIconParams.h"
#include "foundation/Math/Matrix.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"

using Kx::Test::LogCapture;
using Kx::Test::OutlineColor;
using Kx::Test::TextColor;

namespace {

// Placement fields that no style sets.
void ExpectUnplaced(const KxMapAnnotationParams& p) {
  // Called both for a style read in full and for an object without a configuration, so these
  // values must come from the object's own initialisation in both cases.
  EXPECT_EQ(p.GetLatitudeDegrees(), 0);
  EXPECT_EQ(p.GetLongitudeDegrees(), 0);
  EXPECT_EQ(p.GetHeightMeters(), 0);
  EXPECT_EQ(p.GetText(), "");
  EXPECT_EQ(p.GetAnnotationLayer(), eKxMapLayer_NoLayer);
  EXPECT_EQ(p.GetPriorityBias(), 0);
  EXPECT_EQ(p.GetRotation(), 0);
  EXPECT_EQ(p.GetAnnotationType(), eKxMapAnnotationType_Sprite);
  EXPECT_FALSE(p.GetFixedAnnotationRotationMatrix());
}

// Reads a real style of the built-in document. Several expected values equal the initial ones
// (halo size 4, alignment 1, cull distance -1), so they alone do not show that a key was read; the
// next test lists the initial values to compare with.
TEST(KxMapAnnotationParams, PoiStyleTakesTheGroupDefaults) {
  auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
  LogCapture log;
  KxMapAnnotationParams p(conf, "poi_annotations.restaurant", 5);
  EXPECT_EQ(p.GetIconName(), "poi_7315.png");  // the style's own field
  EXPECT_EQ(p.GetStyle(), "billboard_icon");
  EXPECT_EQ(p.GetPriority(), 20);
  EXPECT_EQ(p.GetTextX(), 0);
  EXPECT_EQ(p.GetTextY(), 20);
  EXPECT_EQ(p.GetIconX(), 15);
  EXPECT_EQ(p.GetIconY(), 15);
  EXPECT_EQ(p.GetIconWidth(), 30);
  EXPECT_EQ(p.GetIconHeight(), 30);
  EXPECT_EQ(p.GetFontFace(), "Arial");
  EXPECT_EQ(p.GetFontFaceStyle(), 0);  // no ".font_bold" or ".font_italic"
  EXPECT_EQ(p.GetFontSize(), 26);
  EXPECT_EQ(p.GetFontHaloSize(), 4);
  EXPECT_EQ(p.GetRenderSize(), 14.0f);
  EXPECT_EQ(TextColor(p), std::vector<unsigned>({0x00, 0x2c, 0x9c, 0xff}));
  EXPECT_EQ(OutlineColor(p), std::vector<unsigned>({0xff, 0xff, 0xff, 0xff}));
  EXPECT_EQ(p.GetTextAlignment(), 1);
  EXPECT_EQ(p.GetSuperGroup(), "");
  EXPECT_FALSE(p.SuperGroupPtr());
  // Equals the group part of the style key, the text before the dot. Without a configuration the
  // name is "sprite_annotation".
  EXPECT_EQ(p.GetCullImmunityGroupName(), "poi_annotations");
  EXPECT_FALSE(p.AlwaysVisible());
  EXPECT_EQ(p.ShowInMapProjection(), eKxMapProjectionStyle_2DAnd3D);  // the group gives "show_in_2d" only
  EXPECT_EQ(p.GetTexCoordLeft(), 0.0);
  EXPECT_EQ(p.GetTexCoordBottom(), 0.0);
  EXPECT_EQ(p.GetTexCoordRight(), 1.0);
  EXPECT_EQ(p.GetTexCoordTop(), 1.0);
  EXPECT_FALSE(p.TextureAtlased());
  EXPECT_EQ(p.GetAnimationTime(), 0.5);
  // The initial value is Resizing, so Fading shows that the document supplied it.
  EXPECT_EQ(p.GetAnimationType(), eAnnotationTransitionType_Fading);
  EXPECT_EQ(p.GetCullDistance(), -1.0);
  EXPECT_EQ(p.GetAlphaEffectValue(), 1.0);  // no key anywhere
  EXPECT_EQ(p.GetTextOverallSpace(), 1.0);
  EXPECT_FALSE(p.ShouldIgnore());
  ExpectUnplaced(p);
  EXPECT_EQ(p.GetStyleKey(), "poi_annotations.restaurant");
  EXPECT_EQ(p.GetZoomLevel(), 5u);
  // Fields that no key supplies, such as the alpha effect, must keep their initial value without a
  // log line, or every style would fill the log.
  EXPECT_TRUE(log.Lines().empty());

  // A style of another group, with its own values for the same fields: text y is 18 here and 20
  // above. The transparent outline also differs from the initial opaque black, so it was really
  // read.
  KxMapAnnotationParams exit(conf, "annotations.highway_exit", 9);
  EXPECT_TRUE(exit.ShouldIgnore());
  EXPECT_EQ(exit.GetStyle(), "billboard_label");
  EXPECT_EQ(exit.GetTextY(), 18);
  EXPECT_EQ(exit.GetIconX(), 20);
  EXPECT_EQ(OutlineColor(exit), std::vector<unsigned>({0, 0, 0, 0}));
}

// A null configuration is accepted: the object is built, reports itself as not valid and can still
// be queried. These are the values that remain when neither the style nor its group's default has
// a field.
TEST(KxMapAnnotationParams, WithoutConfigurationEveryFieldKeepsItsInitialValue) {
  KxMapAnnotationParams p(nullptr, "poi_annotations.restaurant", 3);
  EXPECT_FALSE(p.Valid());
  EXPECT_EQ(p.GetCullImmunityGroupName(), "sprite_annotation");
  EXPECT_EQ(p.GetStyle(), "");
  EXPECT_EQ(p.GetIconName(), "");
  EXPECT_EQ(p.GetPriority(), 0);
  EXPECT_EQ(p.GetIconWidth(), 0);
  EXPECT_EQ(p.GetFontSize(), 0);
  EXPECT_EQ(p.GetFontHaloSize(), 4);
  EXPECT_EQ(p.GetRenderSize(), 0.0f);
  EXPECT_EQ(TextColor(p), std::vector<unsigned>({0, 0, 0, 255}));
  EXPECT_EQ(OutlineColor(p), std::vector<unsigned>({0, 0, 0, 255}));
  EXPECT_EQ(p.GetTextAlignment(), 1);
  EXPECT_EQ(p.ShowInMapProjection(), eKxMapProjectionStyle_2DAnd3D);
  EXPECT_EQ(p.GetAnimationTime(), 0.5);
  EXPECT_EQ(p.GetAnimationType(), eAnnotationTransitionType_Resizing);
  EXPECT_EQ(p.GetCullDistance(), -1.0);
  EXPECT_EQ(p.GetAlphaEffectValue(), 1.0);
  EXPECT_EQ(p.GetTextOverallSpace(), 1.0);
  EXPECT_FALSE(p.ShouldIgnore());
  EXPECT_FALSE(p.SuperGroupPtr());
  ExpectUnplaced(p);
}

TEST(KxMapAnnotationParams, TextsNumbersAndFlagsOfAStyle) {
  // Each style of group "t" overrides one field; "t.default" gives the
  // fallback where it matters.
  auto conf = std::make_shared<KxMapConf>(R"({"t": {
      "default": {"text_alignment": "right", "show_in_map": "3d", "animation_type": "dropping"},
      "left": {"text_alignment": "left"}, "center": {"text_alignment": "center"},
      "Left": {"text_alignment": "Left"}, "none": {},
      "2d": {"show_in_map": "2d"}, "both": {"show_in_map": "2d_and_3d"}, "2D": {"show_in_map": "2D"},
      "fading": {"animation_type": "fading"}, "resizing": {"animation_type": "resizing"},
      "fast": {"animation_type": "fast"}, "xyz": {"animation_type": "xyz"}, "blank": {"animation_type": ""},
      "bolditalic": {"font_bold": true, "font_italic": true}, "italic": {"font_italic": true},
      "sizes": {"render_size": 14, "icon_w": 40.9, "icon_h": -2.5, "font_size": 1e300, "text_x": -1e300,
                "text_y": 2147483647.5},
      "huge": {"render_size": 1e300}}})");
  // Builds a new object for each call, so no field carries over from one style to the next.
  auto read = [&conf](const char* style) { return KxMapAnnotationParams(conf, std::string("t.") + style, 0); };
  EXPECT_EQ(read("left").GetTextAlignment(), 0);
  EXPECT_EQ(read("center").GetTextAlignment(), 1);  // "center" leaves the initial centre
  EXPECT_EQ(read("Left").GetTextAlignment(), 1);    // found under the style: no fallback, no change
  // The "none" style is empty, so its alignment comes from "t.default": "right" is stored as 2.
  EXPECT_EQ(read("none").GetTextAlignment(), 2);
  EXPECT_EQ(read("none").ShowInMapProjection(), eKxMapProjectionStyle_3D);
  EXPECT_EQ(read("2d").ShowInMapProjection(), eKxMapProjectionStyle_2D);
  EXPECT_EQ(read("both").ShowInMapProjection(), eKxMapProjectionStyle_2DAnd3D);
  // Matching is case-sensitive. "2D" is found under the style, so the default's "3d" is not
  // consulted, and as an unknown text it leaves the initial 2DAnd3D in place.
  EXPECT_EQ(read("2D").ShowInMapProjection(), eKxMapProjectionStyle_2DAnd3D);
  EXPECT_EQ(read("none").GetAnimationType(), eAnnotationTransitionType_Dropping);
  EXPECT_EQ(read("fading").GetAnimationType(), eAnnotationTransitionType_Fading);
  EXPECT_EQ(read("resizing").GetAnimationType(), eAnnotationTransitionType_Resizing);
  EXPECT_EQ(read("fast").GetAnimationType(), eAnnotationTransitionType_Fading);  // the first letter counts
  // An unknown first letter leaves the initial Resizing and does not fall back to the default's
  // "dropping", because the key was found under the style.
  EXPECT_EQ(read("xyz").GetAnimationType(), eAnnotationTransitionType_Resizing);
  EXPECT_EQ(read("blank").GetAnimationType(), eAnnotationTransitionType_Resizing);
  // The two flags combine into one style value; either may be set alone.
  EXPECT_EQ(read("bolditalic").GetFontFaceStyle(), eKxMapFontStyle_BoldItalic);
  EXPECT_EQ(read("italic").GetFontFaceStyle(), eKxMapFontStyle_Italic);

  KxMapAnnotationParams sizes = read("sizes");
  EXPECT_EQ(sizes.GetRenderSize(), 14.0f);
  // Fractions are cut towards zero, not rounded: 40.9 gives 40 and -2.5 gives -2. Negative sizes
  // are kept.
  EXPECT_EQ(sizes.GetIconWidth(), 40);
  EXPECT_EQ(sizes.GetIconHeight(), -2);
  // Numbers beyond the int and float ranges are clamped, not converted out of range.
  EXPECT_EQ(sizes.GetFontSize(), INT_MAX);
  EXPECT_EQ(sizes.GetTextX(), INT_MIN);
  // The border case: 2147483647.5 lies only half above INT_MAX and gives INT_MAX as well.
  EXPECT_EQ(sizes.GetTextY(), INT_MAX);
  // 1e300 fits a double but not a float; the result is the largest finite float, not infinity.
  EXPECT_EQ(read("huge").GetRenderSize(), FLT_MAX);
}

// Of the layers tried, -1, 0 and 126 are stored as given, and the others become -1 with one error
// line. 127 is itself refused, so the limit named in the message is exclusive.
TEST(KxMapAnnotationParams, LayerRange) {
  KxMapAnnotationParams p(nullptr, "", 0);
  struct Case {
    int32_t layer;
    int32_t stored;
    bool logged;
  } cases[] = {{126, 126, false}, {0, 0, false}, {-1, -1, false}, {127, -1, true},
               {-2, -1, true},    {INT_MIN, -1, true}, {INT_MAX, -1, true}};
  for (const Case& c : cases) {
    // Starts each case from a layer that differs from every expected result, so a stored -1 must
    // come from the call under test. It runs before the capture so that its own output could not
    // be counted.
    p.SetAnnotationLayer(eKxMapLayer_Vehicle);
    LogCapture log;
    EXPECT_EQ(p.SetAnnotationLayer(static_cast<eKxMapLayer>(c.layer)).GetAnnotationLayer(), c.stored) << c.layer;
    const std::string message = "LogLevel_Error(KxMapAnnotationParams): Invalid layer enumeration, setting to "
                                "IKxMapEngine::eAnnotationLayer_NoLayer. Max layer is 127, specified layer is " +
                                std::to_string(c.layer);
    EXPECT_EQ(log.Contains(message), c.logged) << c.layer;
    // Counts lines as well as matching the text: an accepted layer logs nothing, a refused one
    // logs exactly once.
    EXPECT_EQ(log.Lines().size(), c.logged ? 1u : 0u) << c.layer;
  }
}

TEST(KxMapAnnotationParams, SettersPriorityAndAtlas) {
  KxMapAnnotationParams p(nullptr, "", 0);
  p.SetLatitudeLongitudeHeight(1, 2, 3).SetText("A1").SetPriorityBias(5).SetTextColor(1, 2, 3, 4);
  // SetLatitudeLongitude replaces 1 and 2 by 10 and 20 but leaves the height of 3 from the earlier
  // call.
  p.SetOutlineColor(5, 6, 7, 8).SetLatitudeLongitude(10, 20);
  EXPECT_EQ(p.GetLatitudeDegrees(), 10);
  EXPECT_EQ(p.GetLongitudeDegrees(), 20);
  EXPECT_EQ(p.GetHeightMeters(), 3);
  EXPECT_EQ(p.GetText(), "A1");
  EXPECT_EQ(TextColor(p), std::vector<unsigned>({1, 2, 3, 4}));
  EXPECT_EQ(OutlineColor(p), std::vector<unsigned>({5, 6, 7, 8}));

  auto conf = std::make_shared<KxMapConf>(R"({"t": {"default": {"priority": 20}}})");
  // "t.x" is not in the configuration, yet the object is usable: its priority of 20 comes from
  // "t.default", and with the bias of 5 the sum is 25.
  KxMapAnnotationParams q(conf, "t.x", 0);
  q.SetPriorityBias(5);
  EXPECT_EQ(q.GetBiasedPriority(), 25);

  // Whether an icon counts as atlased follows from the texture coordinates: the full 0 to 1
  // rectangle does not, and moving a single edge is enough. After right goes back to 1.0, bottom
  // at 0.25 alone keeps it true.
  EXPECT_FALSE(q.TextureAtlased());
  q.SetTexCoordRight(0.5);
  EXPECT_TRUE(q.TextureAtlased());
  q.SetTexCoordRight(1.0).SetTexCoordBottom(0.25);
  EXPECT_TRUE(q.TextureAtlased());
}

TEST(KxMapAnnotationParams, FixedRotationIsSharedAndOverwrittenInPlace) {
  using Kx::math::Matrix;
  KxMapAnnotationParams p(nullptr, "", 0);
  // With no matrix to share at this point, the copy stays independent and is still empty after the
  // original gets one.
  const KxMapAnnotationParams before = p;  // copied before any matrix exists
  // Direction +x with up +z: columns x = up × f = (0, 1, 0), y = f × x = (0, 0, 1), z = f.
  p.SetFixedAnnotationRotationMatrix(Kx::math::Vec3<float>(2, 0, 0), Kx::math::Vec3<float>(0, 0, 1));
  auto matrix = p.GetFixedAnnotationRotationMatrix();
  ASSERT_TRUE(matrix);
  // Stored column by column, four numbers each: elements 0 to 2 hold x, 4 to 6 hold y and 8 to 10
  // hold z. The direction has length 2 but its column is (1, 0, 0), so it is normalised.
  const float expected[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(matrix->m[i], expected[i]) << i;
  EXPECT_FALSE(before.GetFixedAnnotationRotationMatrix());

  // Copying the params copies the pointer, not the matrix, so both objects now refer to one
  // matrix.
  KxMapAnnotationParams copy = p;
  EXPECT_EQ(copy.GetFixedAnnotationRotationMatrix(), matrix);
  auto translate = std::make_shared<Matrix<float>>(Matrix<float>::buildTranslate(Kx::math::Vec3<float>(1, 2, 3)));
  // When a matrix already exists, the setter writes the new contents into it. A caller who wants
  // to turn only one of two copies cannot do so through this setter.
  copy.SetFixedAnnotationRotationMatrix(translate);
  // The same object, now holding the translation, seen through both copies.
  EXPECT_EQ(p.GetFixedAnnotationRotationMatrix(), matrix);
  // The passed pointer is not adopted: its contents, including the kind, are copied, so later
  // changes to translate would not reach the annotations.
  EXPECT_NE(matrix, translate);
  EXPECT_EQ(matrix->kind, translate->kind);
  // The translation (1, 2, 3) sits in elements 12 to 14, the fourth column.
  EXPECT_EQ(matrix->m[12], 1);
  EXPECT_EQ(matrix->m[14], 3);
}

// The first style that names a super group causes its icon params to be built and stored in the
// configuration; later styles find them there. The comparisons are of pointers, so equal but
// separate objects would fail.
TEST(KxMapAnnotationParams, StylesOfOneSuperGroupShareItsIconParams) {
  auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
  const std::string extra = R"({"traffic_annotation": {"grouped": {"super_group": "traffic_annotation_group"},
      "badgroup": {"super_group": "annotations.default"}, "nogroup": {"super_group": "nowhere"},
      "leaf": {"super_group": "view.overlay_alpha"}}})";
  // Adds styles beside those of the built-in traffic_annotation group, so test_group_annotation
  // stays available.
  conf->ExtendFromJSON(std::vector<char>(extra.begin(), extra.end()));

  KxMapAnnotationParams a(conf, "traffic_annotation.test_group_annotation", 3);
  ASSERT_TRUE(a.SuperGroupPtr());
  EXPECT_TRUE(a.SuperGroupPtr()->isValid());
  // Kept in the configuration under the group's name.
  auto stored = conf->GetParamOpt<KxMapGroupIconParams>("traffic_annotation_group");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, a.SuperGroupPtr());
  // Another style and another zoom level get the same object, so the shared params must not be
  // taken as specific to the style or level that asked.
  EXPECT_EQ(KxMapAnnotationParams(conf, "traffic_annotation.grouped", 12).SuperGroupPtr(), a.SuperGroupPtr());
  EXPECT_EQ(KxMapAnnotationParams(conf, "traffic_annotation.test_group_annotation", 7).SuperGroupPtr(),
            a.SuperGroupPtr());
  EXPECT_EQ(KxMapAnnotationParams(a).SuperGroupPtr(), a.SuperGroupPtr());

  // Each bad super group leaves the annotation without icon params but does not stop its
  // construction. The cases are a group of the wrong kind, a name that does not exist and a name
  // that holds a plain number.
  struct Case {
    const char* style;
    const char* message;
  } cases[] = {
      {"traffic_annotation.badgroup",
       "LogLevel_Error(KxMapAnnotationParams): KxMapAnnotationParams: annotations.default.style: expected "
       "\"super_group_icon\""},
      {"traffic_annotation.nogroup",
       "LogLevel_Error(KxMapAnnotationParams): KxMapAnnotationParams: nowhere.style: failed to find style kind"},
      // A value of another kind under the name: the lookup logs it, nothing is built.
      {"traffic_annotation.leaf", "KxMapConf::GetParamOpt(\"view.overlay_alpha\"): expected type"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    KxMapAnnotationParams p(conf, c.style, 0);
    EXPECT_FALSE(p.SuperGroupPtr()) << c.style;
    EXPECT_TRUE(log.Contains(c.message)) << c.style;
  }
  // A failed attempt must leave nothing under the group's name, or the next style would pick up an
  // unusable entry. This has to run after the loop, which makes those attempts.
  EXPECT_FALSE(conf->GetParamOpt<KxMapGroupIconParams>("annotations.default"));
  EXPECT_FALSE(conf->GetParamOpt<KxMapGroupIconParams>("nowhere"));
}

}  // namespace
