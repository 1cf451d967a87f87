/*
 * Fixes the memory layout of the vertex template at compile time and then confirms it at run time
 * through raw bytes. Attributes are packed in a set order: colour, texture coordinates, normal,
 * position, offset vector, shift vector, and an absent one takes no space. The static assertions
 * spell out identity, offsets and stride for each combination, so a shifted field or a renumbered
 * layout stops the build. The single run-time test writes through the setters and reads the bytes
 * back at the same offsets.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "foundation/Math/Vertex.h"

namespace {

using Kx::math::TexCoord;
using Kx::math::Vertex;

using TcNone = TexCoord<0, short>;
using TcShort = TexCoord<2, short>;
using TcFloat = TexCoord<2, float>;

// Detects whether a layout carries an identity or an offset member at all.
template <typename V, typename = void>
struct HasType : std::false_type {};
// Chosen only if V::Type() is a valid expression; otherwise substitution fails quietly and the
// false primary template remains. The call sits inside decltype, so it is not executed.
template <typename V>
struct HasType<V, std::void_t<decltype(V::Type())>> : std::true_type {};
template <typename V, typename = void>
struct HasColor : std::false_type {};
template <typename V>
struct HasColor<V, std::void_t<decltype(V::color_offset)>> : std::true_type {};
template <typename V, typename = void>
struct HasShift : std::false_type {};
// The same detection on a data member: a layout without a shift vector must lack the name
// altogether, not merely hold a zero offset.
template <typename V>
struct HasShift<V, std::void_t<decltype(V::shift_vec_offset)>> : std::true_type {};

// Identity, stride and the position offset of every identified layout, and
// sizeof equals the stride so arrays of vertices upload as they are.
template <typename V, int type, std::size_t coord, std::size_t size>
constexpr bool Layout() {
  // Comparing sizeof as well rules out padding that the declared stride would not show.
  return V::Type() == type && V::coord_offset == coord && V::size == size && sizeof(V) == size;
}

// The arguments are colour bytes, texture coordinate type, normal components, position components,
// then the offset-vector and shift-vector flags. The values after the layout are identity,
// position offset and stride. Identities run from 0 to 24 without gaps.
static_assert(Layout<Vertex<0, TcNone, 0, 1, false, false>, 0, 0, 4>());
static_assert(Layout<Vertex<0, TcNone, 0, 2, false, false>, 1, 0, 8>());
static_assert(Layout<Vertex<0, TcNone, 0, 3, false, false>, 2, 0, 12>());
// Two shorts take 4 bytes and push the position to 4; two floats of position end the vertex at 12.
static_assert(Layout<Vertex<0, TcShort, 0, 2, false, false>, 3, 4, 12>());
static_assert(Layout<Vertex<0, TcShort, 0, 3, false, false>, 4, 4, 16>());
static_assert(Layout<Vertex<0, TcFloat, 0, 3, false, false>, 5, 8, 20>());
static_assert(Layout<Vertex<4, TcNone, 0, 2, false, false>, 6, 4, 12>());
static_assert(Layout<Vertex<4, TcNone, 0, 3, false, false>, 7, 4, 16>());
static_assert(Layout<Vertex<4, TcShort, 0, 2, false, false>, 8, 8, 16>());
static_assert(Layout<Vertex<4, TcShort, 0, 3, false, false>, 9, 8, 20>());
// The offset vector adds two floats after the position: 4 + 8 = 12.
static_assert(Layout<Vertex<0, TcNone, 0, 1, true, false>, 10, 0, 12>());
static_assert(Layout<Vertex<0, TcNone, 0, 2, true, false>, 11, 0, 16>());
static_assert(Layout<Vertex<0, TcNone, 0, 3, true, false>, 12, 0, 20>());
static_assert(Layout<Vertex<0, TcShort, 0, 2, true, false>, 13, 4, 20>());
static_assert(Layout<Vertex<0, TcFloat, 0, 2, true, false>, 14, 8, 24>());
static_assert(Layout<Vertex<0, TcShort, 0, 3, true, false>, 15, 4, 24>());
static_assert(Layout<Vertex<0, TcFloat, 0, 3, true, false>, 16, 8, 28>());
static_assert(Layout<Vertex<4, TcNone, 0, 2, true, false>, 17, 4, 20>());
static_assert(Layout<Vertex<4, TcNone, 0, 3, true, false>, 18, 4, 24>());
static_assert(Layout<Vertex<4, TcShort, 0, 2, true, false>, 19, 8, 24>());
static_assert(Layout<Vertex<4, TcFloat, 0, 2, true, false>, 20, 12, 28>());
static_assert(Layout<Vertex<4, TcShort, 0, 3, true, false>, 21, 8, 28>());
// Colour 4, texture 8, position 12 and offset vector 8 add up to 32, with the position starting at
// 4 + 8 = 12.
static_assert(Layout<Vertex<4, TcFloat, 0, 3, true, false>, 22, 12, 32>());
// The shift vector adds another 8 bytes at the end: 4 + 12 + 8 + 8 = 32.
static_assert(Layout<Vertex<0, TcShort, 0, 3, true, true>, 23, 4, 32>());
static_assert(Layout<Vertex<0, TcFloat, 0, 3, true, true>, 24, 8, 36>());

// Offset-vector and shift-vector offsets of the identified layouts that have them.
static_assert(Vertex<0, TcNone, 0, 1, true, false>::offset_vec_offset == 4);
// The offset vector begins where the position ends: two floats from 0 give 8.
static_assert(Vertex<0, TcNone, 0, 2, true, false>::offset_vec_offset == 8);
static_assert(Vertex<0, TcNone, 0, 3, true, false>::offset_vec_offset == 12);
static_assert(Vertex<0, TcShort, 0, 2, true, false>::offset_vec_offset == 12);
static_assert(Vertex<0, TcFloat, 0, 2, true, false>::offset_vec_offset == 16);
static_assert(Vertex<0, TcShort, 0, 3, true, false>::offset_vec_offset == 16);
static_assert(Vertex<0, TcFloat, 0, 3, true, false>::offset_vec_offset == 20);
static_assert(Vertex<4, TcNone, 0, 2, true, false>::offset_vec_offset == 12);
static_assert(Vertex<4, TcNone, 0, 3, true, false>::offset_vec_offset == 16);
static_assert(Vertex<4, TcShort, 0, 2, true, false>::offset_vec_offset == 16);
// The position starts at 12 and takes 8 bytes, which gives 20.
static_assert(Vertex<4, TcFloat, 0, 2, true, false>::offset_vec_offset == 20);
static_assert(Vertex<4, TcShort, 0, 3, true, false>::offset_vec_offset == 20);
static_assert(Vertex<4, TcFloat, 0, 3, true, false>::offset_vec_offset == 24);
static_assert(Vertex<0, TcShort, 0, 3, true, true>::offset_vec_offset == 16);
// The shift vector follows the 8 bytes of the offset vector, 16 + 8 = 24, and ends at the stride,
// 32.
static_assert(Vertex<0, TcShort, 0, 3, true, true>::shift_vec_offset == 24);
static_assert(Vertex<0, TcFloat, 0, 3, true, true>::offset_vec_offset == 20);
static_assert(Vertex<0, TcFloat, 0, 3, true, true>::shift_vec_offset == 28);

// Colour first, texture coordinates right after it.
static_assert(Vertex<4, TcFloat, 0, 3, true, false>::color_offset == 0);
static_assert(Vertex<4, TcFloat, 0, 3, true, false>::tex_coord_offset == 4);
// Without colour the texture coordinates move up to the start.
static_assert(Vertex<0, TcShort, 0, 2, false, false>::tex_coord_offset == 0);

// Layouts in use without an identity: offsets and stride only.
using TrafficShort = Vertex<0, TcShort, 0, 2, true, true>;
using TrafficFloat = Vertex<0, TcFloat, 0, 2, true, true>;
using Lit = Vertex<0, TcShort, 3, 3, false, false>;
// These have no Type(), so passing one to Layout() would not compile; their offsets are asserted
// directly instead.
static_assert(!HasType<TrafficShort>::value && !HasType<TrafficFloat>::value && !HasType<Lit>::value);
static_assert(TrafficShort::tex_coord_offset == 0 && TrafficShort::coord_offset == 4 &&
              TrafficShort::offset_vec_offset == 12 && TrafficShort::shift_vec_offset == 20 &&
              TrafficShort::size == 28 && sizeof(TrafficShort) == 28);
static_assert(TrafficFloat::tex_coord_offset == 0 && TrafficFloat::coord_offset == 8 &&
              TrafficFloat::offset_vec_offset == 16 && TrafficFloat::shift_vec_offset == 24 &&
              TrafficFloat::size == 32 && sizeof(TrafficFloat) == 32);
// The three normal components occupy the 8 bytes from 4 to 12, and the position fills the rest: 12
// + 12 = 24.
static_assert(Lit::tex_coord_offset == 0 && Lit::normal_offset == 4 && Lit::coord_offset == 12 &&
              Lit::size == 24 && sizeof(Lit) == 24);

// Absent attributes have no offset member.
static_assert(!HasColor<Vertex<0, TcShort, 0, 3, false, false>>::value);
// This layout has an offset vector, which shows that the two members are switched separately.
static_assert(!HasShift<Vertex<4, TcFloat, 0, 3, true, false>>::value);

TEST(Vertex, FieldsLandAtTheirOffsets) {
  using V = Vertex<4, TcShort, 0, 3, true, false>;  // identity 21
  // Several components are left unset on purpose of the checks below: f[0] must read 0, so
  // construction has to zero the storage.
  V v;
  v.SetColor(0, 255);
  v.SetColor(3, 128);
  v.SetTexCoord(0, 32767);
  v.SetTexCoord(1, -2);
  v.SetCoord(2, 1.5f);
  v.SetOffsetVec(1, -1.0f);

  const uint8_t* b = v.data();
  EXPECT_EQ(255, b[0]);
  EXPECT_EQ(128, b[3]);
  short s[2];
  // memcpy reads the shorts out of the byte buffer without alignment or aliasing trouble.
  std::memcpy(s, b + V::tex_coord_offset, sizeof s);
  EXPECT_EQ(32767, s[0]);
  EXPECT_EQ(-2, s[1]);
  // From offset 8 to the stride of 28 there are 20 bytes, five floats: three of position and two
  // of offset vector. So SetCoord(2) lands in f[2] and SetOffsetVec(1) in f[3 + 1].
  float f[5];
  std::memcpy(f, b + V::coord_offset, sizeof f);
  EXPECT_EQ(0.0f, f[0]);
  EXPECT_EQ(1.5f, f[2]);
  EXPECT_EQ(-1.0f, f[4]);
  EXPECT_EQ(1.5f, v.GetCoord(2));
  EXPECT_EQ(-2, v.GetTexCoord(1));
}

}  // namespace
