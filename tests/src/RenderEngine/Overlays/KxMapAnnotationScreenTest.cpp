// Screen annotations: geometry with real glyphs (FreeType, DejaVu Sans) in
// the atlas on the headless device, blooming, world positions and the hit
// test through a real camera of a 480 x 800 view, unrotated. The buffers
// are read before they are baked.
#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Overlays/KxMapScreenIcon.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/AnnotationTestObjects.h"
#include "support/CameraFixture.h"
#include "support/CameraManagerFixture.h"
#include "support/FreeTypeGlyphFixture.h"
#include "support/StyleParamsTestUtil.h"

using Kx::math::DM5Position;
using State = KxMapAnnotationScreen::eState;
using Segments = KxMapAnnotationScreen::Segments;

namespace {

// A 32 x 16 icon anchored at its centre, left-aligned black-outlined text.
const char* const kStyle = R"({"annotations": {"pin": {
    "style": "screen_icon", "icon_w": 32, "icon_h": 16, "icon_x": 16, "icon_y": 8,
    "text_x": 20, "text_y": -4, "font_face": "Arial", "font_size": 26, "font_halo_size": 4,
    "render_size": 14, "text_alignment": "left", "text_overall_space": 1.0,
    "text_color": "#102030ff", "outline_color": "#00000000"}}})";

// Covers icons with text that keep their size on the screen, from the glyph request to the touch.
// Building is driven by GetVBO: it returns nothing while glyphs are on their way, the icon alone
// when there is no text to draw, and otherwise one buffer whose segments hold icon, outline and
// text. The bloom tests step Update by hand, as the fraction it produces scales the offset the
// camera gives to members of a group. The hit tests put the anchor on a known pixel and count from
// there.
KxMapCamera MakeCamera480x800() {
  KxMapCameraAttributes attributes = Kx::Test::MakeCameraAttributes();
  attributes.SetScreenSize(480, 800, 144);
  return KxMapCamera(attributes, -90, -45, 1.1);
}

// Text, type and layer are set on top of the style, so tests can change the text without another
// style.
KxMapAnnotationParams PinParams(const std::string& text) {
  KxMapAnnotationParams params(Kx::Test::MakeViewConf(kStyle), "annotations.pin", 0);
  params.SetText(text).SetAnnotationType(eKxMapAnnotationType_ScreenText).SetAnnotationLayer(eKxMapLayer(5));
  return params;
}

// Without a vehicle the annotation keeps its own position; without a glyph server it is built from
// the icon alone.
std::shared_ptr<KxMapAnnotationScreen> Make(const KxMapAnnotationParams& params,
                                            const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                                            const std::shared_ptr<KxMapVehicle>& vehicle = nullptr) {
  return std::make_shared<KxMapAnnotationScreen>(nullptr, std::make_shared<KxMapScreenIcon>(params, nullptr),
                                                 glyphServer, vehicle, "pin.png", KxMapAnnotationScreen::eState_Idle);
}

class KxMapAnnotationScreenTest : public Kx::Test::FreeTypeGlyphFixture {
 protected:
  // The annotation's glyphs, as its first GetVBO asks for them.
  KxMapGlyphString GlyphsOf(const KxMapAnnotationParams& params) {
    // The size 26 and the outline 4 repeat font_size and font_halo_size of kStyle. If they drift
    // apart, other glyphs are loaded and the annotation goes on waiting for its own.
    return m_glyphServer->GetGlyphString(KxUTF8StringToUnicodeString(params.GetText()), params.GetFontFace(),
                                         static_cast<eKxMapFontStyle>(params.GetFontFaceStyle()), 26, 4);
  }
  // Builds an annotation whose text waits for its glyphs: nothing before
  // they are in the atlas, everything after.
  const KxMapAnnotationScreen::VBO& BuildWithGlyphs(KxMapAnnotationScreen& annotation,
                                                    const KxMapAnnotationParams& params) {
    // Works only for text whose glyphs are not in the atlas yet. Once another annotation has
    // brought them, the first GetVBO builds at once and this check fails.
    EXPECT_FALSE(annotation.GetVBO()) << "built before its glyphs were loaded";
    // Asked a second time to show that waiting is a lasting state and not just the answer to the
    // first request.
    EXPECT_FALSE(annotation.GetVBO());
    EXPECT_TRUE(LoadGlyphs(GlyphsOf(params)));
    const auto& vbo = annotation.GetVBO();
    EXPECT_TRUE(vbo);
    // Refers to the buffer the annotation holds, so the annotation must outlive its use.
    return *vbo;
  }
};

float X(const KxMapAnnotationScreen::VBO& vbo, size_t i) { return (*vbo.GetVertices())[i].GetCoord(0); }

std::vector<unsigned> Color(const KxMapAnnotationScreen::VBO& vbo, size_t i) {
  const auto& v = (*vbo.GetVertices())[i];
  return {v.GetColor(0), v.GetColor(1), v.GetColor(2), v.GetColor(3)};
}

TEST_F(KxMapAnnotationScreenTest, EmptyTextBuildsTheIconAtOnce) {
  const auto annotation = Make(PinParams(""), m_glyphServer);
  const auto& vbo = annotation->GetVBO();
  ASSERT_TRUE(vbo);
  // Pairs of first and end vertex for icon, outline and text. The last two are empty ranges that
  // begin and end at 4.
  EXPECT_EQ((Segments{0, 4, 4, 4, 4, 4}), annotation->GetSegment());
  const auto& vertices = *vbo->GetVertices();
  ASSERT_EQ(4u, vertices.size());
  // Anchored at its centre, the icon reaches 16 to either side and 8 up and down. The texture's v
  // grows with y here.
  const float expected[4][4] = {{16, -8, 1, 0}, {-16, -8, 0, 0}, {16, 8, 1, 1}, {-16, 8, 0, 1}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(expected[i][0], vertices[i].GetCoord(0)) << i;
    EXPECT_EQ(expected[i][1], vertices[i].GetCoord(1)) << i;
    EXPECT_EQ(expected[i][2] * 32767, vertices[i].GetTexCoord(0)) << i;
    EXPECT_EQ(expected[i][3] * 32767, vertices[i].GetTexCoord(1)) << i;
    EXPECT_EQ((std::vector<unsigned>{255, 255, 255, 255}), Color(*vbo, i)) << i;
  }
  EXPECT_EQ(vbo.get(), annotation->GetVBO().get());
  EXPECT_EQ("pin.png", annotation->GetIconTextureInfo()->name);
  EXPECT_EQ(eKxMapLayer(5), annotation->GetLayer());
}

TEST_F(KxMapAnnotationScreenTest, TextWaitsForItsGlyphsAndOutlinesOnlyWhenVisible) {
  const KxMapAnnotationParams plain = PinParams("AB");
  const auto annotation = Make(plain, m_glyphServer);
  const auto& vbo = BuildWithGlyphs(*annotation, plain);
  // Two glyphs of six vertices each follow the icon's four, so the text runs from 4 to 16. The
  // outline is empty because its colour in kStyle has an alpha of 0.
  EXPECT_EQ((Segments{0, 4, 4, 4, 4, 16}), annotation->GetSegment());
  EXPECT_EQ(16u, vbo.Count());
  // The style's colour 102030ff, byte by byte.
  for (size_t i = 4; i < 16; ++i) EXPECT_EQ((std::vector<unsigned>{16, 32, 48, 255}), Color(vbo, i)) << i;

  KxMapAnnotationParams outlined = PinParams("AB");
  // An opaque colour is all it takes to get an outline.
  outlined.SetOutlineColor(200, 100, 50, 255);
  const auto withOutline = Make(outlined, m_glyphServer);
  const auto& outlinedVbo = *withOutline->GetVBO();  // the glyphs are in the atlas by now
  // The outline's twelve vertices come first, which moves the text to 16 to 28. What comes first
  // in the buffer lies underneath.
  EXPECT_EQ((Segments{0, 4, 4, 16, 16, 28}), withOutline->GetSegment());
  for (size_t i = 4; i < 16; ++i) EXPECT_EQ((std::vector<unsigned>{200, 100, 50, 255}), Color(outlinedVbo, i)) << i;
  // The outline lies under the text, quad for quad.
  for (size_t i = 4; i < 16; ++i) EXPECT_EQ(X(outlinedVbo, i), X(outlinedVbo, i + 12)) << i;
}

// A name refused cells is asked again once the atlas could hold it: here
// another text brought its only glyph, and no cell more is free than at the
// refusal.
TEST_F(KxMapAnnotationScreenTest, ARefusedNameIsAskedAgainOnceAnotherTextBroughtItsGlyphs) {
  // Holding the glyphs keeps their cells in the atlas taken.
  std::vector<std::shared_ptr<KxMapGlyph>> held;
  // Size 99 keeps these glyphs apart from the one the annotation needs. The limit of 4096 codes
  // ends the loop even if the cells do not run out.
  for (unsigned code = 0x4E00; m_glyphServer->UnusedSlots() > 0 && code < 0x4E00 + 4096; ++code) {
    if (auto glyph = m_glyphServer->GetGlyph(code, "Arial", eKxMapFontStyle_Regular, 99, 0)) held.push_back(glyph);
  }
  // Filling the atlas is not enough: the glyphs also have to be loaded, so that none is still
  // pending when the name is refused.
  ASSERT_TRUE(LoadGlyphs(std::make_shared<std::deque<std::shared_ptr<KxMapGlyph>>>(held.begin(), held.end())));
  ASSERT_EQ(m_glyphServer->UnusedSlots(), 0);
  const KxMapAnnotationParams params = PinParams("A");
  const auto annotation = Make(params, m_glyphServer);
  const auto& iconAlone = annotation->GetVBO();
  // A refusal differs from waiting: with no cell to hope for, the icon is built without its name
  // instead of being held back.
  ASSERT_TRUE(iconAlone) << "the icon is drawn alone";
  EXPECT_EQ(4u, iconAlone->Count());

  // Gives up one cell, which the next line takes for the letter A. That leaves none free, just as
  // at the refusal.
  held.pop_back();
  // Kept in a variable so that the glyph stays in the atlas until the annotation has asked for it.
  const KxMapGlyphString shown = GlyphsOf(params);
  ASSERT_TRUE(LoadGlyphs(shown));
  ASSERT_EQ(m_glyphServer->UnusedSlots(), 0);
  // If the annotation looked only at the number of free cells, it would see no change and stay
  // without its name.
  const auto& named = annotation->GetVBO();
  ASSERT_TRUE(named);
  EXPECT_EQ(10u, named->Count()) << "the icon and its name's one glyph";
}

TEST_F(KxMapAnnotationScreenTest, AlignmentStartsThePenAtTheMeasuredWidth) {
  const KxMapAnnotationParams left = PinParams("AB");
  const auto leftAnnotation = Make(left, m_glyphServer);
  const auto& leftVbo = BuildWithGlyphs(*leftAnnotation, left);
  // 14 and 1.0 are render_size and text_overall_space of kStyle; the measured width is comparable
  // only with the same values.
  const double width = KxMapGlyphStringGetWidth(GlyphsOf(left), 14, 1.0);
  // Makes sure the shifts checked below are far larger than their tolerance.
  ASSERT_GT(width, 10.0);

  // Builds the same text with another alignment. It relies on the glyphs loaded above, as it
  // dereferences the first GetVBO without waiting.
  const auto firstQuadX = [this](const char* alignment) {
    auto conf = Kx::Test::MakeViewConf(kStyle);
    Kx::Test::MergeJson(*conf, std::string(R"({"annotations": {"pin": {"text_alignment": ")") + alignment + "\"}}}");
    KxMapAnnotationParams params(conf, "annotations.pin", 0);
    params.SetText("AB");
    const auto annotation = Make(params, m_glyphServer);
    // The text starts at vertex 4, after the icon, so 6 is the third vertex of the first glyph.
    return X(*annotation->GetVBO(), 6);  // the first glyph's lower-left corner
  };
  const float leftX = X(leftVbo, 6);
  // Centred text starts half its width further left, and right-aligned text its whole width.
  EXPECT_NEAR(leftX - width / 2, firstQuadX("center"), 1e-3);
  EXPECT_NEAR(leftX - width, firstQuadX("right"), 1e-3);
  // Left: the text offset less the glyph's origin.
  EXPECT_LT(leftX, 20.5f);
  // text_x is 20, and the glyph's own origin may move the corner a little to the left of it.
  EXPECT_GT(leftX, 14.0f);
}

// Style values that are negative convert to 0, not to a huge unsigned.
TEST_F(KxMapAnnotationScreenTest, NegativeRenderSizeDrawsNothingOfTheText) {
  KxMapAnnotationParams params = PinParams("AB");
  params.SetRenderSize(-3.0f);
  const auto annotation = Make(params, m_glyphServer);
  const auto& vbo = BuildWithGlyphs(*annotation, params);
  // The glyphs keep their vertices even at size 0, so the counts and segments do not depend on the
  // size.
  ASSERT_EQ(16u, vbo.Count());
  for (size_t i = 4; i < 16; ++i) {
    EXPECT_TRUE(std::isfinite(X(vbo, i))) << i;
    // Compares with the third vertex of the same glyph. For i = 13, (13 - 4) / 6 is 1, so the
    // reference is 4 + 6 + 2 = 12.
    EXPECT_EQ(X(vbo, 4 + (i - 4) / 6 * 6 + 2), X(vbo, i)) << "a glyph of no width, " << i;
  }
}

TEST_F(KxMapAnnotationScreenTest, WithoutAGlyphServerOnlyTheIconIsBuilt) {
  const auto annotation = Make(PinParams("AB"), nullptr);
  // Text is wanted but there is no one to ask for glyphs, so the annotation must not wait for
  // them.
  ASSERT_TRUE(annotation->GetVBO());
  EXPECT_EQ((Segments{0, 4, 4, 4, 4, 4}), annotation->GetSegment());
}

TEST(KxMapAnnotationScreenBloomTest, FractionFollowsTheStateOverOneSecond) {
  const auto annotation = Kx::Test::ScreenAnnotationAt(DM5Position(0, 0, 0));
  EXPECT_EQ(KxMapAnnotationScreen::eState_Idle, annotation->GetState());
  // An idle annotation counts as the only member of its group.
  EXPECT_EQ(0u, annotation->GetBloomData().index);
  EXPECT_EQ(1u, annotation->GetBloomData().count);
  // Time has no effect on an idle annotation.
  annotation->Update(0.5f);
  EXPECT_EQ(0.0f, annotation->GetBloomData().fraction);

  // Member 2 of 5, with a radius of 36.
  annotation->Bloom(2, 5, 36.0f);
  EXPECT_EQ(KxMapAnnotationScreen::eState_Blooming, annotation->GetState());
  // Five steps of 0.05 s add up to a quarter of the second a full bloom takes.
  for (int i = 0; i < 5; ++i) annotation->Update(0.05f);
  EXPECT_NEAR(0.25f, annotation->GetBloomData().fraction, 1e-6f);
  // 0.25 + 1.25 would be 1.5; the fraction stops at 1.
  annotation->Update(1.25f);
  EXPECT_EQ(1.0f, annotation->GetBloomData().fraction);
  // Reaching the end does not change the state, so a fully open annotation still counts as
  // blooming.
  EXPECT_EQ(KxMapAnnotationScreen::eState_Blooming, annotation->GetState());
  EXPECT_EQ(2u, annotation->GetBloomData().index);
  EXPECT_EQ(5u, annotation->GetBloomData().count);
  EXPECT_EQ(36.0f, annotation->GetBloomData().radius);

  annotation->Shrivel();
  annotation->Update(0.4f);
  // Shrivelling runs down from where the bloom stood: 1 - 0.4.
  EXPECT_NEAR(0.6f, annotation->GetBloomData().fraction, 1e-6f);
  EXPECT_EQ(KxMapAnnotationScreen::eState_Shrivelling, annotation->GetState());
  annotation->Update(2.0f);
  // Stops at 0 here, as it stopped at 1 above.
  EXPECT_EQ(0.0f, annotation->GetBloomData().fraction);
  // A new bloom starts from nothing again.
  annotation->Bloom(0, 1, 10.0f);
  annotation->Update(0.1f);
  EXPECT_NEAR(0.1f, annotation->GetBloomData().fraction, 1e-6f);
}

TEST(KxMapAnnotationScreenBloomTest, GroupFansOutEvenlyAtFullBloom) {
  const KxMapCamera camera = MakeCamera480x800();
  const float radius = 36.0f;
  // The radius is given in points, 72 to the inch. At 144 dots per inch 36 would become 72 pixels.
  const float pixels = radius * camera.GetDotsPerInch() / 72.0f;
  for (uint32_t i = 0; i < 4; ++i) {
    const auto annotation = Kx::Test::ScreenAnnotationAt(camera.GetOrigin());
    annotation->Bloom(i, 4, radius);
    // A whole second opens the bloom fully, so the offset has the full radius.
    annotation->Update(1.0f);
    const auto offset = camera.GetBloomOffset(annotation);
    // Four members are a quarter turn apart, beginning on the positive x axis: member 1 goes to
    // (0, pixels).
    const double angle = i * M_PI / 2;
    EXPECT_NEAR(pixels * std::cos(angle), offset[0], 1e-3) << i;
    EXPECT_NEAR(pixels * std::sin(angle), offset[1], 1e-3) << i;
  }
  // Idle, the group of one places the annotation on its point.
  const auto idle = Kx::Test::ScreenAnnotationAt(camera.GetOrigin());
  const auto offset = camera.GetBloomOffset(idle);
  EXPECT_EQ(0.0f, offset[0]);
  EXPECT_EQ(0.0f, offset[1]);
}

// A 32 x 16 icon at the camera's look-at point, which projects to the
// screen's centre: pixel (240, 399) is its anchor exactly.
class KxMapAnnotationScreenHitTest : public ::testing::Test {
 protected:
  // iconX and iconY choose which pixel of the icon lies on the anchor, and with it where the
  // icon's edges fall on the screen.
  std::shared_ptr<KxMapAnnotationScreen> AtCentre(int iconX, int iconY) {
    KxMapAnnotationParams params(nullptr, "", 0);
    params.SetIconWidth(32).SetIconHeight(16).SetIconX(iconX).SetIconY(iconY);
    auto annotation = Make(params, nullptr);
    annotation->SetWorldPos(m_camera.GetOrigin());
    return annotation;
  }
  // A result with no field written, not even the distance. An ordinary miss does report how far
  // away it was.
  static void ExpectUntouched(const IKxMapEngine::AnnotationSearchResult& r) {
    for (float value : {r.m_distance, r.m_eyeDistance, r.m_texelX, r.m_texelY, r.m_fractionX, r.m_fractionY})
      EXPECT_EQ(FLT_MAX, value);
  }

  KxMapCamera m_camera = MakeCamera480x800();
};

TEST_F(KxMapAnnotationScreenHitTest, TouchesInsideGiveIconPixelsAndOutsideTheDistance) {
  const auto annotation = AtCentre(16, 8);
  const auto inside = annotation->Hit(240, 399, m_camera);
  EXPECT_EQ(0.0f, inside.m_distance);
  // A hit gives an eye distance of 0, where the flat 2D annotation leaves FLT_MAX.
  EXPECT_EQ(0.0f, inside.m_eyeDistance);
  // The touch is on the anchor, so the texel is the anchor itself, (16, 8).
  EXPECT_NEAR(16.0f, inside.m_texelX, 1e-3f);
  EXPECT_NEAR(8.0f, inside.m_texelY, 1e-3f);
  EXPECT_FALSE(inside.m_pickable);

  // 44 pixels right of the right edge, and 20 above the top.
  const auto right = annotation->Hit(300, 399, m_camera);
  // The right edge is at 240 + 16 = 256, and 300 - 256 is 44.
  EXPECT_NEAR(44.0f, right.m_distance, 1e-3f);
  EXPECT_EQ(FLT_MAX, right.m_texelX);
  const auto corner = annotation->Hit(300, 371, m_camera);
  // The top edge is at 399 - 8 = 391, so 371 is 20 above it, and both distances count.
  EXPECT_NEAR(std::sqrt(44.0f * 44.0f + 20.0f * 20.0f), corner.m_distance, 1e-2f);
}

TEST_F(KxMapAnnotationScreenHitTest, RightEdgeIsOutsideAtDistanceZero) {
  // Anchored at its right edge, so the touch at the anchor is on the edge.
  const auto annotation = AtCentre(32, 8);
  const auto edge = annotation->Hit(240, 399, m_camera);
  EXPECT_EQ(0.0f, edge.m_distance);
  // The box runs from 208 up to but not including 240. On the edge the distance is 0 already, so
  // test the texels and not the distance to recognise a hit.
  EXPECT_EQ(FLT_MAX, edge.m_texelX);
  EXPECT_EQ(FLT_MAX, edge.m_eyeDistance);
  const auto justInside = annotation->Hit(239, 399, m_camera);
  EXPECT_EQ(0.0f, justInside.m_distance);
  // One pixel to the left is the last column, 31 of 0 to 31.
  EXPECT_NEAR(31.0f, justInside.m_texelX, 1e-3f);
}

TEST_F(KxMapAnnotationScreenHitTest, ShrivelledOrUnplacedAnnotationsAreMissed) {
  const auto annotation = AtCentre(16, 8);
  // A radius of 0 keeps the bloomed annotation on its anchor, so the same pixel can be used
  // throughout.
  annotation->Bloom(0, 1, 0.0f);
  annotation->Update(1.0f);
  EXPECT_EQ(0.0f, annotation->Hit(240, 399, m_camera).m_distance);
  annotation->Shrivel();
  annotation->Update(1.0f);
  ASSERT_EQ(0.0f, annotation->GetBloomData().fraction);
  // At fraction 0 after shrivelling, the annotation is gone for touches even though its position
  // is unchanged.
  ExpectUntouched(annotation->Hit(240, 399, m_camera));

  // Shrivelling an idle annotation hides it at once.
  const auto idle = AtCentre(16, 8);
  // No Update is needed. An idle annotation also has fraction 0 but can be touched, so it is the
  // state together with the fraction that hides it.
  idle->Shrivel();
  ExpectUntouched(idle->Hit(240, 399, m_camera));

  // Behind the eye there is no placement.
  const auto behind = AtCentre(16, 8);
  const DM5Position& o = m_camera.GetOrigin();
  // Raised 4096 m straight above the look-at point, which takes it past the eye.
  behind->SetWorldPos(DM5Position(o.X(), o.Y(), o.ElevationMeters() + 4096.0));
  ExpectUntouched(behind->Hit(240, 399, m_camera));
}

TEST(KxMapAnnotationScreenPositionTest, WorldPositionMovesAtOnceWithoutAVehicle) {
  KxMapAnnotationParams params(nullptr, "", 0);
  params.SetLatitudeLongitudeHeight(10.0, 20.0, 30.0);
  const auto annotation = Make(params, nullptr);
  EXPECT_EQ(Kx::math::latLonToGlobal(10.0, 20.0, 30.0), annotation->GetWorldPos().Raw());
  const DM5Position to(1.0, 2.0, 3.0);
  annotation->SetWorldPos(to);
  // The new position is there without an Update in between.
  EXPECT_EQ(to.Raw(), annotation->GetWorldPos().Raw());
}

TEST(KxMapAnnotationScreenPositionTest, VehicleLayerReportsTheVehiclePosition) {
  const DM5Position at(16777216.0, 16777216.0, 0.0);
  const auto vehicle = Kx::Test::MakeVehicle(at, 0.0, std::nullopt, 0.0);
  KxMapAnnotationParams params(nullptr, "", 0);
  // The latitude and longitude are set only to show that the vehicle's position wins over them.
  params.SetAnnotationLayer(eKxMapLayer_Vehicle).SetLatitudeLongitudeHeight(10.0, 20.0, 30.0);
  const auto annotation = Make(params, nullptr, vehicle);
  EXPECT_EQ(at.Raw(), annotation->GetWorldPos().Raw());
  const DM5Position moved(at.X() + 10.0, at.Y(), 0.0);
  vehicle->SetPosition(moved);
  // The position is asked of the vehicle at the time of the call, so a move shows without telling
  // the annotation.
  EXPECT_EQ(moved.Raw(), annotation->GetWorldPos().Raw());
}

}  // namespace
