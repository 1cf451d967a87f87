#pragma once
#include <vector>

#include "foundation/Math/Point.h"
#include "foundation/Math/Vertex.h"

// Vertex writers: append one vertex of a fixed GPU layout to a CPU vertex
// list, so that every builder converts the same way (positions to float,
// texture coordinates to value·32767 in 16 bits).

// Textured three-component layout: u, v (signed 16-bit), x, y, z (float).
void addVertex(std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>>& vertices,
               const Kx::math::Point3<double>& position, const Kx::math::Point2<double>& textureCoordinate);
