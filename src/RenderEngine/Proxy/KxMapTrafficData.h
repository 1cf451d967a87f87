#pragma once
// The request through which a traffic source fills one tile's traffic: the
// flow of each traffic identifier, then the incident icons as annotations,
// then one completion, all on one thread. GetVersion names the vector data
// version the traffic must match.
#include <string>

#include "RenderEngine/Proxy/KxMapAnnotationData.h"

class KxMapTrafficData : public KxMapAnnotationData {
 public:
  explicit KxMapTrafficData(bool lowDetail) : KxMapAnnotationData(lowDetail) {}

  // The traffic style of the road spans that carry the identifier; a later
  // call for the same identifier replaces it.
  virtual void NewTrafficFlow(const std::string& trafficId, const std::string& style) = 0;
};
