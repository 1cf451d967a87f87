#pragma once
// The request through which a traffic source fills one tile's traffic: the
// flow of each traffic identifier, then the incident icons as annotations,
// then one completion, all on one thread. GetVersion names the vector data
// version the traffic must match.
#include <set>
#include <string>

#include "RenderEngine/Proxy/KxMapAnnotationData.h"

class KxMapTrafficData : public KxMapAnnotationData {
 public:
  explicit KxMapTrafficData(bool lowDetail) : KxMapAnnotationData(lowDetail) {}

  // The annotation layers of the icons traffic brings: incidents and speed
  // icons, cameras and traps.
  static constexpr eKxMapLayer kIncidentLayer = eKxMapLayer(2);
  static constexpr eKxMapLayer kCameraLayer = eKxMapLayer(3);
  static constexpr eKxMapLayer kTrapLayer = eKxMapLayer(4);
  static const std::set<eKxMapLayer>& IconLayers() {
    static const std::set<eKxMapLayer> layers = {kIncidentLayer, kCameraLayer, kTrapLayer};
    return layers;
  }

  // The traffic style of the road spans that carry the identifier; a later
  // call for the same identifier replaces it.
  virtual void NewTrafficFlow(const std::string& trafficId, const std::string& style) = 0;
};
