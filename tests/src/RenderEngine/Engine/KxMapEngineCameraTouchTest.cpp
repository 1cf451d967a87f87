// A finger on the map and the host's camera calls, through the engine as a
// navigation app makes them (a 480 x 640 view, frames 16 ms apart, touches
// stamped in milliseconds): a call made while a finger rests lands as on a
// still map, the ground under a moving finger stays under it, a zoom at a
// pixel takes effect in the host's order, a fling is timed by the time that
// passed, and every lift ends the touch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "RenderEngine/Engine/KxMapEngine.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Wrap.h"
#include "support/ViewFixture.h"

namespace {

using Kx::math::LatLonHeight;
using State = IKxMapEngine::EngineState;
constexpr auto Begin = IKxMapEngine::eTouchEvent_Begin;
constexpr auto Move = IKxMapEngine::eTouchEvent_Move;
constexpr auto End = IKxMapEngine::eTouchEvent_End;
constexpr auto Mode2D = IKxMapEngine::eRenderingMode_2DNorthUp;
constexpr auto Mode3D = IKxMapEngine::eRenderingMode_3DNorthUp;

constexpr unsigned kWidth = 480;
constexpr unsigned kHeight = 640;

double Metres(double lat1, double lon1, double lat2, double lon2) {
  const auto a = Kx::math::latLonToGlobal(lat1, lon1, 0), b = Kx::math::latLonToGlobal(lat2, lon2, 0);
  return Kx::math::magnitude(Kx::math::globalShortDelta(a, b)) / Kx::math::metersToGlobalAtLat(1.0f, lat1);
}

double Metres(const State& a, const State& b) { return Metres(a.m_latitude, a.m_longitude, b.m_latitude, b.m_longitude); }

double Metres(const LatLonHeight& a, const LatLonHeight& b) {
  return Metres(a.Latitude(), a.Longitude(), b.Latitude(), b.Longitude());
}

class KxMapEngineCameraTouchTest : public Kx::Test::ViewFixture {
 protected:
  // A fresh view at zoom 8 in the rendering mode, with camera transitions of
  // `transition` seconds (the built-in 2 s when empty), settled.
  void Open(IKxMapEngine::eRenderingMode mode, std::optional<float> transition) {
    if (m_view) m_engine->DeleteView(m_view);
    m_view = m_engine->CreateView(m_engine->GetDefaultConfig(), 8.0f, 0, 0, kWidth, kHeight, 160, 1);
    ASSERT_TRUE(m_view);
    if (transition) ASSERT_TRUE(m_engine->SetTransitionTime(m_view, *transition));
    m_engine->SetRenderingMode(m_view, mode);
    Settle();
  }

  // Host frames of 16 ms; the host's clock goes on with them.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      m_engine->Update(0.016f);
      m_ms += 16;
    }
  }
  void Touch(IKxMapEngine::eTouchEvent event, int x, int y) {
    EXPECT_TRUE(m_engine->HandleTouchEvent(m_view, m_ms, event, x, y, 0));
  }
  State Now() {
    State state;
    EXPECT_TRUE(m_engine->GetViewState(m_view, state));
    return state;
  }
  LatLonHeight Ground(unsigned x, unsigned y) {
    const std::optional<LatLonHeight> ground = m_engine->GetLatLon(m_view, x, y);
    EXPECT_TRUE(ground) << x << ", " << y;
    return ground.value_or(LatLonHeight(0, 0, 0));
  }
  void Settle() {
    for (int i = 0; i < 3000; ++i) {
      Frames(1);
      if (!Now().m_animating) return;
    }
    ADD_FAILURE() << "the camera does not settle";
  }

  // One finger down at the middle, dragging the map 100 pixels down in five
  // moves a frame apart, then resting 20 frames where it lies (240, 420).
  void DragAndRest() {
    Touch(Begin, 240, 320);
    Frames(1);
    for (int y = 340; y <= 420; y += 20) {
      Touch(Move, 240, y);
      Frames(1);
    }
    Frames(20);
  }

  const IKxMapEngine::View* m_view = nullptr;
  unsigned long long m_ms = 100000;
};

// The host's calls a navigation app makes by itself while the user's thumb
// rests on the map. Each may run host frames of its own (`frames`).
using Frames = std::function<void(int)>;
struct HostCall {
  const char* name;
  IKxMapEngine::eRenderingMode mode;
  std::function<void(const Frames& frames, IKxMapEngine&, const IKxMapEngine::View*)> call;
};

std::vector<HostCall> HostCalls() {
  using Engine = IKxMapEngine;
  using View = IKxMapEngine::View;
  return {
      {"SetZoomLevel", Mode2D, [](const Frames&, Engine& e, const View* v) { e.SetZoomLevel(v, 11); }},
      {"SetZoomLevel at a pixel", Mode2D,
       [](const Frames&, Engine& e, const View* v) {
         double lat = 0, lon = 0;
         e.SetZoomLevel(v, 10, 360, 200, lat, lon);
       }},
      {"LookAt with heading 90 in 3-D", IKxMapEngine::eRenderingMode_3D,
       [](const Frames&, Engine& e, const View* v) {
         State s;
         e.GetViewState(v, s);
         e.LookAt(v, s.m_latitude + 0.2, s.m_longitude + 0.3, 90);
       }},
      {"ShowRegion", Mode2D,
       [](const Frames&, Engine& e, const View* v) {
         State s;
         e.GetViewState(v, s);
         e.ShowRegion(v, s.m_latitude + 0.3, s.m_longitude - 0.2, s.m_latitude + 0.1, s.m_longitude + 0.1, 40, 60,
                      300, 400);
       }},
      {"2-D to 3-D", Mode2D, [](const Frames&, Engine& e, const View* v) { e.SetRenderingMode(v, Mode3D); }},
      {"3-D to 2-D", Mode3D, [](const Frames&, Engine& e, const View* v) { e.SetRenderingMode(v, Mode2D); }},
      {"SetOrientation", Mode2D,
       [](const Frames&, Engine& e, const View* v) { e.SetOrientation(v, IKxMapEngine::eOrientation_LandscapeLeft); }},
      {"continuous zoom", Mode2D,
       [](const Frames& frames, Engine& e, const View* v) {
         e.BeginSmoothZoomOut(v);
         frames(30);
         e.EndSmoothZoom(v);
       }},
      {"ResizeView", Mode2D, [](const Frames&, Engine& e, const View* v) { e.ResizeView(v, 0, 0, 640, 480); }},
  };
}

// A finger drags the map 100 pixels and rests; the host calls; 140 frames
// later the finger lifts where it lies without having moved. The camera
// settles where the same call settles on a still map (the finger lifted
// before the call, after resting long enough to fling nothing): within a
// metre, 0.05 degrees and a thousandth of a zoom level.
TEST_F(KxMapEngineCameraTouchTest, AHostCallWhileAFingerRestsLandsAsOnAStillMap) {
  for (const HostCall& c : HostCalls()) {
    for (const std::optional<float> transition : {std::optional<float>(), std::optional<float>(0.0f)}) {
      const std::string name = std::string(c.name) + (transition ? ", transition 0" : ", animated");
      State landed[2];
      for (const bool fingerDown : {false, true}) {
        Open(c.mode, transition);
        DragAndRest();
        if (!fingerDown) Touch(End, 240, 420);
        Frames(1);
        c.call([this](int n) { Frames(n); }, *m_engine, m_view);
        Frames(140);
        if (fingerDown) Touch(End, 240, 420);
        Settle();
        landed[fingerDown] = Now();
      }
      const State &still = landed[0], &held = landed[1];
      EXPECT_LT(Metres(still, held), 1.0) << name;
      EXPECT_LT(std::fabs(Kx::math::wrapDeg(held.m_heading - still.m_heading)), 0.05) << name;
      EXPECT_NEAR(held.m_declination, still.m_declination, 0.05) << name;
      EXPECT_NEAR(held.m_zoom, still.m_zoom, 1e-3) << name;
    }
  }
}

// The same, but 140 frames after the call the finger moves 30 pixels down:
// the ground it held stays under it.
TEST_F(KxMapEngineCameraTouchTest, AFingerMovingAfterAHostCallKeepsItsGroundUnderIt) {
  for (const HostCall& c : HostCalls()) {
    for (const std::optional<float> transition : {std::optional<float>(), std::optional<float>(0.0f)}) {
      const std::string name = std::string(c.name) + (transition ? ", transition 0" : ", animated");
      Open(c.mode, transition);
      DragAndRest();
      c.call([this](int n) { Frames(n); }, *m_engine, m_view);
      Frames(140);
      const LatLonHeight held = Ground(240, 420);
      Touch(Move, 240, 450);
      Frames(1);
      EXPECT_LT(Metres(held, Ground(240, 450)), 1.0) << name;
      Touch(End, 240, 450);
    }
  }
  // And after a host's call whose flight the finger holds whole (a zoom the
  // host asks again): such a flight moves nothing and ends at once, and the
  // move is carried at once all the same.
  Open(Mode2D, std::nullopt);
  DragAndRest();
  m_engine->SetZoomLevel(m_view, 8);
  Frames(10);
  EXPECT_FALSE(Now().m_animating);
  const LatLonHeight held = Ground(240, 420);
  Touch(Move, 240, 450);
  Frames(1);
  EXPECT_LT(Metres(held, Ground(240, 450)), 1.0) << "after a flight held whole";
}

// A double tap at (360, 200) that the host answers with a zoom at the pixel,
// made at each moment of the second tap: the camera lands on the point the
// call answered, at the zoom asked for.
TEST_F(KxMapEngineCameraTouchTest, ADoubleTapZoomLandsOnTheAnsweredPointAtAnyMomentOfTheSecondTap) {
  enum Moment { BeforeBeginRuns, FingerDown, BeforeEndRuns, AfterEnd };
  const char* const names[] = {"before the second BEGIN runs", "while the second finger is down",
                               "before the second END runs", "after the second END"};
  for (const std::optional<float> transition : {std::optional<float>(), std::optional<float>(0.0f)}) {
    for (const Moment moment : {BeforeBeginRuns, FingerDown, BeforeEndRuns, AfterEnd}) {
      const std::string name = std::string(names[moment]) + (transition ? ", transition 0" : ", animated");
      Open(Mode2D, transition);
      double lat = 0, lon = 0;
      const auto zoom = [&](Moment now) {
        if (now == moment) ASSERT_TRUE(m_engine->SetZoomLevel(m_view, 7, 360, 200, lat, lon));
      };
      Touch(Begin, 360, 200);
      Frames(1);
      Touch(End, 360, 200);
      Frames(5);
      Touch(Begin, 360, 200);
      zoom(BeforeBeginRuns);
      Frames(1);
      zoom(FingerDown);
      Frames(3);
      Touch(End, 360, 200);
      zoom(BeforeEndRuns);
      Frames(1);
      zoom(AfterEnd);
      Settle();
      const State landed = Now();
      EXPECT_LT(Metres(lat, lon, landed.m_latitude, landed.m_longitude), 1.0) << name;
      EXPECT_NEAR(landed.m_zoom, 7.0f, 1e-4) << name;
    }
  }
}

// Gestures whose events share one time stamp glide no more than twice as
// far as the same events stamped as they were made (a frame apart, or 3 ms
// apart within one frame): stamps that cannot time a move are not taken for
// a flick of no time.
TEST_F(KxMapEngineCameraTouchTest, AFlingIsTimedByTheTimeThatPassed) {
  struct Gesture {
    const char* name;
    std::vector<int> moves;  // pixels down, each a MOVE
    bool framePerMove;       // a frame after each move, or all in one frame
    unsigned made;           // milliseconds between the events as they were made
  };
  const Gesture gestures[] = {
      {"a 100 px drag in five moves, one a frame", {20, 20, 20, 20, 20}, true, 16},
      {"a tap whose finger jitters 2 px", {2}, true, 16},
      {"five moves of 20 px in one frame", {20, 20, 20, 20, 20}, false, 3},
  };
  // The glide after the lift, in metres, with `step` milliseconds between
  // two stamps.
  const auto glide = [this](const Gesture& g, unsigned step) {
    Open(Mode2D, std::nullopt);
    unsigned long long ms = m_ms;
    int y = 320;
    m_engine->HandleTouchEvent(m_view, ms, Begin, 240, y, 0);
    Frames(1);
    for (const int dy : g.moves) {
      m_engine->HandleTouchEvent(m_view, ms += step, Move, 240, y += dy, 0);
      if (g.framePerMove) Frames(1);
    }
    Frames(1);
    const State lifted = Now();
    m_engine->HandleTouchEvent(m_view, ms += step, End, 240, y, 0);
    Settle();
    return Metres(lifted, Now());
  };
  for (const Gesture& g : gestures) {
    const double timed = glide(g, g.made);
    ASSERT_GT(timed, 10.0) << g.name;
    const double glided = glide(g, 0);
    EXPECT_LE(glided, 2.0 * timed) << g.name << ": " << glided << " m against " << timed;
  }
}

// The same drag from touch screens of 60, 120, 240 and 480 Hz under a 60 Hz
// display: 24 px a frame for ten frames, as 1, 2, 4 or 8 moves a frame, then
// the lift. The moves are stamped to the millisecond as they were made, or
// as a host hands on a batch: each frame's moves with the stamp of its last,
// or the whole drag with the stamp of its BEGIN. Each glides within 0.8 and
// 1.25 times the 60 Hz glide stamped as made.
TEST_F(KxMapEngineCameraTouchTest, AFlingGlidesAlikeFromTouchScreensOfAnyRateHoweverItsMovesAreStamped) {
  enum Stamps { AsMade, ByBatch, OneForTheDrag };
  const char* const names[] = {"stamped as made", "a stamp for each frame's batch", "one stamp for the drag"};
  constexpr float kDisplayFrame = 1.0f / 60;
  const auto glide = [this](int movesAFrame, Stamps stamps) {
    Open(Mode2D, std::nullopt);
    const double interval = 1000.0 * kDisplayFrame / movesAFrame;
    double made = static_cast<double>(m_ms);
    const auto stamp = [&made] { return static_cast<unsigned long long>(made); };
    const unsigned long long begin = stamp();
    int y = 320;
    m_engine->HandleTouchEvent(m_view, begin, Begin, 240, y, 0);
    m_engine->Update(kDisplayFrame);
    for (int frame = 0; frame < 10; ++frame) {
      const unsigned long long batch = static_cast<unsigned long long>(made + movesAFrame * interval);
      for (int i = 0; i < movesAFrame; ++i) {
        made += interval;
        y += 24 / movesAFrame;
        const unsigned long long at = stamps == AsMade ? stamp() : stamps == ByBatch ? batch : begin;
        m_engine->HandleTouchEvent(m_view, at, Move, 240, y, 0);
      }
      m_engine->Update(kDisplayFrame);
    }
    made += interval;
    m_engine->HandleTouchEvent(m_view, stamps == OneForTheDrag ? begin : stamp(), End, 240, y, 0);
    m_ms = stamp();
    const State lifted = Now();
    Settle();
    return Metres(lifted, Now());
  };
  const double slow = glide(1, AsMade);
  ASSERT_GT(slow, 1000.0);
  for (const Stamps stamps : {AsMade, ByBatch, OneForTheDrag}) {
    for (const int movesAFrame : {1, 2, 4, 8}) {
      const double glided = glide(movesAFrame, stamps);
      const std::string name = std::to_string(movesAFrame * 60) + " Hz, " + names[stamps] + ": ";
      EXPECT_GE(glided, 0.8 * slow) << name << glided << " m against " << slow;
      EXPECT_LE(glided, 1.25 * slow) << name << glided << " m against " << slow;
    }
  }
}

// Two fingers turn the heading-up map by 30 degrees while the vehicle heads
// east; while they are down the host switches the interaction mode (to
// following, or to none and to following after the lift), then they lift:
// once every finger is up the camera turns back onto the vehicle's heading
// smoothly, and follows it when it turns south and drives 5 s.
TEST_F(KxMapEngineCameraTouchTest, EveryLiftEndsTheTouchWhateverModeTheHostSwitchedTo) {
  using Mode = IKxMapEngine::eInteractionMode;
  const struct {
    const char* name;
    IKxMapEngine::eRenderingMode rendering;
    std::optional<Mode> whileDown;  // none: the host switches after the lift
    bool fingerFirst;               // one finger down before the pair, lifted after it
  } rows[] = {
      {"3-D, following", IKxMapEngine::eRenderingMode_3DHeadingUp, IKxMapEngine::eInteractionMode_FollowVehicle, false},
      {"3-D, none, then following after the lift", IKxMapEngine::eRenderingMode_3DHeadingUp,
       IKxMapEngine::eInteractionMode_None, false},
      {"2-D, following", IKxMapEngine::eRenderingMode_2DHeadingUp, IKxMapEngine::eInteractionMode_FollowVehicle, false},
      {"3-D, following, a finger down first", IKxMapEngine::eRenderingMode_3DHeadingUp,
       IKxMapEngine::eInteractionMode_FollowVehicle, true},
      {"3-D, following after the lift", IKxMapEngine::eRenderingMode_3DHeadingUp, std::nullopt, false},
  };
  // The pair at 100 px either side of the middle, turned by `degrees`.
  const auto pair = [this](IKxMapEngine::eTouchEvent event, float degrees) {
    const float a = degrees * 3.14159265f / 180, dx = 100 * std::cos(a), dy = 100 * std::sin(a);
    EXPECT_TRUE(m_engine->HandleMultiTouchEvent(m_view, m_ms, event, {240 - dx, 320 - dy}, {240 + dx, 320 + dy}));
  };
  for (const auto& row : rows) {
    Open(row.rendering, std::nullopt);
    m_engine->SetMultiTouchMode(m_view, IKxMapEngine::eMultiTouchMode(IKxMapEngine::eMultiTouchMode_Zoom |
                                                                      IKxMapEngine::eMultiTouchMode_Rotate));
    double lat = 48.137, lon = 11.575;
    m_engine->SetVehiclePosition(lat, lon, 90.0f, 5);
    Settle();
    if (row.fingerFirst) Touch(Begin, 240, 500);
    pair(Begin, 0);
    Frames(1);
    pair(Move, 30);
    Frames(1);
    if (row.whileDown) m_engine->SetInteractionMode(m_view, *row.whileDown);
    Frames(1);
    pair(End, 30);
    if (row.fingerFirst) Touch(End, 240, 500);
    if (!row.whileDown || *row.whileDown != IKxMapEngine::eInteractionMode_FollowVehicle)
      m_engine->SetInteractionMode(m_view, IKxMapEngine::eInteractionMode_FollowVehicle);
    // Back onto the vehicle's heading, a little a frame.
    float heading = Now().m_heading, largestStep = 0;
    for (int i = 0; i < 240; ++i) {
      Frames(1);
      largestStep = std::max(largestStep, static_cast<float>(std::fabs(Kx::math::wrapDeg(Now().m_heading - heading))));
      heading = Now().m_heading;
    }
    EXPECT_NEAR(Kx::math::wrapDeg(heading - 90.0f), 0.0f, 0.01f) << row.name;
    EXPECT_LT(largestStep, 2.0f) << row.name;
    // South at 10 m/s, a fix a second.
    for (int second = 0; second < 5; ++second) {
      lat -= 10 / 111320.0;
      m_engine->SetVehiclePosition(lat, lon, 180.0f, 5);
      Frames(62);
    }
    Settle();
    const State now = Now();
    EXPECT_NEAR(Kx::math::wrapDeg(now.m_heading - 180.0f), 0.0f, 0.01f) << row.name;
    EXPECT_LT(Metres(now.m_latitude, now.m_longitude, lat, lon), 1.0) << row.name;
  }
}

// One finger down and orbiting (or panning), a second joins and the pair
// moves, the first finger lifts, and the one left moves 1 px and lifts, as a
// host hands on Android's touches: in every mode, pairs ignored or not, the
// finger left measures from its own next move, so that move moves nothing,
// and its lift flings nothing; heading-up following turns back onto the
// vehicle.
TEST_F(KxMapEngineCameraTouchTest, AFingerLeftAfterAPairMovesFromItsOwnNextMoveInEveryMode) {
  using Mode = IKxMapEngine::eInteractionMode;
  const struct {
    const char* name;
    IKxMapEngine::eRenderingMode rendering;
    Mode mode;
    std::optional<Mode> afterThePair;  // the host's switch once the pair has lifted
  } rows[] = {
      {"following, 3-D", IKxMapEngine::eRenderingMode_3D, IKxMapEngine::eInteractionMode_FollowVehicle, {}},
      {"following, 3-D heading up", IKxMapEngine::eRenderingMode_3DHeadingUp,
       IKxMapEngine::eInteractionMode_FollowVehicle, {}},
      {"none, then turning around the point", IKxMapEngine::eRenderingMode_3D, IKxMapEngine::eInteractionMode_None,
       IKxMapEngine::eInteractionMode_RotateAroundPt},
      {"turning around the point", IKxMapEngine::eRenderingMode_3D, IKxMapEngine::eInteractionMode_RotateAroundPt, {}},
      {"panning", IKxMapEngine::eRenderingMode_3D, IKxMapEngine::eInteractionMode_PanAndZoom, {}},
  };
  const auto pair = [this](IKxMapEngine::eTouchEvent event, Kx::math::Point2<float> a, Kx::math::Point2<float> b) {
    EXPECT_TRUE(m_engine->HandleMultiTouchEvent(m_view, m_ms, event, a, b));
  };
  for (const auto& row : rows) {
    Open(row.rendering, std::nullopt);
    m_engine->SetMultiTouchMode(m_view, IKxMapEngine::eMultiTouchMode(IKxMapEngine::eMultiTouchMode_Zoom |
                                                                      IKxMapEngine::eMultiTouchMode_Rotate));
    m_engine->SetVehiclePosition(48.137, 11.575, 90.0f, 5);
    m_engine->SetInteractionMode(m_view, row.mode);
    Settle();
    Touch(Begin, 240, 400);
    Frames(1);
    for (int i = 1; i <= 5; ++i) {
      Touch(Move, 240 + 8 * i, 400 + 4 * i);
      Frames(1);
    }
    pair(Begin, {280, 420}, {360, 300});
    Frames(1);
    for (int i = 1; i <= 5; ++i) {
      pair(Move, {280, 420}, {360.0f + 10 * i, 300.0f - 6 * i});
      Frames(1);
    }
    pair(End, {280, 420}, {410, 270});
    if (row.afterThePair) m_engine->SetInteractionMode(m_view, *row.afterThePair);
    Frames(1);
    const State before = Now();
    Touch(Move, 411, 270);
    Frames(1);
    const State moved = Now();
    EXPECT_LT(std::fabs(Kx::math::wrapDeg(moved.m_heading - before.m_heading)), 1e-3) << row.name;
    EXPECT_NEAR(moved.m_declination, before.m_declination, 1e-3) << row.name;
    EXPECT_LT(Metres(before, moved), 0.01) << row.name;
    Touch(End, 411, 270);
    Settle();
    const State settled = Now();
    const float heading = row.rendering == IKxMapEngine::eRenderingMode_3DHeadingUp ? 90.0f : moved.m_heading;
    EXPECT_LT(std::fabs(Kx::math::wrapDeg(settled.m_heading - heading)), 0.01) << row.name;
  }
}

// Camera transitions of 1 s: two fingers turn the map 1 degree a frame for
// 60 frames of 1/60 s and rest 30 frames before they lift, and 20 frames in
// the host makes a call. The fingers' turn shows as they make it in every
// frame. A zoom to 4.5 does not turn the map back, then or after the lift,
// where the rendering mode leaves the heading free; north up, the map turns
// north once they lift, smoothly, as it does after any gesture. Where the
// pair also pinches, the zoom stays the fingers' until they lift, and then
// goes to 4.5. A switch to north up, which asks for the heading, turns the
// map north once they lift, smoothly.
TEST_F(KxMapEngineCameraTouchTest, AHostCallWhileFingersAreDownChangesNothingTheyHoldUntilTheyLift) {
  constexpr float kDisplayFrame = 1.0f / 60;
  const auto rotate = IKxMapEngine::eMultiTouchMode_Rotate;
  const auto pinchAndRotate = IKxMapEngine::eMultiTouchMode(IKxMapEngine::eMultiTouchMode_Zoom | rotate);
  const auto zoomTo45 = [](IKxMapEngine& e, const IKxMapEngine::View* v) { e.SetZoomLevel(v, 4.5f); };
  const struct {
    const char* name;
    IKxMapEngine::eRenderingMode mode;
    IKxMapEngine::eMultiTouchMode bits;
    std::function<void(IKxMapEngine&, const IKxMapEngine::View*)> call;
    float heading, zoom;  // where the camera settles
  } rows[] = {
      {"2-D, a zoom while turning", IKxMapEngine::eRenderingMode_2D, rotate, zoomTo45, -60, 4.5f},
      {"2-D, a zoom while pinching and turning", IKxMapEngine::eRenderingMode_2D, pinchAndRotate, zoomTo45, -60,
       4.5f},
      {"3-D, a zoom while turning", IKxMapEngine::eRenderingMode_3D, rotate, zoomTo45, -60, 4.5f},
      {"3-D, a zoom while pinching and turning", IKxMapEngine::eRenderingMode_3D, pinchAndRotate, zoomTo45, -60,
       4.5f},
      {"2-D north up, a zoom while turning", Mode2D, rotate, zoomTo45, 0, 4.5f},
      {"3-D north up, a zoom while pinching and turning", Mode3D, pinchAndRotate, zoomTo45, 0, 4.5f},
      {"2-D, north up while turning", IKxMapEngine::eRenderingMode_2D, rotate,
       [](IKxMapEngine& e, const IKxMapEngine::View* v) { e.SetRenderingMode(v, Mode2D); }, 0, 8},
  };
  for (const auto& row : rows) {
    Open(row.mode, 1.0f);
    m_engine->SetMultiTouchMode(m_view, row.bits);
    const float zoom = Now().m_zoom;
    // The pair 100 px either side of the middle, turned by `degrees`.
    const auto pair = [this](IKxMapEngine::eTouchEvent event, float degrees) {
      const float a = degrees * 3.14159265f / 180, dx = 100 * std::cos(a), dy = 100 * std::sin(a);
      EXPECT_TRUE(m_engine->HandleMultiTouchEvent(m_view, m_ms, event, {240 - dx, 320 - dy}, {240 + dx, 320 + dy}));
    };
    pair(Begin, 0);
    m_engine->Update(kDisplayFrame);
    float worst = 0, worstZoom = 0;
    for (int frame = 1; frame <= 90; ++frame) {
      if (frame <= 60) pair(Move, static_cast<float>(frame));
      if (frame == 20) row.call(*m_engine, m_view);
      m_engine->Update(kDisplayFrame);
      m_ms += 16;
      const State now = Now();
      worst = std::max(worst, static_cast<float>(std::fabs(Kx::math::wrapDeg(now.m_heading + std::min(frame, 60)))));
      if (row.bits == pinchAndRotate) worstZoom = std::max(worstZoom, std::fabs(now.m_zoom - zoom));
    }
    EXPECT_LT(worst, 0.01f) << row.name << ": the heading off the fingers' turn";
    EXPECT_LT(worstZoom, 1e-4f) << row.name << ": the zoom off the fingers' pinch";
    pair(End, 60);
    float heading = Now().m_heading, largestStep = 0;
    for (int i = 0; i < 600 && (i == 0 || Now().m_animating); ++i) {
      m_engine->Update(kDisplayFrame);
      largestStep = std::max(largestStep, static_cast<float>(std::fabs(Kx::math::wrapDeg(Now().m_heading - heading))));
      heading = Now().m_heading;
    }
    const State settled = Now();
    EXPECT_LT(std::fabs(Kx::math::wrapDeg(settled.m_heading - row.heading)), 0.01) << row.name << ": "
                                                                                  << settled.m_heading;
    EXPECT_NEAR(settled.m_zoom, row.zoom, 1e-4) << row.name;
    EXPECT_LT(largestStep, 2.0f) << row.name << ": the largest turn in a frame after the lift";
  }
}

// The host's calls for a part of the picture that fingers held, then no
// longer held (a mode switched, one finger of a pair lifted): of a call kept
// while they held it and a later one made at once, the later one stands,
// after the last lift too, with its heading. Free heading in 3-D,
// transitions of 1 s.
TEST_F(KxMapEngineCameraTouchTest, TheHostsLaterCallStandsOverOneKeptWhileFingersHeldThePart) {
  using Engine = IKxMapEngine;
  const auto pair = [this](Engine::eTouchEvent event, float degrees) {
    const float a = degrees * 3.14159265f / 180, dx = 100 * std::cos(a), dy = 100 * std::sin(a);
    EXPECT_TRUE(m_engine->HandleMultiTouchEvent(m_view, m_ms, event, {240 - dx, 320 - dy}, {240 + dx, 320 + dy}));
  };
  const auto zoomAndRotate = Engine::eMultiTouchMode(Engine::eMultiTouchMode_Zoom | Engine::eMultiTouchMode_Rotate);
  struct Row {
    const char* name;
    Engine::eInteractionMode mode;
    Engine::eMultiTouchMode bits;
    // Fingers down and moving, the host's call A, what changes, the host's
    // call B, then the last lift; `a` and `b` make the calls.
    std::function<void(const std::function<void()>& a, const std::function<void()>& b)> play;
  };
  const Row rows[] = {
      {"a drag, then turning around a point", Engine::eInteractionMode_PanAndZoom, Engine::eMultiTouchMode_Zoom,
       [&](const std::function<void()>& a, const std::function<void()>& b) {
         Touch(Begin, 240, 320);
         Frames(1);
         Touch(Move, 240, 360);
         Frames(1);
         a();
         Frames(1);
         m_engine->SetInteractionMode(m_view, Engine::eInteractionMode_RotateAroundPt);
         Frames(1);
         b();
         Frames(1);
         Touch(End, 240, 360);
       }},
      {"a drag, then no interaction", Engine::eInteractionMode_PanAndZoom, Engine::eMultiTouchMode_Zoom,
       [&](const std::function<void()>& a, const std::function<void()>& b) {
         Touch(Begin, 240, 320);
         Frames(1);
         Touch(Move, 240, 360);
         Frames(1);
         a();
         m_engine->SetInteractionMode(m_view, Engine::eInteractionMode_None);
         b();
         Frames(1);
         Touch(End, 240, 360);
       }},
      {"one finger of a panning pair lifts, turning around a point", Engine::eInteractionMode_RotateAroundPt,
       Engine::eMultiTouchMode_Pan,
       [&](const std::function<void()>& a, const std::function<void()>& b) {
         Touch(Begin, 240, 500);
         Frames(1);
         pair(Begin, 0);
         Frames(1);
         pair(Move, 0);
         a();
         Frames(1);
         pair(End, 0);
         Frames(1);
         b();
         Frames(1);
         Touch(End, 240, 500);
       }},
      {"a turning pair, then a multi-touch mode that only zooms", Engine::eInteractionMode_PanAndZoom, zoomAndRotate,
       [&](const std::function<void()>& a, const std::function<void()>& b) {
         pair(Begin, 0);
         Frames(1);
         pair(Move, 10);
         Frames(1);
         a();
         Frames(1);
         m_engine->SetMultiTouchMode(m_view, Engine::eMultiTouchMode_Zoom);
         b();
         Frames(1);
         pair(End, 10);
       }},
  };
  for (const Row& row : rows) {
    Open(IKxMapEngine::eRenderingMode_3D, 1.0f);
    m_engine->SetInteractionMode(m_view, row.mode);
    m_engine->SetMultiTouchMode(m_view, row.bits);
    Settle();
    const State start = Now();
    const double latA = start.m_latitude + 0.4, lonA = start.m_longitude + 0.5;
    const double latB = start.m_latitude - 0.2, lonB = start.m_longitude + 0.3;
    row.play([&] { m_engine->LookAt(m_view, latA, lonA, 30); }, [&] { m_engine->LookAt(m_view, latB, lonB, 120); });
    Settle();
    const State settled = Now();
    EXPECT_LT(Metres(settled.m_latitude, settled.m_longitude, latB, lonB), 1.0)
        << row.name << ": " << Metres(settled.m_latitude, settled.m_longitude, latA, lonA) << " m from A";
    EXPECT_NEAR(Kx::math::wrapDeg(settled.m_heading - 120.0f), 0.0f, 0.01f) << row.name;
  }
}

// A look-at kept while a finger drags the map fast, the finger lifting as
// it moves: the call lands where it asks, as every host call does, the
// drag's movement gliding on neither before nor after it.
TEST_F(KxMapEngineCameraTouchTest, ACallKeptWhileAFingerDraggedLandsWhereItAsksThoughTheFingerLiftsMoving) {
  Open(IKxMapEngine::eRenderingMode_3D, 1.0f);
  const State start = Now();
  const double lat = start.m_latitude + 0.2, lon = start.m_longitude - 0.3;
  Touch(Begin, 240, 200);
  Frames(1);
  for (int step = 1; step <= 5; ++step) {
    Touch(Move, 240, 200 + 40 * step);
    if (step == 3) m_engine->LookAt(m_view, lat, lon, 30);
    Frames(1);
  }
  Touch(End, 240, 400);
  Settle();
  // Within the whole grid unit the view's state reports the point in.
  EXPECT_LT(Metres(Now().m_latitude, Now().m_longitude, lat, lon), 2.0);
  EXPECT_NEAR(Kx::math::wrapDeg(Now().m_heading - 30.0f), 0.0f, 0.01f);
}

// The same for the continuous zoom: a zoom kept while a dragging finger
// held it, the mode switched to none, and once the picture is still the
// host zooms out continuously for 30 frames (a zoom level a second): the
// continuous zoom stands, from the picture on screen, after the lift too.
TEST_F(KxMapEngineCameraTouchTest, AContinuousZoomAfterOneKeptWhileAFingerHeldItStands) {
  Open(IKxMapEngine::eRenderingMode_2DNorthUp, 1.0f);
  const float start = Now().m_zoom;
  Touch(Begin, 240, 320);
  Frames(1);
  Touch(Move, 240, 360);
  Frames(1);
  m_engine->SetZoomLevel(m_view, 5);
  m_engine->SetInteractionMode(m_view, IKxMapEngine::eInteractionMode_None);
  Frames(70);
  m_engine->BeginSmoothZoomOut(m_view);
  Frames(30);
  m_engine->EndSmoothZoom(m_view);
  Frames(1);
  Touch(End, 240, 360);
  Settle();
  EXPECT_NEAR(Now().m_zoom, start + 30 * 0.016f, 0.02f);
}

// The system takes a gesture back (Android's ACTION_CANCEL, code 3), by
// either touch call, in the middle of a fast drag: nothing glides on from
// it, a call made while the fingers held the map is carried out at once,
// and nothing is held after it: a later call lands where it asks.
TEST_F(KxMapEngineCameraTouchTest, ACancelLetsTheMapGoWithoutAGlide) {
  using Engine = IKxMapEngine;
  constexpr auto Cancel = Engine::eTouchEvent_Cancel;
  const struct {
    const char* name;
    Engine::eInteractionMode mode;
    bool pair;         // two fingers drag, else one
    bool cancelAsPair;  // the cancel comes through the two-finger call
  } rows[] = {
      {"one finger panning", Engine::eInteractionMode_PanAndZoom, false, false},
      {"one finger panning, cancelled through the two-finger call", Engine::eInteractionMode_PanAndZoom, false, true},
      {"a pair panning and turning", Engine::eInteractionMode_PanAndZoom, true, false},
      {"one finger turning around a point", Engine::eInteractionMode_RotateAroundPt, false, false},
  };
  for (const auto& row : rows) {
    Open(IKxMapEngine::eRenderingMode_3D, 1.0f);
    m_engine->SetInteractionMode(m_view, row.mode);
    m_engine->SetMultiTouchMode(m_view, Engine::eMultiTouchMode(Engine::eMultiTouchMode_Pan |
                                                                Engine::eMultiTouchMode_Rotate));
    Settle();
    const auto drag = [&](Engine::eTouchEvent event, int step) {
      const float y = 200.0f + 40 * step;
      if (row.pair) {
        EXPECT_TRUE(m_engine->HandleMultiTouchEvent(m_view, m_ms, event, {140, y}, {340, y + 4.0f * step}));
      } else {
        Touch(event, 240, static_cast<int>(y));
      }
    };
    const auto cancel = [&] {
      if (row.cancelAsPair)
        EXPECT_TRUE(m_engine->HandleMultiTouchEvent(m_view, m_ms, Cancel, {0, 0}, {0, 0}));
      else
        EXPECT_TRUE(m_engine->HandleTouchEvent(m_view, m_ms, Cancel, 0, 0, 0));
    };
    const auto fastDrag = [&] {
      drag(Begin, 0);
      Frames(1);
      for (int step = 1; step <= 5; ++step) {
        drag(Move, step);
        Frames(1);
      }
    };
    // Taken back mid-drag: the map stays where the fingers left it.
    fastDrag();
    cancel();
    Frames(1);
    const State left = Now();
    Frames(60);
    EXPECT_LT(Metres(left, Now()), 0.01) << row.name << ": glided on";
    EXPECT_LT(std::fabs(Kx::math::wrapDeg(Now().m_heading - left.m_heading)), 1e-3) << row.name;
    EXPECT_FALSE(Now().m_animating) << row.name;
    // A call made while the fingers held the map, carried out at the cancel.
    const double latA = left.m_latitude + 0.3, lonA = left.m_longitude - 0.2;
    fastDrag();
    m_engine->LookAt(m_view, latA, lonA, 45);
    Frames(1);
    cancel();
    Settle();
    EXPECT_LT(Metres(Now().m_latitude, Now().m_longitude, latA, lonA), 1.0) << row.name;
    EXPECT_NEAR(Kx::math::wrapDeg(Now().m_heading - 45.0f), 0.0f, 0.01f) << row.name;
    // Nothing held: a later call lands where it asks, and a move without
    // its own touch moves nothing.
    const double latB = latA - 0.2, lonB = lonA + 0.1;
    m_engine->LookAt(m_view, latB, lonB, 90);
    Settle();
    drag(Move, 3);
    Settle();
    EXPECT_LT(Metres(Now().m_latitude, Now().m_longitude, latB, lonB), 1.0) << row.name;
    EXPECT_NEAR(Kx::math::wrapDeg(Now().m_heading - 90.0f), 0.0f, 0.01f) << row.name;
  }
}

// An event code that is none of the engine's is refused by each touch call
// and changes nothing, in the middle of a drag too.
TEST_F(KxMapEngineCameraTouchTest, AnEventCodeTheEngineDoesNotKnowIsRefused) {
  Open(IKxMapEngine::eRenderingMode_2DNorthUp, std::nullopt);
  for (const int code : {4, 7, -1, 1000}) {
    const auto event = static_cast<IKxMapEngine::eTouchEvent>(code);
    EXPECT_FALSE(m_engine->HandleTouchEvent(m_view, event, 240u, 320u, 0.0f)) << code;
    EXPECT_FALSE(m_engine->HandleTouchEvent(m_view, m_ms, event, 240, 320, 0.0f)) << code;
    EXPECT_FALSE(m_engine->HandleMultiTouchEvent(m_view, m_ms, event, {100, 320}, {380, 320})) << code;
  }
  DragAndRest();
  const State held = Now();
  EXPECT_FALSE(m_engine->HandleTouchEvent(m_view, m_ms, static_cast<IKxMapEngine::eTouchEvent>(4), 240, 420, 0.0f));
  // The finger still holds the map: a call waits for its lift.
  m_engine->SetZoomLevel(m_view, 5);
  Frames(60);
  EXPECT_LT(Metres(held, Now()), 0.01);
  EXPECT_EQ(Now().m_zoom, held.m_zoom);
  Touch(End, 240, 420);
  Settle();
  EXPECT_NEAR(Now().m_zoom, 5.0f, 1e-4);
}

}  // namespace
