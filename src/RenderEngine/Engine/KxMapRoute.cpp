/*
 * Builds a route around the shared pointers it is given: edges, segments and point indices stay
 * shared with the caller, while the name and the two end points are copied. A new route is not
 * highlighted until SetHighlighted says so.
 */
#include "RenderEngine/Engine/KxMapRoute.h"

KxMapRoute::KxMapRoute(const std::shared_ptr<Kx::Graphics::RenderInterface>&,
                       const std::shared_ptr<KxMapStyleParamsFactory>& styleFactory, const std::string& name,
                       const KxMapArrowParams&, const KxMapRouteEdgesPtr& edges,
                       const std::shared_ptr<std::vector<Segment>>& segments,
                       const std::shared_ptr<std::vector<uint32_t>>& edgePointIndices,
                       const Kx::math::Point3<double>& start, const Kx::math::Point3<double>& finish)
    : m_styleFactory(styleFactory),
      m_name(name),
      m_edges(edges),
      m_segments(segments),
      m_startPoint(start),
      m_finishPoint(finish),
      m_edgePointIndices(edgePointIndices) {}
