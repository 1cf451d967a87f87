#pragma once
// The request through which a vector data source fills one tile's vector
// content. What the view shows travels with it for the source.
#include <cstdint>

#include "RenderEngine/Proxy/KxMapTileDataRequest.h"

class KxMapVectorData : public KxMapTileDataRequest {
 public:
  KxMapVectorData(bool showRegions_, bool showRoads_, bool showText_, bool lowDetail_, uint32_t zoomLevel_)
      : showRegions(showRegions_),
        showRoads(showRoads_),
        showText(showText_),
        lowDetail(lowDetail_),
        zoomLevel(zoomLevel_) {}

  const bool showRegions;
  const bool showRoads;
  const bool showText;  // 2D or 3D labels
  const bool lowDetail;
  const uint32_t zoomLevel;  // the tile's
};
