#pragma once
// The builder of billboard labels: sign boards and the texts on them.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "foundation/Math/Vertex.h"

class KxMapBillboardLabelBuilder {
 public:
  // One sign board's range.
  struct BillboardSegment {
    uint32_t first = 0;
    uint32_t count = 0;  // always 30
    std::string iconName;
  };
  struct TextSegment;

  struct Segments {
    std::shared_ptr<std::deque<BillboardSegment> > billboards;
    std::shared_ptr<std::deque<TextSegment> > texts;
  };

  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
};
