#pragma once
// The builder of a tile's arrows and label lines, coloured triangle lists.
#include <cstdint>
#include <deque>
#include <memory>

#include "foundation/Math/Vertex.h"

class KxMapArrowBuilder {
 public:
  struct ArrowSegment {
    uint32_t first = 0;
    uint32_t count = 0;
  };
  struct LabelLineSegment {
    uint32_t first = 0;
    uint32_t count = 0;
  };

  struct Segments {
    std::shared_ptr<std::deque<ArrowSegment> > arrows;
    std::shared_ptr<std::deque<LabelLineSegment> > labelLines;
  };

  using VertexType = Kx::math::Vertex<4, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
};
