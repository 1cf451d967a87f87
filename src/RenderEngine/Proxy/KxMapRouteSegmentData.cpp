#include "RenderEngine/Proxy/KxMapRouteSegmentData.h"

#include <iterator>

#include "foundation/Log.h"
#include "foundation/Math/RouteQuadTreeTopic.h"

using Kx::Foundation::LogLevel_Info;
using Kx::routeQuadTree::topic;

KX_LOG_INIT();

KxMapRouteSegmentData::KxMapRouteSegmentData(const std::string& stylePath)
    : m_segments(std::make_shared<Pieces>()), m_stylePath(stylePath) {}

KxMapRouteSegmentData::Cutter::Edge KxMapRouteSegmentData::ToCutterEdge(const std::shared_ptr<PointList>& points,
                                                                        const Pieces& pieces) {
  Cutter::Edge edge;
  edge.points = points;
  edge.segments = std::make_shared<Cutter::SegmentDeq>();
  for (const Piece& piece : pieces) edge.segments->emplace_back(piece.first, std::next(piece.second));
  return edge;
}

std::shared_ptr<KxMapRouteSegmentData::Pieces> KxMapRouteSegmentData::FromCutterEdge(const Cutter::Edge& edge) {
  auto pieces = std::make_shared<Pieces>();
  if (edge.segments) {
    for (const Cutter::Segment& range : *edge.segments) pieces->emplace_back(range.first, std::prev(range.second));
  }
  return pieces;
}

void KxMapRouteSegmentData::BuildSmoothEdges(const Kx::math::Vec3<double>& origin, double tolerance, double threshold) {
  if (m_smoothState != eSmoothState_Undecided) {
    KX_LOG(topic, LogLevel_Info) << "already dealt with";
    return;
  }
  unsigned long before = 0;
  unsigned long after = 0;
  for (const Piece& piece : *m_segments) {
    const Cutter::Segment range(piece.first, std::next(piece.second));
    Cutter::Point3dDeqPtr simplified = Kx::math::edge_cutter::simplify<KxMapRoutePoint>(range, origin, tolerance);
    m_pointsDeque.push_back(simplified);
    before += static_cast<unsigned long>(std::distance(range.first, range.second));
    after += static_cast<unsigned long>(simplified->size());
  }
  const float ratio = before == 0 ? 1.0f : static_cast<float>(after) / static_cast<float>(before);
  KX_LOG(topic, LogLevel_Info) << "smoothing before: " << before << ", \t after: " << after << ", \t ratio: " << ratio;
  if (threshold <= ratio) {
    m_smoothState = eSmoothState_NotWorthIt;
    m_pointsDeque.clear();
    KX_LOG(topic, LogLevel_Info) << "smoothing not worth it";
  } else {
    m_smoothState = eSmoothState_Kept;
    KX_LOG(topic, LogLevel_Info) << "smoothing kept";
  }
}

void KxMapRouteSegmentData::HarvestPoints(KxMapRouteEdges& edges, const Kx::math::Vec3<double>& origin,
                                          double tolerance, double threshold) {
  BuildSmoothEdges(origin, tolerance, threshold);
  if (m_smoothState == eSmoothState_Kept) {
    for (const Cutter::Point3dDeqPtr& simplified : m_pointsDeque) {
      edges.emplace_back(m_stylePath);
      edges.back().points->assign(simplified->begin(), simplified->end());
    }
    return;
  }
  for (const Piece& piece : *m_segments) {
    edges.emplace_back(m_stylePath);
    KxMapRouteEdge::Points& points = *edges.back().points;
    for (auto it = piece.first, end = std::next(piece.second); it != end; ++it) {
      KxMapRoutePoint point = *it;
      point -= origin;
      points.push_back(point);
    }
  }
}
