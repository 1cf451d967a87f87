// A navigation app's life over empty tiles, one engine's 480 x 320 view 2-D
// north up at about 3 m a pixel: a route "trip" of four segments of 100
// points 10 m apart runs east through the middle, committed to the route
// store and reloaded as a host's router hands it over. The car drives it,
// the host marks the point ahead of it and turns an arrow on; then the car
// turns off and the router hands over a new "trip" from where it stands.
// Each picture, once complete, is the one a fresh engine given the same
// state draws. And an overview made after the car parked shows the car where
// the host put it, and the route as far as the host said it drove, as one
// made before does.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/KxGenericRouteProxy.h"
#include "TownScene.h"
#include "render/RenderScene.h"
#include "support/EmptyTiles.h"
#include "support/HostRoute.h"
#include "support/ImageCompare.h"
#include "support/TempDir.h"

namespace {

using Kx::Tools::RgbaImage;
using View = IKxMapEngine::View;
using Call = std::function<void(IKxMapEngine&, const View*)>;

// The view looks at (kLat, kLon), the old trip's point 250.
constexpr double kLat = 37.8;
constexpr double kLon = -122.28;
constexpr double kMetresPerDegree = 6371010.0 * M_PI / 180.0;
constexpr int kTolerance = 8;

const char* const kView = R"({
  "view": {"default_zoom": 3.0, "default_declination_upper_bound": -90.0,
           "defaults": {"show_sky": false, "show_2d_text": false, "show_3d_text": false,
                        "disable_vehicle_smoothing": true}}
})";

// (latitude, longitude) of the point x metres east and y metres north of
// the middle.
std::array<double, 2> At(double x, double y) {
  return {kLat + y / kMetresPerDegree, kLon + x / (kMetresPerDegree * std::cos(kLat * M_PI / 180.0))};
}

// A route through corners (metres east and north of the middle), a point
// every 10 m, a manoeuvre at each inner corner.
struct Trip {
  std::vector<std::array<double, 2>> points;
  std::vector<size_t> turns;
};

Trip Through(const std::vector<std::pair<double, double>>& corners) {
  Trip trip;
  for (size_t c = 0; c + 1 < corners.size(); ++c) {
    if (c > 0) trip.turns.push_back(trip.points.size());
    const double dx = corners[c + 1].first - corners[c].first, dy = corners[c + 1].second - corners[c].second;
    const int steps = int(std::lround(std::hypot(dx, dy) / 10.0));
    for (int i = 0; i < steps; ++i) {
      trip.points.push_back(At(corners[c].first + dx * i / steps, corners[c].second + dy * i / steps));
    }
  }
  trip.points.push_back(At(corners.back().first, corners.back().second));
  return trip;
}

// Four segments of 100 points along the road, point 250 in the middle.
const Trip& OldTrip() {
  static const Trip trip = [] {
    Trip t = Through({{-2500, 0}, {1490, 0}});
    t.turns = {100, 200, 300};
    return t;
  }();
  return trip;
}

// From the car, 150 m north of the road: 300 m east, back south to the
// road and on east, 206 points; and the same cut short, 66 points.
const Trip& Reroute() {
  static const Trip trip = Through({{0, 150}, {300, 150}, {300, 0}, {1900, 0}});
  return trip;
}
const Trip& ShortReroute() {
  static const Trip trip = Through({{0, 150}, {300, 150}, {300, 0}, {500, 0}});
  return trip;
}

class RerouteScene : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_tiles.Start()); }

  // Opens a fresh engine looking at the middle, 2-D north up.
  ::testing::AssertionResult Open(Kx::Tools::SceneHost& host) {
    std::string error;
    if (!host.Open(m_tiles.Options(m_dir.WriteFile("reroute.json", kView)), error))
      return ::testing::AssertionFailure() << error;
    IKxMapEngine& engine = host.Engine();
    engine.SetRenderingMode(host.View(), IKxMapEngine::eRenderingMode_2DNorthUp);
    engine.SetTransitionTime(host.View(), 0);
    engine.LookAt(host.View(), kLat, kLon, 0);
    return Kx::Test::FrameUntilComplete(host);
  }

  static void Commit(Kx::Tools::SceneHost& host, const Trip& trip) {
    Kx::Test::CommitRoute(*host.Sources()->GetGenericRouteProxy(), "trip", trip.points, trip.turns);
    host.Engine().Notify(host.View(), IKxMapEngine::eEvent_ReloadRoutes);
  }

  static void Fix(IKxMapEngine& engine, double x, double y, float heading) {
    const std::array<double, 2> at = At(x, y);
    engine.SetVehiclePosition(at[0], at[1], heading, 5);
  }

  // What a fresh engine given the state draws once complete.
  RgbaImage Fresh(const std::function<void(Kx::Tools::SceneHost&)>& state) {
    Kx::Tools::SceneHost host;
    EXPECT_TRUE(Open(host));
    state(host);
    EXPECT_TRUE(Kx::Test::FrameUntilComplete(host));
    return host.Read();
  }

  Kx::Test::EmptyTiles m_tiles;
  Kx::Test::TempDir m_dir;
};

// The car at point 250 of the old trip, the point ahead of it marked there
// (segment 2, point 50 of its edge) and arrow 2 on; then, in each row, a
// new trip from where the car stands 150 m north (or the same trip again),
// and what the host calls after. The picture is what a fresh engine draws
// given the new trip and the host's calls since: a re-route starts as a new
// route, with no point ahead and no arrow on; the same trip again keeps
// them; the highlight and a refused point ahead change nothing.
TEST_F(RerouteScene, ARerouteDrawsAsANewRouteAndAnUnchangedOneAsBefore) {
  const auto ahead = [](IKxMapEngine& engine, const View*) {
    engine.SetRoutePositionAheadOfVehicle("trip", 2, 0, 50);
  };
  const auto arrow0 = [](IKxMapEngine& engine, const View* view) { engine.EnableTurnArrow(view, 0); };
  const auto arrow2 = [](IKxMapEngine& engine, const View* view) { engine.EnableTurnArrow(view, 2); };
  const auto highlight = [](IKxMapEngine& engine, const View* view) {
    engine.HighlightRoute(view, "trip", IKxMapEngine::eHighlightMethod_FullBackground);
  };
  const struct {
    const char* name;
    const Trip* trip;
    bool turnedOff;           // the car stands 150 m north, off the old trip
    std::vector<Call> before;  // besides the point ahead and arrow 2
    std::vector<Call> after;   // the host's calls after the new trip came
    std::vector<Call> fresh;   // the fresh engine's, after the trip
  } rows[] = {
      {"re-routed, arrow 0 turned on", &Reroute(), true, {}, {arrow0}, {arrow0}},
      {"re-routed shorter than the old point ahead", &ShortReroute(), true, {}, {}, {}},
      {"re-routed shorter, the old point ahead marked again", &ShortReroute(), true, {}, {ahead}, {}},
      {"re-routed while highlighted", &Reroute(), true, {highlight}, {}, {highlight}},
      {"the same trip again", &OldTrip(), false, {}, {}, {ahead, arrow2}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(Open(host));
    IKxMapEngine& engine = host.Engine();
    const View* view = host.View();
    Commit(host, OldTrip());
    Fix(engine, 0, 0, 90);
    ahead(engine, view);
    arrow2(engine, view);
    for (const Call& call : row.before) call(engine, view);
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    const RgbaImage driven = host.Read();

    if (row.turnedOff) Fix(engine, 0, 150, 0);
    Commit(host, *row.trip);
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    for (const Call& call : row.after) call(engine, view);
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    const RgbaImage after = host.Read();

    const RgbaImage fresh = Fresh([&](Kx::Tools::SceneHost& other) {
      Commit(other, *row.trip);
      Fix(other.Engine(), 0, row.turnedOff ? 150 : 0, row.turnedOff ? 0 : 90);
      for (const Call& call : row.before) call(other.Engine(), other.View());
      for (const Call& call : row.fresh) call(other.Engine(), other.View());
    });
    const size_t unlike = Kx::Test::DifferingPixels(after, fresh, kTolerance);
    ::testing::Test::RecordProperty(row.name, std::to_string(unlike));
    EXPECT_EQ(unlike, 0u) << "pixels unlike a fresh engine's";
    if (row.turnedOff) EXPECT_GT(Kx::Test::DifferingPixels(after, driven, kTolerance), 1000u) << "the trip moved";
  }
}

// The car parked (the host's last fix) on the trip, with its point ahead;
// then an overview is made, looking at the car: it draws the car, its line
// and the route's join where the host put the car and as far as the host
// said it drove, as an overview made before the fix does, and its state
// says so from the first. The same for an overview of a configuration of
// its own (the same documents), which asks for the routes itself.
TEST_F(RerouteScene, AnOverviewMadeAfterTheCarParkedShowsItWhereTheHostPutIt) {
  for (bool own : {false, true}) {
    SCOPED_TRACE(own ? "a configuration of its own" : "the main view's configuration");
    const auto overview = [own](Kx::Tools::SceneHost& host) {
      IKxMapEngine& engine = host.Engine();
      std::shared_ptr<IKxMapEngine::Conf> conf = host.Conf();
      if (own) {
        conf = engine.GetDefaultConfig();
        const std::string view = kView;
        EXPECT_TRUE(engine.AddConfig(conf, std::vector<char>(view.begin(), view.end())));
      }
      const View* made =
          engine.CreateView(conf, 4.0f, 0, 0, Kx::Test::EmptyTiles::kWidth, Kx::Test::EmptyTiles::kHeight, 160, 1);
      engine.SetRenderingMode(made, IKxMapEngine::eRenderingMode_2DNorthUp);
      engine.SetTransitionTime(made, 0);
      // 850 m east of where a view of the configuration starts.
      const std::array<double, 2> car = At(850, 0);
      engine.LookAt(made, car[0], car[1], 0);
      if (own) engine.Notify(made, IKxMapEngine::eEvent_ReloadRoutes);
      return made;
    };
    const auto park = [](Kx::Tools::SceneHost& host, const View* early) {
      Kx::Test::CommitRoute(*host.Sources()->GetGenericRouteProxy(), "trip", Through({{-500, 0}, {2000, 0}}).points,
                            std::vector<size_t>{100});
      host.Engine().Notify(host.View(), IKxMapEngine::eEvent_ReloadRoutes);
      if (early) host.Engine().Notify(early, IKxMapEngine::eEvent_ReloadRoutes);
      Fix(host.Engine(), 850, 0, 90);
      host.Engine().SetRoutePositionAheadOfVehicle("trip", 1, 0, 30);
    };

    Kx::Tools::SceneHost before;
    ASSERT_TRUE(Open(before));
    const View* early = overview(before);
    park(before, early);
    ASSERT_TRUE(Kx::Test::LoadUntilComplete(before, {before.View(), early}));
    const RgbaImage expected = before.Read();

    Kx::Tools::SceneHost after;
    ASSERT_TRUE(Open(after));
    park(after, nullptr);
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(after));
    const View* late = overview(after);
    IKxMapEngine::EngineState state;
    ASSERT_TRUE(after.Engine().GetViewState(late, state));
    const std::array<double, 2> car = At(850, 0);
    EXPECT_NEAR(state.m_vehicleLatitude, car[0], 1e-9) << "before its first frame";
    EXPECT_NEAR(state.m_vehicleLongitude, car[1], 1e-9);
    ASSERT_TRUE(Kx::Test::LoadUntilComplete(after, {after.View(), late}));
    ASSERT_TRUE(after.Engine().GetViewState(late, state));
    EXPECT_NEAR(state.m_vehicleLatitude, car[0], 1e-9);
    EXPECT_NEAR(state.m_vehicleLongitude, car[1], 1e-9);
    const size_t unlike = Kx::Test::DifferingPixels(after.Read(), expected, kTolerance);
    ::testing::Test::RecordProperty(own ? "overview of its own made after the fix" : "overview made after the fix",
                                    std::to_string(unlike));
    EXPECT_EQ(unlike, 0u) << "pixels unlike the overview made before the fix";
  }
}

}  // namespace
