// Routes, turn arrows and vehicle fixes through the engine's queued calls on
// a view whose routes come from a route source that replays them, as the
// host's does.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Overlays/KxMapRoute.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Wrap.h"
#include "support/ReplayRouteProxy.h"
#include "support/ViewFixture.h"

using Kx::math::LatLonHeight;
using Kx::Test::ReplayRouteProxy;
using View = IKxMapEngine::View;

namespace {

class KxMapCanvasRoutesTest : public Kx::Test::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenView();
  }

  // The map view on the fixture's engine, its routes replayed from m_replay.
  void OpenView() {
    m_factory->route = m_replay;
    m_conf = m_engine->GetDefaultConfig();
    m_view = MakeView(m_conf, 320, 480);
    ASSERT_TRUE(m_view);
    m_canvas = m_engine->ViewIdToCanvas(m_view);
    // A view holds one route per name: "a", "c" south of it and "b" further
    // east, three segments each.
    AddRoute("a", 52.50, 13.40);
    AddRoute("c", 52.40, 13.40);
    AddRoute("b", 52.50, 13.60);
    for (const char* name : {"a", "c", "b"}) m_engine->ReloadRoute(m_view, name);
    Frame();
    ASSERT_EQ(3u, m_canvas->GetRoutes().size());
  }

  // Three segments of one edge each, stepping north-east from (lat, lon).
  void AddRoute(const std::string& name, double lat, double lon) {
    ReplayRouteProxy::Route route{name, "default", m_canvas->GetDefaultArrowParams("default"), {}};
    for (int s = 0; s < 3; ++s) {
      const double step = 0.01 * s;
      route.segments.push_back({{"", {LatLonHeight(lat + step, lon + step, 0),
                                      LatLonHeight(lat + step + 0.01, lon + step + 0.01, 0)}}});
    }
    m_replay->Add(route);
  }

  void Frame() { m_engine->Update(0.1f); }
  void Settle() {
    for (int i = 0; i < 200 && (i == 0 || m_canvas->CameraManager()->IsAnimating()); ++i) m_engine->Update(0.5f);
  }
  LatLonHeight LookAt() const {
    return Kx::math::DM5Position::toLatLonHeight(Kx::math::DM5Position(m_canvas->CameraManager()->GetLookAtPoint()));
  }
  std::vector<std::shared_ptr<KxMapRoute>> Routes() const {
    const auto routes = m_canvas->GetRoutes();
    return {routes.begin(), routes.end()};
  }
  // Arrow `index` of each route, in store order.
  std::vector<bool> Arrows(uint32_t index) const {
    std::vector<bool> enabled;
    for (const auto& route : Routes()) enabled.push_back(route->IsArrowEnabled(index));
    return enabled;
  }

  std::shared_ptr<ReplayRouteProxy> m_replay = std::make_shared<ReplayRouteProxy>();
  std::shared_ptr<IKxMapEngine::Conf> m_conf;
  const View* m_view = nullptr;
  std::shared_ptr<KxMapCanvas> m_canvas;
};

TEST_F(KxMapCanvasRoutesTest, NamesSwitchTheirRouteAndIndicesEveryRoute) {
  const auto routes = Routes();
  ASSERT_EQ("a", routes[0]->GetName());
  ASSERT_EQ("c", routes[1]->GetName());
  ASSERT_EQ("b", routes[2]->GetName());

  EXPECT_TRUE(m_engine->DisableRoute(m_view, "a"));
  EXPECT_TRUE(m_engine->DisableRoute(m_view, "nothing"));
  Frame();
  EXPECT_FALSE(routes[0]->IsVisible());
  EXPECT_TRUE(routes[1]->IsVisible());
  EXPECT_TRUE(routes[2]->IsVisible());
  m_engine->DisableAllRoutes(m_view);
  Frame();
  EXPECT_FALSE(routes[1]->IsVisible() || routes[2]->IsVisible());
  m_engine->EnableRoute(m_view, "a");
  Frame();
  EXPECT_TRUE(routes[0]->IsVisible());
  EXPECT_FALSE(routes[1]->IsVisible());
  m_engine->EnableAllRoutes(m_view);
  Frame();
  EXPECT_TRUE(routes[0]->IsVisible() && routes[1]->IsVisible() && routes[2]->IsVisible());

  m_engine->EnableTurnArrow(m_view, 2);
  Frame();
  EXPECT_EQ((std::vector<bool>{true, true, true}), Arrows(2));
  EXPECT_EQ((std::vector<bool>{false, false, false}), Arrows(1));
  m_engine->DisableTurnArrow(m_view, "a", 2);
  m_engine->DisableTurnArrow(m_view, "a", 7);
  Frame();
  EXPECT_EQ((std::vector<bool>{false, true, true}), Arrows(2));
  m_engine->EnableTurnArrow(m_view, "b", 0);
  m_engine->DisableTurnArrow(m_view, 2);
  Frame();
  EXPECT_EQ((std::vector<bool>{false, false, false}), Arrows(2));
  EXPECT_EQ((std::vector<bool>{false, false, true}), Arrows(0));
  m_engine->DisableAllTurnArrows(m_view);
  Frame();
  EXPECT_EQ((std::vector<bool>{false, false, false}), Arrows(0));
}

TEST_F(KxMapCanvasRoutesTest, AHighlightOfAnUnknownNameUnhighlightsAllAndKeepsTheMethod) {
  const auto routes = Routes();
  m_engine->HighlightRoute(m_view, "a", IKxMapEngine::eHighlightMethod_RouteOnly);
  Frame();
  EXPECT_TRUE(m_canvas->RouteHighlighted());
  EXPECT_TRUE(routes[0]->IsHighlighted());
  EXPECT_FALSE(routes[1]->IsHighlighted() || routes[2]->IsHighlighted());

  m_engine->HighlightRoute(m_view, "unknown", IKxMapEngine::eHighlightMethod_FullBackground);
  Frame();
  EXPECT_FALSE(m_canvas->RouteHighlighted());
  for (const auto& route : routes) EXPECT_FALSE(route->IsHighlighted());
  EXPECT_EQ(IKxMapEngine::eHighlightMethod_FullBackground, m_canvas->RouteHighlightMethod());

  m_engine->HighlightRoute(m_view, "b", IKxMapEngine::eHighlightMethod_RouteOnly);
  m_engine->UnhighlightRoute(m_view);
  Frame();
  EXPECT_FALSE(m_canvas->RouteHighlighted());
  EXPECT_FALSE(routes[2]->IsHighlighted());
  EXPECT_EQ(IKxMapEngine::eHighlightMethod_RouteOnly, m_canvas->RouteHighlightMethod());
}

// The host hands a route over and at once highlights it, switches its
// arrow and marks the point ahead: the source answers late, and the calls
// wait for the answer, so that they find the route handed over, as the host
// ordered them; a later reload answered at once keeps them waiting behind.
TEST_F(KxMapCanvasRoutesTest, RouteCallsAfterAReloadWaitForItsAnswer) {
  AddRoute("d", 52.30, 13.40);
  m_replay->Hold();
  m_engine->ReloadRoute(m_view, "d");
  m_engine->HighlightRoute(m_view, "d", IKxMapEngine::eHighlightMethod_RouteOnly);
  m_engine->EnableTurnArrow(m_view, "d", 1);
  m_engine->SetRoutePositionAheadOfVehicle("d", 1, 0, 1);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_FALSE(m_canvas->RouteHighlighted());
  for (const auto& route : Routes()) EXPECT_NE("d", route->GetName());

  m_replay->AnswerHeld();
  Frame();
  std::shared_ptr<KxMapRoute> d;
  for (const auto& route : Routes()) {
    if (route->GetName() == "d") d = route;
    EXPECT_EQ(route->GetName() == "d", route->IsHighlighted()) << route->GetName();
  }
  ASSERT_TRUE(d);
  EXPECT_TRUE(m_canvas->RouteHighlighted());
  EXPECT_TRUE(d->IsArrowEnabled(1));
  EXPECT_EQ(3u, d->GetIndexOfPointAheadOfVehicle());

  // A reload of all routes held, a reload of "d" answered at once behind
  // it, and a call behind both: the call finds the last "d".
  m_replay->Hold();
  m_engine->Notify(m_view, IKxMapEngine::eEvent_ReloadRoutes);
  m_engine->ReloadRoute(m_view, "d");
  m_engine->DisableRoute(m_view, "d");
  Frame();
  EXPECT_TRUE(d->IsVisible());
  m_replay->AnswerHeld();
  Frame();
  ASSERT_EQ(4u, Routes().size());
  for (const auto& route : Routes()) {
    EXPECT_NE(d, route);
    EXPECT_EQ(route->GetName() != "d", route->IsVisible()) << route->GetName();
  }
}

// Two views of one configuration share its routes: a reload on the widget,
// which is not drawn, reaches the map, and a call on the map made after it
// waits for its answer.
TEST_F(KxMapCanvasRoutesTest, ARouteReloadOnOneViewOrdersTheRouteCallsOnAllViewsOfItsConfiguration) {
  const View* widget = MakeView(m_conf, 100, 100);
  ASSERT_TRUE(widget);
  AddRoute("d", 52.30, 13.40);
  m_replay->Hold();
  m_engine->ReloadRoute(widget, "d");
  m_engine->HighlightRoute(m_view, "d", IKxMapEngine::eHighlightMethod_RouteOnly);
  m_engine->Update(m_view, 0.1f);
  EXPECT_FALSE(m_canvas->RouteHighlighted());
  m_replay->AnswerHeld();
  m_engine->Update(m_view, 0.1f);
  std::shared_ptr<KxMapRoute> d;
  for (const auto& route : Routes()) {
    if (route->GetName() == "d") d = route;
  }
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->IsHighlighted());
  EXPECT_TRUE(m_canvas->RouteHighlighted());
}

// A route call waiting for a reload the source never answers does not keep
// its view alive once no view of the configuration is left, whether the
// view is deleted or the engine goes.
TEST_F(KxMapCanvasRoutesTest, ARouteCallWaitingForAnAnswerLetsItsViewGo) {
  for (const bool deleteView : {true, false}) {
    SCOPED_TRACE(deleteView ? "view deleted" : "engine gone");
    if (!m_engine) {
      m_engine = CreateEngine();
      ASSERT_TRUE(m_engine);
      m_replay = std::make_shared<ReplayRouteProxy>();
      OpenView();
      ASSERT_FALSE(HasFatalFailure());
    }
    m_replay->Hold();
    m_engine->ReloadRoute(m_view, "a");
    m_engine->HighlightRoute(m_view, "a", IKxMapEngine::eHighlightMethod_RouteOnly);
    Frame();
    ASSERT_FALSE(m_canvas->RouteHighlighted());
    const std::weak_ptr<KxMapCanvas> canvas = m_canvas;
    m_canvas.reset();
    m_conf.reset();
    if (deleteView) {
      ASSERT_TRUE(m_engine->DeleteView(m_view));
      Frame();
      m_engine->Render();  // the deleted view's canvas leaves the graveyard
    } else {
      m_engine.reset();
    }
    EXPECT_TRUE(canvas.expired());
    m_engine.reset();
  }
}

TEST_F(KxMapCanvasRoutesTest, ShowRegionForRoutesFramesTheUnionOfTheirBounds) {
  Settle();
  const LatLonHeight before = LookAt();
  const float zoomBefore = m_canvas->GetZoom();
  for (const std::list<std::string>& names : {std::list<std::string>{}, std::list<std::string>{"x", "y"}}) {
    m_engine->ShowRegionForRoutes(m_view, names, 0, 0, 320, 480);
    Frame();
    EXPECT_FALSE(m_canvas->CameraManager()->IsAnimating());
    EXPECT_EQ(before.Latitude(), LookAt().Latitude());
    EXPECT_EQ(zoomBefore, m_canvas->GetZoom());
  }

  // "c" reaches 52.40 south, "b" 13.63 east, "a" 52.53 north.
  float zoom = 0;
  double latitude = 0, longitude = 0;
  ASSERT_TRUE(m_engine->CalcRegion(m_view, 52.53, 13.40, 52.40, 13.63, 20, 40, 280, 400, zoom, latitude, longitude,
                                   false));
  m_engine->ShowRegionForRoutes(m_view, std::set<std::string>{"b", "a", "c"}, 20, 40, 280, 400);
  Settle();
  EXPECT_NEAR(zoom, m_canvas->GetZoom(), 1e-3);
  EXPECT_NEAR(latitude, LookAt().Latitude(), 2e-5);
  EXPECT_NEAR(longitude, LookAt().Longitude(), 2e-5);
}

// A ferry from Fiji to Samoa, (-18, 178.4) to (-13.8, -171.8) in 41 points,
// and the same route moved by 180 degrees to Greenwich: the bounds span the
// route, panning along it the camera's longitude is the mirror's moved by
// 180 degrees frame by frame, and showing its region frames it as the
// mirror's, at the same zoom.
TEST_F(KxMapCanvasRoutesTest, ARouteAcrossThe180thMeridianIsPannedAndFramedAsItsMirrorAtGreenwich) {
  for (const auto& [name, shift] : {std::pair<const char*, double>{"ferry", 0.0}, {"mirror", -180.0}}) {
    ReplayRouteProxy::Route route{name, "default", m_canvas->GetDefaultArrowParams("default"), {{{"", {}}}}};
    for (int i = 0; i <= 40; ++i) {
      route.segments[0][0].points.emplace_back(-18.0 + 4.2 * i / 40,
                                               Kx::math::wrapDeg(178.4 + 9.8 * i / 40 + shift), 0);
    }
    m_replay->Add(route);
    m_engine->ReloadRoute(m_view, name);
  }
  Frame();
  std::map<std::string, std::shared_ptr<KxMapRoute>> byName;
  for (const auto& route : Routes()) byName[route->GetName()] = route;
  ASSERT_TRUE(byName["ferry"] && byName["mirror"]);
  EXPECT_NEAR(byName["ferry"]->GetWestBound(), 178.4, 1e-4);
  EXPECT_NEAR(byName["ferry"]->GetEastBound(), 188.2, 1e-4);
  EXPECT_NEAR(byName["mirror"]->GetWestBound(), -1.6, 1e-4);
  EXPECT_NEAR(byName["mirror"]->GetEastBound(), 8.2, 1e-4);

  struct Seen {
    std::vector<IKxMapEngine::EngineState> frames;
  };
  // From a start moved with the route, at zoom 3.
  const auto watch = [&](const std::function<void(const char*)>& ask, const char* name, double shift) {
    m_engine->LookAt(m_view, -30, Kx::math::wrapDeg(-170 + shift), 0);
    m_engine->SetZoomLevel(m_view, 3);
    Settle();
    ask(name);
    Seen seen;
    for (int i = 0; i < 90; ++i) {
      m_engine->Update(1.0f / 30);
      seen.frames.emplace_back();
      m_canvas->GetCanvasState(seen.frames.back());
    }
    return seen;
  };
  const struct {
    const char* what;
    std::function<void(const char*)> ask;
  } asks[] = {
      {"pan", [&](const char* name) { m_engine->PanAlongRoute(m_view, name); }},
      {"region",
       [&](const char* name) { m_engine->ShowRegionForRoutes(m_view, std::set<std::string>{name}, 0, 0, 320, 480); }},
  };
  for (const auto& a : asks) {
    SCOPED_TRACE(a.what);
    const Seen across = watch(a.ask, "ferry", 0);
    const Seen mirror = watch(a.ask, "mirror", -180);
    size_t apart = 0;
    double farthest = 0;  // from the route's middle, the short way
    for (size_t i = 0; i < across.frames.size(); ++i) {
      const auto& f = across.frames[i];
      const auto& m = mirror.frames[i];
      farthest = std::max(farthest, std::fabs(std::remainder(f.m_longitude - 183.3, 360.0)));
      const bool same = f.m_longitude >= -180 && f.m_longitude < 180 &&
                        std::fabs(std::remainder(f.m_longitude - m.m_longitude - 180, 360.0)) < 1e-6 &&
                        std::fabs(f.m_latitude - m.m_latitude) < 1e-9 && f.m_zoom == m.m_zoom;
      if (!same && apart++ < 3)
        ADD_FAILURE() << "frame " << i << ": " << f.m_latitude << ", " << f.m_longitude << " zoom " << f.m_zoom
                      << " against the mirror's " << m.m_latitude << ", " << m.m_longitude << " zoom " << m.m_zoom;
    }
    EXPECT_EQ(apart, 0u);
    if (std::string(a.what) == "pan") EXPECT_LT(farthest, 5.0) << "the camera strays from the route";
  }
}

TEST_F(KxMapCanvasRoutesTest, TheFirstRouteOfTheNameTakesThePointAheadOfTheVehicle) {
  const auto routes = Routes();
  m_engine->SetRoutePositionAheadOfVehicle("a", 1, 0, 1);
  m_engine->SetRoutePositionAheadOfVehicle("nothing", 1, 0, 1);
  Frame();
  EXPECT_EQ(3u, routes[0]->GetIndexOfPointAheadOfVehicle());
  EXPECT_EQ(0u, routes[1]->GetIndexOfPointAheadOfVehicle());
  EXPECT_EQ(0u, routes[2]->GetIndexOfPointAheadOfVehicle());

  // Panning along a route moves the camera towards it.
  m_engine->PanAlongRoute(m_view, "b");
  Frame();
  EXPECT_TRUE(m_canvas->CameraManager()->IsAnimating());
}

TEST_F(KxMapCanvasRoutesTest, AFixAtThePoleMovesTheVehicleButKeepsItsAccuracy) {
  const std::shared_ptr<KxMapVehicle> vehicle = m_canvas->GetVehicle();
  // The radius eases towards the last fix's.
  const float radius = Kx::math::metersToGlobalAtLat(25.0f, 52.5);
  m_engine->SetVehiclePosition(52.5, 13.4, 0.0f, 25);
  for (int i = 0; i < 200; ++i) m_engine->Update(0.5f);
  EXPECT_NEAR(radius, vehicle->GetAccuracyRadius(), 1e-3);
  // The camera follows the vehicle north.
  m_engine->SetInteractionMode(m_view, IKxMapEngine::eInteractionMode_FollowVehicle);
  const double before = LookAt().Latitude();
  m_engine->SetVehiclePosition(90.0, 13.4, 0.0f, 500);
  for (int i = 0; i < 200; ++i) m_engine->Update(0.5f);
  EXPECT_NEAR(radius, vehicle->GetAccuracyRadius(), 1e-3);
  EXPECT_GT(LookAt().Latitude(), before);
  EXPECT_TRUE(std::isfinite(LookAt().Latitude()));
  EXPECT_GT(vehicle->GetPositionLatLonHeight().Latitude(), 52.5);
}

}  // namespace
