/*
 * Defines one log topic with external linkage, which other sources can share.
 */
#include "foundation/Math/RouteQuadTreeTopic.h"

#include "foundation/Log.h"

KX_LOG_INIT();

namespace Kx {
namespace routeQuadTree {

Foundation::Topic topic("KxMapRouteQuadTree");

}  // namespace routeQuadTree
}  // namespace Kx
