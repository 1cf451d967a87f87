#pragma once
// The builder of billboard icons: icon quads shared per shape within a layer,
// and the texts beside them.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "foundation/Math/Vertex.h"

class KxMapBillboardIconBuilder {
 public:
  // The icon's image and its rectangle in that texture. Shared: a tile keeps
  // weak references by annotation id so that the host can change it in place.
  struct IconTextureInfo {
    std::string iconName;
    float left = 0;
    float bottom = 0;
    float right = 0;
    float top = 0;
  };

  struct IconSegment {
    uint32_t first = 0;
    uint32_t count = 0;  // an icon quad is 6 vertices
  };
  struct TextSegment;

  struct Segments {
    std::shared_ptr<std::deque<IconSegment> > icons;
    std::shared_ptr<std::deque<TextSegment> > texts;
  };

  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
};
