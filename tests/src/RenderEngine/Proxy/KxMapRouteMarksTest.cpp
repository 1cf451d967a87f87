// The host's marks on its routes for every view: the point ahead of the
// vehicle reaches routes of its name and geometry in any store, however late
// they come, until the route source answers without that route.
#include "RenderEngine/Proxy/KxMapRouteMarks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"

namespace {

using Kx::math::Point3d;
using Segments = std::vector<KxMapRoute::Segment>;
using Routes = std::vector<std::shared_ptr<KxMapRoute>>;

// A route of two segments of five points each along x, from x = `from`.
std::shared_ptr<KxMapRoute> Route(const std::string& name, double from = 0.0) {
  auto edges = std::make_shared<KxMapRouteEdges>();
  for (int e = 0; e < 2; ++e) {
    KxMapRouteEdge edge("route");
    for (int i = 0; i < 5; ++i) edge.points->emplace_back(Point3d(from + 100.0 * (5 * e + i), 0, 0), 0.0f);
    edges->push_back(edge);
  }
  const KxMapArrowParams style(std::make_shared<KxMapConf>(configs_default_view_json), "route_arrows.default");
  return std::make_shared<KxMapRoute>(nullptr, nullptr, name, style, edges,
                                      std::make_shared<Segments>(Segments{{0, 0, nullptr}, {1, 1, nullptr}}),
                                      std::make_shared<std::vector<uint32_t>>(std::vector<uint32_t>{0, 5}), Point3d(),
                                      Point3d());
}

TEST(KxMapRouteMarksTest, APointAheadReachesRoutesOfItsNameAndGeometryWhereverTheyCome) {
  KxMapRouteMarks marks;
  const auto marked = Route("trip");
  ASSERT_TRUE(marked->SetPointAheadOfVehicle(1, 0, 3));
  marks.NoteAhead(*marked, 1, 0, 3);
  // Another store's routes, made later.
  const auto same = Route("trip"), rerouted = Route("trip", 50.0), other = Route("town");
  EXPECT_TRUE(marks.Mark({same, rerouted, other}));
  EXPECT_EQ(same->GetIndexOfPointAheadOfVehicle(), 8u);
  EXPECT_EQ(rerouted->GetIndexOfPointAheadOfVehicle(), 0u) << "another geometry";
  EXPECT_EQ(other->GetIndexOfPointAheadOfVehicle(), 0u) << "another name";
  EXPECT_FALSE(marks.Mark({same})) << "nothing moved";
}

TEST(KxMapRouteMarksTest, TheSourceAnsweringWithoutTheRouteAsItWasEndsTheMark) {
  struct Case {
    const char* name;
    Routes answer;
    bool byName;      // an answer for the routes of the name "trip" alone, else for all
    bool askedEarly;  // asked for before the mark was noted
    bool kept;
  };
  const Case cases[] = {
      {"the same route again", {Route("trip")}, false, false, true},
      {"a re-route", {Route("trip", 50.0)}, false, false, false},
      {"a re-route by name", {Route("trip", 50.0)}, true, false, false},
      {"all routes, without it", {Route("town")}, false, false, false},
      {"no route", {}, false, false, false},
      {"a re-route asked for before the mark", {Route("trip", 50.0)}, false, true, true},
  };
  for (const Case& c : cases) {
    KxMapRouteMarks marks;
    const uint64_t early = marks.Now();
    const auto marked = Route("trip");
    marks.NoteAhead(*marked, 1, 0, 3);
    const auto answers = [&c](const std::string& name) { return !c.byName || name == "trip"; };
    marks.Answered(c.answer, answers, c.askedEarly ? early : marks.Now());
    const auto late = Route("trip");
    marks.Mark({late});
    EXPECT_EQ(late->GetIndexOfPointAheadOfVehicle(), c.kept ? 8u : 0u) << c.name;
  }
  // An answer for another name alone leaves it.
  KxMapRouteMarks marks;
  marks.NoteAhead(*Route("trip"), 1, 0, 3);
  marks.Answered({}, [](const std::string& name) { return name == "town"; }, marks.Now());
  const auto late = Route("trip");
  EXPECT_TRUE(marks.Mark({late}));
}

}  // namespace
