// One- and two-finger gestures of the camera manager.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Overlays/KxMapPath.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/CameraManagerFixture.h"
#include "support/LogCapture.h"

using Kx::Foundation::LogLevel_Info;
using Kx::math::DM5Position;
using Kx::math::LatLonHeight;
using Kx::Test::CameraTopicLevels;
using Kx::Test::LogCapture;
using Kx::Test::MakeCameraManager;
using Kx::Test::MakeVehicle;
using Kx::Test::MakeViewConf;
using Kx::Test::SettleCamera;
using Point2f = Kx::math::Point2<float>;

namespace {

constexpr float Frame = 0.016f;
constexpr auto Begin = IKxMapEngine::eTouchEvent_Begin;
constexpr auto Move = IKxMapEngine::eTouchEvent_Move;
constexpr auto End = IKxMapEngine::eTouchEvent_End;

// Two fingers: BEGIN at (a1, a2), MOVE to (b1, b2), one frame, END.
void TwoFingers(KxMapCameraManager& m, Point2f a1, Point2f a2, Point2f b1, Point2f b2) {
  m.HandleMultiTouchEvent(Begin, 0, a1, a2);
  m.HandleMultiTouchEvent(Move, 16, b1, b2);
  m.Update(Frame, nullptr);
  m.HandleMultiTouchEvent(End, 32, b1, b2);
}

Point2f AtAngle(Point2f from, double degrees, double length) {
  const double r = degrees * M_PI / 180.0;
  return Point2f(from[0] + static_cast<float>(length * std::cos(r)), from[1] + static_cast<float>(length * std::sin(r)));
}

TEST(KxMapCameraManagerGesturesTest, PinchZoomsByTheLogOfTheSpread) {
  struct Case {
    float startZoom;
    float from, to;  // finger distance, pixels
    float zoom;
  };
  for (const Case& c : {Case{3, 100, 200, 2}, Case{3, 200, 100, 4}, Case{19.5f, 200, 100, 20}}) {
    auto m = MakeCameraManager(MakeViewConf(), c.startZoom);
    TwoFingers(*m, {540 - c.from / 2, 960}, {540 + c.from / 2, 960}, {540 - c.to / 2, 960}, {540 + c.to / 2, 960});
    EXPECT_FLOAT_EQ(m->GetZoom(), c.zoom) << c.from << " to " << c.to;
  }
}

TEST(KxMapCameraManagerGesturesTest, FingersAtOnePointPinchNothingButStillTurn) {
  auto m = MakeCameraManager(MakeViewConf());
  m->SetRenderingMode(IKxMapEngine::eRenderingMode_3D);
  SettleCamera(*m);
  m->SetMultiTouchMode(IKxMapEngine::eMultiTouchMode(IKxMapEngine::eMultiTouchMode_Zoom |
                                                     IKxMapEngine::eMultiTouchMode_Rotate));
  // From one point (a pair of no length points at 0 degrees) to a pair
  // pointing at 90 degrees.
  m->HandleMultiTouchEvent(Begin, 0, {500, 900}, {500, 900});
  m->HandleMultiTouchEvent(Move, 5, {500, 900}, {500, 1000});
  m->Update(Frame, nullptr);
  EXPECT_FLOAT_EQ(m->GetZoom(), 3);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetHeading(), -90);
  // Collapsing onto one point.
  m->HandleMultiTouchEvent(Move, 10, {500, 900}, {500, 900});
  m->Update(Frame, nullptr);
  EXPECT_FLOAT_EQ(m->GetZoom(), 3);
  EXPECT_TRUE(std::isfinite(m->GetMasterCamera().GetHeading()));
}

TEST(KxMapCameraManagerGesturesTest, RotateTakesTheShorterTurn) {
  auto m = MakeCameraManager(MakeViewConf());
  m->SetMultiTouchMode(IKxMapEngine::eMultiTouchMode_Rotate);
  const Point2f centre(540, 960);
  TwoFingers(*m, centre, AtAngle(centre, 170, 150), centre, AtAngle(centre, -170, 150));
  EXPECT_NEAR(m->GetMasterCamera().GetHeading(), -20, 1e-3);
  TwoFingers(*m, centre, AtAngle(centre, -170, 150), centre, AtAngle(centre, 170, 150));
  EXPECT_NEAR(m->GetMasterCamera().GetHeading(), 0, 1e-3);
}

TEST(KxMapCameraManagerGesturesTest, TiltFixesTheDeclinationUntilAZoomSetter) {
  CameraTopicLevels levels(LogLevel_Info);
  LogCapture log;
  auto m = MakeCameraManager(MakeViewConf(), std::nullopt, 600, 1000);
  m->SetMultiTouchMode(IKxMapEngine::eMultiTouchMode_Tilt);
  // The pair's centre 100 pixels up on a 1000-pixel screen: 9 degrees.
  TwoFingers(*m, {200, 600}, {400, 600}, {200, 500}, {400, 500});
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -26);
  EXPECT_TRUE(log.Contains("Info(TouchEvent): version 3; declinationDiff: 9; newDeclination: -26\n"));
  // The per-level list stays off: steps at another zoom keep it.
  m->HandleMultiTouchEvent(Begin, 40, {200, 600}, {200, 700});
  m->SetMultiTouchMode(IKxMapEngine::eMultiTouchMode_Zoom);
  m->HandleMultiTouchEvent(Move, 50, {200, 600}, {200, 800});  // twice the spread: zoom 2
  m->HandleMultiTouchEvent(End, 60, {200, 600}, {200, 800});
  m->Update(Frame, nullptr);
  m->Update(Frame, nullptr);
  ASSERT_FLOAT_EQ(m->GetZoom(), 2);
  EXPECT_EQ(m->GetTargetDeclination(IKxMapEngine::eRenderingMode_3DNorthUp), -26);
  // Clamped at the upper bound, -1.
  m->SetMultiTouchMode(IKxMapEngine::eMultiTouchMode_Tilt);
  TwoFingers(*m, {200, 900}, {400, 900}, {200, 100}, {400, 100});
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -1);
  // A zoom setter gives the list back.
  m->SetZoom(3);
  SettleCamera(*m);
  m->Update(0, nullptr);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -35);
}

TEST(KxMapCameraManagerGesturesTest, MultiTouchModeAutoMovesNothing) {
  CameraTopicLevels levels(LogLevel_Info);
  LogCapture log;
  auto m = MakeCameraManager(MakeViewConf());
  m->SetMultiTouchMode(IKxMapEngine::eMultiTouchMode_Auto);
  EXPECT_TRUE(log.Contains("Info(TouchEvent): SetMultiTouchMode: eMultiTouchMode:  Auto\n"));
  EXPECT_EQ(m->GetMultiTouchMode(), IKxMapEngine::eMultiTouchMode_Auto);
  const Kx::math::Point3d before = m->GetLookAtPoint();
  TwoFingers(*m, {400, 900}, {600, 900}, {100, 500}, {900, 700});
  m->Update(Frame, nullptr);
  EXPECT_FLOAT_EQ(m->GetZoom(), 3);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetHeading(), 0);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -35);
  EXPECT_EQ(m->GetLookAtPoint()[0], before[0]);
  EXPECT_EQ(m->GetLookAtPoint()[1], before[1]);
}

TEST(KxMapCameraManagerGesturesTest, TwoFingerPanMovesTheGroundWithThePairsCentre) {
  for (auto mode : {IKxMapEngine::eInteractionMode_PanAndZoom, IKxMapEngine::eInteractionMode_RotateAroundPt,
                    IKxMapEngine::eInteractionMode_FreeLook}) {
    auto m = MakeCameraManager(MakeViewConf());
    m->SetInteractionMode(mode);
    SettleCamera(*m);
    m->SetMultiTouchMode(IKxMapEngine::eMultiTouchMode_Pan);
    const std::optional<LatLonHeight> ground = m->GetTouchLatLon({500, 1100});
    ASSERT_TRUE(ground);
    TwoFingers(*m, {400, 1100}, {600, 1100}, {500, 1200}, {700, 1000});  // centre (500, 1100) to (600, 1100)
    const auto pixel = m->GetMasterCamera().WorldToViewport(*ground);
    ASSERT_TRUE(pixel);
    EXPECT_NEAR((*pixel)[0], 600, 0.05) << mode;
    EXPECT_NEAR((*pixel)[1], 1920 - 1100, 0.05) << mode;
    // It glides on in PanAndZoom only, and everywhere comes to rest.
    EXPECT_LT(SettleCamera(*m, Frame, 1000), 100) << mode;
    const auto rest = m->GetMasterCamera().WorldToViewport(*ground);
    ASSERT_TRUE(rest);
    if (mode == IKxMapEngine::eInteractionMode_PanAndZoom)
      EXPECT_GT((*rest)[0], 650);
    else
      EXPECT_NEAR((*rest)[0], 600, 0.05) << mode;
  }
}

TEST(KxMapCameraManagerGesturesTest, FollowVehicleIgnoresTwoFingersEntirely) {
  auto vehicle = MakeVehicle(DM5Position(LatLonHeight(48.1, 11.5, 0)), 45, std::nullopt, 0);
  auto m = MakeCameraManager(MakeViewConf());
  m->SetRenderingMode(IKxMapEngine::eRenderingMode_3DHeadingUp);
  m->SetInteractionMode(IKxMapEngine::eInteractionMode_FollowVehicle);
  SettleCamera(*m, 0.5f, 100, vehicle);
  // No touch state: the heading is still steered to the vehicle.
  m->HandleMultiTouchEvent(Begin, 0, {400, 900}, {500, 900});
  Kx::Test::SteerVehicle(*vehicle, 60, std::nullopt);
  m->Update(Frame, vehicle);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetHeading(), 60);
  // No finger pair either: back in PanAndZoom a MOVE without BEGIN moves
  // nothing.
  m->SetInteractionMode(IKxMapEngine::eInteractionMode_PanAndZoom);
  SettleCamera(*m, 0.5f, 100, vehicle);
  m->HandleMultiTouchEvent(Move, 10, {400, 900}, {600, 900});
  m->Update(Frame, vehicle);
  EXPECT_FLOAT_EQ(m->GetZoom(), 3);
}

TEST(KxMapCameraManagerGesturesTest, OneFingerPanKeepsTheGroundUnderTheFinger) {
  struct Case {
    Point2f from, to;
    float zoomValue;  // at the MOVE; 0 at BEGIN
    float zoom;
  };
  // With a zoom change the picture scales about its centre, so the finger
  // ends there.
  for (const Case& c : {Case{{300, 1300}, {700, 1100}, 0, 3}, Case{{300, 1300}, {540, 960}, 50, 2.5f}}) {
    auto m = MakeCameraManager(MakeViewConf());
    const std::optional<LatLonHeight> ground = m->GetTouchLatLon(c.from);
    ASSERT_TRUE(ground);
    m->HandleTouchEvent(Begin, c.from, 0);
    m->HandleTouchEvent(Move, c.to, c.zoomValue);
    m->Update(Frame, nullptr);
    EXPECT_FLOAT_EQ(m->GetZoom(), c.zoom);
    const auto pixel = m->GetMasterCamera().WorldToViewport(*ground);
    ASSERT_TRUE(pixel);
    EXPECT_NEAR((*pixel)[0], c.to[0], 0.05) << c.zoomValue;
    EXPECT_NEAR((*pixel)[1], 1920 - c.to[1], 0.05) << c.zoomValue;
  }
}

TEST(KxMapCameraManagerGesturesTest, BeginStopsARunningTransition) {
  // A finger or a pair down and up again halfway into a zoom from 10 to 3:
  // the picture stays where it was on screen, in every mode that takes the
  // touch, and the transition does not come back.
  struct Case {
    IKxMapEngine::eInteractionMode mode;
    int fingers;
  };
  const Case cases[] = {
      {IKxMapEngine::eInteractionMode_PanAndZoom, 1},     {IKxMapEngine::eInteractionMode_RotateAroundPt, 1},
      {IKxMapEngine::eInteractionMode_None, 1},           {IKxMapEngine::eInteractionMode_FreeLook, 1},
      {IKxMapEngine::eInteractionMode_PanAndZoom, 2},     {IKxMapEngine::eInteractionMode_RotateAroundPt, 2},
      {IKxMapEngine::eInteractionMode_FreeLook, 2},
  };
  for (const Case& c : cases) {
    auto m = MakeCameraManager(MakeViewConf(), 10.0f, 480, 640);
    m->SetInteractionMode(c.mode);
    SettleCamera(*m);
    m->SetZoom(3);
    m->Update(0.5f, nullptr);
    const float onScreen = m->GetZoom();
    ASSERT_NEAR(onScreen, 8.906f, 1e-3);
    const Kx::math::Point3d lookAt = m->GetLookAtPoint();
    if (c.fingers == 1) {
      m->HandleTouchEvent(Begin, 100, {240, 320}, 0);
      m->HandleTouchEvent(End, 116, {240, 320}, 0);
    } else {
      m->HandleMultiTouchEvent(Begin, 100, {140, 320}, {340, 320});
      m->HandleMultiTouchEvent(End, 116, {140, 320}, {340, 320});
    }
    m->Update(Frame, nullptr);
    EXPECT_FLOAT_EQ(m->GetZoom(), onScreen) << c.mode << " " << c.fingers;
    SettleCamera(*m);
    EXPECT_FLOAT_EQ(m->GetZoom(), onScreen) << c.mode << " " << c.fingers;
    EXPECT_EQ(m->GetLookAtPoint()[0], lookAt[0]) << c.mode << " " << c.fingers;
    EXPECT_EQ(m->GetLookAtPoint()[1], lookAt[1]) << c.mode << " " << c.fingers;
  }

  // A path flight stops where the finger catches it, not at the path's end.
  auto m = MakeCameraManager(MakeViewConf(), 10.0f, 480, 640);
  const Kx::math::Point3d start = m->GetLookAtPoint();
  KxMapPath path;
  path.Add(start);
  path.Add(Kx::math::Point3d(start[0] + 1000, start[1], 0));
  path.Add(Kx::math::Point3d(start[0] + 3000, start[1], 0));
  m->PanAlongPath(path);
  m->Update(0.5f, nullptr);
  const double caught = m->GetLookAtPoint()[0];
  ASSERT_GT(caught - start[0], 100);
  ASSERT_LT(caught - start[0], 2000);
  m->HandleTouchEvent(Begin, 100, {240, 320}, 0);
  m->Update(Frame, nullptr);
  m->HandleTouchEvent(End, 116, {240, 320}, 0);
  SettleCamera(*m);
  EXPECT_NEAR(m->GetLookAtPoint()[0], caught, 1e-6);
}

// One event of a touch sequence, one finger or a pair, and the frames of 16 ms
// that follow it.
struct Touch {
  int fingers;
  IKxMapEngine::eTouchEvent event;
  Point2f a, b;
  int frames;
};

Touch One(IKxMapEngine::eTouchEvent event, Point2f at, int frames = 1) { return {1, event, at, at, frames}; }
Touch Two(IKxMapEngine::eTouchEvent event, Point2f a, Point2f b) { return {2, event, a, b, 1}; }

// The touches of a tap at (60, 80).
std::vector<Touch> Tap() { return {One(Begin, {60, 80}), One(End, {60, 80})}; }

// One finger down at (200, 300), a second one spreads the pair from 100 to
// 200 pixels in ten moves, and the pair lifts at (140, 500), (340, 500).
std::vector<Touch> PinchBesideAFinger() {
  std::vector<Touch> touches{One(Begin, {200, 300}), Two(Begin, {200, 300}, {300, 300})};
  for (int i = 1; i <= 10; ++i)
    touches.push_back(Two(Move, {200.0f - 6 * i, 300.0f + 20 * i}, {300.0f + 4 * i, 300.0f + 20 * i}));
  touches.push_back(Two(End, {140, 500}, {340, 500}));
  return touches;
}

std::vector<Touch> Then(std::vector<Touch> first, const std::vector<Touch>& next) {
  first.insert(first.end(), next.begin(), next.end());
  return first;
}

TEST(KxMapCameraManagerGesturesTest, AGestureMeasuresOnlyFromItsOwnEvents) {
  struct Case {
    const char* name;
    std::vector<Touch> touches;
    Point2f moved;  // of the ground at the centre, pixels, y down
    float zoom;
  };
  const Case cases[] = {
      {"an END without a BEGIN", Then(Tap(), {One(End, {400, 560})}), {0, 0}, 3},
      {"a MOVE and an END without a BEGIN", Then(Tap(), {One(Move, {400, 560}), One(End, {400, 560})}), {0, 0}, 3},
      {"the finger left after a pinch lifts where it is",
       Then(PinchBesideAFinger(), {One(Move, {140, 500}), One(End, {140, 500})}),
       {0, 0},
       2},
      {"the finger left after a pinch drags on from where it is",
       Then(PinchBesideAFinger(), {One(Move, {140, 500}), One(Move, {140, 550}, 20), One(End, {140, 550})}),
       {0, 50},
       2},
      {"a pair's MOVE without a BEGIN",
       {Two(Begin, {200, 300}, {300, 300}), Two(Move, {150, 300}, {350, 300}), Two(End, {150, 300}, {350, 300}),
        Two(Move, {100, 300}, {500, 300}), Two(End, {100, 300}, {500, 300})},
       {0, 0},
       2},
      {"a drag held still before the lift",
       {One(Begin, {240, 320}), One(Move, {240, 400}, 20), One(End, {240, 400})},
       {0, 80},
       3},
  };
  for (bool timed : {false, true}) {
    for (const Case& c : cases) {
      auto m = MakeCameraManager(MakeViewConf(), std::nullopt, 480, 640);
      m->SetRenderingMode(IKxMapEngine::eRenderingMode_2DNorthUp);
      SettleCamera(*m);
      const std::optional<LatLonHeight> centre = m->GetTouchLatLon({240, 320});
      ASSERT_TRUE(centre);
      unsigned long long ms = 1000;
      for (const Touch& t : c.touches) {
        if (t.fingers == 2)
          m->HandleMultiTouchEvent(t.event, ms, t.a, t.b);
        else if (timed)
          m->HandleTouchEvent(t.event, ms, t.a, 0);
        else
          m->HandleTouchEvent(t.event, t.a, 0);
        for (int i = 0; i < t.frames; ++i, ms += 16) m->Update(Frame, nullptr);
      }
      // Any glide runs out.
      SettleCamera(*m, Frame, 1000);
      const auto pixel = m->GetMasterCamera().WorldToViewport(*centre);
      ASSERT_TRUE(pixel);
      EXPECT_NEAR((*pixel)[0] - 240, c.moved[0], 0.01) << c.name << (timed ? ", timed" : "");
      EXPECT_NEAR(320 - (*pixel)[1], c.moved[1], 0.01) << c.name << (timed ? ", timed" : "");
      EXPECT_FLOAT_EQ(m->GetZoom(), c.zoom) << c.name << (timed ? ", timed" : "");
    }
  }
}

TEST(KxMapCameraManagerGesturesTest, LiftingTheFingerInFollowVehicleGoesBackToFollowing) {
  CameraTopicLevels levels(LogLevel_Info);
  auto vehicle = MakeVehicle(DM5Position(LatLonHeight(48.1, 11.5, 0)), 0, std::nullopt, 0);
  auto m = MakeCameraManager(MakeViewConf());
  m->SetInteractionMode(IKxMapEngine::eInteractionMode_FollowVehicle);
  SettleCamera(*m, 0.5f, 100, vehicle);
  LogCapture log;
  // An orbit drag: 0.25 degrees of declination per pixel downwards.
  m->HandleTouchEvent(Begin, {540, 960}, 0);
  m->HandleTouchEvent(Move, {540, 1000}, 0);
  m->Update(Frame, vehicle);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -45);
  m->HandleTouchEvent(End, {540, 1000}, 0);
  EXPECT_EQ(log.Count("Info(KxMapCamera): Animation Started: HandleTouchEvent::END follow vehicle()"), 1u);
  EXPECT_TRUE(log.Contains("Info(TouchEvent): TouchEvent: BEGIN"));
  EXPECT_TRUE(log.Contains("Info(TouchEvent): TouchEvent: END"));
  EXPECT_TRUE(log.Contains("Info(KxMapCamera): Animations cleared: HandleTouchEvent()::BEGIN"));
  // The transition carries the declination back to the mode's target.
  SettleCamera(*m, 0.5f, 100, vehicle);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -35);
}

// The glide after a lift: how far the look-at point moves from the frame
// after the lift until it stops.
double GlideAfterLift(KxMapCameraManager& m) {
  m.Update(Frame, nullptr);
  const Kx::math::Point3d lifted = m.GetLookAtPoint();
  SettleCamera(m, Frame, 1000);
  return Kx::math::magnitude(m.GetLookAtPoint() - lifted);
}

// One finger down, a second joins and the pair pans ten moves of 20 pixels,
// the pair lifts and the first finger rests half a second: it holds the map
// where the pair left it, and its lift glides only by its own movement, as
// the same drag by a lone finger does. Timed and untimed, in each
// multi-touch mode that pans.
TEST(KxMapCameraManagerGesturesTest, AFingerLeftOnTheMapHoldsIt) {
  const auto pan = IKxMapEngine::eMultiTouchMode_Pan;
  const auto zoomPan = IKxMapEngine::eMultiTouchMode(IKxMapEngine::eMultiTouchMode_Zoom | pan);
  for (IKxMapEngine::eMultiTouchMode mode : {pan, zoomPan}) {
    for (bool timed : {true, false}) {
      for (int moves : {0, 5}) {
        const std::string name = std::string(timed ? "timed" : "untimed") + ", mode " + std::to_string(mode) +
                                 ", then " + std::to_string(moves) + " moves";
        unsigned long long ms = 1000;
        // The finger's own drag from (540, 900): an anchoring MOVE where it
        // is, then `moves` of 20 pixels down, a frame after each, and the
        // lift.
        const auto drag = [&](KxMapCameraManager& m, bool begin) {
          const auto finger = [&](IKxMapEngine::eTouchEvent event, Point2f p) {
            if (timed)
              m.HandleTouchEvent(event, ms, p, 0);
            else
              m.HandleTouchEvent(event, p, 0);
          };
          finger(begin ? Begin : Move, {540, 900});
          for (int i = 1; i <= moves; ++i) {
            m.Update(Frame, nullptr);
            ms += 16;
            finger(Move, {540, 900.0f + 20 * i});
          }
          finger(End, {540, 900.0f + 20 * moves});
        };
        const auto topDown = [] {
          auto m = MakeCameraManager(MakeViewConf(), 12.0f);
          m->SetRenderingMode(IKxMapEngine::eRenderingMode_2DNorthUp);
          SettleCamera(*m);
          return m;
        };

        auto m = topDown();
        m->SetMultiTouchMode(mode);
        if (timed)
          m->HandleTouchEvent(Begin, ms, {540, 700}, 0);
        else
          m->HandleTouchEvent(Begin, {540, 700}, 0);
        m->HandleMultiTouchEvent(Begin, ms, {540, 700}, {740, 700});
        for (int i = 1; i <= 10; ++i) {
          m->Update(Frame, nullptr);
          ms += 16;
          m->HandleMultiTouchEvent(Move, ms, {540, 700.0f + 20 * i}, {740, 700.0f + 20 * i});
        }
        m->HandleMultiTouchEvent(End, ms, {540, 900}, {740, 900});
        m->Update(Frame, nullptr);
        const Kx::math::Point3d held = m->GetLookAtPoint();
        for (int i = 0; i < 31; ++i, ms += 16) m->Update(Frame, nullptr);
        EXPECT_LT(Kx::math::magnitude(m->GetLookAtPoint() - held), 1e-6) << name << ": while it rests";
        drag(*m, false);
        const double glide = GlideAfterLift(*m);

        auto lone = topDown();
        drag(*lone, true);
        const double loneGlide = GlideAfterLift(*lone);
        EXPECT_NEAR(glide, loneGlide, 1e-6 + 1e-3 * loneGlide) << name;
        if (moves == 0) EXPECT_LT(Kx::math::magnitude(m->GetLookAtPoint() - held), 1e-6) << name;
      }
    }
  }

  // The other way round: the first finger's END comes while the pair is
  // still down, and the pair rests before it lifts.
  auto m = MakeCameraManager(MakeViewConf(), 12.0f);
  m->SetMultiTouchMode(IKxMapEngine::eMultiTouchMode_Pan);
  m->HandleTouchEvent(Begin, 1000, {540, 700}, 0);
  m->HandleMultiTouchEvent(Begin, 1000, {540, 700}, {740, 700});
  for (int i = 1; i <= 10; ++i) {
    m->Update(Frame, nullptr);
    m->HandleMultiTouchEvent(Move, 1000 + 16 * i, {540, 700.0f + 20 * i}, {740, 700.0f + 20 * i});
  }
  m->HandleTouchEvent(End, 1160, {540, 900}, 0);
  m->Update(Frame, nullptr);
  const Kx::math::Point3d held = m->GetLookAtPoint();
  for (int i = 0; i < 31; ++i) m->Update(Frame, nullptr);
  EXPECT_LT(Kx::math::magnitude(m->GetLookAtPoint() - held), 1e-6) << "a pair still down";
}

}  // namespace

namespace {

// What a gesture does to the tilt while a car drives at `kmh`.
struct Tilted {
  float moved;   // the drawn tilt's change over the moves, degrees
  float rested;  // the drawn tilt 3 s after the lift
};

enum class TiltGesture { kPair, kDragAround, kDragFollowing, kFlick };

const char* Name(TiltGesture gesture) {
  switch (gesture) {
    case TiltGesture::kPair:
      return "two fingers tilting";
    case TiltGesture::kDragAround:
      return "one finger around the point";
    case TiltGesture::kDragFollowing:
      return "one finger while following";
    default:
      return "a flick around the point";
  }
}

// After 8 s of driving, on a 480 x 640 view: two fingers 4 moves of 4 px
// down, or one finger 3 moves of 3 px down (each asking -2.25 degrees), 16
// ms apart with a frame after each; a rest of 300 ms, but for the flick;
// the lift.
Tilted TiltWhileDriving(TiltGesture gesture, double kmh) {
  auto vehicle = MakeVehicle(DM5Position(LatLonHeight(48.1, 11.5, 0)), 0, 0.0, kmh);
  auto m = MakeCameraManager(MakeViewConf(), std::nullopt, 480, 640);
  const bool pair = gesture == TiltGesture::kPair;
  m->SetInteractionMode(pair ? IKxMapEngine::eInteractionMode_PanAndZoom
                        : gesture == TiltGesture::kDragFollowing ? IKxMapEngine::eInteractionMode_FollowVehicle
                                                                 : IKxMapEngine::eInteractionMode_RotateAroundPt);
  m->SetMultiTouchMode(IKxMapEngine::eMultiTouchMode_Tilt);
  for (int i = 0; i < 480; ++i) m->Update(1.0f / 60, vehicle);
  const float before = m->GetMasterCamera().GetDeclination();
  unsigned long long ms = 1000;
  const auto event = [&](IKxMapEngine::eTouchEvent e, float dy) {
    if (pair)
      m->HandleMultiTouchEvent(e, ms, {140, 320 + dy}, {340, 320 + dy});
    else
      m->HandleTouchEvent(e, ms, {240, 320 + dy}, 0);
  };
  event(Begin, 0);
  const int moves = pair ? 4 : 3;
  const float step = pair ? 4.0f : 3.0f;
  for (int i = 1; i <= moves; ++i) {
    ms += 16;
    event(Move, step * i);
    m->Update(Frame, vehicle);
  }
  Tilted tilted{m->GetMasterCamera().GetDeclination() - before, 0.0f};
  if (gesture != TiltGesture::kFlick) {
    for (int i = 0; i < 18; ++i, ms += 16) m->Update(1.0f / 60, vehicle);
    tilted.moved = m->GetMasterCamera().GetDeclination() - before;
  }
  event(End, step * moves);
  for (int i = 0; i < 180; ++i) m->Update(1.0f / 60, vehicle);
  tilted.rested = m->GetMasterCamera().GetDeclination();
  return tilted;
}

// The fingers move the host's own tilt by what they moved, and the speed's
// tilt (speed x "view.predictive_declination" / 100) stays a part added on
// top, in every frame: a gesture at 60 or 100 km/h tilts the map as the
// same gesture does with the car parked, the speed's part apart.
TEST(KxMapCameraManagerGesturesTest, TheFingersTiltTheMapByWhatTheyMoveWhateverTheSpeed) {
  for (TiltGesture gesture :
       {TiltGesture::kPair, TiltGesture::kDragAround, TiltGesture::kDragFollowing, TiltGesture::kFlick}) {
    const Tilted parked = TiltWhileDriving(gesture, 0.0);
    EXPECT_NEAR(parked.moved, -2.25f, 1e-4) << Name(gesture);
    // Following, the lift goes back to the mode's tilt; a pair's tilt
    // becomes the 3-D tilt; around the point the tilt stays, the flick's
    // with its glide.
    if (gesture == TiltGesture::kDragFollowing) EXPECT_NEAR(parked.rested, -35.0f, 1e-4);
    if (gesture == TiltGesture::kPair || gesture == TiltGesture::kDragAround)
      EXPECT_NEAR(parked.rested, -37.25f, 1e-4) << Name(gesture);
    if (gesture == TiltGesture::kFlick) EXPECT_LT(parked.rested, -37.25f);
    for (double kmh : {60.0, 100.0}) {
      const Tilted driving = TiltWhileDriving(gesture, kmh);
      const float speedPart = float(kmh) * 10.0f / 100.0f;
      EXPECT_NEAR(driving.moved, parked.moved, 1e-3) << Name(gesture) << " at " << kmh << " km/h";
      EXPECT_NEAR(driving.rested - speedPart, parked.rested, 1e-3) << Name(gesture) << " at " << kmh << " km/h";
    }
  }
}

// A one-finger drag (12 moves of 10 px, 16 ms apart) or a two-finger one,
// with the map at rest or during a host's 2 s flight; a rest of 300 ms, the
// lift and 3 s of frames. The heading and tilt then.
struct ModeGesture {
  const char* name;
  IKxMapEngine::eRenderingMode rendering;
  IKxMapEngine::eInteractionMode interaction;
  IKxMapEngine::eMultiTouchMode pair;  // 0: one finger
  Point2f step;
  float heading, tilt;  // at rest after it
};

std::pair<float, float> HeadingAndTiltAfter(const ModeGesture& g, bool inFlight) {
  auto m = MakeCameraManager(MakeViewConf(), std::nullopt, 480, 320);
  m->SetRenderingMode(g.rendering);
  m->SetInteractionMode(g.interaction);
  m->SetMultiTouchMode(g.pair ? g.pair : IKxMapEngine::eMultiTouchMode_Zoom);
  SettleCamera(*m);
  if (inFlight) {
    const Kx::math::Point3d at = m->GetLookAtPoint();
    m->SetLookAtPoint(Kx::math::Point3d(at[0] + 5000, at[1] + 3000, 0));
    m->Update(0.5f, nullptr);
    EXPECT_TRUE(m->IsAnimating()) << g.name;
  }
  unsigned long long ms = 1000;
  const bool turn = g.pair == IKxMapEngine::eMultiTouchMode_Rotate;
  const auto event = [&](IKxMapEngine::eTouchEvent e, int i) {
    const Point2f d(g.step[0] * i, g.step[1] * i);
    // A turning pair's second finger goes round the first, 5 degrees a move.
    const Point2f second = turn ? AtAngle({140, 160}, 5.0 * i, 200) : Point2f(340 + d[0], 160 + d[1]);
    if (g.pair)
      m->HandleMultiTouchEvent(e, ms, {140 + d[0], 160 + d[1]}, second);
    else
      m->HandleTouchEvent(e, ms, {240 + d[0], 160 + d[1]}, 0);
  };
  event(Begin, 0);
  for (int i = 1; i <= 12; ++i) {
    ms += 16;
    event(Move, i);
    m->Update(Frame, nullptr);
  }
  for (int i = 0; i < 18; ++i, ms += 16) m->Update(1.0f / 60, nullptr);
  event(End, 12);
  for (int i = 0; i < 180; ++i) m->Update(1.0f / 60, nullptr);
  return {m->GetMasterCamera().GetHeading(), m->GetMasterCamera().GetDeclination()};
}

// A 2-D mode is 2-D and a north-up mode north-up: no gesture leaves the map
// tilted or turned there, at rest or during a flight alike; what the mode
// leaves free stays as the fingers left it (0.4 degrees of heading and 0.25
// of tilt a pixel for one finger), the same in both cases.
TEST(KxMapCameraManagerGesturesTest, NoGestureLeavesWhatTheRenderingModeFixes) {
  using E = IKxMapEngine;
  const auto rotate = E::eInteractionMode_RotateAroundPt;
  const auto one = E::eMultiTouchMode(0);
  const ModeGesture cases[] = {
      {"2-D north-up, one finger up", E::eRenderingMode_2DNorthUp, rotate, one, {0, -10}, 0, -90},
      {"2-D north-up, one finger sideways", E::eRenderingMode_2DNorthUp, rotate, one, {10, 0}, 0, -90},
      {"2-D, one finger up and sideways", E::eRenderingMode_2D, rotate, one, {10, -10}, -48, -90},
      {"2-D north-up, two fingers tilting, free look", E::eRenderingMode_2DNorthUp, E::eInteractionMode_FreeLook,
       E::eMultiTouchMode_Tilt, {0, -10}, 0, -90},
      {"2-D, two fingers tilting, around the point", E::eRenderingMode_2D, rotate, E::eMultiTouchMode_Tilt, {0, -10},
       0, -90},
      {"3-D north-up, two fingers turning", E::eRenderingMode_3DNorthUp, E::eInteractionMode_PanAndZoom,
       E::eMultiTouchMode_Rotate, {0, 0}, 0, -35},
      {"3-D north-up, one finger up and sideways", E::eRenderingMode_3DNorthUp, rotate, one, {10, -10}, 0, -5},
      {"3-D, one finger up and sideways", E::eRenderingMode_3D, rotate, one, {10, -10}, -48, -5},
  };
  for (const ModeGesture& g : cases) {
    for (bool inFlight : {false, true}) {
      // A flight that the finger takes hold of goes on to the mode's tilt,
      // the 3-D one too.
      if (inFlight && g.rendering < E::eRenderingMode_2D && g.tilt != -35) continue;
      const std::pair<float, float> after = HeadingAndTiltAfter(g, inFlight);
      const std::string name = std::string(g.name) + (inFlight ? ", during a flight" : ", at rest");
      EXPECT_NEAR(after.first, g.heading, 1e-3) << name;
      EXPECT_NEAR(after.second, g.tilt, 1e-3) << name;
    }
  }
}

}  // namespace
