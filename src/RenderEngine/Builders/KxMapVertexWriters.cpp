#include "RenderEngine/Builders/KxMapVertexWriters.h"

#include <cstdint>
#include <type_traits>

#include "foundation/Math/Saturate.h"

namespace {

// value·32767 truncated towards zero to 32 bits, keeping the low 16 bits.
// Products beyond the 32-bit range saturate and NaN gives 0, so that no
// coordinate reaches an undefined conversion.
short ToTexCoordShort(double value) {
  const int32_t t = Kx::math::saturatingIntegerPart<int32_t>(value * 32767.0);
  return static_cast<short>(static_cast<uint16_t>(static_cast<uint32_t>(t) & 0xFFFFu));
}

// Texture coordinates: 16-bit ones scaled as above, floats as given.
template <typename V>
void SetTexCoords(V& v, const Kx::math::Point2<double>& t) {
  if constexpr (std::is_same<typename V::TexCoordType, short>::value) {
    v.SetTexCoord(0, ToTexCoordShort(t[0]));
    v.SetTexCoord(1, ToTexCoordShort(t[1]));
  } else {
    v.SetTexCoord(0, static_cast<float>(t[0]));
    v.SetTexCoord(1, static_cast<float>(t[1]));
  }
}

template <typename V, int N>
void SetCoords(V& v, const Kx::math::Point<N, double>& position) {
  for (int i = 0; i < N; ++i) v.SetCoord(i, static_cast<float>(position[i]));
}

template <typename V>
void AppendTextured(std::vector<V>& vertices, const Kx::math::Point3<double>& position,
                    const Kx::math::Point2<double>& textureCoordinate) {
  V v;
  SetTexCoords(v, textureCoordinate);
  SetCoords(v, position);
  vertices.push_back(v);
}

template <typename V>
void AppendWithOffset(std::vector<V>& vertices, const Kx::math::Point2<double>& position,
                      const Kx::math::Point2<double>& textureCoordinate, const Kx::math::Vec2<double>& offset) {
  V v;
  SetTexCoords(v, textureCoordinate);
  SetCoords(v, position);
  v.SetOffsetVec(0, static_cast<float>(offset[0]));
  v.SetOffsetVec(1, static_cast<float>(offset[1]));
  vertices.push_back(v);
}

}  // namespace

void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<double>& position, const Kx::math::Point2<double>& textureCoordinate) {
  AppendTextured(vertices, position, textureCoordinate);
}

void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<0, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<double>& position) {
  Kx::math::Vertex<0, Kx::math::TexCoord<0, short>, 0, 3, false, false> v;
  SetCoords(v, position);
  vertices.push_back(v);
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
