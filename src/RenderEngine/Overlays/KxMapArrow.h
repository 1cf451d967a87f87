#pragma once
// The turn arrow of one route segment: a band along the route a styled
// distance before and after the manoeuvre (where the segment's first edge
// begins), ending in a head, as an outer (border) and an inner (fill) layer.
// Widths and reaches are in global units and double from one zoom level to
// the next; each level's geometry is built on the first request for it and
// kept, relative to the route's origin. The route switches it on and off;
// the route arrow renderer draws the levels it asks for.
//
// Rendering thread only; no lock.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Proxy/KxMapRouteEdges.h"
#include "foundation/Math/Graph.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Vertex.h"

namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapArrow {
 public:
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
  using Vertices = std::vector<VertexType>;
  using Range = std::pair<uint32_t, uint32_t>;  // first vertex, vertex count
  using GraphPtr = std::shared_ptr<Kx::math::Graph<double>>;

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

  // The edges are the route's, shared and never changed; nextFirstEdge is
  // the next segment's first edge (for the last segment, the first's).
  KxMapArrow(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, const KxMapArrowParams& params,
             const KxMapRouteEdgesPtr& edges, const Kx::math::Point3<double>& origin, uint32_t firstEdge,
             uint32_t nextFirstEdge);

  bool IsEnabled() const { return m_enabled; }
  void SetEnabled(bool enabled) { m_enabled = enabled; }
  // Whether the last level built turns back on itself.
  bool IsUTurn() const { return m_uTurn; }
  uint32_t FirstEdge() const { return m_firstEdge; }
  // The manoeuvre the arrow points at, a global grid point, taken the short
  // way from the route's origin (its x may lie beyond the world's edges):
  // the geometry lies around it.
  const Kx::math::Point3<double>& Anchor() const { return m_anchor; }
  uint32_t NextFirstEdge() const { return m_nextFirstEdge; }

  // A copy of the level's geometry, built and kept on the first request (an
  // invalid level is logged then, once, and stays empty).
  RenderData GetRenderData(uint32_t zoomLevel);
  RenderData BuildArrow(uint32_t zoomLevel);

  // The route around the manoeuvre, backward to forward in route order,
  // relative to the origin: one edge per route edge it touches (that moves).
  // A point that repeats the one before it is left out, so the router's
  // repeated points change no arrow.
  GraphPtr buildSegmentEdges(double backward, double forward) const;
  // A copy of the graph in which the last sharp reversal (over 160 degrees)
  // splits into two lanes 1.4 half-widths apart, the turn point held twice.
  // Steps of zero length are passed over: the way in is the step before.
  GraphPtr handleUTurns(const GraphPtr& graph, double halfWidth);
  // Whether the route reaches the next manoeuvre within length.
  bool OverlapsNext(uint32_t zoomLevel, float length) const;

  static Kx::math::Point3<double> GetEndPoint(const GraphPtr& graph);
  // The unit direction of the graph's last segment of non-zero length; the
  // zero vector without one.
  static Kx::math::Vec<3, double> GetEndDir(const GraphPtr& graph);

  // Append strips (halfWidth to each side) or one head quad (a square of
  // 3.4 halfWidth, offset forward from the end) and return their range.
  static Range BuildShaftGeom(Vertices& vertices, const GraphPtr& graph, float halfWidth);
  static Range BuildHeadGeom(Vertices& vertices, const GraphPtr& graph, float halfWidth, float offset);

 private:
  KxMapArrowParams m_params;
  bool m_uTurn = false;
  KxMapRouteEdgesPtr m_edges;
  Kx::math::Point3<double> m_origin;
  uint32_t m_firstEdge;
  uint32_t m_nextFirstEdge;
  Kx::math::Point3<double> m_anchor;
  std::map<uint32_t, RenderData> m_renderData;
  bool m_enabled = false;
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
