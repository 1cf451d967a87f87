#pragma once
// The vertices of the vehicle's overlays, as offsets from the vehicle in
// global units (z up): the accuracy square, ring strips (accuracy rings and
// range-ring borders), the range-ring fill and the ADI line.
#include <memory>
#include <vector>

#include "foundation/Math/Vec.h"
#include "foundation/Math/Vertex.h"

namespace KxMapVehicleGeometry {

// u, v (16-bit), x, y, z: the square, the accuracy rings, the range borders.
using RingVertex = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
// x, y, z: the range-ring fill.
using FillVertex = Kx::math::Vertex<0, Kx::math::TexCoord<0, short>, 0, 3, false, false>;
// u, v (16-bit), x, y and an offset the shader scales by the line width.
using LineVertex = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 2, true, false>;

// Quarter-circle steps are capped here: beyond it the chords of any circle
// on the grid are far below a pixel.
constexpr int kMaxSegmentsPerQuarter = 1024;
// Half the side of the square the range fill covers: twice the grid.
constexpr float kFillHalfSide = 67108864.0f;  // 2^26

// Chords per quarter circle keeping each chord within `chordError` of the
// arc: max(2, ceil((pi/4) / acos((r - e) / r))), 2 where the arc cosine is
// undefined, at most kMaxSegmentsPerQuarter.
int SegmentCount(double radius, double chordError);

// The unit square around the origin as two triangles, textured 0 to 1.
std::shared_ptr<std::vector<RingVertex>> BuildAccuracySquare();

// The closed strip of a circle of radius r and half width h in n steps per
// quarter, counter-clockwise from (r, 0, 0): 8n + 8 vertices as one run, v 1
// outside and 0 inside. Empty for h = 0 or r = 0.
std::shared_ptr<std::vector<RingVertex>> BuildRingStrip(float r, float h, int n);

// Appends the triangles that shade the square of half side kFillHalfSide
// except the disc of radius r: 12n + 12 vertices.
void AppendRangeRingFill(std::vector<FillVertex>& vertices, int n, float r);

// The line from `from` to the origin at unit width, offsets apart from the
// points: ten vertices (the first two equal, the last two equal), none when
// `from` is the origin.
std::shared_ptr<std::vector<LineVertex>> BuildLineToOrigin(const Kx::math::Vec3<double>& from);

}  // namespace KxMapVehicleGeometry
