#include "RenderEngine/Overlays/KxMapRoute.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "RenderEngine/Overlays/KxMapArrow.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapRoute");

namespace {

// A 64-bit digest of a stream of words. Each step maps the state one to one
// for a given word, so two streams that part at one word never meet again
// while their words agree: a route that differs from another in one
// coordinate, or in where an edge ends, has another digest; two that differ
// in many places share one by a chance of 2^-64.
class Digest {
 public:
  void Add(uint64_t word) { m_state = (Rotate(m_state) ^ word) * 0x9e3779b97f4a7c15ULL; }
  void Add(double value) {
    // -0 and 0 are one coordinate.
    const double normal = value + 0.0;
    uint64_t bits;
    std::memcpy(&bits, &normal, sizeof bits);
    Add(bits);
  }
  uint64_t Value() const {
    uint64_t x = m_state;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    return x ^ (x >> 33);
  }

 private:
  static uint64_t Rotate(uint64_t x) { return (x << 27) | (x >> 37); }
  uint64_t m_state = 0x243f6a8885a308d3ULL;
};

}  // namespace

KxMapRoute::KxMapRoute(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                       const std::shared_ptr<KxMapStyleParamsFactory>& styleFactory, const std::string& name,
                       const KxMapArrowParams& arrowParams, const KxMapRouteEdgesPtr& edges,
                       const std::shared_ptr<std::vector<Segment>>& segments,
                       const std::shared_ptr<std::vector<uint32_t>>& edgePointIndices,
                       const Kx::math::Point3<double>& start, const Kx::math::Point3<double>& finish)
    : m_styleFactory(styleFactory),
      m_name(name),
      m_edges(edges),
      m_segments(segments),
      m_startPoint(start),
      m_finishPoint(finish),
      m_edgePointIndices(edgePointIndices) {
  Measure();
  if (!edges || edges->empty() || !edges->front().points || edges->front().points->empty()) {
    const Kx::math::Point3<double> origin(0, 0, 0);
    m_northBound = m_southBound = Kx::math::globalToLat(origin);
    m_westBound = m_eastBound = Kx::math::globalToLon(origin);
    BuildArrows(renderInterface, segments, arrowParams);
    return;
  }
  m_origin = Kx::math::DM5Position(edges->front().points->front());
  // The bounds of the points as the path takes them, the short way round
  // the world, so that east lies beyond 180 for a route across the 180th
  // meridian. Latitude and longitude grow with y and x: the extremes of
  // these give the bounds, without a conversion per point.
  double west = 0.0, east = 0.0, south = 0.0, north = 0.0;
  bool first = true;
  double lastX = 0.0;
  for (const KxMapRouteEdge& edge : *edges) {
    if (!edge.points) continue;
    for (const KxMapRoutePoint& point : *edge.points) {
      const double x = first ? point[0] : Kx::math::globalNearestX(point[0], lastX);
      if (first) {
        west = east = x;
        south = north = point[1];
        first = false;
      }
      west = std::min(west, x);
      east = std::max(east, x);
      south = std::min(south, point[1]);
      north = std::max(north, point[1]);
      lastX = x;
    }
  }
  m_northBound = Kx::math::globalToLat(Kx::math::Point3<double>(0.0, north, 0.0));
  m_southBound = Kx::math::globalToLat(Kx::math::Point3<double>(0.0, south, 0.0));
  m_westBound = Kx::math::globalToLon(Kx::math::Point3<double>(west, 0.0, 0.0));
  m_eastBound = Kx::math::globalToLon(Kx::math::Point3<double>(east, 0.0, 0.0));
  const double turns = std::floor((m_westBound + 180.0) / 360.0) * 360.0;
  m_westBound -= turns;
  m_eastBound -= turns;
  BuildArrows(renderInterface, segments, arrowParams);
}

KxMapPath KxMapRoute::GetPath() const {
  KxMapPath path;
  if (!m_edges) return path;
  for (const KxMapRouteEdge& edge : *m_edges) {
    if (!edge.points) continue;
    for (const KxMapRoutePoint& point : *edge.points) path.Add(point);
  }
  path.CalculateControlPoints();
  return path;
}

void KxMapRoute::BuildArrows(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                             const std::shared_ptr<std::vector<Segment>>& segments,
                             const KxMapArrowParams& arrowParams) {
  if (!segments) return;
  const size_t n = segments->size();
  for (size_t i = 0; i < n; ++i) {
    const Segment& segment = (*segments)[i];
    const KxMapArrowParams& style = segment.m_arrowParams ? *segment.m_arrowParams : arrowParams;
    m_arrows.push_back(std::make_shared<KxMapArrow>(renderInterface, style, m_edges, m_origin.Raw(),
                                                    segment.m_firstEdge, (*segments)[(i + 1) % n].m_firstEdge));
  }
}

bool KxMapRoute::IsArrowEnabled(uint32_t index) const { return index < ArrowsCount() && m_arrows[index]->IsEnabled(); }

void KxMapRoute::EnableArrow(uint32_t index) {
  if (index < ArrowsCount()) m_arrows[index]->SetEnabled(true);
}

void KxMapRoute::DisableArrow(uint32_t index) {
  if (index < ArrowsCount()) m_arrows[index]->SetEnabled(false);
}

void KxMapRoute::EnableAllArrows() {
  for (const auto& arrow : m_arrows) arrow->SetEnabled(true);
}

void KxMapRoute::DisableAllArrows() {
  for (const auto& arrow : m_arrows) arrow->SetEnabled(false);
}

bool KxMapRoute::SetPointAheadOfVehicle(uint32_t segment, uint32_t edgeInSegment, uint32_t pointInEdge) {
  if (!m_segments || segment >= m_segments->size()) return false;
  if (!m_edgePointIndices || !m_edges) return false;
  const std::vector<uint32_t>& table = *m_edgePointIndices;
  const uint64_t entry = uint64_t((*m_segments)[segment].m_firstEdgeEntry) + edgeInSegment;
  if (entry >= table.size()) return false;
  // The edge's points run up to the next edge's first, the last edge's to
  // the route's end; 64-bit sums, so that host indices never wrap.
  const uint64_t end = entry + 1 < table.size() ? std::min<uint64_t>(table[entry + 1], m_pointCount) : m_pointCount;
  const uint64_t ahead = uint64_t(table[entry]) + pointInEdge;
  if (ahead >= end || ahead > UINT32_MAX) return false;
  m_pointAheadOfVehicle = static_cast<uint32_t>(ahead);
  return true;
}

void KxMapRoute::Measure() {
  Digest digest;
  const auto count = [&digest](size_t n) { digest.Add(static_cast<uint64_t>(n)); };
  if (m_edges) {
    count(m_edges->size());
    for (const KxMapRouteEdge& edge : *m_edges) {
      const size_t points = edge.points ? edge.points->size() : 0;
      count(points);
      m_pointCount += points;
      if (points == 0) continue;
      for (const KxMapRoutePoint& point : *edge.points) {
        digest.Add(point[0]);
        digest.Add(point[1]);
        digest.Add(point[2]);
      }
    }
  }
  count(m_segments ? m_segments->size() : 0);
  if (m_segments) {
    for (const Segment& segment : *m_segments) {
      count(segment.m_firstEdge);
      count(segment.m_firstEdgeEntry);
    }
  }
  count(m_edgePointIndices ? m_edgePointIndices->size() : 0);
  if (m_edgePointIndices) {
    for (uint32_t first : *m_edgePointIndices) count(first);
  }
  m_geometry = digest.Value();
}

void KxMapRoute::KeepHostSwitches(const KxMapRoute& shown, const KxMapRoute* same) {
  m_visible = shown.m_visible;
  m_highlighted = shown.m_highlighted;
  if (!same) return;
  // The same segments: the same arrows.
  for (uint32_t i = 0; i < ArrowsCount(); ++i) m_arrows[i]->SetEnabled(same->IsArrowEnabled(i));
  m_pointAheadOfVehicle = same->m_pointAheadOfVehicle;
}

void KxMapRoute::KeepHostSwitches(const KxMapRoute& replaced) {
  KeepHostSwitches(replaced, SameGeometry(replaced) ? &replaced : nullptr);
}

void KxMapRoute::KeepHostSwitches(const std::deque<std::shared_ptr<KxMapRoute>>& replaced) {
  const KxMapRoute* shown = nullptr;
  const KxMapRoute* same = nullptr;
  for (const std::shared_ptr<KxMapRoute>& route : replaced) {
    if (!route || route.get() == this || route->GetName() != m_name) continue;
    if (!shown) shown = route.get();
    if (SameGeometry(*route)) {
      same = route.get();
      break;
    }
  }
  if (shown) KeepHostSwitches(*shown, same);
}
