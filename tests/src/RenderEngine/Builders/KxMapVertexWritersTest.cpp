/*
 * Checks how the addVertex overloads turn points, texture coordinates, offsets and colours into
 * packed vertices. Each test appends to a vector whose vertex type selects the layout, then reads
 * the stored values or raw bytes back. Short texture coordinates are scaled by 32767, truncated
 * towards zero and cut to their low 16 bits, while float ones are stored as given. The last tests
 * pin the byte sizes and compare the float and double overloads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "RenderEngine/Builders/KxMapVertexWriters.h"

namespace {

using Textured = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;

// Sends one u through a whole vertex, so the conversion is tested as addVertex applies it.
short StoredU(double u) {
  std::vector<Textured> v;
  addVertex(v, Kx::math::Point3<double>(), Kx::math::Point2<double>(u, 0));
  return v.back().GetTexCoord(0);
}

TEST(KxMapVertexWriters, TexturedVertexConversions) {
  // Starts with one vertex to show that addVertex appends and does not overwrite.
  std::vector<Textured> vertices(1);
  addVertex(vertices, Kx::math::Point3<double>(1.0 / 3.0, -2.5, 1e10), Kx::math::Point2<double>(1.0, 0.5));
  ASSERT_EQ(2u, vertices.size());
  const Textured& v = vertices[1];
  EXPECT_EQ(32767, v.GetTexCoord(0));
  EXPECT_EQ(16383, v.GetTexCoord(1));  // 16383.5 truncated
  EXPECT_EQ(static_cast<float>(1.0 / 3.0), v.GetCoord(0));
  EXPECT_EQ(-2.5f, v.GetCoord(1));
  EXPECT_EQ(1e10f, v.GetCoord(2));

  // Values outside -1 to 1 wrap: 2.0 gives 65534, or 0xFFFE, which reads as -2 in a short.
  // -0.99999 gives -32766.67, which truncates towards zero to -32766.
  struct Case {
    double in;
    short stored;
  } cases[] = {{0.0, 0}, {-1.0, -32767}, {2.0, -2}, {-0.99999, -32766}};
  for (const Case& c : cases) EXPECT_EQ(c.stored, StoredU(c.in)) << c.in;
  // Out of the 32-bit range or NaN: defined, not undefined conversions.
  EXPECT_EQ(-1, StoredU(1e12));  // saturates at 0x7FFFFFFF, low bits 0xFFFF
  EXPECT_EQ(0, StoredU(std::numeric_limits<double>::quiet_NaN()));
}

TEST(KxMapVertexWriters, LineAndPolygonLayouts) {
  using Kx::math::Point2;
  using Kx::math::Point3;
  using Kx::math::TexCoord;
  using Kx::math::Vertex;
  // The two line layouts differ only in the type of their texture coordinates, so the same kind of
  // call scales u in one and keeps it in the other.
  std::vector<Vertex<0, TexCoord<2, short>, 0, 2, true, false>> line;
  addVertex(line, Point2<double>(1.5, -2), Point2<double>(0.5, 1), Kx::math::Vec2<double>(-1, 0.25));
  std::vector<Vertex<0, TexCoord<2, float>, 0, 2, true, false>> texturedLine;
  addVertex(texturedLine, Point2<double>(1.5, -2), Point2<double>(2.25, 1), Kx::math::Vec2<double>(-1, 0.25));
  EXPECT_EQ(16383, line[0].GetTexCoord(0));
  EXPECT_EQ(32767, line[0].GetTexCoord(1));
  EXPECT_EQ(2.25f, texturedLine[0].GetTexCoord(0));  // floats as given, not scaled
  EXPECT_EQ(1.5f, line[0].GetCoord(0));
  EXPECT_EQ(-2.0f, texturedLine[0].GetCoord(1));
  // The offset is stored beside the position and not added to it.
  EXPECT_EQ(-1.0f, line[0].GetOffsetVec(0));
  EXPECT_EQ(0.25f, texturedLine[0].GetOffsetVec(1));

  std::vector<Vertex<0, TexCoord<0, short>, 0, 3, false, false>> plain;
  addVertex(plain, Point3<double>(1, 2, 3));
  std::vector<Vertex<0, TexCoord<2, float>, 0, 3, false, false>> textured;
  addVertex(textured, Point3<double>(1, 2, 3), Point2<double>(-0.5, 4));
  EXPECT_EQ(3.0f, plain[0].GetCoord(2));
  EXPECT_EQ(3.0f, textured[0].GetCoord(2));
  EXPECT_EQ(-0.5f, textured[0].GetTexCoord(0));
  EXPECT_EQ(4.0f, textured[0].GetTexCoord(1));
}

TEST(KxMapVertexWriters, ColouredVerticesCopyTheColourBytes) {
  std::vector<Kx::math::Vertex<4, Kx::math::TexCoord<0, short>, 0, 3, false, false>> plain;
  addVertex(plain, Kx::math::Point3<float>(1.5f, -2, 3), KxMapColor(255, 0, 0, 128));
  ASSERT_EQ(1u, plain.size());
  // The colour comes first in the vertex, one byte per channel in the order red, green, blue,
  // alpha; 128 is 0x80.
  EXPECT_EQ(0, std::memcmp(plain[0].data(), "\xff\x00\x00\x80", 4));
  EXPECT_EQ(1.5f, plain[0].GetCoord(0));
  EXPECT_EQ(3.0f, plain[0].GetCoord(2));

  std::vector<Kx::math::Vertex<4, Kx::math::TexCoord<2, short>, 0, 3, false, false>> textured;
  addVertex(textured, Kx::math::Point3<float>(0, 1, -1), Kx::math::Point2<float>(0.8f, 2.0f),
            KxMapColor(1, 2, 3, 4));
  const auto& v = textured.back();
  EXPECT_EQ(0, std::memcmp(v.data(), "\x01\x02\x03\x04", 4));
  // 0.8 x 32767 is about 26213.6, truncated to 26213.
  EXPECT_EQ(26213, v.GetTexCoord(0));
  EXPECT_EQ(-2, v.GetTexCoord(1)) << "65534 keeps its low 16 bits";
  EXPECT_EQ(-1.0f, v.GetCoord(2));
}

TEST(KxMapVertexWriters, LayoutSizes) {
  using Kx::math::TexCoord;
  using Kx::math::Vertex;
  // Four colour bytes, two bytes per short and four per float: 4 + 12, then 4 + 12, 12, and 4 + 4
  // + 12.
  EXPECT_EQ(16u, (Vertex<4, TexCoord<0, short>, 0, 3, false, false>::size));
  EXPECT_EQ(16u, (Vertex<0, TexCoord<2, short>, 0, 3, false, false>::size));
  EXPECT_EQ(12u, (Vertex<0, TexCoord<0, short>, 0, 3, false, false>::size));
  EXPECT_EQ(20u, (Vertex<4, TexCoord<2, short>, 0, 3, false, false>::size));
  // The C++ object has no padding beyond its packed size, so a vector of vertices is one tight
  // block with that stride.
  EXPECT_EQ(16u, sizeof(Vertex<4, TexCoord<0, short>, 0, 3, false, false>));
  EXPECT_EQ(20u, sizeof(Vertex<4, TexCoord<2, short>, 0, 3, false, false>));
}

// The float and double overloads of one layout write the same bytes for the
// same values (both truncate the product with 32767 and keep its low 16 bits).
TEST(KxMapVertexWriters, FloatAndDoubleFormsAgree) {
  using Kx::math::Point2;
  using Kx::math::Point3;
  using Kx::math::TexCoord;
  using Kx::math::Vertex;
  const KxMapColor red(255, 0, 0, 128);
  // Includes a value beyond 1, negative ones, and 0.8, which binary floating point cannot hold
  // exactly.
  const float uvs[][2] = {{1.0f, 0.5f}, {-1.0f, 0.0f}, {2.0f, 0.25f}, {0.8f, -0.75f}};
  for (const auto& uv : uvs) {
    SCOPED_TRACE(testing::Message() << uv[0] << ", " << uv[1]);
    const Point3<float> pf(1.5f, -2.25f, 1e6f);
    const Point3<double> pd(1.5, -2.25, 1e6);
    const Point2<float> tf(uv[0], uv[1]);
    // Widened from the same floats, so both overloads start from equal values; a double literal
    // 0.8 would differ slightly.
    const Point2<double> td(uv[0], uv[1]);

    std::vector<Textured> texturedF, texturedD;
    addVertex(texturedF, pf, tf);
    addVertex(texturedD, pd, td);
    // Comparing raw bytes also catches a field written to another place, which the getters might
    // hide.
    EXPECT_EQ(0, std::memcmp(texturedF[0].data(), texturedD[0].data(), Textured::size));

    std::vector<Vertex<0, TexCoord<0, short>, 0, 3, false, false>> plainF, plainD;
    addVertex(plainF, pf);
    addVertex(plainD, pd);
    EXPECT_EQ(0, std::memcmp(plainF[0].data(), plainD[0].data(), 12));

    std::vector<Vertex<4, TexCoord<2, short>, 0, 3, false, false>> colouredF, colouredD;
    addVertex(colouredF, pf, tf, red);
    addVertex(colouredD, pd, td, red);
    EXPECT_EQ(0, std::memcmp(colouredF[0].data(), colouredD[0].data(), 20));
    // Equal bytes would not reveal the same mistake in both overloads, so one result is checked
    // against the known colour.
    EXPECT_EQ(0, std::memcmp(colouredD[0].data(), "\xff\x00\x00\x80", 4));
  }
  // The float form multiplies in single precision: 0.8f·32767 rounds to
  // 26213.6 in float and truncates to 26213, as the double product does.
  std::vector<Textured> single;
  addVertex(single, Point3<float>(), Point2<float>(0.8f, 1.0f));
  EXPECT_EQ(26213, single[0].GetTexCoord(0));
  EXPECT_EQ(32767, single[0].GetTexCoord(1));
  // Called directly with a float: NaN becomes 0, as it does for the double form.
  EXPECT_EQ(0, texCoordToShort(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(-1, texCoordToShort(1e12f)) << "saturates before the low 16 bits are taken";
}

}  // namespace
