/*
 * Converts positions, texture coordinates, line offsets and colours to the component types of a
 * vertex layout and appends one finished vertex to the caller's list. The addVertex overloads only
 * choose the layout and the input precision; the templates in the unnamed namespaces do the work
 * and read the component count and texture type from their arguments. Nothing is kept between
 * calls. Each vertex is filled as a local first and then copied into the list, so the list holds
 * no half-written entry.
 */
#include "RenderEngine/Builders/KxMapVertexWriters.h"

#include <cstdint>
#include <type_traits>

#include "foundation/Math/Saturate.h"

namespace {

// Truncates a product with 32767 to 32 bits and keeps the low 16 bits.
short ScaledToShort(double scaled) {
  // Saturation comes before the mask, so a huge positive input becomes 2147483647, whose low 16
  // bits read as -1, not as the largest short.
  const int32_t t = Kx::math::saturatingIntegerPart<int32_t>(scaled);
  // Values above 1 wrap and are not clamped: 1.5 gives 49150, stored as -16386. Going through
  // unsigned types keeps the bit pattern of negatives: -32767 is 0x8001 in 16 bits and comes back
  // as -32767.
  return static_cast<short>(static_cast<uint16_t>(static_cast<uint32_t>(t) & 0xFFFFu));
}

template <typename V>
void SetColor(V& v, const KxMapColor& color) {
  v.SetColor(0, color.r);
  v.SetColor(1, color.g);
  v.SetColor(2, color.b);
  v.SetColor(3, color.a);
}

// N is deduced from the position, so a two-component point writes coordinates 0 and 1 only. A
// float has 24 significant bits: the double 16777217 is stored as 16777216.
template <typename V, int N, typename T>
void SetCoords(V& v, const Kx::math::Point<N, T>& position) {
  for (int i = 0; i < N; ++i) v.SetCoord(i, static_cast<float>(position[i]));
}

}  // namespace

short texCoordToShort(double value) { return ScaledToShort(value * 32767.0); }

// The product is rounded to float before it is truncated, so the two overloads can differ by one
// step: the double 0.99999999 gives 32766, but as a float it is already 1 and gives 32767.
short texCoordToShort(float value) { return ScaledToShort(value * 32767.0f); }

namespace {

// Texture coordinates: 16-bit ones scaled by 32767 in the inputs' precision,
// floats as given.
template <typename V, typename T>
void SetTexCoords(V& v, const Kx::math::Point<2, T>& t) {
  // The branch follows the type the vertex stores, while T picks the texCoordToShort overload. For
  // example, 0.5 is stored as 16383 in a 16-bit layout and as 0.5 in a float one.
  if constexpr (std::is_same<typename V::TexCoordType, short>::value) {
    v.SetTexCoord(0, texCoordToShort(t[0]));
    v.SetTexCoord(1, texCoordToShort(t[1]));
  } else {
    // Unscaled floats keep coordinates beyond 1: 3.0 stays 3.0, where the 16-bit form would wrap
    // to 32765.
    v.SetTexCoord(0, static_cast<float>(t[0]));
    v.SetTexCoord(1, static_cast<float>(t[1]));
  }
}

// As with the other append helpers, push_back may reallocate, so pointers or iterators into the
// list must not be held across a call.
template <typename V, typename T>
void AppendPosition(std::vector<V>& vertices, const Kx::math::Point<3, T>& position) {
  V v;
  SetCoords(v, position);
  vertices.push_back(v);
}

// Position and texture coordinate share T, so both must come in the same precision; a mixed pair
// does not compile.
template <typename V, typename T>
void AppendTextured(std::vector<V>& vertices, const Kx::math::Point<3, T>& position,
                    const Kx::math::Point<2, T>& textureCoordinate) {
  V v;
  SetTexCoords(v, textureCoordinate);
  SetCoords(v, position);
  vertices.push_back(v);
}

template <typename V, typename T>
void AppendColouredTextured(std::vector<V>& vertices, const Kx::math::Point<3, T>& position,
                            const Kx::math::Point<2, T>& textureCoordinate, const KxMapColor& color) {
  V v;
  SetColor(v, color);
  SetTexCoords(v, textureCoordinate);
  SetCoords(v, position);
  vertices.push_back(v);
}

// Returns the vertex instead of appending it, so that AppendWithOffsetAndShift can add the shift
// before the copy into the list.
template <typename V>
V WithOffset(const Kx::math::Point2<double>& position, const Kx::math::Point2<double>& textureCoordinate,
             const Kx::math::Vec2<double>& offset) {
  V v;
  SetTexCoords(v, textureCoordinate);
  SetCoords(v, position);
  // The offset is stored with the length it came with; it is neither normalised nor scaled here.
  v.SetOffsetVec(0, static_cast<float>(offset[0]));
  v.SetOffsetVec(1, static_cast<float>(offset[1]));
  return v;
}

template <typename V>
void AppendWithOffset(std::vector<V>& vertices, const Kx::math::Point2<double>& position,
                      const Kx::math::Point2<double>& textureCoordinate, const Kx::math::Vec2<double>& offset) {
  // V appears only in the return type of WithOffset, so it has to be named explicitly.
  vertices.push_back(WithOffset<V>(position, textureCoordinate, offset));
}

// Kept apart from AppendWithOffset so that SetShiftVec is instantiated only for the layouts whose
// last flag is true.
template <typename V>
void AppendWithOffsetAndShift(std::vector<V>& vertices, const Kx::math::Point2<double>& position,
                              const Kx::math::Point2<double>& textureCoordinate, const Kx::math::Vec2<double>& offset,
                              const Kx::math::Vec2<double>& shift) {
  V v = WithOffset<V>(position, textureCoordinate, offset);
  v.SetShiftVec(0, static_cast<float>(shift[0]));
  v.SetShiftVec(1, static_cast<float>(shift[1]));
  vertices.push_back(v);
}

}  // namespace

void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<double>& position, const Kx::math::Point2<double>& textureCoordinate) {
  AppendTextured(vertices, position, textureCoordinate);
}

// Same layout as the double form above, but the texture product is taken in single precision, so
// builders that mix the two can get values one step apart.
void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<float>& position, const Kx::math::Point2<float>& textureCoordinate) {
  AppendTextured(vertices, position, textureCoordinate);
}

void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<0, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<double>& position) {
  AppendPosition(vertices, position);
}

void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<0, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<float>& position) {
  AppendPosition(vertices, position);
}

void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, float>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<double>& position, const Kx::math::Point2<double>& textureCoordinate) {
  AppendTextured(vertices, position, textureCoordinate);
}

void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 2, true, false>>& vertices,
               const Kx::math::Point2<double>& position, const Kx::math::Point2<double>& textureCoordinate,
               const Kx::math::Vec2<double>& offset) {
  AppendWithOffset(vertices, position, textureCoordinate, offset);
}

void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, float>, 0, 2, true, false>>& vertices,
               const Kx::math::Point2<double>& position, const Kx::math::Point2<double>& textureCoordinate,
               const Kx::math::Vec2<double>& offset) {
  AppendWithOffset(vertices, position, textureCoordinate, offset);
}

void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 2, true, true>>& vertices,
               const Kx::math::Point2<double>& position, const Kx::math::Point2<double>& textureCoordinate,
               const Kx::math::Vec2<double>& offset, const Kx::math::Vec2<double>& shift) {
  AppendWithOffsetAndShift(vertices, position, textureCoordinate, offset, shift);
}

void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, float>, 0, 2, true, true>>& vertices,
               const Kx::math::Point2<double>& position, const Kx::math::Point2<double>& textureCoordinate,
               const Kx::math::Vec2<double>& offset, const Kx::math::Vec2<double>& shift) {
  AppendWithOffsetAndShift(vertices, position, textureCoordinate, offset, shift);
}

void addVertex(std::vector<Kx::math::Vertex<4, Kx::math::TexCoord<0, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<float>& position, KxMapColor color) {
  // Written out here because the append helpers with a colour also expect a texture coordinate,
  // which this layout does not have.
  Kx::math::Vertex<4, Kx::math::TexCoord<0, short>, 0, 3, false, false> v;
  SetColor(v, color);
  SetCoords(v, position);
  vertices.push_back(v);
}

void addVertex(std::vector<Kx::math::Vertex<4, Kx::math::TexCoord<2, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<float>& position, const Kx::math::Point2<float>& textureCoordinate,
               KxMapColor color) {
  AppendColouredTextured(vertices, position, textureCoordinate, color);
}

void addVertex(std::vector<Kx::math::Vertex<4, Kx::math::TexCoord<2, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<double>& position, const Kx::math::Point2<double>& textureCoordinate,
               KxMapColor color) {
  AppendColouredTextured(vertices, position, textureCoordinate, color);
}
