#pragma once
// The request through which a traffic source fills one tile's traffic: the
// flow of each traffic identifier, then the incident icons as annotations,
// then one completion, all on one thread. GetVersion names the vector data
// version the traffic must match.
#include <array>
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
  // A constant that exit never destroys: a worker may be decoding traffic
  // while the process exits.
  static constexpr const std::array<eKxMapLayer, 3>& IconLayers() { return kIconLayers; }
  static constexpr bool IsIconLayer(eKxMapLayer layer) {
    for (const eKxMapLayer icon : kIconLayers) {
      if (icon == layer) return true;
    }
    return false;
  }

  // The traffic style of the road spans that carry the identifier; a later
  // call for the same identifier replaces it.
  virtual void NewTrafficFlow(const std::string& trafficId, const std::string& style) = 0;

 private:
  static constexpr std::array<eKxMapLayer, 3> kIconLayers = {kIncidentLayer, kCameraLayer, kTrapLayer};
};
