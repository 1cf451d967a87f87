#pragma once
// Label and icon vertices for renderer tests: axis-aligned quads of two
// triangles each (six vertices), given by their corners (x0, y0, x1, y1) at
// z 0, texture coordinates 0.
#include <array>
#include <memory>
#include <vector>

#include "RenderEngine/Culling/KxMapCullBasedRenderInstructions.h"

namespace Kx {
namespace Test {

inline std::shared_ptr<std::vector<KxMapLabelVertex>> QuadVertices(const std::vector<std::array<float, 4>>& quads) {
  auto vertices = std::make_shared<std::vector<KxMapLabelVertex>>();
  for (const auto& q : quads) {
    const float corners[6][2] = {{q[0], q[1]}, {q[2], q[1]}, {q[2], q[3]}, {q[0], q[1]}, {q[2], q[3]}, {q[0], q[3]}};
    for (const auto& c : corners) {
      KxMapLabelVertex v;
      v.SetCoord(0, c[0]);
      v.SetCoord(1, c[1]);
      v.SetCoord(2, 0.0f);
      vertices->push_back(v);
    }
  }
  return vertices;
}

}  // namespace Test
}  // namespace Kx
