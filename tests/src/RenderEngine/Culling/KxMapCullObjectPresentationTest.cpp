/*
 * Exercises the form a cull object takes in one view: its bounds after the view and projection
 * matrices, and the collision, near plane, angle, hit and visibility answers drawn from them. A
 * presentation made from the object alone has no bounds until it is rebuilt, while one given
 * matrices has them at once. Later changes to the object's rectangles or up vector are followed by
 * Rebuild, whereas its draw and enabled flags are read live. Place supplies a presentation that is
 * ready to query.
 */
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Culling/KxMapCullImmunities.h"
#include "RenderEngine/Culling/KxMapCullRank.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "support/CameraManagerFixture.h"
#include "support/GlesDeviceFixture.h"
#include "CullTestObjects.h"

using Kx::math::Matrix;
using Kx::math::OrientedBoundingBox;
using Kx::math::Point;
using Kx::Test::Place;
using Kx::Test::RectObject;
using Presentation = std::shared_ptr<KxMapCullObjectPresentation>;

namespace {

// Makes an object bounded by one box and no rectangle, so that the near plane tests answer for the
// box alone.
std::shared_ptr<KxMapCullObject> BoxObject(const Point<3, float>& lo, const Point<3, float>& hi) {
  auto object = std::make_shared<Kx::Test::TestCullObject>(Kx::math::Point3<double>(),
                                                           std::make_shared<KxMapCullPriority>(1), "", nullptr);
  object->AddBox(OrientedBoundingBox<float>(lo, hi));
  return object;
}

TEST(KxMapCullObjectPresentationTest, CollisionLoserByAlwaysShowThenPriority) {
  struct Case {
    float a, b;
    bool alwaysA, alwaysB;
    const char* loser;  // "a", "b" or "" for nobody
  };
  // The always-show flag outranks priority: 9 loses to a flagged 1. Priority decides when neither
  // has the flag, and when both have it neither is culled, although they overlap.
  const Case cases[] = {
      {5, 5, false, false, "b"}, {5, 4, false, false, "b"}, {4, 5, false, false, "a"},
      {9, 1, false, true, "a"},  {1, 9, true, false, "b"},  {5, 5, true, true, ""},
  };
  for (const Case& k : cases) {
    // The two rectangles share the square from 0 to 0.5, so a null loser in the table comes from
    // the rules and not from a miss.
    auto a = RectObject(-0.5f, -0.5f, 0.5f, 0.5f, k.a);
    auto b = RectObject(0.0f, 0.0f, 1.0f, 1.0f, k.b);
    a->SetAlwaysShow(k.alwaysA);
    b->SetAlwaysShow(k.alwaysB);
    const Presentation pa = Place(a), pb = Place(b);
    // Of equal priorities, a (made first) ranks first.
    const Presentation loser = KxMapCullObjectPresentation::cull2D(pa, pb, KxMapCullRank());
    const std::string name = loser == pa ? "a" : loser == pb ? "b" : "";
    EXPECT_EQ(k.loser, name) << k.a << "/" << k.b << " always " << k.alwaysA << k.alwaysB;
  }
  // Clear of the unit rectangle, so there is no loser even with priorities as far apart as 9 and
  // 1.
  const Presentation apart = Place(RectObject(2, 2, 3, 3, 1));
  EXPECT_EQ(nullptr, KxMapCullObjectPresentation::cull2D(Place(RectObject(0, 0, 1, 1, 9)), apart, KxMapCullRank()));
  EXPECT_FALSE(KxMapCullObjectPresentation::collide2D(
      std::make_shared<KxMapCullObjectPresentation>(RectObject(0, 0, 1, 1)), Place(RectObject(0, 0, 1, 1))))
      << "a presentation never rebuilt has no bounds";
}

TEST(KxMapCullObjectPresentationTest, BoundsAndNearTests) {
  // The box reaches z = -0.05, past the limit of -0.1 used below, and so counts as touching the
  // near plane. The second box ends exactly at -0.1 and does not.
  auto object = BoxObject({0, 0, -1.0f}, {1, 1, -0.05f});
  object->AddRect(Kx::math::OrientedBoundingRect<float>(Point<3, float>(0, 0, 0), Point<3, float>(1, 1, 0)));
  object->AddRect(Kx::math::OrientedBoundingRect<float>(Point<3, float>(2, 2, 0), Point<3, float>(3, 3, 0)));
  const Presentation near = Place(object);
  EXPECT_EQ(1u, near->BoxBounds().size());
  EXPECT_EQ(5u, near->RectBounds().size()) << "three box faces, then the rectangles";
  EXPECT_EQ(5u, near->TetragonBounds().size());
  // The rectangle added last stays last, and its centre is the middle of 2 and 3.
  EXPECT_EQ(2.5f, near->RectBounds().back().center[0]);

  // The caller passes a tenth of the near distance (1) behind the eye.
  EXPECT_TRUE(KxMapCullObjectPresentation::collideZPaint(near, -0.1f));
  EXPECT_FALSE(KxMapCullObjectPresentation::collideZPaint(Place(BoxObject({0, 0, -1.0f}, {1, 1, -0.1f})), -0.1f));
  EXPECT_FALSE(KxMapCullObjectPresentation::collideZPaint(Place(RectObject(0, 0, 1, 1)), -100.0f))
      << "rectangles never reach the near plane";

  const Matrix<float> frustum = Matrix<float>::buildFrustum({-1, 1, -1, 1, 1, 100});
  // The near plane lies at z = -1. This box runs from -5 to -0.9 and crosses it; the other ends at
  // -2 and stays wholly beyond.
  auto onNear = std::make_shared<KxMapCullObjectPresentation>(BoxObject({-0.5f, -0.5f, -5}, {0.5f, 0.5f, -0.9f}),
                                                              Matrix<float>(), frustum);
  auto beyond = std::make_shared<KxMapCullObjectPresentation>(BoxObject({-0.5f, -0.5f, -5}, {0.5f, 0.5f, -2}),
                                                              Matrix<float>(), frustum);
  EXPECT_TRUE(KxMapCullObjectPresentation::collideWithNear(onNear));
  EXPECT_FALSE(KxMapCullObjectPresentation::collideWithNear(beyond));
}

TEST(KxMapCullObjectPresentationTest, ARectangleShortOfTheNearPlaneIsKnownSo) {
  const Matrix<float> frustum = Matrix<float>::buildFrustum({-1, 1, -1, 1, 1, 100});
  // The shift of 0.2 to the right gives the centre a sign, without which the mirroring checked at
  // the end could not be seen.
  const auto at = [&frustum](float z) {
    return std::make_shared<KxMapCullObjectPresentation>(RectObject(-0.5f, -0.5f, 0.5f, 0.5f),
                                                         Matrix<float>::buildTranslate({0.2f, 0, z}), frustum);
  };
  // Depths before the eye, whose near plane lies at 1.
  for (const float z : {-5.0f, -1.5f}) EXPECT_FALSE(KxMapCullObjectPresentation::shortOfNear(at(z))) << z;
  const Presentation near = at(-0.5f), behind = at(5.0f);
  EXPECT_TRUE(KxMapCullObjectPresentation::shortOfNear(near));
  // Extents are divided by the depth: 0.5 against 5 makes them ten times as large, well over the
  // factor of 5 asked for.
  EXPECT_GT(std::fabs(near->RectBounds().front().u[0]), 5.0f * std::fabs(at(-5.0f)->RectBounds().front().u[0]))
      << "its bounds blow up";
  EXPECT_TRUE(KxMapCullObjectPresentation::shortOfNear(behind));
  // Behind the eye the divisor is negative: 0.2 / -5 = -0.04, so a rectangle on the right lands on
  // the left.
  EXPECT_LT(behind->RectBounds().front().center[0], 0.0f) << "its bounds land mirrored";
}

// The object's up direction turned `degrees` from the screen's vertical.
void TurnUp(KxMapCullObjectPresentation& p, double degrees) {
  // 0 degrees gives (0, 1, 0) and 90 gives (1, 0, 0). The angle is thus measured from the same
  // direction the range test below passes in.
  const double a = degrees * M_PI / 180.0;
  p.CullObjectModel()->SetUpVector(Kx::math::Vec3<float>(float(std::sin(a)), float(std::cos(a)), 0.0f));
  p.Rebuild();
}

TEST(KxMapCullObjectPresentationTest, AngleRangeHasHysteresisAtTheTopOnly) {
  auto object = RectObject(0, 0, 1, 1);
  object->SetCullRanges({10, 60});
  // One presentation goes through all the steps because it remembers whether it was outside; a new
  // one for each step would lose the hysteresis.
  const Presentation p = Place(object);
  const Kx::math::Vec2<float> up(0, 1);
  struct Step {
    double angle;
    bool outside;
  };
  // From inside, 61 is still tolerated and 62.5 is not. Once outside, 59 is not low enough to
  // return but 58 is, although both lie within (10, 60). The lower end has no such margin: 9.9 is
  // outside and 10 is inside at once, whichever side the object came from.
  const Step steps[] = {{30, false}, {61, false},  {62.5, true}, {59, true},  {58, false},
                        {9.9, true}, {10, false}, {62.5, true}, {10, false}, {9.9, true}};
  for (const Step& s : steps) {
    TurnUp(*p, s.angle);
    EXPECT_EQ(s.outside, p->OutsideValidCullRange(up)) << s.angle;
  }
}

TEST(KxMapCullObjectPresentationTest, UprightObjectIsBelowTheRange) {
  // An object whose up direction is the very direction tested lies at 0
  // degrees, below (10, 60), even where rounding carries the cosine past 1.
  auto object = RectObject(0, 0, 1, 1);
  object->SetCullRanges({10, 60});
  const Presentation p = Place(object);
  // A full turn in steps of a tenth of a degree, to meet many different roundings of the cosine.
  for (int i = 0; i < 3600; ++i) {
    TurnUp(*p, i * 0.1);
    // The arc cosine of a value above 1 is NaN, and comparisons with NaN are false, so without a
    // guard such an angle would not register as below 10.
    ASSERT_TRUE(p->OutsideValidCullRange(p->ScreenUp())) << i * 0.1;
  }
}

TEST(KxMapCullObjectPresentationTest, HitDistanceInPixels) {
  auto label = RectObject(-0.5f, -0.5f, 0.5f, 0.5f);
  label->SetAnnotationLayer(eKxMapLayer(3));
  auto pickable = std::make_shared<const IKxMapEngine::Pickable>(7);
  label->SetPickable(pickable);
  // On a 200 x 200 viewport the rectangle spans pixels 50 to 150.
  const Presentation p = Place(label);
  const auto inside = p->Hit(120, 60, 200, 200);
  EXPECT_EQ(0.0f, inside.m_distance);
  EXPECT_EQ(FLT_MAX, inside.m_texelX) << "not an icon";
  EXPECT_EQ(3, inside.m_layer);
  EXPECT_EQ(pickable, inside.m_pickable);
  EXPECT_EQ(0.0f, inside.m_eyeDistance);
  // The right edge is at pixel 150, so 160 lies 10 outside. Off a corner both axes count: 10
  // across and 20 down give the hypotenuse, about 22.4.
  EXPECT_NEAR(10.0f, p->Hit(160, 100, 200, 200).m_distance, 1e-4f);
  EXPECT_NEAR(4.0f, p->Hit(100, 46, 200, 200).m_distance, 1e-4f);
  EXPECT_NEAR(std::hypot(10.0f, 20.0f), p->Hit(160, 170, 200, 200).m_distance, 1e-3f);

  // The nearest of several rectangles; none leaves the largest float.
  label->AddRect(Kx::math::OrientedBoundingRect<float>(Point<3, float>(0.7f, -0.1f, 0), Point<3, float>(0.9f, 0.1f, 0)));
  // The new rectangle covers pixels 170 to 190 across and 90 to 110 down, but takes part in hits
  // only once the bounds are rebuilt.
  p->Rebuild();
  EXPECT_NEAR(0.0f, p->Hit(180, 100, 200, 200).m_distance, 1e-4f);
  // 195 is 5 from the new rectangle and 45 from the first; the smaller distance wins.
  EXPECT_NEAR(5.0f, p->Hit(195, 100, 200, 200).m_distance, 1e-4f);
  EXPECT_EQ(FLT_MAX, std::make_shared<KxMapCullObjectPresentation>(label)->Hit(100, 100, 200, 200).m_distance);
}

TEST(KxMapCullObjectPresentationTest, CulledVisibleEyeDistanceAndGroup) {
  auto object = RectObject(0, 0, 1, 1, 1.0f, "vehicle");
  // With no duration SetCulled moves the transition to its end value at once, which lets the test
  // read it without advancing time.
  object->SetTransitionDuration(0);
  const Presentation p = std::make_shared<KxMapCullObjectPresentation>(
      object, Matrix<float>(Kx::math::Vec<3, float>(3, 4, 0)), Matrix<float>());
  EXPECT_TRUE(p->IsCulled());
  // The distance is the length of the view translation: 3 and 4 give 5.
  EXPECT_EQ(5.0f, p->EyeDistance());
  EXPECT_FALSE(p->IsVisible()) << "transition 0";

  p->SetCulled(false);
  EXPECT_EQ(1.0f, p->Transition());
  EXPECT_TRUE(p->IsVisible());
  object->SetDrawMe(false);
  EXPECT_FALSE(p->IsVisible());
  object->SetDrawMe(true);
  object->SetEnabled(false);
  EXPECT_FALSE(p->IsVisible());
  object->SetEnabled(true);

  p->SetUsesAlphaEffect(true);
  p->SetAlpha(0.4f);
  p->SetCulled(false);
  // With the alpha effect on, being shown ends at the alpha value instead of 1; being culled still
  // ends at 0.
  EXPECT_EQ(0.4f, p->Transition());
  p->SetCulled(true);
  EXPECT_EQ(0.0f, p->Transition());

  // With a duration only the flag changes.
  object->SetTransitionDuration(1);
  p->SetCulled(false);
  EXPECT_FALSE(p->IsCulled());
  // The 0 is left from the last SetCulled(true); the flag and the transition now disagree.
  EXPECT_EQ(0.0f, p->Transition());

  const auto conf = Kx::Test::MakeViewConf();
  const auto immunities = std::make_shared<KxMapCullImmunities>();
  // Takes id 0 first, so that vehicle must be registered by the presentation and get 1.
  immunities->GetGroupId("landmark", conf);
  EXPECT_EQ(1, p->GetImmunityGroupId(immunities, conf));
  EXPECT_EQ(-1, Place(RectObject(0, 0, 1, 1, 1.0f, ""))->GetImmunityGroupId(immunities, conf));
}

// Keeps the graphics device to the icon test, which needs real textures; the tests above run
// without one.
class KxMapCullObjectIconHitTest : public Kx::Test::GlesDeviceFixture {};

TEST_F(KxMapCullObjectIconHitTest, TouchedTexelOfALoadedIcon) {
  std::vector<uint8_t> pixels(64 * 32 * 4, 255);
  auto bitmap = std::make_shared<KxBitmap>(pixels.data(), uint32_t(pixels.size()), 64, 32,
                                           Kx::Graphics::eColorFormat_RGBA, std::vector<uint32_t>{0});
  auto loaded = std::make_shared<KxMapTexture>(m_device, bitmap, KxMapTexture::eMipPolicy_Disable,
                                               Kx::Graphics::eSamplerAddressMode_Clamp, false);
  loaded->Init();
  ASSERT_TRUE(loaded->IsLoaded());
  // Built without a bitmap and never initialised, so it stands for an icon whose image has not
  // arrived.
  auto unloaded = std::make_shared<KxMapTexture>(m_device, KxMapTexture::eMipPolicy_Disable,
                                                 Kx::Graphics::eSamplerAddressMode_Clamp, false);
  // The host's handle is only compared, never opened.
  const int handle = 0;
  const auto* annotation = reinterpret_cast<const IKxMapEngine::Annotation*>(&handle);

  auto icon = RectObject(-0.5f, -0.5f, 0.5f, 0.5f);
  icon->SetAnnotationInfo(annotation, loaded);
  const auto middle = Place(icon)->Hit(100, 100, 200, 200);
  EXPECT_EQ(annotation, middle.m_annotation);
  // The centre is halfway across a 64 x 32 image, hence texel (32, 16).
  EXPECT_NEAR(32.0f, middle.m_texelX, 1e-4f);
  EXPECT_NEAR(16.0f, middle.m_texelY, 1e-4f);
  EXPECT_EQ(0.0f, middle.m_distance);
  const auto beside = Place(icon)->Hit(160, 100, 200, 200);
  // The texel is not clamped to the image: pixel 160 is (160 - 50) / 100 = 1.1 of the width, times
  // 64 = 70.4. The distance tells the caller that the touch missed.
  EXPECT_NEAR(70.4f, beside.m_texelX, 1e-3f) << "beyond the image: u = 1.2";
  EXPECT_NEAR(10.0f, beside.m_distance, 1e-4f);

  icon->SetAnnotationInfo(annotation, unloaded);
  const auto notLoaded = Place(icon)->Hit(100, 100, 200, 200);
  EXPECT_EQ(FLT_MAX, notLoaded.m_texelX);
  EXPECT_EQ(FLT_MAX, notLoaded.m_texelY);
  // A missing image costs the texel alone; the distance comes from the bounds and stays valid.
  EXPECT_EQ(0.0f, notLoaded.m_distance);

  // A released texture counts as no icon.
  icon->SetAnnotationInfo(annotation, loaded);
  // Drops the last owning reference. The object does not keep its icon's texture alive, so the
  // owner must hold it as long as texels are wanted.
  loaded.reset();
  EXPECT_EQ(FLT_MAX, Place(icon)->Hit(100, 100, 200, 200).m_texelX);
}

}  // namespace
