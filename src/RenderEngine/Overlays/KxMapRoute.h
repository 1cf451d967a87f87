#pragma once
// One named route shown on a view: the polylines of route points its source
// delivered, cut into manoeuvre segments, with its start and finish, its
// geographic bounds, the path the camera pans along, one turn arrow switch
// per segment, visibility and highlight flags and the point just ahead of
// the vehicle. The view's tile route proxy stores it and cuts its edges per
// tile.
//
// No lock: the geometry is fixed at construction; the flags change from the
// view's queued calls and are read by the renderers, both on the rendering
// thread. A route that replaces another of its name keeps whether the host
// shows and highlights it; its turn arrows and the point ahead of the
// vehicle only where it has the same geometry (KeepHostSwitches).
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Overlays/KxMapPath.h"
#include "RenderEngine/Proxy/KxMapRouteEdges.h"
#include "foundation/Math/DM5Position.h"
#include "foundation/Math/Point.h"

class KxMapArrow;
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
  // Every route point in order; made at each call, for the camera's flight
  // along the route, so that a long route does not keep its points twice.
  KxMapPath GetPath() const;

  // Degrees over all route points, taken along the route: west in
  // [-180, 180) and east west plus the route's span, so beyond 180 for a
  // route across the 180th meridian. A route without points collapses them
  // onto the global point (0, 0, 0).
  double GetNorthBound() const { return m_northBound; }
  double GetWestBound() const { return m_westBound; }
  double GetSouthBound() const { return m_southBound; }
  double GetEastBound() const { return m_eastBound; }

  void SetVisibility(bool visible) { m_visible = visible; }
  bool IsVisible() const { return m_visible; }
  void SetHighlighted(bool highlighted) { m_highlighted = highlighted; }
  bool IsHighlighted() const { return m_highlighted; }

  // One turn arrow per segment, disabled at first; an index beyond them
  // changes nothing.
  uint32_t ArrowsCount() const { return static_cast<uint32_t>(m_arrows.size()); }
  bool IsArrowEnabled(uint32_t index) const;
  // The arrow of the segment; empty at or past the count.
  std::shared_ptr<KxMapArrow> GetArrow(uint32_t index) const {
    return index < ArrowsCount() ? m_arrows[index] : nullptr;
  }
  // The position the route's arrow geometry is relative to: the first point
  // of the first edge, (0, 0, 0) without one.
  const Kx::math::DM5Position& GetOrigin() const { return m_origin; }
  // Replaces the origin; the geometry built around the old one stays.
  void SetOrigin(const Kx::math::DM5Position& origin) { m_origin = origin; }
  void EnableArrow(uint32_t index);
  void DisableArrow(uint32_t index);
  void EnableAllArrows();
  void DisableAllArrows();

  // Marks the route point ahead of the vehicle by its segment, the edge the
  // source opened within the segment and the point within that edge, all
  // from 0; false, keeping the old mark, when one of them is out of range:
  // a point past the points the source gave that edge, or the route, too.
  bool SetPointAheadOfVehicle(uint32_t segment, uint32_t edgeInSegment, uint32_t pointInEdge);
  // The route index of that point; 0 at first.
  uint32_t GetIndexOfPointAheadOfVehicle() const { return m_pointAheadOfVehicle; }
  // The points the source gave, over all edges.
  uint64_t PointCount() const { return m_pointCount; }

  // The number of points and a digest of the points, edges, segments and
  // edge table, made at construction.
  using Geometry = std::pair<uint64_t, uint64_t>;
  Geometry GetGeometry() const { return {m_pointCount, m_geometry}; }
  // Whether the other route has the same points in the same edges, and the
  // same segments and edge table: the host's segment, edge and point
  // numbers and its arrow numbers name the same places on both. Compares
  // the geometries' digests, whatever the routes' length.
  bool SameGeometry(const KxMapRoute& other) const { return GetGeometry() == other.GetGeometry(); }

  // Takes over what the host switched on the route of its name that it
  // replaces (a reload, or a new route of that name), so that the host's
  // settings stay until the host changes them: shown or hidden and
  // highlighted; and where the geometry is the same (an unchanged reload),
  // the turn arrows and the point ahead of the vehicle. A re-route is a new
  // route: its arrows start disabled and its point ahead at 0 until the
  // host sets them.
  void KeepHostSwitches(const KxMapRoute& replaced);
  // The same from the routes of its name among `replaced`: shown and
  // highlighted as the first of them, arrows and point ahead as the first
  // of the same geometry; with none of its name, nothing.
  void KeepHostSwitches(const std::deque<std::shared_ptr<KxMapRoute>>& replaced);

 private:
  // Shown and highlighted as `shown` is; the arrows and the point ahead of
  // `same`, when given, a route of the same geometry.
  void KeepHostSwitches(const KxMapRoute& shown, const KxMapRoute* same);
  // The digest of the points, edges, segments and edge table, and the
  // number of points.
  void Measure();
  // One disabled arrow per segment, in segment order, each reaching to the
  // next segment's first edge (the last one to the first segment's).
  void BuildArrows(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                   const std::shared_ptr<std::vector<Segment>>& segments, const KxMapArrowParams& arrowParams);

  std::shared_ptr<KxMapStyleParamsFactory> m_styleFactory;
  std::string m_name;
  bool m_visible = true;
  bool m_highlighted = false;
  double m_northBound = -90.0;
  double m_westBound = 180.0;
  double m_southBound = 90.0;
  double m_eastBound = -180.0;
  KxMapRouteEdgesPtr m_edges;
  std::shared_ptr<std::vector<Segment>> m_segments;
  Kx::math::Point3<double> m_startPoint;
  Kx::math::Point3<double> m_finishPoint;
  Kx::math::DM5Position m_origin{0.0, 0.0, 0.0};
  std::deque<std::shared_ptr<KxMapArrow>> m_arrows;
  std::shared_ptr<std::vector<uint32_t>> m_edgePointIndices;
  uint32_t m_pointAheadOfVehicle = 0;
  uint64_t m_pointCount = 0;
  uint64_t m_geometry = 0;
};
