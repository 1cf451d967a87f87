/*
 * Checks the vertices and ranges that ModelVBOGeometry makes out of shapes. A generator appends
 * vertices to the list of one vertex layout and records a segment with the layout, the first
 * index, the count, the primitive and the attributes. Polylines become strips made of runs with
 * caps at both ends, while polygons and quads become triangle lists. Most tests call the
 * generators directly on a geometry with a zero origin and read the lists back; the last two build
 * the geometry from a whole model, where positions are taken relative to the model's origin.
 */
#include "RenderEngine/Model/ModelVBOGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "RenderEngine/Model/Model.h"
#include "RenderEngine/Model/ModelFromJson.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/ShapeModelJson.h"
#include "foundation/Topic.h"
#include "support/LogCapture.h"

using namespace Kx::openGLMap;
using Kx::Test::LogCapture;

namespace {

using P = Kx::math::Point<3, double>;
using Points = std::vector<P>;
using Line = ModelVBOGeometry::Line;

// Common form for the vertices of both line layouts, so that the same checks can read either. The
// position stays on the centreline, and the widening is held apart in ox and oy.
struct LineVertex {
  double x, y;
  double u, v;  // stored values / 32767 for the short layout
  double ox, oy;
};

template <typename V>
LineVertex Read(const V& v) {
  // A two-byte texture coordinate is a short in which 32767 stands for 1, and other types are read
  // unchanged. One half has no exact short: 16383 reads back as 0.49998 and 16384 as 0.50002,
  // which is why u is compared with a tolerance of 1e-4.
  const double scale = sizeof(typename V::TexCoordType) == 2 ? 32767.0 : 1.0;
  return {v.GetCoord(0), v.GetCoord(1), v.GetTexCoord(0) / scale, v.GetTexCoord(1) / scale, v.GetOffsetVec(0),
          v.GetOffsetVec(1)};
}

// A geometry around the origin (0, 0, 0), for the generators to append to.
class ModelVBOGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ZeroTextureSizesDrawNothing counts warnings of this topic, so its level has to let them
    // through.
    Kx::Foundation::Topic("KxMapTriangulater").SetLevel(Kx::Foundation::LogLevel_Warning);
  }

  // The texture name matters here: without one, the size is taken from the client image instead of
  // from this width and height.
  static ShapeAttributes Textured(uint32_t width, uint32_t height, float stretch) {
    ShapeAttributes attributes("style");
    attributes.SetTextureName("tree.png");
    attributes.SetTextureWidth(width);
    attributes.SetTextureHeight(height);
    attributes.SetStretchFactor(stretch);
    return attributes;
  }
  // Returns a copy of the whole list, not just the last range. After several generator calls, a
  // range has to be found through its segment's first and count.
  std::vector<LineVertex> Lines() const {
    std::vector<LineVertex> out;
    for (const auto& v : *m_geometry.VertexContainer<Line>()) out.push_back(Read(v));
    return out;
  }
  std::vector<LineVertex> TexturedLines() const {
    std::vector<LineVertex> out;
    for (const auto& v : *m_geometry.VertexContainer<ModelVBOGeometry::TexturedLine>()) out.push_back(Read(v));
    return out;
  }
  // Needs at least one recorded segment, and a quad that is turned down records none.
  const ModelVBOGeometry::Segment& LastSegment() const { return m_geometry.GetSegments().back(); }

  // The model has no shapes, so the geometry starts without ranges and the first generator call
  // makes the first one.
  ModelVBOGeometry m_geometry{std::make_shared<Model>()};
  const ShapeAttributes m_plain{"style"};
};

TEST_F(ModelVBOGeometryTest, TwoPointPolylineIsTwoCaps) {
  m_geometry.GenerateModelPolyline({P(0, 0, 0), P(10, 0, 0)}, m_plain);
  // Five vertices for each cap. The outermost vertex is doubled at both ends, which gives
  // triangles without area where strips are joined. Across the line v is 1 at oy -1 and 0 at oy 1;
  // along it u climbs from 0 to 0.5 in the start cap, stays at 0.5 between the points and reaches
  // 1 in the end cap.
  const LineVertex expected[10] = {
      {0, 0, 0, 1, -1, -1},     {0, 0, 0, 1, -1, -1},     {0, 0, 0, 0, -1, 1},  {0, 0, 0.5, 1, 0, -1},
      {0, 0, 0.5, 0, 0, 1},     {10, 0, 0.5, 1, 0, -1},   {10, 0, 0.5, 0, 0, 1}, {10, 0, 1, 1, 1, -1},
      {10, 0, 1, 0, 1, 1},      {10, 0, 1, 0, 1, 1}};
  const auto got = Lines();
  ASSERT_EQ(10u, got.size());
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(expected[k].x, got[k].x);
    EXPECT_EQ(expected[k].y, got[k].y);
    EXPECT_NEAR(expected[k].u, got[k].u, 1e-4);
    EXPECT_NEAR(expected[k].v, got[k].v, 1e-4);
    EXPECT_EQ(expected[k].ox, got[k].ox);
    EXPECT_EQ(expected[k].oy, got[k].oy);
  }
  const auto& segment = LastSegment();
  // The layout number tells which vertex list the range indexes: 13 goes with Line, 14 with
  // TexturedLine, 2 with Plain3d, 4 with Quad and 5 with TexturedPolygon.
  EXPECT_EQ(13u, segment.layout);
  EXPECT_EQ(0u, segment.first);
  EXPECT_EQ(10u, segment.count);
  EXPECT_EQ(3u, segment.primitive);
  EXPECT_FALSE(segment.texture);
}

TEST_F(ModelVBOGeometryTest, SharpTurnsSplitTheStripIntoRuns) {
  // A right angle: the corner gets the first run's end cap, then the second
  // run's start cap, in one strip.
  m_geometry.GenerateModelPolyline({P(0, 0, 0), P(10, 0, 0), P(10, 10, 0)}, m_plain);
  const auto got = Lines();
  ASSERT_EQ(20u, got.size());
  // Vertices 5 to 9 are the end cap of the first run and 10 to 14 the start cap of the second, all
  // ten placed on the corner (10, 0).
  const double capU[10] = {0.5, 0.5, 1, 1, 1, 0, 0, 0, 0.5, 0.5};
  for (int k = 5; k < 15; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(10.0, got[k].x);
    EXPECT_EQ(0.0, got[k].y);
    EXPECT_NEAR(capU[k - 5], got[k].u, 1e-4);
  }
  EXPECT_EQ(20u, LastSegment().count);

  // 45 degrees is the largest turn inside a run: a dot product of exactly
  // 0.7071067811865476 keeps one run (5 + 2 + 5 vertices), a smaller one splits.
  const struct {
    // The directions (1, 0) and (1, y) have the dot product 1 / sqrt(1 + y * y). The first y is
    // the nearest double below 1, just enough to stay in one run; y = 1 falls below the limit and
    // gives two runs of 10 vertices.
    double y;
    size_t vertices;
  } turns[] = {{0.9999999999999999, 12}, {1.0, 20}};
  for (const auto& turn : turns) {
    ModelVBOGeometry geometry{std::make_shared<Model>()};
    geometry.GenerateModelPolyline({P(0, 0, 0), P(1, 0, 0), P(2, turn.y, 0)}, m_plain);
    EXPECT_EQ(turn.vertices, geometry.GetSegments().back().count) << turn.y;
  }
}

TEST_F(ModelVBOGeometryTest, ClimbsHaveNoSidewaysOffset) {
  m_geometry.GenerateModelPolyline({P(0, 0, 0), P(0, 0, 10)}, m_plain);
  // A vertical segment has no direction in the plane, so there is no sideways to offset to; the
  // offset has to be zero rather than the result of dividing by a zero length.
  for (const auto& v : Lines()) {
    EXPECT_EQ(0.0, v.ox);
    EXPECT_EQ(0.0, v.oy);
  }
  // A climb then a step inside one run: the corner has no mitre, and every
  // vertex stays finite.
  for (bool textured : {false, true}) {
    ModelVBOGeometry geometry{std::make_shared<Model>()};
    // The second step is (0.2, 0, 20), almost straight up, so the turn is far below 45 degrees and
    // the run is not split.
    const Points climb{P(0, 0, 0), P(0, 0, 10), P(0.2, 0, 30)};
    textured ? geometry.GenerateTexturePolyline(climb, Textured(64, 64, 1))
             : geometry.GenerateModelPolyline(climb, m_plain);
    // Plain lines take 5 + 2 + 5 vertices, textured ones 3 + 2 + 3, as their caps are shorter.
    EXPECT_EQ(textured ? 8u : 12u, geometry.GetSegments().back().count);
    auto finite = [](const auto& list) {
      return std::all_of(list.begin(), list.end(), [](const auto& v) {
        const LineVertex r = Read(v);
        return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.u) && std::isfinite(r.v) &&
               std::isfinite(r.ox) && std::isfinite(r.oy);
      });
    };
    // One of the two lists is empty in each pass and passes trivially; the count checked above
    // shows that the other one has vertices.
    EXPECT_TRUE(finite(*geometry.VertexContainer<Line>()));
    EXPECT_TRUE(finite(*geometry.VertexContainer<ModelVBOGeometry::TexturedLine>()));
  }
}

TEST_F(ModelVBOGeometryTest, TexturedPolylineRepeatsAlongItsLength) {
  // Repeat length 2 (64 / 32) 0.5 = 2; u continues across the turn's runs.
  m_geometry.GenerateTexturePolyline({P(0, 0, 0), P(3, 4, 0), P(3, 4, 12)}, Textured(64, 32, 0.5f));
  const auto got = TexturedLines();
  ASSERT_EQ(12u, got.size());
  // The first segment is 5 long and the second 12, so u grows by 5 / 2 = 2.5 and then by 12 / 2 =
  // 6 to 8.5. Values above 1 would not fit the short layout, where 32767 is already 1.
  const double u[12] = {0, 0, 0, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 8.5, 8.5, 8.5};
  const double v[12] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1};
  for (int k = 0; k < 12; ++k) {
    EXPECT_FLOAT_EQ(u[k], got[k].u) << k;
    EXPECT_EQ(v[k], got[k].v) << k;
  }
  EXPECT_EQ(14u, LastSegment().layout);
  EXPECT_EQ(3u, LastSegment().primitive);
  EXPECT_EQ("tree.png", LastSegment().attributes.GetTextureName());

  // Without a texture name the client image gives the size.
  ShapeAttributes client("style");
  client.SetClientTexture({std::shared_ptr<uint8_t[]>(new uint8_t[4 * 32 * 64]), 32, 64});
  m_geometry.GenerateTexturePolyline({P(0, 0, 0), P(3, 4, 0)}, client);
  EXPECT_FLOAT_EQ(5.0, TexturedLines().back().u);  // repeat length 2 (32 / 64) 1 = 1
  // The first index counts within the range's own list, here after the 12 vertices of the first
  // polyline.
  EXPECT_EQ(12u, LastSegment().first);
}

TEST_F(ModelVBOGeometryTest, ZeroTextureSizesDrawNothing) {
  const ShapeAttributes zeros[] = {Textured(0, 64, 1), Textured(64, 0, 1), Textured(64, 64, 0)};
  for (const ShapeAttributes& attributes : zeros) {
    LogCapture log;
    m_geometry.GenerateTexturePolyline({P(0, 0, 0), P(10, 0, 0)}, attributes);
    // A zero size still records a range, with no vertices, unlike a quad that cannot be drawn.
    EXPECT_EQ(0u, LastSegment().count);
    EXPECT_EQ(14u, LastSegment().layout);
    m_geometry.GenerateTexturePolygon({P(0, 0, 0), P(10, 0, 0), P(0, 10, 0)}, attributes);
    EXPECT_EQ(0u, LastSegment().count);
    EXPECT_EQ(5u, LastSegment().layout);
    // One warning comes from the polyline and one from the polygon; the capture is new in each
    // pass, so the count starts again.
    EXPECT_EQ(2u, log.Count("Warning(KxMapTriangulater): The texture width or height or stretchFactor is 0\n"));
  }
  EXPECT_TRUE(m_geometry.VertexContainer<ModelVBOGeometry::TexturedLine>()->empty());
  EXPECT_TRUE(m_geometry.VertexContainer<ModelVBOGeometry::TexturedPolygon>()->empty());
}

TEST_F(ModelVBOGeometryTest, PolygonsAreTriangleLists) {
  m_geometry.GenerateModelPolygon({P(0, 0, 1), P(10, 0, 1), P(10, 10, 1), P(0, 10, 1)}, m_plain);
  const auto& plain = *m_geometry.VertexContainer<ModelVBOGeometry::Plain3d>();
  // Four corners make two triangles of three vertices each, with shared corners repeated.
  ASSERT_EQ(6u, plain.size());
  for (const auto& v : plain) EXPECT_EQ(1.0f, v.GetCoord(2));
  EXPECT_EQ(2u, LastSegment().layout);
  EXPECT_EQ(2u, LastSegment().primitive);
  EXPECT_EQ("", LastSegment().attributes.GetTextureName());

  // Texture coordinates: position / (size f), f = (64 / 32) 1 = 2.
  m_geometry.GenerateTexturePolygon({P(0, 0, 0), P(128, 0, 0), P(0, 64, 0)}, Textured(64, 32, 1));
  const auto& textured = *m_geometry.VertexContainer<ModelVBOGeometry::TexturedPolygon>();
  ASSERT_EQ(3u, textured.size());
  for (const auto& v : textured) {
    EXPECT_FLOAT_EQ(v.GetCoord(0) / 128.0f, v.GetTexCoord(0));
    EXPECT_FLOAT_EQ(v.GetCoord(1) / 64.0f, v.GetTexCoord(1));
  }
  EXPECT_EQ(5u, LastSegment().layout);

  // Points that fill nothing still give their (empty) range.
  m_geometry.GenerateModelPolygon({P(0, 0, 0), P(1, 1, 0)}, m_plain);
  // Starts at 6, after the square's vertices: the textured polygon made in between went to a list
  // of its own.
  EXPECT_EQ(6u, LastSegment().first);
  EXPECT_EQ(0u, LastSegment().count);
}

TEST_F(ModelVBOGeometryTest, QuadFromTwoCorners) {
  m_geometry.GenerateTexturedQuad({P(0, 0, 5), P(10, 20, 7)}, m_plain);
  // A reference to the live list, so the size check at the end of the test also sees what later
  // calls append.
  const auto& quad = *m_geometry.VertexContainer<ModelVBOGeometry::Quad>();
  ASSERT_EQ(6u, quad.size());
  // Height follows y: the two corners at y 0 take 5 from the first point, those at y 20 take 7
  // from the second. A set is used because six vertices repeat two of the four corners.
  const std::set<std::vector<float>> corners{{0, 0, 5}, {0, 20, 7}, {10, 20, 7}, {10, 0, 5}};
  std::set<std::vector<float>> used;
  for (const auto& v : quad) used.insert({v.GetCoord(0), v.GetCoord(1), v.GetCoord(2)});
  EXPECT_EQ(corners, used);
  const short tex[6][2] = {{32767, 0}, {0, 32767}, {0, 0}, {0, 32767}, {32767, 0}, {32767, 32767}};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(tex[k][0], quad[k].GetTexCoord(0)) << k;
    EXPECT_EQ(tex[k][1], quad[k].GetTexCoord(1)) << k;
  }
  EXPECT_EQ(4u, LastSegment().layout);
  EXPECT_EQ(2u, LastSegment().primitive);  // two triangles

  // Other point counts, and corners that enclose nothing, add no range.
  m_geometry.GenerateTexturedQuad({P(0, 0, 0), P(1, 0, 0), P(1, 1, 0)}, m_plain);
  m_geometry.GenerateTexturedQuad({P(1, 1, 1), P(1, 1, 1)}, m_plain);
  EXPECT_EQ(1u, m_geometry.GetSegments().size());
  EXPECT_EQ(6u, quad.size());
}

TEST_F(ModelVBOGeometryTest, ModelShapesRelativeToTheOrigin) {
  auto model = std::make_shared<Model>();
  ShapeAttributes named("style");
  named.SetTextureName("tree.png");
  Polyline<LatLonAlt> line(ShapeAttributes("style"));
  line.SetCoordinates({{0, 0, 100}, {0, 0.001, 100}});
  Polyline<LatLonAlt> namedLine(named);
  namedLine.SetCoordinates({{0, 0, 100}, {0.001, 0, 100}});
  Polygon<LatLonAlt> polygon(ShapeAttributes("style"));
  polygon.SetCoordinates({{0, 0, 130}, {0, 0.001, 130}, {0.001, 0, 130}});
  Polyline<LatLonAlt> empty(ShapeAttributes("style"));
  model->Add(line);
  model->Add(namedLine);
  model->Add(polygon);
  model->Add(empty);

  const ModelVBOGeometry geometry(model);
  EXPECT_FALSE(geometry.GetOrigin() != model->GetOrigin());
  const auto& segments = geometry.GetSegments();
  ASSERT_EQ(4u, segments.size());
  // A texture name alone keeps a polyline in layout 13 and only replaces the default
  // RoadTexture.png. The shape without points still gets a range, so ranges and shapes stay in
  // step.
  const uint32_t layouts[4] = {13, 13, 2, 13};
  const uint32_t counts[4] = {10, 10, 3, 0};
  const char* textures[4] = {"RoadTexture.png", "tree.png", "", "RoadTexture.png"};
  int k = 0;
  for (const auto& segment : segments) {
    EXPECT_EQ(layouts[k], segment.layout) << k;
    EXPECT_EQ(counts[k], segment.count) << k;
    EXPECT_EQ(textures[k], segment.attributes.GetTextureName()) << k;
    ++k;
  }
  // Positions relative to the origin: the line starts there, and the polygon
  // stands 30 m above the origin's altitude.
  EXPECT_EQ(0.0f, geometry.VertexContainer<Line>()->front().GetCoord(0));
  for (const auto& v : *geometry.VertexContainer<ModelVBOGeometry::Plain3d>()) EXPECT_EQ(30.0f, v.GetCoord(2));
  // Copies share the lists.
  const ModelVBOGeometry copy(geometry);
  // Compares the pointers, not the contents: both geometries refer to the same list.
  EXPECT_EQ(geometry.VertexContainer<Line>(), copy.VertexContainer<Line>());
}

// A polyline from the south pole, a triangle in a city and a polyline to the
// north pole: every shape keeps its vertices, all within the grid, with the
// Mercator table off or on.
class ModelVBOGeometryAtThePoles : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves the test early, so the table cannot leak into other tests.
  void TearDown() override { Kx::math::buildMercatorTable(0); }  // process-wide
};

TEST_F(ModelVBOGeometryAtThePoles, EveryShapeKeepsItsVerticesWithinTheGrid) {
  const std::string text = Kx::Test::ShapeModelJson(
      {Kx::Test::ShapeJson("1", {{-90, 0, 0}, {-80, 0, 0}}),
       Kx::Test::ShapeJson("0", {{52.5, 13.4, 0}, {52.5, 13.5, 0}, {52.6, 13.4, 0}}),
       Kx::Test::ShapeJson("1", {{80, 0, 0}, {90, 0, 0}})});
  for (unsigned kb : {0u, 1u}) {
    SCOPED_TRACE(kb);
    // Has to come before the model is made, because points are projected when shapes are added. 0
    // turns the table off, 1 builds it.
    Kx::math::buildMercatorTable(kb);
    const auto model = Kx::openGLMap::modelFromJsonText(text);
    ASSERT_TRUE(model);
    const ModelVBOGeometry geometry(model);
    EXPECT_FALSE(geometry.GetOrigin() != P(16777216, 0, 0));
    const auto& segments = geometry.GetSegments();
    ASSERT_EQ(3u, segments.size());
    for (const auto& segment : segments) EXPECT_GT(segment.count, 0u);
    // Positions are relative to the origin on the grid's southern edge.
    const double size = Kx::math::MaxGlobalCoordinate();
    std::vector<LineVertex> vertices;
    for (const auto& v : *geometry.VertexContainer<Line>()) vertices.push_back(Read(v));
    for (const auto& v : *geometry.VertexContainer<ModelVBOGeometry::TexturedLine>()) vertices.push_back(Read(v));
    ASSERT_FALSE(vertices.empty());
    // A NaN fails both comparisons and so fails the check as well. Polygon vertices are not
    // collected here; for them only the count is checked.
    for (const LineVertex& v : vertices) EXPECT_TRUE(v.y >= 0 && v.y <= size) << v.y;
  }
}

}  // namespace
