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
  for (const KxMapRouteEdge& edge : *edges) {
    if (!edge.points) continue;
    for (const KxMapRoutePoint& point : *edge.points) m_path.Add(point);
  }
  // The path follows the route the short way round the world, so its
  // longitudes span the route: east lies beyond 180 for a route across the
  // 180th meridian.
  for (const Kx::math::Point3<double>& point : m_path.Edge().points()) {
    const double latitude = Kx::math::globalToLat(point);
    const double longitude = Kx::math::globalToLon(point);
    m_northBound = std::max(m_northBound, latitude);
    m_southBound = std::min(m_southBound, latitude);
    m_eastBound = std::max(m_eastBound, longitude);
    m_westBound = std::min(m_westBound, longitude);
  }
  const double turns = std::floor((m_westBound + 180.0) / 360.0) * 360.0;
  m_westBound -= turns;
  m_eastBound -= turns;
  m_path.CalculateControlPoints();
  BuildArrows(renderInterface, segments, arrowParams);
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
  return true;
}
