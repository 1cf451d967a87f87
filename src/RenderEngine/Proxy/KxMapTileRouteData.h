#pragma once
// The request through which a tile route source fills one tile's route
// edges: one edge list per route name, then one completion.
#include <string>

#include "RenderEngine/Proxy/KxMapRouteEdges.h"
#include "RenderEngine/Proxy/KxMapTileDataRequest.h"

class KxMapTileRouteData : public KxMapTileDataRequest {
 public:
  // The tile's edges of the named route, points relative to the tile's
  // corner; a later call for the same name replaces the list.
  virtual void SetEdges(const std::string& routeName, const KxMapRouteEdgesPtr& edges) = 0;
};
