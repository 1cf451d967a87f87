#pragma once
// The polylines of a route: the edges a route source delivers, and the
// pieces of them that fall into one tile.
#include <deque>
#include <memory>

#include "RenderEngine/Proxy/KxMapEdgeTemplate.h"
#include "foundation/Math/KxMapRoutePoint.h"

using KxMapRouteEdge = KxMapEdgeTemplate<KxMapRoutePoint>;
using KxMapRouteEdges = std::deque<KxMapRouteEdge>;
using KxMapRouteEdgesPtr = std::shared_ptr<KxMapRouteEdges>;
// The points of one route edge.
using KxMapRoutePointsPtr = std::shared_ptr<KxMapRouteEdge::Points>;
