#include "RenderEngine/Builders/KxMapVertexWriters.h"

#include <cmath>
#include <cstdint>

namespace {

// value·32767 truncated towards zero to 32 bits, keeping the low 16 bits.
// Products beyond the 32-bit range saturate and NaN gives 0, so that no
// coordinate reaches an undefined conversion.
short ToTexCoordShort(double value) {
  const double scaled = value * 32767.0;
  int32_t t = 0;
  if (scaled >= 2147483647.0)
    t = INT32_MAX;
  else if (scaled <= -2147483648.0)
    t = INT32_MIN;
  else if (!std::isnan(scaled))
    t = static_cast<int32_t>(scaled);
  return static_cast<short>(static_cast<uint16_t>(static_cast<uint32_t>(t) & 0xFFFFu));
}

}  // namespace

void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<double>& position, const Kx::math::Point2<double>& textureCoordinate) {
  Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false> v;
  v.SetTexCoord(0, ToTexCoordShort(textureCoordinate[0]));
  v.SetTexCoord(1, ToTexCoordShort(textureCoordinate[1]));
  for (int i = 0; i < 3; ++i) v.SetCoord(i, static_cast<float>(position[i]));
  vertices.push_back(v);
}
