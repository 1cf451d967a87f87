// The vehicle's buffers: the accuracy square and texture, ring strips, the
// range rings with their borders, and the ADI line. Buffers are baked on the
// headless device and drawn where the picture says what they mean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "RenderEngine/Overlays/KxMapVehicleGeometry.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Renderers/KxMapRenderInterpolate.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/FileResourceProxy.h"
#include "support/GlesDeviceFixture.h"
#include "support/ProjectFolders.h"
#include "support/ResourceProxyFactory.h"
#include "support/TempDir.h"

using namespace Kx::Graphics;
using Kx::math::DM5Position;
using Kx::math::LatLonHeight;
namespace geometry = KxMapVehicleGeometry;

namespace {

// Compares the raw bytes, so two vertices match only if position, texture coordinates and any
// further attribute are identical bit for bit. The strip tests use it to find the repeated
// vertices at both ends of a run.
template <typename V>
bool SameVertex(const V& a, const V& b) {
  return std::memcmp(&a, &b, sizeof(V)) == 0;
}

// Distance in the x-y plane from the buffer's own origin. Ring vertices are laid out around that
// origin, so this reads as the ring radius plus or minus the border width.
template <typename V>
float Radius(const V& v) {
  return std::hypot(v.GetCoord(0), v.GetCoord(1));
}

// Gives each test a vehicle that already stands at its fix. Geometry is checked in two ways: by
// reading the vertices directly, and by baking a buffer, passing it to Draw and probing single
// pixels with Drawn.
class KxMapVehicleGeometryTest : public Kx::Test::GlesDeviceFixture {
 protected:
  // 200 global units from the middle of the target reach its edge.
  static constexpr float kUnitsToEdge = 200;

  void SetUp() override {
    GlesDeviceFixture::SetUp();
    m_vehicle = std::make_unique<KxMapVehicle>(m_device, m_conf, nullptr);
    // At the equator, where a metre is about 0.84 global units.
    m_vehicle->SetPosition(LatLonHeight(0, 0, 0), 0);
    // The first Update snaps the smoothed values to the fix, so tests that read the position
    // afterwards start from a vehicle at rest.
    m_vehicle->Update(0.016f);
  }
  void TearDown() override {
    // The vehicle goes first, so that what it holds of the device is released before the base
    // fixture tears down.
    m_vehicle.reset();
    GlesDeviceFixture::TearDown();
  }

  // Draws `count` vertices from `first` of a baked buffer in red on black;
  // positions are three floats at `positionOffset`. With `width` the
  // vertices are the line layout: two floats of position, then an offset
  // scaled by the width.
  void Draw(const std::shared_ptr<GpuBuffer>& buffer, uint32_t positionOffset, ePrimitiveTopology topology,
            unsigned first, unsigned count, float width = 0) {
    // Dividing by kUnitsToEdge puts 200 units at clip coordinate 1. std::to_string writes a float
    // with decimals, as in 10.000000, which GLSL ES needs because it does not convert integer
    // literals to float. At width 0 the offset term drops out.
    const std::string vertexShader = "attribute vec3 pos_attr;\n"
                                     "attribute vec2 offset_attr;\n"
                                     "void main() {\n"
                                     "  vec2 p = pos_attr.xy + offset_attr * " +
                                     std::to_string(width) + ";\n  gl_Position = vec4(p / " +
                                     std::to_string(kUnitsToEdge) + ", 0.0, 1.0);\n}\n";
    auto program = MakeProgram(vertexShader.c_str(),
                               "precision mediump float;\n"
                               "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    InputComponent components[2];
    components[0].type = 6;
    // The line layout stores two position floats (8 bytes), the others three (12 bytes). The
    // shader reads x and y alone, so both layouts give the same picture.
    components[0].count = width > 0 ? 2 : 3;
    components[0].name = "pos_attr";
    components[0].offset = positionOffset;
    components[0].size = width > 0 ? 8 : 12;
    components[1].type = 6;
    components[1].count = 2;
    // Without a width the second component gets a name the shader does not declare and a size of
    // 0, so no vertex data feeds offset_attr; its value is multiplied by 0 anyway.
    components[1].name = width > 0 ? "offset_attr" : "absent_attr";
    components[1].offset = positionOffset + components[0].size;
    components[1].size = width > 0 ? 8 : 0;
    auto layout = program->CreateInputLayout(components, 2);
    // Each Draw starts from black, so a later probe sees the latest vertex range alone and not
    // what an earlier call left behind.
    m_device->ClearFramebuffer(0, 0, 0, 0, false);
    m_device->SetDepthBufferParam(false, false, eCompareFunction_Always);
    // Triangles in a strip or fill may wind either way; with culling off and the depth test always
    // passing, each one leaves its pixels.
    m_device->SetCullFaceParam(eCullFaceOption_None);
    m_device->BindGpuProgram(program);
    m_device->BindGpuBuffer(buffer);
    m_device->BindInputLayout(layout);
    m_device->DrawArray(topology, first, count);
    m_device->UnbindInputLayout(layout);
    m_device->UnbindGpuBuffer(buffer);
    m_device->UnbindGpuProgram(program);
  }
  // Whether the pixel at (x, y) global units from the middle was drawn.
  bool Drawn(float x, float y) {
    // Maps -200..200 units to 0..kWidth: 100 units lands at three quarters of the width. Exactly
    // 200 would give kWidth, one past the last column, so probes must stay below the edge.
    const int px = static_cast<int>(kWidth / 2 + x / kUnitsToEdge * kWidth / 2);
    const int py = static_cast<int>(kHeight / 2 + y / kUnitsToEdge * kHeight / 2);
    return Pixel(px, py)[0] == 255;
  }
  // The counter belongs to a shared instance and includes other buffers, so compare a difference,
  // not the absolute value.
  static int64_t VboBytes() { return KxMapStatistics::Instance()->GPUVboFootprint(); }

  std::shared_ptr<KxMapConf> m_conf = std::make_shared<KxMapConf>(configs_default_view_json);
  std::unique_ptr<KxMapVehicle> m_vehicle;
};

TEST_F(KxMapVehicleGeometryTest, AccuracySquareIsTwoTexturedTriangles) {
  const auto& square = m_vehicle->GetSquareVBO();
  ASSERT_EQ(square, m_vehicle->GetAccuracyRadiusVBO());
  ASSERT_EQ(square->Count(), 6u);
  // Both triangles share the diagonal from (-0.5, -0.5) to (0.5, 0.5). The square has side 1 and
  // is centred on the origin, with texture coordinates running from 0 to 1 across it.
  const float expected[6][4] = {{-0.5f, -0.5f, 0, 0}, {0.5f, 0.5f, 1, 1}, {-0.5f, 0.5f, 0, 1},
                                {-0.5f, -0.5f, 0, 0}, {0.5f, -0.5f, 1, 0}, {0.5f, 0.5f, 1, 1}};
  for (int i = 0; i < 6; ++i) {
    const auto& v = (*square->GetVertices())[i];
    EXPECT_EQ(v.GetCoord(0), expected[i][0]) << i;
    EXPECT_EQ(v.GetCoord(1), expected[i][1]) << i;
    EXPECT_EQ(v.GetCoord(2), 0.0f) << i;
    // Texture coordinates are stored as normalized shorts, so 1 becomes 32767.
    EXPECT_EQ(v.GetTexCoord(0), short(expected[i][2] * 32767)) << i;
    EXPECT_EQ(v.GetTexCoord(1), short(expected[i][3] * 32767)) << i;
  }
  const int64_t before = VboBytes();
  square->Bake();
  // Six vertices of 16 bytes: three position floats make 12 and two texture shorts make 4.
  EXPECT_EQ(VboBytes() - before, 6 * 16);
}

TEST_F(KxMapVehicleGeometryTest, AccuracyTextureLoadsFromTheResourceFolder) {
  Kx::Test::TempDir resources;
  std::ifstream png(Kx::Test::SourceFolder() + "/resources/textures/radius.png", std::ios::binary);
  std::stringstream bytes;
  bytes << png.rdbuf();
  // Stops here if the source image could not be read; otherwise an empty file would be copied and
  // the later checks would fail for a misleading reason.
  ASSERT_GT(bytes.str().size(), 0u);
  resources.WriteFile("textures/radius.png", bytes.str());
  auto proxy = std::make_shared<Kx::Tools::FileResourceProxy>(resources.Path());
  auto loader = std::make_shared<KxMapTextureLoader>(m_device, std::make_shared<Kx::Tools::ResourceProxyFactory>(proxy),
                                                     std::make_shared<KxMapConf>(configs_default_engine_json));
  // The fixture's vehicle was made without a loader, so this test needs its own.
  KxMapVehicle vehicle(m_device, m_conf, loader);
  const auto& texture = vehicle.GetAccuracyRadiusTexture();
  ASSERT_TRUE(texture);
  EXPECT_EQ(proxy->RequestedNames(), std::vector<std::string>{"textures/radius.png"});
  EXPECT_FALSE(texture->IsLoaded()) << "drawn only once uploaded";
  // The constructor already hands out a texture object, but its image arrives during Pump. Code
  // that draws it has to check IsLoaded first.
  loader->Pump();
  EXPECT_TRUE(texture->IsLoaded());
  EXPECT_EQ(texture->GetImageWidth(), 128u);
}

TEST_F(KxMapVehicleGeometryTest, SegmentCountsKeepTheChordErrorAndStayBounded) {
  struct Case {
    double radius, error;
    int expected;
  };
  // The ordinary counts fit ceil(pi / (4 acos(1 - error / radius))) per quarter. For radius 100
  // and error 0.5, acos(0.995) is 0.100, giving 7.85 and so 8. Tiny, zero, negative and NaN radii
  // give the minimum of 2; an error of 0 gives the maximum.
  const Case cases[] = {
      {100, 0.5, 8}, {1000, 1, 18}, {10, 0.5, 3}, {0.6, 0.5, 2}, {0.2, 0.5, 2},  // acos undefined
      {0, 0.5, 2},   {-5, 0.5, 2},  {NAN, 0.5, 2},
      {1e20, 0.5, geometry::kMaxSegmentsPerQuarter},  // acos of 1 is 0
      {1e6, 1e-3, geometry::kMaxSegmentsPerQuarter},  {1000, 0, geometry::kMaxSegmentsPerQuarter},
  };
  for (const Case& c : cases) EXPECT_EQ(geometry::SegmentCount(c.radius, c.error), c.expected) << c.radius;
}

TEST_F(KxMapVehicleGeometryTest, RingStripIsOneClosedRunAroundTheCircle) {
  // A border without width gives an empty list rather than null, so callers can still ask for its
  // size.
  EXPECT_TRUE(geometry::BuildRingStrip(50, 0, 3)->empty());
  EXPECT_TRUE(geometry::BuildRingStrip(0, 2, 3)->empty()) << "every point coincides";
  auto strip = geometry::BuildRingStrip(100, 10, 3);
  // Three segments per quarter make 12 chords and 13 points, the first repeated to close the ring.
  // Two vertices per point are 26; the run's two ends add the other 6.
  ASSERT_EQ(strip->size(), 32u) << "13 points as one run: 8n + 8";
  EXPECT_TRUE(SameVertex((*strip)[0], (*strip)[1]));
  EXPECT_TRUE(SameVertex((*strip)[30], (*strip)[31]));
  // Covers vertices 5 to 26 and leaves out both ends, where the repeated vertices sit.
  for (size_t i = 5; i + 5 < strip->size(); ++i) {
    const auto& v = (*strip)[i];
    // v is 1 on the outer side, 0 on the inner, around the whole ring.
    EXPECT_NEAR(Radius(v), v.GetTexCoord(1) ? 110 : 90, 2.0) << i;
    EXPECT_EQ(v.GetTexCoord(0), short(0.5 * 32767)) << i;
  }

  auto vbo = std::make_shared<KxMapVehicle::RingVBO>(m_device, strip);
  vbo->Bake();
  // The position starts 4 bytes into a ring vertex, while the range fill has it at offset 0.
  Draw(vbo->GetGpuBuffer(), 4, ePrimitiveTopology_TriangleStrip, 0, vbo->Count());
  EXPECT_FALSE(Drawn(0, 0));
  // The angles also fall between ring points. The middle of a 30 degree chord lies at 100 cos 15°
  // = 96.6, so a probe at 100 is still well inside a border reaching 10 units to each side.
  for (double angle = 0.1; angle < 6.28; angle += 0.5)
    EXPECT_TRUE(Drawn(100 * std::cos(angle), 100 * std::sin(angle))) << angle;
  EXPECT_FALSE(Drawn(70, 0));
  EXPECT_FALSE(Drawn(0, 130));
}

TEST_F(KxMapVehicleGeometryTest, RangeFillShadesEverythingOutsideEachRadius) {
  const float u = Kx::math::metersToGlobalAtLat(1.0f, 0.0);
  m_vehicle->SetRangeRadius(60, 120);  // metres
  const KxMapRangeRings& rings = m_vehicle->GetRangeRings();
  const int n = rings.SegmentCount();
  // Both rings share one segment count, taken from the larger radius, so the two halves of the
  // buffer have equal length.
  EXPECT_EQ(n, geometry::SegmentCount(120 * u, 1.0));
  EXPECT_FLOAT_EQ(rings.Radius(0), 60 * u);
  const auto& fill = m_vehicle->GetRangeRingVBO();
  const auto& segments = *m_vehicle->GetRangeRingSegments();
  // Each ring takes 12n + 12 vertices, that is 4n + 4 triangles. Ring 0 fills the first half of
  // the buffer and ring 1 the second, which the segments' ranges must match.
  ASSERT_EQ(fill->Count(), 24u * n + 24);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].firstVertex, 0u);
  EXPECT_EQ(segments[0].vertexCount, 12u * n + 12);
  EXPECT_EQ(segments[1].firstVertex, 12u * n + 12);
  EXPECT_EQ(segments[1].vertexCount, 12u * n + 12);
  EXPECT_EQ(segments[0].fillColor.Get(), "#00000020");
  EXPECT_EQ(segments[1].borderColor.Get(), "#ffa500ff");
  // The first radii have no earlier size to ease from, so they are drawn at full scale at once.
  EXPECT_EQ(segments[0].drawScale, 1.0f);

  fill->Bake();
  Draw(fill->GetGpuBuffer(), 0, ePrimitiveTopology_TriangleList, segments[0].firstVertex, segments[0].vertexCount);
  EXPECT_FALSE(Drawn(0, 0));
  // 60 m is about 50 units here. This point is 46 units from the middle and stays clear; the next
  // is 60 units away and is shaded.
  EXPECT_FALSE(Drawn(-35, 30));
  EXPECT_TRUE(Drawn(-45, 40));
  EXPECT_TRUE(Drawn(190, -190)) << "out to the corners";
  Draw(fill->GetGpuBuffer(), 0, ePrimitiveTopology_TriangleList, segments[1].firstVertex, segments[1].vertexCount);
  // 120 m is about 101 units, so 95 is inside the second ring although it lies outside the first.
  EXPECT_FALSE(Drawn(0, 95));
  EXPECT_TRUE(Drawn(0, 105));
}

TEST_F(KxMapVehicleGeometryTest, RangeRadiusChangesRebuildOnlyFromSixUnitsAndEase) {
  const float u = Kx::math::metersToGlobalAtLat(1.0f, 0.0);
  // Dividing by u turns units into metres, so the steps below can be read directly against the
  // rebuild threshold, which is in global units.
  m_vehicle->SetRangeRadius(100 / u, 200 / u);  // 100 and 200 units
  // Holding a copy of the pointer keeps the old buffer alive, so a rebuilt one cannot reuse its
  // address and pass for the same buffer.
  const auto fill = m_vehicle->GetRangeRingVBO();
  const auto borders = m_vehicle->GetRangeBorderVBO(3, 1);

  m_vehicle->SetRangeRadius(105 / u, 195 / u);
  EXPECT_EQ(m_vehicle->GetRangeRingVBO(), fill) << "5 units: nothing happens";
  EXPECT_EQ(m_vehicle->GetRangeBorderVBO(3, 1), borders);

  m_vehicle->SetRangeRadius(100 / u, 207 / u);
  EXPECT_NE(m_vehicle->GetRangeRingVBO(), fill) << "6 units rebuild";
  const auto& segments = *m_vehicle->GetRangeRingSegments();
  EXPECT_NEAR(segments[0].drawScale, 1.0f, 1e-5);
  // The new buffer has radius 207, so a scale of 200 / 207 = 0.966 shows it at the former 200
  // units.
  EXPECT_NEAR(segments[1].drawScale, 200.0f / 207, 1e-5) << "drawn at the old size first";
  m_vehicle->Update(0.1f);
  const float k = 1 - std::exp(-0.1f / 0.35f);  // 0.1 s with the rings' damping 0.35
  // The Update changed the scale in the list already referenced, without a rebuild. With k about
  // 0.249 it moves from 0.966 to about 0.975.
  EXPECT_NEAR(segments[1].drawScale, 200.0f / 207 + k * (1 - 200.0f / 207), 1e-5);
  for (int i = 0; i < 200; ++i) m_vehicle->Update(0.1f);
  EXPECT_NEAR((*m_vehicle->GetRangeRingSegments())[1].drawScale, 1.0f, 1e-5);
  EXPECT_NE(m_vehicle->GetRangeBorderVBO(3, 1)[1], borders[1]) << "the border cache was emptied";

  // Tiny radii count as 0.005 m.
  m_vehicle->SetRangeRadius(0, -3);
  // Zero and negative radii are raised to the minimum instead of being refused, so a ring always
  // has a positive radius.
  EXPECT_FLOAT_EQ(m_vehicle->GetRangeRings().Radius(0), Kx::math::metersToGlobalAtLat(0.005f, 0.0));
}

TEST_F(KxMapVehicleGeometryTest, RangeBordersAreCachedPerLevelAndDistance) {
  const float u = Kx::math::metersToGlobalAtLat(1.0f, 0.0);
  EXPECT_FALSE(m_vehicle->GetRangeBorderVBO(2, 1)[0]) << "no rings yet";
  m_vehicle->SetRangeRadius(100 / u, 20 / u);
  const int n = m_vehicle->GetRangeRings().SegmentCount();

  const auto borders = m_vehicle->GetRangeBorderVBO(2.4f, 3.0f);  // level 2: 1.22 · 4 · 3
  ASSERT_TRUE(borders[0]);
  ASSERT_TRUE(borders[1]);
  // The same closed run as BuildRingStrip makes, with the segment count shared by both rings.
  EXPECT_EQ(borders[0]->Count(), 8u * n + 8);
  // Vertex 9 is on the outer side of the ring.
  EXPECT_NEAR(Radius((*borders[0]->GetVertices())[9]), 100 + 1.22f * 4 * 3, 0.5);
  EXPECT_EQ(m_vehicle->GetRangeBorderVBO(1.6f, 3.0f), borders) << "1.6 rounds to the same level";
  // The level stays 2, but the width grows to 1.22 · 4 · 3.5 = 17.08, still narrower than the 20
  // unit ring.
  const auto other = m_vehicle->GetRangeBorderVBO(2.4f, 3.5f);
  EXPECT_NE(other[0], borders[0]) << "another distance rebuilds";
  EXPECT_EQ(m_vehicle->GetRangeBorderVBO(2.4f, 3.5f), other);

  // A border as wide as its ring is not built; levels past the list use its
  // last entry (0.28 · 2^16).
  const auto wide = m_vehicle->GetRangeBorderVBO(6, 1);  // 0.8 · 64 = 51.2
  EXPECT_TRUE(wide[0]);
  // The two borders are decided separately: 51.2 is less than 100 but more than 20, so a caller
  // must test each entry for null.
  EXPECT_FALSE(wide[1]);
  // Level 16 alone gives 0.28 · 65536 = 18350 units; the small distance brings that down to 18.35,
  // narrow enough for a border to be built.
  const auto far = m_vehicle->GetRangeBorderVBO(40, 0.001f);
  const auto last = m_vehicle->GetRangeBorderVBO(16, 0.001f);
  ASSERT_TRUE(far[0]);
  EXPECT_NEAR(Radius((*far[0]->GetVertices())[9]), Radius((*last[0]->GetVertices())[9]), 1e-3);
  EXPECT_NEAR(Radius((*far[0]->GetVertices())[9]), 100 + 0.28 * 65536 * 0.001, 0.5);
  // A zoom that is not a number reads level 0.
  const auto nan = m_vehicle->GetRangeBorderVBO(NAN, 1);
  ASSERT_TRUE(nan[0]);
  // Level 0 gives 1.5 · 1 · 1, so the outer side lies at 101.5.
  EXPECT_NEAR(Radius((*nan[0]->GetVertices())[9]), 101.5, 0.5);
}

TEST_F(KxMapVehicleGeometryTest, AdiLineRunsFromTheEndPointToTheLastFix) {
  const DM5Position fix = m_vehicle->GetPositionDM5();
  m_vehicle->SetADIEndpoint(Kx::math::Point3<double>(fix.X() - 150, fix.Y(), 0));
  const auto line = m_vehicle->GetADIVBO();
  // Two points with two vertices each, two for each cap, and one repeated vertex at either end
  // make 10.
  ASSERT_EQ(line->Count(), 10u);
  const auto& v = *line->GetVertices();
  EXPECT_TRUE(SameVertex(v[0], v[1]));
  EXPECT_TRUE(SameVertex(v[8], v[9]));
  // Coordinates are relative to the vehicle, which keeps them small enough for floats: the end
  // point is at -150 and the fix at 0.
  EXPECT_EQ(v[0].GetCoord(0), -150.0f);
  EXPECT_EQ(v[9].GetCoord(0), 0.0f);
  // Start cap behind the end point, on the side vector (d = +x, N = (0, -1)).
  EXPECT_EQ(v[0].GetOffsetVec(0), -1.0f);
  // The cap's offset is -d + N = (-1, 0) + (0, -1), so the width pushes it both back and sideways.
  EXPECT_EQ(v[0].GetOffsetVec(1), -1.0f);
  EXPECT_EQ(v[0].GetTexCoord(1), 32767);

  // Kept until the end point or the position changes.
  m_vehicle->SetADIEndpoint(Kx::math::Point3<double>(fix.X() - 150, fix.Y(), 0));
  EXPECT_EQ(m_vehicle->GetADIVBO(), line);
  m_vehicle->SetElevationDM5(12);
  // Elevation is part of the position, so changing it alone replaces the line.
  EXPECT_NE(m_vehicle->GetADIVBO(), line);
  const auto atElevation = m_vehicle->GetADIVBO();
  m_vehicle->SetADIEndpoint(Kx::math::Point3<double>(fix.X(), fix.Y(), 12));
  EXPECT_NE(m_vehicle->GetADIVBO(), atElevation);
  // The line has no direction when both points coincide. The getter then returns an empty buffer,
  // not null.
  EXPECT_EQ(m_vehicle->GetADIVBO()->Count(), 0u) << "an end point on the vehicle has no line";

  // The vehicle has moved on to newer buffers, but this pointer still owns the first line, so it
  // can be baked and drawn.
  line->Bake();
  Draw(line->GetGpuBuffer(), 4, ePrimitiveTopology_TriangleStrip, 0, line->Count(), 10);
  EXPECT_TRUE(Drawn(-75, 0));
  // With width 10 the cap runs from -150 to -160. At the vehicle's end it reaches +10, so the
  // probe at 30 below stays black.
  EXPECT_TRUE(Drawn(-155, 0)) << "the cap reaches a width past the end";
  EXPECT_FALSE(Drawn(-75, 30));
  EXPECT_FALSE(Drawn(30, 0));
}

TEST_F(KxMapVehicleGeometryTest, AdiWidthBlendsTheLevelsEntries) {
  EXPECT_DOUBLE_EQ(m_vehicle->ADIWidth(-1), 1.5);
  EXPECT_DOUBLE_EQ(m_vehicle->ADIWidth(0), 1.5);
  // Halfway between level 2, 1.22 · 4 = 4.88, and level 3, 1.09 · 8 = 8.72.
  EXPECT_NEAR(m_vehicle->ADIWidth(2.5f), 6.8, 1e-9);
  // From level 16 on both entries are the last one.
  for (float zoom : {16.0f, 16.5f, 20.25f})
    EXPECT_DOUBLE_EQ(m_vehicle->ADIWidth(zoom), KxMapRenderInterpolate(zoom).Interpolate(0.28, 0.28)) << zoom;
  EXPECT_DOUBLE_EQ(m_vehicle->ADIWidth(NAN), 1.5);
  // The elements are live.
  ASSERT_TRUE(m_conf->SetParam<double>("vehicle.adi_line.width.0", 2.0));
  // Level 0 multiplies the entry by 2^0, so the new value comes back unchanged, without making a
  // new vehicle.
  EXPECT_DOUBLE_EQ(m_vehicle->ADIWidth(0), 2.0);
}

}  // namespace
