/*
 * Checks how Model takes in shapes: the first shape added fixes the coordinate kind, the first
 * point that gets projected becomes the origin, and a shape with a bad point is dropped while its
 * neighbours stay. The tests pass polylines and polygons to Add, then read back the projected
 * shapes, the origin and the kind. Refusals are observed through the log, so a LogCapture has to
 * exist before the Add calls whose messages are counted.
 */
#include "RenderEngine/Model/Model.h"

#include <gtest/gtest.h>

#include <limits>

#include "foundation/Math/GlobalGrid.h"
#include "foundation/Topic.h"
#include "support/LogCapture.h"

using namespace Kx::openGLMap;
using Kx::Test::LogCapture;

namespace {

using P = Kx::math::Point<3, double>;

Polyline<LatLonAlt> Line(std::deque<LatLonAlt> points, const ShapeAttributes& attributes = ShapeAttributes("style")) {
  Polyline<LatLonAlt> line(attributes);
  line.SetCoordinates(points);
  return line;
}

class ModelTest : public ::testing::Test {
 protected:
  // Refusals are logged as warnings, so the topic's level has to let warnings through for the
  // counts below.
  void SetUp() override { Kx::Foundation::Topic("Model").SetLevel(Kx::Foundation::LogLevel_Warning); }
};

TEST_F(ModelTest, ShapesAreProjectedAroundTheFirstPoint) {
  Model model;
  EXPECT_EQ(eCoordType_None, model.GetCoordType());
  // A first shape without points leaves the origin to the next one.
  model.Add(Line({}));
  model.Add(Line({{10, 190, 50}, {11, 20, 0}}));
  Polygon<LatLonAlt> polygon{ShapeAttributes("style")};
  polygon.SetCoordinates({{-30, 5, 7}});
  model.Add(polygon);

  EXPECT_EQ(eCoordType_LatLonAlt, model.GetCoordType());
  const auto shapes = model.GetProjectedShapes();
  ASSERT_EQ(3u, shapes.size());
  EXPECT_TRUE(shapes.front().points->empty());
  const P first = (*std::next(shapes.begin())->points)[0];
  // Longitude 190 is longitude -170, and the altitude passes unchanged.
  const P expected = Kx::math::latLonToGlobal(10, -170, 50);
  EXPECT_NEAR(expected[0], first[0], 1e-6);
  EXPECT_DOUBLE_EQ(expected[1], first[1]);
  EXPECT_EQ(50.0, first[2]);
  // Projected points are absolute grid positions: the first one equals the origin rather than
  // being zero relative to it.
  EXPECT_FALSE(model.GetOrigin() != first);
  EXPECT_EQ(eShapeType_Polygon, shapes.back().type);
}

TEST_F(ModelTest, AShapeWithAPointThatDoesNotProjectIsRefusedAlone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Model model;
  LogCapture log;
  model.Add(Line({{nan, 0, 0}, {1, 1, 0}}));
  model.Add(Line({{1, 1, 0}, {2, inf, 0}}));
  model.Add(Line({{1, 1, 0}, {2, 2, -inf}}));
  model.Add(Line({{-90, 0, 0}, {-80, 0, 0}}));  // the pole lies on the grid's edge
  model.Add(Line({{95, 10, 0}, {52.5, 13.4, 0}}));
  // A NaN latitude, an infinite longitude and an infinite altitude cost one shape each, so two of
  // the five lines remain. The point index in the message counts from 0.
  EXPECT_EQ(3u, log.Count("Warning(Model): Shape refused: point "));
  EXPECT_TRUE(log.Contains("Shape refused: point 1 (2, inf, 0) is not finite"));
  const auto shapes = model.GetProjectedShapes();
  ASSERT_EQ(2u, shapes.size());
  // Refused shapes do not set the origin. It comes from the fourth line's start, where longitude 0
  // gives x 16777216 and latitude -90 gives y 0.
  EXPECT_FALSE(model.GetOrigin() != P(16777216, 0, 0));
  // Latitude 95 is finite, so the line is kept and the point ends on the grid's far edge.
  EXPECT_EQ(double(Kx::math::MaxGlobalCoordinate()), (*shapes.back().points)[0][1]);
}

TEST_F(ModelTest, AlphaKeepsTheColour) {
  ShapeAttributes red("style");
  red.SetColor(255, 0, 0, 255);
  Model model;
  model.Add(Line({{0, 0, 0}}, red));
  model.Add(Line({{0, 0, 0}}));
  model.SetAlphaValue(128);
  // This is a copy, so it has to be taken after the alpha change. The second shape was given no
  // colour and comes out white with the new alpha.
  const auto shapes = model.GetProjectedShapes();
  EXPECT_EQ(KxMapColor(255, 0, 0, 128), shapes.front().attributes.GetColor());
  EXPECT_EQ(KxMapColor(255, 255, 255, 128), shapes.back().attributes.GetColor());
  for (const auto& shape : shapes) EXPECT_TRUE(shape.attributes.IsColorSet());
}

TEST_F(ModelTest, OnlyLatLonAltShapesAreAdded) {
  const std::string unimplemented = "Error(Model): Unimplemented function Model::Add(Shape<";
  const std::string incorrect = "Error(Model): Incorrect coordinate type for Model::Add(Shape<";
  {
    Model model;
    model.Add(Line({{1, 2, 3}}));
    LogCapture log;
    model.Add(Polyline<LatLonDelta>(ShapeAttributes("style")));
    model.Add(Polygon<XYZMetered>(ShapeAttributes("style")));
    // A shape of the wrong kind logs both errors, and polylines and polygons alike are reported as
    // Shape.
    EXPECT_EQ(1u, log.Count(incorrect + "LatLonDelta> const & shape)"));
    EXPECT_EQ(1u, log.Count(unimplemented + "LatLonDelta> const & shape)"));
    EXPECT_EQ(1u, log.Count(incorrect + "XYZMetered> const & shape)"));
    EXPECT_EQ(1u, log.Count(unimplemented + "XYZMetered> const & shape)"));
    EXPECT_EQ(1u, model.GetProjectedShapes().size());
    EXPECT_EQ(eCoordType_LatLonAlt, model.GetCoordType());
  }
  {
    // The first shape fixes the kind, even one that cannot be placed.
    Model model;
    LogCapture log;
    model.Add(Polyline<XYZMetered>(ShapeAttributes("style")));
    EXPECT_EQ(0u, log.Count(incorrect));
    EXPECT_EQ(1u, log.Count(unimplemented + "XYZMetered> const & shape)"));
    EXPECT_EQ(eCoordType_XYZMetered, model.GetCoordType());
    // The kind is already fixed, so even a LatLonAlt shape is turned away, and the origin keeps
    // its default value.
    model.Add(Line({{1, 2, 3}}));
    EXPECT_EQ(1u, log.Count(incorrect + "LatLonAlt> const & shape)"));
    EXPECT_TRUE(model.GetProjectedShapes().empty());
    EXPECT_FALSE(model.GetOrigin() != P());
  }
  Model model;
  // True means that the kind is acceptable: the first call fixes it on the empty model, the second
  // matches it and the third conflicts with it.
  EXPECT_TRUE(model.CheckForIncorrectVertexAssignment(eCoordType_LatLonDelta));
  EXPECT_TRUE(model.CheckForIncorrectVertexAssignment(eCoordType_LatLonDelta));
  EXPECT_FALSE(model.CheckForIncorrectVertexAssignment(eCoordType_LatLonAlt));
}

}  // namespace
