#pragma once
// The builder of a tile's raster imagery: one textured quad per source image.
#include <cstdint>
#include <deque>
#include <memory>

#include "foundation/Math/Vertex.h"

class KxMapTexture;

class KxMapRasterTileBuilder {
 public:
  // One source image's quad.
  struct Segment {
    uint32_t first = 0;
    uint32_t count = 0;         // always 6
    uint32_t textureBytes = 0;  // 0 while the image has no texture
    // Empty while not loaded, or once the request has passed it on.
    std::shared_ptr<KxMapTexture> texture;
  };

  using Segments = std::deque<Segment>;
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
};
