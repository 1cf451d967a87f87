#pragma once
#include <vector>

#include "RenderEngine/Config/KxMapColor.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Vec.h"
#include "foundation/Math/Vertex.h"

// Vertex writers: append one vertex of a fixed GPU layout to a CPU vertex
// list, so that every builder converts the same way (positions to float,
// texture coordinates to value·32767 in 16 bits, colours as their four bytes).

// value·32767 truncated towards zero, keeping the low 16 bits; the float form
// multiplies in single precision. Out of the 32-bit range the product
// saturates and NaN gives 0, so no input reaches an undefined conversion.
short texCoordToShort(double value);
short texCoordToShort(float value);

// Textured three-component layout: u, v (signed 16-bit), x, y, z (float).
void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<double>& position, const Kx::math::Point2<double>& textureCoordinate);
void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<float>& position, const Kx::math::Point2<float>& textureCoordinate);

// Position-only three-component layout: x, y, z (float).
void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<0, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<double>& position);
void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<0, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<float>& position);

// Float-textured three-component layout: u, v (float, as given), x, y, z.
void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, float>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<double>& position, const Kx::math::Point2<double>& textureCoordinate);

// Line layouts of two-component positions with an offset vector that the
// renderer scales to the line width: u, v (16-bit or float), x, y, offset x, y.
void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 2, true, false>>& vertices,
               const Kx::math::Point2<double>& position, const Kx::math::Point2<double>& textureCoordinate,
               const Kx::math::Vec2<double>& offset);
void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, float>, 0, 2, true, false>>& vertices,
               const Kx::math::Point2<double>& position, const Kx::math::Point2<double>& textureCoordinate,
               const Kx::math::Vec2<double>& offset);

// Traffic band layouts: the line layouts followed by a shift vector, which
// the renderer scales to move the whole band sideways.
void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 2, true, true>>& vertices,
               const Kx::math::Point2<double>& position, const Kx::math::Point2<double>& textureCoordinate,
               const Kx::math::Vec2<double>& offset, const Kx::math::Vec2<double>& shift);
void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, float>, 0, 2, true, true>>& vertices,
               const Kx::math::Point2<double>& position, const Kx::math::Point2<double>& textureCoordinate,
               const Kx::math::Vec2<double>& offset, const Kx::math::Vec2<double>& shift);

// Coloured three-component layout: R, G, B, A bytes, x, y, z (float).
void addVertex(std::vector<Kx::math::Vertex<4, Kx::math::TexCoord<0, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<float>& position, KxMapColor color);

// Coloured textured layout: R, G, B, A bytes, u, v (signed 16-bit), x, y, z.
void addVertex(std::vector<Kx::math::Vertex<4, Kx::math::TexCoord<2, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<float>& position, const Kx::math::Point2<float>& textureCoordinate,
               KxMapColor color);
void addVertex(std::vector<Kx::math::Vertex<4, Kx::math::TexCoord<2, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<double>& position, const Kx::math::Point2<double>& textureCoordinate,
               KxMapColor color);
