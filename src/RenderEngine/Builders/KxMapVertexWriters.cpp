#include "RenderEngine/Builders/KxMapVertexWriters.h"

#include <cstdint>

#include "foundation/Math/Saturate.h"

namespace {

// Truncates a product with 32767 to 32 bits and keeps the low 16 bits.
short ScaledToShort(double scaled) {
  const int32_t t = Kx::math::saturatingIntegerPart<int32_t>(scaled);
  return static_cast<short>(static_cast<uint16_t>(static_cast<uint32_t>(t) & 0xFFFFu));
}

template <typename V>
void SetColor(V& v, const KxMapColor& color) {
  v.SetColor(0, color.r);
  v.SetColor(1, color.g);
  v.SetColor(2, color.b);
  v.SetColor(3, color.a);
}

template <typename V, int N, typename T>
void SetCoords(V& v, const Kx::math::Point<N, T>& position) {
  for (int i = 0; i < N; ++i) v.SetCoord(i, static_cast<float>(position[i]));
}

// Texture coordinates stored as value·32767 in 16 bits.
template <typename V, typename T>
void SetShortTexCoords(V& v, const Kx::math::Point<2, T>& textureCoordinate) {
  v.SetTexCoord(0, texCoordToShort(textureCoordinate[0]));
  v.SetTexCoord(1, texCoordToShort(textureCoordinate[1]));
}

// The layouts whose every field has the same form in the float and double
// overloads: one body for both.
template <typename T>
void AppendTextured(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>>& vertices,
                    const Kx::math::Point<3, T>& position, const Kx::math::Point<2, T>& textureCoordinate) {
  Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false> v;
  SetShortTexCoords(v, textureCoordinate);
  SetCoords(v, position);
  vertices.push_back(v);
}

template <typename T>
void AppendPosition(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<0, short>, 0, 3, false, false>>& vertices,
                    const Kx::math::Point<3, T>& position) {
  Kx::math::Vertex<0, Kx::math::TexCoord<0, short>, 0, 3, false, false> v;
  SetCoords(v, position);
  vertices.push_back(v);
}

template <typename T>
void AppendColouredTextured(
    std::vector<Kx::math::Vertex<4, Kx::math::TexCoord<2, short>, 0, 3, false, false>>& vertices,
    const Kx::math::Point<3, T>& position, const Kx::math::Point<2, T>& textureCoordinate, const KxMapColor& color) {
  Kx::math::Vertex<4, Kx::math::TexCoord<2, short>, 0, 3, false, false> v;
  SetColor(v, color);
  SetShortTexCoords(v, textureCoordinate);
  SetCoords(v, position);
  vertices.push_back(v);
}

template <typename V>
void SetOffset(V& v, const Kx::math::Vec2<double>& offset) {
  v.SetOffsetVec(0, static_cast<float>(offset[0]));
  v.SetOffsetVec(1, static_cast<float>(offset[1]));
}

}  // namespace

short texCoordToShort(double value) { return ScaledToShort(value * 32767.0); }

short texCoordToShort(float value) { return ScaledToShort(value * 32767.0f); }

void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<double>& position, const Kx::math::Point2<double>& textureCoordinate) {
  AppendTextured(vertices, position, textureCoordinate);
}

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
  Kx::math::Vertex<0, Kx::math::TexCoord<2, float>, 0, 3, false, false> v;
  v.SetTexCoord(0, static_cast<float>(textureCoordinate[0]));
  v.SetTexCoord(1, static_cast<float>(textureCoordinate[1]));
  SetCoords(v, position);
  vertices.push_back(v);
}

void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 2, true, false>>& vertices,
               const Kx::math::Point2<double>& position, const Kx::math::Point2<double>& textureCoordinate,
               const Kx::math::Vec2<double>& offset) {
  Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 2, true, false> v;
  SetShortTexCoords(v, textureCoordinate);
  SetCoords(v, position);
  SetOffset(v, offset);
  vertices.push_back(v);
}

void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, float>, 0, 2, true, false>>& vertices,
               const Kx::math::Point2<double>& position, const Kx::math::Point2<double>& textureCoordinate,
               const Kx::math::Vec2<double>& offset) {
  Kx::math::Vertex<0, Kx::math::TexCoord<2, float>, 0, 2, true, false> v;
  v.SetTexCoord(0, static_cast<float>(textureCoordinate[0]));
  v.SetTexCoord(1, static_cast<float>(textureCoordinate[1]));
  SetCoords(v, position);
  SetOffset(v, offset);
  vertices.push_back(v);
}

void addVertex(std::vector<Kx::math::Vertex<4, Kx::math::TexCoord<0, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<float>& position, KxMapColor color) {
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
