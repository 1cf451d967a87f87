#pragma once
// The request through which an annotation source fills one tile's icons.
#include "RenderEngine/Proxy/KxMapTileDataRequest.h"

class KxMapAnnotationData : public KxMapTileDataRequest {
 public:
  explicit KxMapAnnotationData(bool lowDetail_) : lowDetail(lowDetail_) {}

  // For the source: the view shows its low-detail variant.
  const bool lowDetail;
};
