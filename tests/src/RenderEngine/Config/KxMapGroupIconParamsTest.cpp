/*
 * Tests how KxMapGroupIconParams reads one group of icon settings from a KxMapConf: which keys it
 * needs to be valid, what it falls back on and what it logs. One test uses the group in the
 * built-in view document, the other builds small documents that differ in a few keys. In both, the
 * LogCapture is created before the object under test, since the messages looked for are written
 * while it is constructed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapGroupIconParams.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"

using Kx::Test::LogCapture;
using Kx::Test::MergeJson;

namespace {

TEST(KxMapGroupIconParams, BuiltInGroupIsValidWithoutOptionalKeys) {
  auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
  LogCapture log;
  KxMapGroupIconParams group(conf, "traffic_annotation_group");
  EXPECT_TRUE(group.isValid());
  // Bold, italic and the animation type are not in the document: two empty
  // handles and resizing, and no line about what may be left out.
  EXPECT_EQ(log.Texts(), std::vector<std::string>{});
  EXPECT_FALSE(group.m_fontBold);
  EXPECT_FALSE(group.m_fontItalic);
  EXPECT_EQ(group.m_animationType, eAnnotationTransitionType_Resizing);
  EXPECT_EQ(*group.m_priority, 21);
  EXPECT_EQ(*group.m_iconName, "group.png");
  EXPECT_EQ(*group.m_text, "");
  EXPECT_EQ(*group.m_textColor, "#000000ff");  // the colour text as stored
  EXPECT_EQ(*group.m_textAlignment, "center");
  EXPECT_EQ(*group.m_iconW, 40);
  EXPECT_EQ(*group.m_textOverallSpace, 1.0);
  EXPECT_FALSE(*group.m_alwaysVisible);

  // The handles are live: a later merge is seen without another lookup.
  MergeJson(*conf, R"({"traffic_annotation_group": {"icon_name": "cluster.png", "priority": 30}})");
  // The same handle objects give the new values, so code holding them must expect a value to
  // change after any merge.
  EXPECT_EQ(*group.m_iconName, "cluster.png");
  EXPECT_EQ(*group.m_priority, 30);
}

TEST(KxMapGroupIconParams, AlignmentAnimationAndRequiredKeys) {
  // The object is left open on purpose: each case adds its own keys, starting with a comma, and
  // the loop adds the closing brace. "priority" and "text_alignment" are missing here so that a
  // case can leave them out or give them a bad value.
  const std::string base =
      R"({"g": {"style": "super_group_icon", "icon_name": "i", "text": "", "font_face": "f",
      "font_size": 1, "font_halo_size": 1, "render_size": 1, "text_color": "red", "outline_color": "red",
      "text_x": 0, "text_y": 0, "icon_x": 0, "icon_y": 0, "icon_w": 1, "icon_h": 1, "texcoord_left": 0,
      "texcoord_bottom": 0, "texcoord_right": 1, "texcoord_top": 1, "immunity_group": "x",
      "always_visible": true)";
  // The cases show that the two texts are treated differently. An unknown animation type, even
  // "Fading" with a capital, gives resizing and the group stays valid, while an unknown or missing
  // alignment makes it invalid and is logged.
  struct Case {
    std::string extra;
    bool valid;
    eAnnotationTransitionType animation;
    const char* warning;  // the end of the alignment warning, if any
  } cases[] = {
      {R"(, "priority": 1, "text_alignment": "left", "animation_type": "fading"})", true, eAnnotationTransitionType_Fading, nullptr},
      {R"(, "priority": 1, "text_alignment": "right", "animation_type": "dropping"})", true, eAnnotationTransitionType_Dropping,
       nullptr},
      {R"(, "priority": 1, "text_alignment": "center", "animation_type": "Fading"})", true, eAnnotationTransitionType_Resizing,
       nullptr},
      {R"(, "priority": 1, "text_alignment": "middle"})", false, eAnnotationTransitionType_Resizing,
       "g.text_alignment: expected one of left/center/right, found \"middle\"\n"},
      {R"(, "priority": 1})", false, eAnnotationTransitionType_Resizing, "g.text_alignment: expected one of left/center/right, found nothing\n"},
      // A required number stored as text leaves its handle empty.
      {R"(, "text_alignment": "left", "priority": "21"})", false, eAnnotationTransitionType_Resizing, nullptr},
  };
  for (const Case& c : cases) {
    auto conf = std::make_shared<KxMapConf>((base + c.extra + "}").c_str());
    LogCapture log;
    KxMapGroupIconParams group(conf, "g");
    EXPECT_EQ(group.isValid(), c.valid) << c.extra;
    EXPECT_EQ(group.m_animationType, c.animation) << c.extra;
    // Looks for the common start of the warning, so that cases without one are checked too. The
    // priority stored as text must make the group invalid without blaming the alignment.
    const bool warned = log.Contains("g.text_alignment: expected one of left/center/right");
    EXPECT_EQ(warned, c.warning != nullptr) << c.extra;
    if (c.warning) {
      EXPECT_TRUE(log.Contains(c.warning)) << c.extra;
      EXPECT_TRUE(log.Contains("LogLevel_Warning(KxMapGroupIconParams): KxMapGroupIconParams: g.text_alignment"));
    }
  }
}

}  // namespace
