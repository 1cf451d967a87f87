#pragma once
// One named route shown on a view: the polylines of route points its source
// delivered, cut into manoeuvre segments, with its start and finish. The
// view's tile route proxy stores it and cuts its edges per tile.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Proxy/KxMapRouteEdges.h"
#include "foundation/Math/Point.h"

class KxMapArrowParams;
class KxMapStyleParamsFactory;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapRoute {
 public:
  // One manoeuvre segment.
  struct Segment {
    uint32_t m_firstEdge = 0;                         // index into the route's edges
    uint32_t m_firstEdgeEntry = 0;                    // index into the route's edge point-index table
    std::shared_ptr<KxMapArrowParams> m_arrowParams;  // empty: the route's default arrow style
  };

  // edgePointIndices holds, per edge the source opened, the route index of
  // its first point. The edges are shared, never changed.
  KxMapRoute(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
             const std::shared_ptr<KxMapStyleParamsFactory>& styleFactory, const std::string& name,
             const KxMapArrowParams& arrowParams, const KxMapRouteEdgesPtr& edges,
             const std::shared_ptr<std::vector<Segment>>& segments,
             const std::shared_ptr<std::vector<uint32_t>>& edgePointIndices, const Kx::math::Point3<double>& start,
             const Kx::math::Point3<double>& finish);

  const std::string& GetName() const { return m_name; }
  const KxMapRouteEdgesPtr& GetEdges() const { return m_edges; }
  Kx::math::Point3<double> GetStartPoint() const { return m_startPoint; }
  Kx::math::Point3<double> GetFinishPoint() const { return m_finishPoint; }
  // Set by the view's route highlight; rendering thread.
  void SetHighlighted(bool highlighted) { m_highlighted = highlighted; }
  bool IsHighlighted() const { return m_highlighted; }

 private:
  std::shared_ptr<KxMapStyleParamsFactory> m_styleFactory;
  std::string m_name;
  KxMapRouteEdgesPtr m_edges;
  std::shared_ptr<std::vector<Segment>> m_segments;
  Kx::math::Point3<double> m_startPoint;
  Kx::math::Point3<double> m_finishPoint;
  std::shared_ptr<std::vector<uint32_t>> m_edgePointIndices;
  bool m_highlighted = false;
};
