/*
 * Turns the pieces of one route edge into edges to draw, placed relative to a tile's corner. The
 * first BuildSmoothEdges call, made directly or through HarvestPoints, simplifies the pieces,
 * compares the point totals and records the decision in m_smoothState. Later calls change nothing,
 * so the pieces must be set before the first one. HarvestPoints then copies out either the
 * simplified points or the pieces' own.
 */
#include "RenderEngine/Proxy/KxMapRouteSegmentData.h"

#include "foundation/Log.h"
#include "foundation/Math/RouteQuadTreeTopic.h"

using Kx::Foundation::LogLevel_Info;
using Kx::routeQuadTree::topic;
using PieceView = Kx::math::edge_cutter::PieceView<KxMapRoutePoint, KxMapRouteSegmentData::Points>;

KX_LOG_INIT();

KxMapRouteSegmentData::KxMapRouteSegmentData(const std::string& stylePath, const std::shared_ptr<const Points>& points)
    : m_segments(std::make_shared<Pieces>()), m_points(points), m_stylePath(stylePath) {}

size_t KxMapRouteSegmentData::PointCount() const {
  size_t count = 0;
  for (const Piece& piece : *m_segments) count += PieceView(*m_points, piece).size();
  return count;
}

void KxMapRouteSegmentData::BuildSmoothEdges(const Kx::math::Vec3<double>& origin, double tolerance, double threshold) {
  if (m_smoothState != eSmoothState_Undecided) {
    KX_LOG(topic, LogLevel_Info) << "already dealt with";
    return;
  }
  unsigned long before = 0;
  unsigned long after = 0;
  for (const Piece& piece : *m_segments) {
    std::shared_ptr<std::deque<KxMapRoutePoint>> simplified =
        Kx::math::edge_cutter::simplify(*m_points, piece, origin, tolerance);
    before += static_cast<unsigned long>(PieceView(*m_points, piece).size());
    after += static_cast<unsigned long>(simplified->size());
    m_pointsDeque.push_back(std::move(simplified));
  }
  // With no points the ratio is 1, which avoids dividing by zero. Otherwise 200 points simplified
  // to 50 give 0.25: a threshold of 0.5 keeps the simplified pieces, while one of exactly 0.25
  // drops them, since equality counts as not worth it.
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
    for (const auto& simplified : m_pointsDeque) {
      edges.emplace_back(m_stylePath);
      // Nothing is subtracted here because simplify was already given the origin; the pieces' own
      // points below are still in global units.
      edges.back().points->assign(simplified->begin(), simplified->end());
    }
    return;
  }
  for (const Piece& piece : *m_segments) {
    edges.emplace_back(m_stylePath);
    KxMapRouteEdge::Points& points = *edges.back().points;
    const PieceView view(*m_points, piece);
    for (size_t i = 0; i < view.size(); ++i) {
      KxMapRoutePoint point = view[i];
      point -= origin;
      points.push_back(point);
    }
  }
}
