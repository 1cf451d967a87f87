#pragma once
// The builder of a tile's areas. Its plain and patterned render data are
// named by tag types that are never made.
#include "RenderEngine/Builders/KxMapBasePolygonBuilder.h"
#include "foundation/Math/Vertex.h"

class KxMapPolygonBuilder : public KxMapBasePolygonBuilder {};

struct KxMapPlainPolygonBuilder {
  using Segments = KxMapBasePolygonBuilder::SegmentGroups;
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<0, short>, 0, 3, false, false>;
};

struct KxMapPatternedPolygonBuilder {
  using Segments = KxMapBasePolygonBuilder::SegmentGroups;
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, float>, 0, 3, false, false>;
};
