#pragma once
// Draws the roads, routes and traffic bands of the frame's tiles.
#include <cstdint>

class KxMapEdgeRenderer {
 public:
  // Which routes a route drawing call draws.
  enum eRouteRenderMode : int32_t {
    eRouteRenderMode_All = 0,                  // every visible route
    eRouteRenderMode_Highlighted = 1,          // the visible highlighted routes
    eRouteRenderMode_NotHighlighted = 2,       // the visible routes not highlighted
    eRouteRenderMode_NotHighlightedBlend = 3,  // those, tinted toward the highlight blend colour
  };
};
