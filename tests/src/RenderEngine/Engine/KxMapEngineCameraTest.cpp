// The engine's camera, touch, mode, vehicle and state calls as the host
// makes them: which run at once, which wait for the next Update, and what a
// handle that names no view gets.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "RenderEngine/Overlays/KxMapVehicleTrack.h"
#include "foundation/Math/GlobalGrid.h"
#include "RenderEngine/Camera/KxMapPickableTile.h"
#include "RenderEngine/Overlays/KxMapAnnotation2D.h"
#include "support/LogCapture.h"
#include "support/ReplayRouteProxy.h"
#include "support/ViewFixture.h"
#include "support/ViewingAlgorithmFixture.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::Test::LogCapture;
using Kx::Test::TopicLevelScope;
using View = IKxMapEngine::View;

namespace {

constexpr unsigned kWidth = 320;
constexpr unsigned kHeight = 480;

class KxMapEngineCameraTest : public Kx::Test::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    if (HasFatalFailure()) return;
    m_view = MakeView(m_engine->GetDefaultConfig(), kWidth, kHeight);
    ASSERT_TRUE(m_view);
    m_engine->Update(0.1f);
  }

  // A handle that named a view once.
  const View* DeletedView() {
    const View* view = MakeView(m_engine->GetDefaultConfig());
    EXPECT_TRUE(m_engine->DeleteView(view));
    return view;
  }

  const View* m_view = nullptr;
};

TEST_F(KxMapEngineCameraTest, AHandleOfNoViewGetsNothingAndChangesNothing) {
  TopicLevelScope quiet("KxMapEngine", Kx::Foundation::LogLevel_Disabled);
  const View* gone = DeletedView();
  EXPECT_EQ(-1, static_cast<int>(m_engine->GetRenderingMode(gone)));
  EXPECT_EQ(-1, static_cast<int>(m_engine->GetInteractionMode(gone)));
  EXPECT_EQ(-1, static_cast<int>(m_engine->GetMultiTouchMode(gone)));
  EXPECT_EQ(-1, static_cast<int>(m_engine->GetOrientation(gone)));
  EXPECT_FALSE(m_engine->SetRenderingMode(gone, IKxMapEngine::eRenderingMode_3D));
  EXPECT_FALSE(m_engine->SetInteractionMode(gone, IKxMapEngine::eInteractionMode_FollowVehicle));
  EXPECT_FALSE(m_engine->SetMultiTouchMode(gone, IKxMapEngine::eMultiTouchMode_Pan));
  const IKxMapEngine::eOrientation before = m_engine->GetOrientation(m_view);
  m_engine->SetOrientation(gone, IKxMapEngine::eOrientation_LandscapeLeft);
  m_engine->Update(0.1f);
  EXPECT_EQ(before, m_engine->GetOrientation(m_view));

  EXPECT_FALSE(m_engine->SetZoomLevel(gone, 12.0f));
  EXPECT_FALSE(m_engine->LookAt(gone, 48.0, 16.0, 0.0f));
  EXPECT_FALSE(m_engine->HandleTouchEvent(gone, IKxMapEngine::eTouchEvent_Begin, 10u, 10u, 1.0f));
  EXPECT_EQ(0.0f, m_engine->GetZoomLevel(gone));
  double latitude = 7, longitude = 8;
  float zoom = 9;
  EXPECT_FALSE(m_engine->SetZoomLevel(gone, 12.0f, 10, 10, latitude, longitude));
  EXPECT_FALSE(m_engine->CalcRegion(gone, 1, 2, 3, 4, 0, 0, 10, 10, zoom, latitude, longitude, false));
  EXPECT_EQ(7, latitude);
  EXPECT_EQ(8, longitude);
  EXPECT_EQ(9, zoom);
  EXPECT_TRUE(m_engine->GetNearest(gone, 10, 10, 5).empty());
  EXPECT_FALSE(m_engine->GetLatLon(gone, 10, 10));
  EXPECT_FALSE(m_engine->WorldToViewport(gone, Kx::math::LatLonHeight(0, 0, 0)));
  IKxMapEngine::EngineState state;
  state.m_zoom = 3;
  EXPECT_FALSE(m_engine->GetViewState(gone, state));
  EXPECT_EQ(3, state.m_zoom);
}

TEST_F(KxMapEngineCameraTest, QueuedCallsShowAfterTheNextUpdateAndPixelZoomsAnswerAtOnce) {
  ASSERT_NE(12.0f, m_engine->GetZoomLevel(m_view));
  EXPECT_TRUE(m_engine->SetZoomLevel(m_view, 12.0f));
  EXPECT_NE(12.0f, m_engine->GetZoomLevel(m_view));
  m_engine->Update(0.1f);
  EXPECT_EQ(12.0f, m_engine->GetZoomLevel(m_view));

  // Zooming at a pixel answers the ground under it at once; the zoom waits
  // in the queue behind what the host called before it, and lands there.
  const auto ground = m_engine->GetLatLon(m_view, 40, 400);
  ASSERT_TRUE(ground);
  double latitude = 0, longitude = 0;
  EXPECT_TRUE(m_engine->SetZoomLevel(m_view, 10.0f, 40, 400, latitude, longitude));
  EXPECT_NEAR(ground->Latitude(), latitude, 2e-5);
  EXPECT_NEAR(ground->Longitude(), longitude, 2e-5);
  EXPECT_EQ(12.0f, m_engine->GetZoomLevel(m_view));
  m_engine->Update(0.1f);
  EXPECT_EQ(10.0f, m_engine->GetZoomLevel(m_view));
  const std::shared_ptr<KxMapCameraManager> camera = m_engine->ViewIdToCanvas(m_view)->CameraManager();
  for (int i = 0; i < 200 && camera->IsAnimating(); ++i) m_engine->Update(0.5f);
  const Kx::math::LatLonHeight lookAt =
      Kx::math::DM5Position::toLatLonHeight(Kx::math::DM5Position(camera->GetLookAtPoint()));
  EXPECT_NEAR(latitude, lookAt.Latitude(), 2e-5);
  EXPECT_NEAR(longitude, lookAt.Longitude(), 2e-5);

  EXPECT_TRUE(m_engine->SetRenderingMode(m_view, IKxMapEngine::eRenderingMode_2DHeadingUp));
  EXPECT_TRUE(m_engine->SetInteractionMode(m_view, IKxMapEngine::eInteractionMode_FollowVehicle));
  EXPECT_NE(IKxMapEngine::eRenderingMode_2DHeadingUp, m_engine->GetRenderingMode(m_view));
  m_engine->Update(0.1f);
  EXPECT_EQ(IKxMapEngine::eRenderingMode_2DHeadingUp, m_engine->GetRenderingMode(m_view));
  EXPECT_EQ(IKxMapEngine::eInteractionMode_FollowVehicle, m_engine->GetInteractionMode(m_view));
}

// The transition time in force when the host made a camera call is the one
// the call moves over, whichever view of the configuration the time was set
// on and whichever frame calls run the call: a jump to a search result made
// at 0 s jumps though the host sets 3 s back right after it, and a flight
// made at 3 s flies though the host sets 0 s right after it. A LookAt
// 2,840 m north, one frame of 1/30 s later.
TEST_F(KxMapEngineCameraTest, ACameraCallMovesOverTheTransitionTimeSetWhenTheHostMadeIt) {
  constexpr double kNorth = 2840.0 / 111195.0;  // degrees of latitude
  const struct {
    float before;
    float after;
    bool jumps;
  } orders[] = {{0.0f, 3.0f, true}, {3.0f, 0.0f, false}};
  for (const auto& order : orders) {
    for (bool setOnOther : {false, true}) {
      for (bool allViews : {true, false}) {
        SCOPED_TRACE(std::to_string(order.before) + " s, LookAt, " + std::to_string(order.after) + " s, set on " +
                     (setOnOther ? "the other view" : "the view") + ", " + (allViews ? "all views" : "view by view"));
        const std::shared_ptr<IKxMapEngine::Conf> conf = m_engine->GetDefaultConfig();
        const View* view = MakeView(conf, kWidth, kHeight);
        const View* other = MakeView(conf, kWidth, kHeight);
        m_engine->Update(0.1f);
        IKxMapEngine::EngineState start;
        ASSERT_TRUE(m_engine->GetViewState(view, start));
        const View* setOn = setOnOther ? other : view;
        ASSERT_TRUE(m_engine->SetTransitionTime(setOn, order.before));
        ASSERT_TRUE(m_engine->LookAt(view, start.m_latitude + kNorth, start.m_longitude, 0.0f));
        ASSERT_TRUE(m_engine->SetTransitionTime(setOn, order.after));
        if (allViews) {
          m_engine->Update(1.0f / 30);
        } else {
          m_engine->Update(other, 1.0f / 30);
          m_engine->Update(view, 1.0f / 30);
        }
        IKxMapEngine::EngineState state;
        ASSERT_TRUE(m_engine->GetViewState(view, state));
        const double covered = (state.m_latitude - start.m_latitude) / kNorth;
        if (order.jumps) {
          EXPECT_NEAR(covered, 1.0, 1e-3);
        } else {
          EXPECT_LT(covered, 0.01);
          EXPECT_TRUE(state.m_animating);
        }
        EXPECT_TRUE(m_engine->DeleteView(view));
        EXPECT_TRUE(m_engine->DeleteView(other));
      }
    }
  }
}

// The host's tilt for every level (-6) made with a zoom (to 5, whose level
// tilts -37.. -40), a look-at and a mode in one frame, in each interaction
// mode, as a fresh engine is given a state: of the zoom and the tilt the
// later stands (a zoom gives the tilt back to its levels), whatever the
// order the calls wait in; a tilt alone shows in every mode.
TEST_F(KxMapEngineCameraTest, OfAZoomAndATiltMadeInOneFrameTheLaterStandsInEveryMode) {
  using Mode = IKxMapEngine::eInteractionMode;
  constexpr float kTilt = -6.0f;
  const Mode modes[] = {IKxMapEngine::eInteractionMode_PanAndZoom, IKxMapEngine::eInteractionMode_RotateAroundPt,
                        IKxMapEngine::eInteractionMode_None, IKxMapEngine::eInteractionMode_FollowVehicle};
  const struct {
    const char* calls;  // z zoom, t tilt, l look-at, m mode
    bool tiltStands;
  } orders[] = {{"zt", true}, {"lzmt", true}, {"tz", false}, {"tl", true}, {"t", true}};
  for (const Mode mode : modes) {
    for (const auto& order : orders) {
      SCOPED_TRACE(std::string(order.calls) + " in mode " + std::to_string(int(mode)));
      const View* view = MakeView(m_engine->GetDefaultConfig(), kWidth, kHeight);
      ASSERT_TRUE(m_engine->SetTransitionTime(view, 0.0f));
      m_engine->SetVehiclePosition(48.5, 16.5, 0.0f, 10);
      if (!std::strchr(order.calls, 'm')) m_engine->SetInteractionMode(view, mode);
      for (int i = 0; i < 10; ++i) m_engine->Update(0.1f);
      for (const char* call = order.calls; *call; ++call) {
        switch (*call) {
          case 'z': ASSERT_TRUE(m_engine->SetZoomLevel(view, 5.0f)); break;
          case 't': ASSERT_TRUE(m_engine->SetDoubleArray(view, IKxMapEngine::eParameterDouble_Declination3D, {{-1, kTilt}})); break;
          case 'l': ASSERT_TRUE(m_engine->LookAt(view, 48.51, 16.51, 0.0f)); break;
          case 'm': ASSERT_TRUE(m_engine->SetInteractionMode(view, mode)); break;
          default: FAIL() << *call;
        }
      }
      const std::shared_ptr<KxMapCameraManager> camera = m_engine->ViewIdToCanvas(view)->CameraManager();
      for (int i = 0; i < 100 && (i < 3 || camera->IsAnimating()); ++i) m_engine->Update(0.1f);
      IKxMapEngine::EngineState state;
      ASSERT_TRUE(m_engine->GetViewState(view, state));
      if (order.tiltStands) {
        EXPECT_NEAR(state.m_declination, kTilt, 0.01);
      } else {
        EXPECT_LT(state.m_declination, -30.0f);
      }
      EXPECT_TRUE(m_engine->DeleteView(view));
    }
  }
}

TEST_F(KxMapEngineCameraTest, EngineStateKeepsForeignEntriesAndFillsOnePerView) {
  const View* second = MakeView(m_engine->GetDefaultConfig());
  m_engine->Update(0.1f);
  const View* gone = DeletedView();
  std::map<const View*, IKxMapEngine::EngineState> states;
  states[gone].m_zoom = 42;
  states[m_view].m_zoom = 42;
  m_engine->GetEngineState(states);
  ASSERT_EQ(3u, states.size());
  EXPECT_EQ(42, states[gone].m_zoom);
  IKxMapEngine::EngineState own;
  ASSERT_TRUE(m_engine->GetViewState(m_view, own));
  EXPECT_EQ(own.m_zoom, states[m_view].m_zoom);
  EXPECT_NE(42, states[m_view].m_zoom);
  IKxMapEngine::EngineState other;
  ASSERT_TRUE(m_engine->GetViewState(second, other));
  EXPECT_EQ(other.m_zoom, states[second].m_zoom);
  EXPECT_GT(other.m_zoom, 0);
}

// What the host's vehicle calls left of the vehicle, as a view holds it.
void ExpectSameVehicle(const KxMapVehicle& made, const KxMapVehicle& older) {
  const KxMapVehicleTrack& a = made.GetTrack();
  const KxMapVehicleTrack& b = older.GetTrack();
  EXPECT_EQ(a.Position().Latitude(), b.Position().Latitude());
  EXPECT_EQ(a.Position().Longitude(), b.Position().Longitude());
  EXPECT_EQ(made.GetFixPositionDM5().X(), older.GetFixPositionDM5().X());
  EXPECT_EQ(made.GetFixPositionDM5().Y(), older.GetFixPositionDM5().Y());
  EXPECT_EQ(a.Heading(), b.Heading());
  EXPECT_EQ(a.PredictiveHeading(), b.PredictiveHeading());
  EXPECT_NEAR(made.GetSpeed(), older.GetSpeed(), 1e-4);
  EXPECT_EQ(a.SampleTime(), b.SampleTime());
  EXPECT_EQ(made.GetAccuracyRadius(), older.GetAccuracyRadius());
  // Metres each view turned into the map's units at the fix it had then:
  // the same within what a few metres of latitude change.
  const auto same = [](float a, float b) { EXPECT_NEAR(a, b, 1e-5 * std::fabs(b)); };
  for (int ring = 0; ring < 2; ++ring) same(made.GetRangeRings().Radius(ring), older.GetRangeRings().Radius(ring));
  same(made.GetAccuracyRings().GetTemplate().targetRadius, older.GetAccuracyRings().GetTemplate().targetRadius);
  EXPECT_EQ(made.GetAccuracyRings().GetTemplate().isCoarse, older.GetAccuracyRings().GetTemplate().isCoarse);
}

// The host drives north at 36 km/h, a fix a second, then parks with the
// route points around the car, sets the range rings and the accuracy
// animation. A view made then has the vehicle where the host put it, in
// the state the host reads at once and after frames; its speed, heading,
// rings and accuracy are the older view's, and stay so as the car drives
// on. So for a view made while no view exists, and for one whose canvas is
// made while the host calls.
TEST_F(KxMapEngineCameraTest, AViewMadeAtAnyTimeHasTheVehicleWhereTheHostLastPutIt) {
  const double metre = 1.0 / 111195.0;
  const auto north = [metre](int i) { return 48.5 + 10.0 * i * metre; };
  const auto drive = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      m_engine->SetVehiclePosition(north(i), 16.5, 2.0f * i, 10);
      m_engine->Update(1.0f);
    }
  };
  const auto settle = [&] {
    for (int i = 0; i < 100; ++i) m_engine->Update(0.1f);
  };
  drive(0, 6);
  const Kx::math::LatLonHeight parked(north(6), 16.5, 0);
  m_engine->SetVehiclePosition(parked, 30.0, 12, Kx::math::LatLonHeight(north(7), 16.5, 0),
                               Kx::math::LatLonHeight(north(5), 16.5, 0));
  m_engine->SetVehicleRangeRadius(100, 200);
  m_engine->SetGPSAccuracyAnimation(true, 40);

  const View* later = MakeView(m_engine->GetDefaultConfig());
  IKxMapEngine::EngineState state;
  ASSERT_TRUE(m_engine->GetViewState(later, state)) << "before any frame";
  EXPECT_EQ(state.m_vehicleLatitude, parked.Latitude());
  EXPECT_NEAR(state.m_vehicleLongitude, parked.Longitude(), 1e-12);
  EXPECT_EQ(state.m_vehicleHeading, 30.0f);
  settle();
  const std::shared_ptr<KxMapVehicle> older = m_engine->ViewIdToCanvas(m_view)->GetVehicle();
  const std::shared_ptr<KxMapVehicle> made = m_engine->ViewIdToCanvas(later)->GetVehicle();
  EXPECT_NEAR(made->GetSpeed(), 36.0f * 6 / 60, 1e-3) << "six samples of 36 km/h among 60 slots";
  ExpectSameVehicle(*made, *older);
  ASSERT_TRUE(m_engine->GetViewState(later, state));
  EXPECT_NEAR(state.m_vehicleLatitude, parked.Latitude(), 1e-12);
  drive(7, 10);
  settle();
  ExpectSameVehicle(*made, *older);

  // No view while the host calls.
  EXPECT_TRUE(m_engine->DeleteView(m_view));
  EXPECT_TRUE(m_engine->DeleteView(later));
  drive(10, 12);
  m_engine->SetVehicleRangeRadius(300, 400);
  const View* alone = MakeView(m_engine->GetDefaultConfig());
  settle();
  const std::shared_ptr<KxMapVehicle> lone = m_engine->ViewIdToCanvas(alone)->GetVehicle();
  EXPECT_EQ(lone->GetTrack().Position().Latitude(), north(11));
  EXPECT_EQ(lone->GetTrack().Heading(), 22.0f);
  // 36 km/h nine times, and 3.6 km/h twice: the first fix after each pause.
  EXPECT_NEAR(lone->GetSpeed(), (36.0f * 9 + 3.6f * 2) / 60, 0.01) << "the samples before and after";
  EXPECT_EQ(lone->GetRangeRings().Radius(1), Kx::math::metersToGlobalAtLat(400.0f, north(11)));

  // A fix while the next view's canvas is being made reaches it once.
  m_engine->SetViewMadeHook([&] { m_engine->SetVehiclePosition(north(12), 16.5, 24.0f, 10); });
  const View* meanwhile = MakeView(m_engine->GetDefaultConfig());
  m_engine->SetViewMadeHook(nullptr);
  settle();
  const std::shared_ptr<KxMapVehicle> caught = m_engine->ViewIdToCanvas(meanwhile)->GetVehicle();
  EXPECT_EQ(caught->GetTrack().Position().Latitude(), north(12));
  ExpectSameVehicle(*caught, *lone);
  drive(13, 15);
  settle();
  ExpectSameVehicle(*caught, *lone);
}

// Smoothing on, top down over the vehicle at 320 x 240, the vehicle settled
// on a fix; the next fix 32 m east (0.0003 degrees at 16 degrees south). One
// frame of 1/30 s later the vehicle has covered the share of the way its
// damping gives, in a street's view as in a view of half the world (where
// the whole way is far below a pixel), at Greenwich as across the 180th
// meridian. It stands on the fix within 3 s.
TEST_F(KxMapEngineCameraTest, TheVehicleGlidesTowardANewFixAtAnyZoom) {
  const double damping =
      m_engine->ViewIdToCanvas(m_view)->Configuration()->GetParamNoLog<double>("vehicle.position_damping").Get();
  const double share = -std::expm1(-(1.0 / 30) / damping);
  const struct {
    float zoom;
    double longitude;
  } rows[] = {{0.0f, 0.0}, {15.0f, 0.0}, {0.0f, 179.99985}, {18.0f, 179.99985}};
  for (const auto& row : rows) {
    SCOPED_TRACE("zoom " + std::to_string(row.zoom) + ", longitude " + std::to_string(row.longitude));
    const View* view = MakeView(m_engine->GetDefaultConfig(), 320, 240);
    ASSERT_TRUE(view);
    const std::shared_ptr<KxMapCanvas> canvas = m_engine->ViewIdToCanvas(view);
    ASSERT_TRUE(m_engine->SetBool(view, IKxMapEngine::eParameterBool_DisableVehicleSmoothing, false));
    EXPECT_TRUE(m_engine->SetTransitionTime(view, 0));
    EXPECT_TRUE(m_engine->SetRenderingMode(view, IKxMapEngine::eRenderingMode_2DNorthUp));
    EXPECT_TRUE(m_engine->LookAt(view, -16.0, row.longitude, 0));
    EXPECT_TRUE(m_engine->SetZoomLevel(view, row.zoom));
    m_engine->SetVehiclePosition(-16.0, row.longitude, 90.0f, 10);
    for (int frame = 0; frame < 90; ++frame) m_engine->Update(1.0f / 30);
    const Kx::math::Point3<double> from = canvas->GetVehicle()->GetPositionDM5().Raw();
    const Kx::math::Point3<double> to =
        Kx::math::DM5Position(Kx::math::LatLonHeight(-16.0, row.longitude + 0.0003, 0)).Raw();
    const double way = Kx::math::globalShortDelta(from, to)[0];
    ASSERT_NEAR(way, 28.0, 0.5) << "global units east";

    m_engine->SetVehiclePosition(-16.0, row.longitude + 0.0003, 90.0f, 10);
    m_engine->Update(1.0f / 30);
    const double covered = Kx::math::globalShortDelta(from, canvas->GetVehicle()->GetPositionDM5().Raw())[0];
    EXPECT_NEAR(covered / way, share, 1e-3);

    for (int frame = 1; frame < 90; ++frame) m_engine->Update(1.0f / 30);
    EXPECT_EQ(Kx::math::globalWrapPoint(canvas->GetVehicle()->GetPositionDM5().Raw())[0],
              Kx::math::globalWrapPoint(to)[0]);
    EXPECT_TRUE(m_engine->DeleteView(view));
  }
}

// A followed drive, heading up in 3-D: five fixes 1 s apart, each about
// 15 m on and 10 degrees round, with frames at 1 to 1,000 Hz up to the same
// end, 2 s after the last fix. The vehicle, and the camera that follows
// it, end alike at every rate, on the last fix.
TEST_F(KxMapEngineCameraTest, AFollowedDriveEndsAlikeAtAnyFrameRate) {
  EXPECT_TRUE(m_engine->DeleteView(m_view));
  constexpr double kDegreesPerMetre = 180.0 / (M_PI * 6371010.0);
  const auto fix = [](int n) {
    return std::make_pair(48.5 + n * 12 * kDegreesPerMetre,
                          16.5 + n * 9 * kDegreesPerMetre / std::cos(48.5 * M_PI / 180));
  };
  const auto drive = [&](int rate) {
    const View* view = MakeView(m_engine->GetDefaultConfig(), kWidth, kHeight);
    EXPECT_TRUE(m_engine->SetTransitionTime(view, 0));
    EXPECT_TRUE(m_engine->SetInteractionMode(view, IKxMapEngine::eInteractionMode_FollowVehicle));
    EXPECT_TRUE(m_engine->SetRenderingMode(view, IKxMapEngine::eRenderingMode_3DHeadingUp));
    m_engine->SetVehiclePosition(fix(0).first, fix(0).second, 0.0f, 10);
    m_engine->Update(1.0f / rate);
    for (int n = 1; n <= 7; ++n) {
      if (n <= 5) m_engine->SetVehiclePosition(fix(n).first, fix(n).second, 10.0f * n, 10);
      for (int frame = 0; frame < rate; ++frame) m_engine->Update(1.0f / rate);
    }
    IKxMapEngine::EngineState state;
    EXPECT_TRUE(m_engine->GetViewState(view, state));
    EXPECT_TRUE(m_engine->DeleteView(view));
    return state;
  };
  const IKxMapEngine::EngineState reference = drive(60);
  constexpr double kCentimetre = 0.01 * kDegreesPerMetre;
  // The state reads whole units of the grid, about 0.8 m here.
  EXPECT_NEAR(reference.m_vehicleLatitude, fix(5).first, 150 * kCentimetre);
  EXPECT_NEAR(reference.m_vehicleLongitude, fix(5).second, 150 * kCentimetre / std::cos(48.5 * M_PI / 180));
  EXPECT_NEAR(reference.m_vehicleHeading, 50.0f, 0.1f);
  EXPECT_NEAR(reference.m_heading, 50.0f, 0.1f) << "heading up";
  for (int rate : {1, 10, 120, 250, 1000}) {
    SCOPED_TRACE(rate);
    const IKxMapEngine::EngineState state = drive(rate);
    EXPECT_NEAR(state.m_vehicleLatitude, reference.m_vehicleLatitude, kCentimetre);
    EXPECT_NEAR(state.m_vehicleLongitude, reference.m_vehicleLongitude, kCentimetre);
    EXPECT_NEAR(state.m_vehicleHeading, reference.m_vehicleHeading, 0.01f);
    EXPECT_NEAR(state.m_latitude, reference.m_latitude, kCentimetre);
    EXPECT_NEAR(state.m_longitude, reference.m_longitude, kCentimetre);
    EXPECT_NEAR(state.m_heading, reference.m_heading, 0.01f);
    EXPECT_NEAR(state.m_declination, reference.m_declination, 0.01f);
    EXPECT_NEAR(state.m_zoom, reference.m_zoom, 0.001f);
  }
}

// Records the names the list form of ShowRegionForRoutes is handed.
class ListRecordingEngine : public KxMapEngine {
 public:
  using KxMapEngine::KxMapEngine;
  using KxMapEngine::ShowRegionForRoutes;
  bool ShowRegionForRoutes(const View* view, const std::list<std::string>& names, unsigned x, unsigned y,
                           unsigned width, unsigned height) override {
    handed = names;
    return KxMapEngine::ShowRegionForRoutes(view, names, x, y, width, height);
  }
  std::list<std::string> handed;
};

TEST_F(KxMapEngineCameraTest, TheSetOfRoutesIsHandedOnAsAListInItsOrder) {
  std::shared_ptr<Kx::Graphics::RenderInterface> device = m_device;
  ListRecordingEngine engine(device, m_factory, KxMapEngine::ChooseEngineConfiguration(m_factory, nullptr).conf);
  const View* view = engine.CreateView(engine.GetDefaultConfig(), 0, 0, 64, 64, 160, 1);
  ASSERT_TRUE(view);
  EXPECT_TRUE(engine.ShowRegionForRoutes(view, std::set<std::string>{"b", "a"}, 0, 0, 64, 64));
  EXPECT_EQ((std::list<std::string>{"a", "b"}), engine.handed);
}

// A touch beginning on a drawn road-and-region tile names it on "TileTouch".
TEST_F(KxMapEngineCameraTest, ATouchBeginNamesTheTileUnderItOnlyAtInfo) {
  const std::shared_ptr<KxMapCanvas> canvas = m_engine->ViewIdToCanvas(m_view);
  for (int i = 0; i < 3; ++i) {
    for (const auto& entry : canvas->TileCache()->Tiles()) {
      Kx::Test::ViewingAlgorithmFixture::MakeDrawable(
          *entry.second, eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions));
    }
    m_engine->Update(0.1f);
  }
  const std::shared_ptr<KxMapTile> tile = canvas->RenderableTileAtPoint({160, 240});
  ASSERT_TRUE(tile);
  std::ostringstream id;
  id << tile->GetTileId();

  LogCapture log;
  {
    TopicLevelScope warning("TileTouch", LogLevel_Warning);
    EXPECT_TRUE(m_engine->HandleTouchEvent(m_view, IKxMapEngine::eTouchEvent_Begin, 160u, 240u, 1.0f));
    EXPECT_FALSE(log.Contains("[Touching Tile]"));
  }
  TopicLevelScope info("TileTouch", LogLevel_Info);
  EXPECT_TRUE(m_engine->HandleTouchEvent(m_view, IKxMapEngine::eTouchEvent_Move, 160u, 240u, 1.0f));
  EXPECT_TRUE(m_engine->HandleTouchEvent(m_view, 1000ull, IKxMapEngine::eTouchEvent_Begin, 160, 240, 1.0f));
  EXPECT_FALSE(log.Contains("[Touching Tile]"));
  EXPECT_TRUE(m_engine->HandleTouchEvent(m_view, IKxMapEngine::eTouchEvent_Begin, 160u, 240u, 1.0f));
  EXPECT_EQ(1u, log.Count("[Touching Tile]; " + id.str() + "\n"));
}

// Picks and touch begins come from a host thread while the rendering thread
// runs frames that file and drop annotations, replace the routes, move the
// camera and change the drawn tiles: every answer is whole and ordered.
TEST_F(KxMapEngineCameraTest, HostThreadsPickWhileFramesChangeTheScene) {
  auto replay = std::make_shared<Kx::Test::ReplayRouteProxy>();
  m_factory->route = replay;
  const View* view = MakeView(m_engine->GetDefaultConfig(), kWidth, kHeight);
  const std::shared_ptr<KxMapCanvas> canvas = m_engine->ViewIdToCanvas(view);
  for (const char* name : {"a", "b"}) {
    const auto ground = m_engine->GetLatLon(view, 160, 240);
    ASSERT_TRUE(ground);
    replay->Add({name, "default", canvas->GetDefaultArrowParams("default"),
                 {{{"", {*ground, Kx::math::LatLonHeight(ground->Latitude() + 0.01, ground->Longitude(), 0)}}}}});
  }
  TopicLevelScope touchLog("TileTouch", LogLevel_Info);
  LogCapture log;

  std::atomic<bool> done{false};
  std::atomic<int> picks{0};
  std::thread host([&] {
    while (!done.load()) {
      const auto results = m_engine->GetNearest(view, 160, 240, 30);
      int tiles = 0;
      for (size_t i = 0; i < results.size(); ++i) {
        if (dynamic_cast<const KxMapPickableTile*>(results[i].m_pickable.get())) ++tiles;
        if (i > 0) EXPECT_LE(results[i - 1].m_distance, results[i].m_distance);
      }
      EXPECT_EQ(1, tiles);
      m_engine->HandleTouchEvent(view, IKxMapEngine::eTouchEvent_Begin, 160u, 240u, 1.0f);
      m_engine->HandleTouchEvent(view, IKxMapEngine::eTouchEvent_End, 160u, 240u, 1.0f);
      m_engine->GetLatLon(view, 100, 300);
      ++picks;
    }
  });
  for (int frame = 0; frame < 40; ++frame) {
    m_engine->ReloadRoute(view, frame % 2 ? "a" : "b");
    // Filed and dropped by queued calls, as annotation creation and removal
    // do it.
    m_engine->AddFunctionToEventQueue(canvas, [canvas, frame] {
      auto& layers = const_cast<KxMapAnnotation2DLayers&>(canvas->GetAnnotation2DLayers());
      if (frame % 3 == 2) {
        layers.clear();
        return;
      }
      layers[eKxMapLayer(9)].insert(std::make_shared<KxMapAnnotation2D>(
          nullptr, 150.0f + frame, 230.0f, 20, 20, 0.0f, 0.0f, 1.0f, 1.0f, nullptr, eKxMapLayer(9), ""));
    });
    m_engine->LookAt(view, 37.38 + 0.001 * (frame % 3), -122.0, 0.0f);
    for (const auto& entry : canvas->TileCache()->Tiles()) {
      Kx::Test::ViewingAlgorithmFixture::MakeDrawable(
          *entry.second, eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions));
    }
    m_engine->Update(0.05f);
  }
  // At least one pick overlaps the last frames.
  while (picks.load() < 2) std::this_thread::yield();
  done = true;
  host.join();
  EXPECT_GE(picks.load(), 2);
}

}  // namespace
