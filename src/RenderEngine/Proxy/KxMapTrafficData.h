#pragma once
// The request through which a traffic source fills one tile's traffic flows
// and incident icons.
#include "RenderEngine/Proxy/KxMapAnnotationData.h"

class KxMapTrafficData : public KxMapAnnotationData {
 public:
  explicit KxMapTrafficData(bool lowDetail) : KxMapAnnotationData(lowDetail) {}
};
