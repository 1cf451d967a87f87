#pragma once
// The turn arrow of one route segment: an outer and an inner band along the
// route around the manoeuvre, ending in a head, with its geometry kept per
// zoom level relative to the route's origin. The route switches it on and
// off; the route arrow renderer draws the levels it finds.
//
// Rendering thread only; no lock.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "foundation/Math/Vertex.h"

class KxMapArrow {
 public:
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
  using Range = std::pair<uint32_t, uint32_t>;  // first vertex, vertex count

  // One level's geometry: four triangle-strip ranges of one buffer and the
  // two colours. Empty: no buffer, empty ranges, opaque white.
  struct RenderData {
    std::shared_ptr<KxMapVBO<VertexType>> m_vbo;
    Range m_shaftOuter{0, 0};
    Range m_shaftInner{0, 0};
    Range m_headOuter{0, 0};
    Range m_headInner{0, 0};
    KxMapColor m_outerColor;
    KxMapColor m_innerColor;
    bool m_overlapsNext = false;  // the next manoeuvre lies within this arrow
  };

  bool IsEnabled() const { return m_enabled; }
  void SetEnabled(bool enabled) { m_enabled = enabled; }

  // A copy of the level's geometry; empty for a level without any.
  RenderData GetRenderData(uint32_t zoomLevel) const {
    const auto found = m_renderData.find(zoomLevel);
    return found == m_renderData.end() ? RenderData() : found->second;
  }

 protected:
  // The geometry built so far, by zoom level.
  std::map<uint32_t, RenderData> m_renderData;

 private:
  bool m_enabled = false;
};
