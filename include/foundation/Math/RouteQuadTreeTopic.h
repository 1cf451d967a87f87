#pragma once
#include "foundation/Topic.h"

namespace Kx {
namespace routeQuadTree {

// "KxMapRouteQuadTree": the route simplifier's and the route smoothing's topic.
extern Foundation::Topic topic;

}  // namespace routeQuadTree
}  // namespace Kx
