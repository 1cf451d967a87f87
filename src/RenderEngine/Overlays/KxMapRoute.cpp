#include "RenderEngine/Overlays/KxMapRoute.h"

#include <algorithm>
#include <cmath>

#include "RenderEngine/Overlays/KxMapArrow.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapRoute");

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
  const uint64_t entry = uint64_t((*m_segments)[segment].m_firstEdgeEntry) + edgeInSegment;
  if (entry >= m_edgePointIndices->size()) return false;
  // Host indices: a sum beyond 32 bits is out of range too.
  const uint64_t ahead = uint64_t((*m_edgePointIndices)[entry]) + pointInEdge;
  if (ahead > UINT32_MAX) return false;
  m_pointAheadOfVehicle = static_cast<uint32_t>(ahead);
  m_aheadAsSet = std::array<uint32_t, 3>{segment, edgeInSegment, pointInEdge};
  return true;
}

void KxMapRoute::KeepHostSwitches(const KxMapRoute& replaced) {
  m_visible = replaced.m_visible;
  m_highlighted = replaced.m_highlighted;
  const uint32_t arrows = std::min(ArrowsCount(), replaced.ArrowsCount());
  for (uint32_t i = 0; i < arrows; ++i) m_arrows[i]->SetEnabled(replaced.IsArrowEnabled(i));
  if (replaced.m_aheadAsSet) {
    const std::array<uint32_t, 3>& ahead = *replaced.m_aheadAsSet;
    SetPointAheadOfVehicle(ahead[0], ahead[1], ahead[2]);
  }
}

void KxMapRoute::KeepHostSwitches(const std::deque<std::shared_ptr<KxMapRoute>>& replaced) {
  for (const std::shared_ptr<KxMapRoute>& route : replaced) {
    if (route && route.get() != this && route->GetName() == m_name) {
      KeepHostSwitches(*route);
      return;
    }
  }
}
