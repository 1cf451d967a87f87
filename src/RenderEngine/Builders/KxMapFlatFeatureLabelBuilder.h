#pragma once
// The common part of the line and point label builders: the draw range of
// one placed label with its colours and cull object.
#include <cstdint>
#include <deque>
#include <memory>

#include "RenderEngine/Config/KxMapColor.h"
#include "foundation/Math/Vertex.h"

class KxMapCullObject;
class KxMapGlyph;

class KxMapFlatFeatureLabelBuilder {
 public:
  struct Segment {
    std::shared_ptr<std::deque<std::shared_ptr<KxMapGlyph> > > glyphs;
    KxMapColor textColor;
    KxMapColor outlineColor;
    uint32_t first = 0;
    uint32_t count = 0;  // six per glyph
    std::shared_ptr<KxMapCullObject> cullObject;
  };

  using Segments = std::deque<std::shared_ptr<Segment> >;
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
};
